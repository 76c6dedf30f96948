#include "OpenFiles.h"

#include <sys/resource.h>

namespace app {

std::uint64_t raiseOpenFileLimit()
{
    rlimit files {};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0)
        return 0;
    if (files.rlim_cur < files.rlim_max) {
        rlimit raised { files.rlim_max, files.rlim_max };
        // Where the hard limit is unlimited the kernel still caps the soft one; then the
        // program keeps what it has.
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            files = raised;
    }
    return files.rlim_cur;
}

} // namespace app
