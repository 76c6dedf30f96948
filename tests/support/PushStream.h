#pragma once

// A request read from memory and a reply that is only counted: a stream that costs the exchange
// nothing of its own, so that what a benchmark measures is the exchange.

#include <Connection.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace support {

class PushStream final : public receiver::Stream {
public:
    explicit PushStream(std::string_view input)
        : m_input(input)
    {
    }
    std::ptrdiff_t read(std::span<char> buffer) override
    {
        std::size_t count = std::min(buffer.size(), m_input.size());
        std::memcpy(buffer.data(), m_input.data(), count);
        m_input.remove_prefix(count);
        return static_cast<std::ptrdiff_t>(count);
    }
    // Nothing more arrives after the request: the short (1 ms) wait for body bytes after a request
    // without a body returns at once.
    bool waitReadable(std::chrono::milliseconds) override { return true; }
    bool write(std::string_view bytes) override
    {
        m_written += bytes.size();
        return true;
    }
    bool hasPendingInput() override { return !m_input.empty(); }
    std::size_t written() const { return m_written; }

private:
    std::string_view m_input;
    std::size_t m_written { 0 };
};

} // namespace support
