// A listener in a process of its own, started the way the program starts: with the soft limit
// on open files that the caller gives (a desktop's usual 1,024, say), raised at start-up by the
// program's own rule unless "keep" is given. The abuse tests hold connections to it from their
// own process, so that its descriptors are its own.
//
//   listener_host SOFT_LIMIT [keep]
//
// Prints "port=P limit=L" once it listens on 127.0.0.1 and ::1 at port P with the soft limit
// L, answers every GET, POST and HEAD with 200, and stops and exits when its input closes.

#include "OpenFiles.h"

#include <Listener.h>
#include <Reply.h>
#include <RequestInfo.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <sys/resource.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    rlimit files {};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = std::strtoull(argv[1], nullptr, 10);
    if (::setrlimit(RLIMIT_NOFILE, &files) != 0)
        return 2;
    bool keep = argc > 2 && std::string_view(argv[2]) == "keep";
    std::uint64_t limit = keep ? files.rlim_cur : app::raiseOpenFileLimit();

    receiver::TIdHTTPServer server;
    server.OnCommandGet
        = [](receiver::TIdContext&, receiver::TIdHTTPRequestInfo&, receiver::TIdHTTPResponseInfo& reply) {
              reply.setResponseNo(200);
              reply.setContentType("text/html;Charset=UTF-8");
              reply.setContentText(u"200");
          };
    server.setDefaultPort(0);
    server.setActive(true);
    std::printf("port=%u limit=%llu\n", static_cast<unsigned>(server.boundPorts().front()),
        static_cast<unsigned long long>(limit));
    std::fflush(stdout);

    char byte;
    while (::read(STDIN_FILENO, &byte, 1) > 0) { }
    server.setActive(false);
    return 0;
}
