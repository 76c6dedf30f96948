#include "SocketErrors.h"
#include "Thread.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace receiver;

TEST(SocketErrors, MessagesCarryTheWindowsNumberAndItsText)
{
    struct Case {
        int error;
        char const* message;
    };
    for (Case c : {
             Case { EAFNOSUPPORT, "Socket Error # 10047\r\nAddress family not supported by protocol family." },
             Case { EADDRINUSE, "Socket Error # 10048\r\nAddress already in use." },
             Case { EACCES, "Socket Error # 10013\r\nAccess denied." },
             Case { EMFILE, "Socket Error # 10024\r\nToo many open files." },
             Case { ENFILE, "Socket Error # 10024\r\nToo many open files." },
             Case { EINVAL, "Socket Error # 10022\r\nInvalid argument." },
             Case { ENOBUFS, "Socket Error # 10055\r\nNo buffer space available." },
             Case { ENOMEM, "Socket Error # 10055\r\nNo buffer space available." },
             Case { ENOTEMPTY, "Socket Error # 10066\r\nDirectory not empty" },
             // Without a number of the same meaning, the code is given as it is, without text.
             Case { EIO, "Socket Error # 5\r\n" },
         }) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(socketErrorMessage(c.error), c.message);
    }
}

TEST(SocketErrors, ThreadCreationMessageNamesTheCause)
{
    EXPECT_EQ(threads::noThreadError(), EAGAIN);
    EXPECT_EQ(threadCreationMessage(EAGAIN), "Thread creation error: Resource temporarily unavailable");
}
