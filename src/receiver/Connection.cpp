#include "Connection.h"

#include <algorithm>
#include <cstring>

namespace receiver {

bool SocketStream::awaitBytes()
{
    while (net::waitReadable(m_socket, WaitStep) == net::Wait::TimedOut) {
        if (m_stopping && m_stopping->load(std::memory_order_relaxed))
            return false;
    }
    return true;
}

std::ptrdiff_t MemoryStream::read(std::span<char> buffer)
{
    std::size_t count = std::min(buffer.size(), m_input.size() - m_offset);
    if (m_chunk > 0)
        count = std::min(count, m_chunk);
    std::memcpy(buffer.data(), m_input.data() + m_offset, count);
    m_offset += count;
    return static_cast<std::ptrdiff_t>(count);
}

Connection::Connection(Stream& stream, PeerAddress peer)
    : m_stream(stream)
    , m_peer(std::move(peer))
{
}

bool Connection::fill()
{
    if (m_ended)
        return false;
    if (m_begin == m_end) {
        m_begin = m_end = 0;
    } else if (m_end == m_capacity && m_begin > 0) {
        std::memmove(m_buffer, m_buffer + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
    }
    if (m_end == m_capacity) {
        std::size_t capacity = std::max(m_capacity * 2, FirstGrownCapacity);
        // Not zeroed: only what the stream writes into it is ever read.
        auto grown = std::make_unique_for_overwrite<char[]>(capacity);
        std::memcpy(grown.get(), m_buffer + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
        m_grown = std::move(grown);
        m_buffer = m_grown.get();
        m_capacity = capacity;
    }
    std::ptrdiff_t count = m_stream.read({ m_buffer + m_end, m_capacity - m_end });
    if (count <= 0) {
        m_ended = true;
        return false;
    }
    m_end += static_cast<std::size_t>(count);
    return true;
}

Connection::LineStatus Connection::readLine(std::string_view& line, std::size_t limit)
{
    std::size_t scanned = 0;
    for (;;) {
        auto waiting = buffered();
        auto const* feed = waiting.size() > scanned
            ? static_cast<char const*>(std::memchr(waiting.data() + scanned, '\n', waiting.size() - scanned))
            : nullptr;
        if (feed) {
            auto length = static_cast<std::size_t>(feed - waiting.data());
            if (length > limit)
                return LineStatus::TooLong;
            m_begin += length + 1;
            if (length > 0 && waiting[length - 1] == '\r')
                --length;
            line = { waiting.data(), length };
            return LineStatus::Ok;
        }
        if (waiting.size() > limit)
            return LineStatus::TooLong;
        scanned = waiting.size();
        if (!fill())
            return LineStatus::Closed;
    }
}

bool Connection::bytesWithin(std::chrono::milliseconds timeout)
{
    m_foundQuiet = false;
    if (hasBuffered())
        return true;
    if (m_ended)
        return false;
    if (!m_stream.waitReadable(timeout)) {
        m_foundQuiet = true;
        return false;
    }
    return fill();
}

bool Connection::consume(std::uint64_t count, std::string* out)
{
    while (count > 0) {
        if (!hasBuffered() && !fill())
            return false;
        std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(count, m_end - m_begin));
        if (out)
            out->append(m_buffer + m_begin, take);
        m_begin += take;
        count -= take;
    }
    return true;
}

bool Connection::write(std::string_view bytes) { return m_stream.write(bytes); }

bool Connection::needsDrain()
{
    if (m_ended)
        return false;
    bool settled = m_requestRead && !hasBuffered() && (m_foundQuiet || !m_stream.hasPendingInput());
    return !settled;
}

} // namespace receiver
