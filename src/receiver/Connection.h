#pragma once

#include "Socket.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace receiver {

// The step of the listener's waits and of a read whose blocked call Stop cannot wake: after each
// one the waiting thread checks again whether Stop was called, and a listener thread paused by a
// failed accept tries again. A quarter second keeps Stop, which the window waits for, quick to the
// eye, while an idle listener wakes only four times a second.
inline constexpr std::chrono::milliseconds WaitStep { 250 };

// Where one exchange reads its request from and writes its reply to: a socket, or memory in
// tests and fuzzing.
class Stream {
public:
    virtual ~Stream() = default;
    // Blocks until at least one byte is there: the byte count, 0 at the end, -1 on failure.
    virtual std::ptrdiff_t read(std::span<char> buffer) = 0;
    // True when a read would not block (bytes, the end, or a failure are waiting).
    virtual bool waitReadable(std::chrono::milliseconds timeout) = 0;
    // Writes every byte; false on failure.
    virtual bool write(std::string_view bytes) = 0;
    // True when bytes wait to be read, without waiting for them. A peer that has closed its
    // sending side, or a failed stream, has none: nothing more can arrive to be read.
    virtual bool hasPendingInput() = 0;
};

class SocketStream final : public Stream {
public:
    // `stopping`, where given, is set when the listener stops: a read that waits in steps (see
    // net::blockedReadsWake) then gives up.
    explicit SocketStream(SocketHandle socket, std::atomic<bool> const* stopping = nullptr)
        : m_socket(socket)
        , m_stopping(stopping)
    {
    }
    std::ptrdiff_t read(std::span<char> buffer) override
    {
        if (!net::blockedReadsWake() && !awaitBytes())
            return -1;
        return net::receive(m_socket, buffer);
    }
    bool waitReadable(std::chrono::milliseconds timeout) override
    {
        return net::waitReadable(m_socket, timeout) != net::Wait::TimedOut;
    }
    bool write(std::string_view bytes) override { return net::sendAll(m_socket, bytes); }
    bool hasPendingInput() override { return net::hasPendingInput(m_socket); }

private:
    // Waits in bounded steps until a read would not block: false once the listener stops first.
    bool awaitBytes();

    SocketHandle m_socket;
    std::atomic<bool> const* m_stopping;
};

// A request held in memory and a reply collected in memory.
class MemoryStream final : public Stream {
public:
    // chunk > 0 hands the input out at most that many bytes per read, to exercise every split.
    explicit MemoryStream(std::string input, std::size_t chunk = 0)
        : m_input(std::move(input))
        , m_chunk(chunk)
    {
    }
    std::ptrdiff_t read(std::span<char> buffer) override;
    bool waitReadable(std::chrono::milliseconds) override { return true; }
    bool write(std::string_view bytes) override
    {
        m_output.append(bytes);
        m_writes.emplace_back(bytes);
        return true;
    }
    bool hasPendingInput() override { return m_offset < m_input.size(); }

    std::string const& output() const { return m_output; }
    // Each write as it was made, to check how a reply was split.
    std::vector<std::string> const& writes() const { return m_writes; }

private:
    std::string m_input;
    std::size_t m_chunk { 0 };
    std::size_t m_offset { 0 };
    std::string m_output;
    std::vector<std::string> m_writes;
};

// One accepted connection as the exchange sees it: buffered reading with a line limit, and
// writing. Bytes read from the stream but not consumed yet stay in the input buffer.
class Connection {
public:
    explicit Connection(Stream& stream, PeerAddress peer = {});
    // The buffer may be the connection's own storage.
    Connection(Connection const&) = delete;
    Connection& operator=(Connection const&) = delete;

    enum class LineStatus { Ok, TooLong, Closed };
    // Reads up to the next line feed. The line is returned without the line feed and without
    // one carriage return directly before it, as a view into the input buffer that is valid until
    // the next read from the connection. A line that holds more than `limit` bytes before its
    // line feed is TooLong; a stream that ends or fails before the line feed is Closed.
    LineStatus readLine(std::string_view& line, std::size_t limit);

    // True when bytes read from the stream are waiting in the input buffer.
    bool hasBuffered() const { return m_end != m_begin; }

    // True when bytes are buffered, or arrive within the timeout.
    bool bytesWithin(std::chrono::milliseconds timeout);

    // Appends exactly `count` bytes to `out`; false when the stream ends or fails first.
    bool readExact(std::string& out, std::uint64_t count) { return consume(count, &out); }
    // Consumes exactly `count` bytes without keeping them; false when the stream ends first.
    bool skip(std::uint64_t count) { return consume(count, nullptr); }

    bool write(std::string_view bytes);

    // True once the stream has been seen to end or fail.
    bool ended() const { return m_ended; }

    // The exchange marks the connection once it has read the whole request as framed.
    void markRequestRead() { m_requestRead = true; }

    // Once the exchange is over: true when the peer may still have bytes on their way, so that the
    // socket must be shut down for sending and what arrives drained before it is closed, since
    // closing a socket with unread bytes sends a TCP reset (RST) that can destroy the reply on its
    // way. False when it can close at once: the stream has ended, or the request was read whole
    // with nothing after it (nothing buffered beyond it, and the short (1 ms) wait for body bytes
    // after a request without a body found none, or nothing waits on the socket; a peer's end of
    // file is no byte to drain).
    bool needsDrain();

    PeerAddress const& peer() const { return m_peer; }

private:
    // Reads more into the buffer; false at the end or on failure.
    bool fill();
    bool consume(std::uint64_t count, std::string* out);
    std::span<char const> buffered() const { return { m_buffer + m_begin, m_end - m_begin }; }

    // A push's request line and head (a few hundred bytes) fit the first buffer, which is part of
    // the connection (on the worker's stack), so that a push needs no heap for it. It is kept
    // small: a larger one deepens every idle worker's stack by pages that the stack probes of the
    // hardened build touch. A longer head moves to a buffer on the heap of 4 KiB, doubled as often
    // as needed.
    static constexpr std::size_t OwnCapacity = 1024;
    static constexpr std::size_t FirstGrownCapacity = 4096;

    Stream& m_stream;
    PeerAddress m_peer;
    char m_own[OwnCapacity];
    std::unique_ptr<char[]> m_grown;
    char* m_buffer { m_own };
    std::size_t m_capacity { OwnCapacity };
    std::size_t m_begin { 0 };
    std::size_t m_end { 0 };
    bool m_ended { false };
    bool m_requestRead { false };
    bool m_foundQuiet { false };
};

} // namespace receiver
