// The floor of the design, for the benchmark alone: a bare thread-per-connection server that does
// only what every push needs and nothing else. A listener thread with a parked spare worker takes
// each connection; the worker reads the request head, waits up to 1 ms for body bytes that no
// Content-Length or chunked framing announces, writes the header block and the body of the 100-byte
// reply as two writes, and closes. It parses nothing, logs nothing and checks nothing. Its threads
// wake from their timed waits on time (no timer slack), as the receiver's do.
//
//   floor_server [--port P] [--backlog B]
//
// Prints "port=P" once it listens on 127.0.0.1, and exits when its standard input ends.

#include "ServerOptions.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <string_view>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::string_view Head = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html; charset=UTF-8\r\n"
                                  "Content-Length: 3\r\n\r\n";
constexpr std::string_view Body = "200";
constexpr std::size_t StackBytes = 64 << 10;

// A parked worker: waits until the listener hands it a connection.
struct Spare {
    std::mutex lock;
    std::condition_variable wake;
    int fd { -1 };
};

void serve(int fd)
{
    char buffer[4096];
    std::size_t used = 0;
    // The head ends with an empty line; a peer that closes first gets nothing.
    for (;;) {
        ssize_t count = ::recv(fd, buffer + used, sizeof buffer - used, 0);
        if (count <= 0)
            return;
        used += static_cast<std::size_t>(count);
        if (std::string_view(buffer, used).find("\r\n\r\n") != std::string_view::npos)
            break;
        if (used == sizeof buffer)
            return;
    }
    // The short (1 ms) wait for body bytes after a request without a body, as the receiver does.
    pollfd entry { fd, POLLIN, 0 };
    ::poll(&entry, 1, 1);
    ::send(fd, Head.data(), Head.size(), MSG_NOSIGNAL);
    ::send(fd, Body.data(), Body.size(), MSG_NOSIGNAL);
}

void* workerMain(void* raw)
{
    auto* spare = static_cast<Spare*>(raw);
    int fd;
    {
        std::unique_lock guard(spare->lock);
        spare->wake.wait(guard, [&] { return spare->fd >= 0; });
        fd = spare->fd;
    }
    delete spare;
    serve(fd);
    ::close(fd);
    return nullptr;
}

Spare* parkSpare()
{
    auto* spare = new Spare;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attributes, StackBytes);
    pthread_t thread;
    int error = pthread_create(&thread, &attributes, workerMain, spare);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        delete spare;
        return nullptr;
    }
    return spare;
}

void* listenerMain(void* raw)
{
    int listening = *static_cast<int*>(raw);
    Spare* spare = nullptr;
    for (;;) {
        if (!spare)
            spare = parkSpare();
        int fd = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINVAL || errno == EBADF)
                return nullptr;
            continue;
        }
        if (!spare) {
            ::close(fd);
            continue;
        }
        std::lock_guard guard(spare->lock);
        spare->fd = fd;
        spare->wake.notify_one();
        spare = nullptr;
    }
}

} // namespace

int main(int argc, char** argv)
{
    auto const options = bench::parseServerOptions(argc, argv, { .port = 0, .backlog = SOMAXCONN });
    int const port = options.port;
    int const backlog = options.backlog;
    bench::raiseDescriptorLimit();

    int listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    ::setsockopt(listening, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(listening, backlog) != 0) {
        std::perror("floor_server");
        return 1;
    }
    socklen_t length = sizeof address;
    ::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length);
    std::printf("port=%d\n", ntohs(address.sin_port));
    std::fflush(stdout);

    // Inherited by the listener thread and by every worker it starts.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    pthread_t listener;
    pthread_create(&listener, nullptr, listenerMain, &listening);

    char sink[256];
    while (::read(STDIN_FILENO, sink, sizeof sink) > 0) { }
    // Shutting the listening socket down ends the accept of the listener thread.
    ::shutdown(listening, SHUT_RDWR);
    pthread_join(listener, nullptr);
    ::close(listening);
    return 0;
}
