#pragma once

// The command line shared by the benchmark's servers, and the descriptor limit they need to hold
// a thousand idle connections.

#include <cstdlib>
#include <string_view>
#include <sys/resource.h>

namespace bench {

struct ServerOptions {
    int port { 0 };
    int backlog { 0 };
};

// Reads "--port P" and "--backlog B"; what is not given keeps the value passed in.
inline ServerOptions parseServerOptions(int argc, char** argv, ServerOptions options)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string_view name = argv[i];
        if (name == "--port")
            options.port = std::atoi(argv[i + 1]);
        else if (name == "--backlog")
            options.backlog = std::atoi(argv[i + 1]);
    }
    return options;
}

// Raises the soft limit on open descriptors to the hard one.
inline void raiseDescriptorLimit()
{
    rlimit files {};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
}

} // namespace bench
