#pragma once

// The system's half of Charset: the conversions of the registered sets beyond the three built
// in. CharsetPosix.cpp does them with iconv, CharsetWin.cpp with the Windows code pages.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace receiver {

// How each system names one registered set: iconv's name, and the Windows code page (0 where
// Windows has none).
struct SystemCharset {
    std::string_view iconvName;
    unsigned codePage;
};

// Converts one set to and from UTF-16. What the system needs for a direction is opened at its
// first use and kept until the converter is destroyed.
class SystemConverter {
public:
    explicit SystemConverter(SystemCharset const& set);
    ~SystemConverter();
    SystemConverter(SystemConverter const&) = delete;
    SystemConverter& operator=(SystemConverter const&) = delete;

    // True when this system can decode the set. Opens the decoding converter, which is then
    // kept.
    bool canDecode();

    // How many directions converters of any set have been opened for since the process started.
    // For tests that count them.
    static std::uint64_t openings();

    // Malformed input becomes U+FFFD, one per invalid byte or truncated tail.
    void decodeAppend(std::string_view bytes, std::u16string& out);
    // One "?" for every character the set cannot hold; a stateful set ends in its initial
    // shift state.
    void encodeAppend(std::u16string_view text, std::string& out);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// What a Charset of a system set holds: the set's converter, and the lock that its users take.
struct SystemConversion {
    explicit SystemConversion(SystemCharset const& set)
        : converter(set)
    {
    }
    std::mutex lock;
    SystemConverter converter;
};

} // namespace receiver
