#include "Socket.h"
#include "SocketErrors.h"
#include "Thread.h"

#include <gtest/gtest.h>

#include <winsock2.h>

#include <windows.h>

using namespace receiver;

TEST(SocketErrors, MessagesCarryTheSystemsNumberAndItsText)
{
    struct Case {
        int error;
        char const* message;
    };
    for (Case c : {
             Case { WSAEAFNOSUPPORT, "Socket Error # 10047\r\nAddress family not supported by protocol family." },
             Case { WSAEADDRINUSE, "Socket Error # 10048\r\nAddress already in use." },
             Case { WSAEACCES, "Socket Error # 10013\r\nAccess denied." },
             Case { WSAEMFILE, "Socket Error # 10024\r\nToo many open files." },
             Case { WSAENOBUFS, "Socket Error # 10055\r\nNo buffer space available." },
             Case { WSAENOTEMPTY, "Socket Error # 10066\r\nDirectory not empty" },
             Case { WSAHOST_NOT_FOUND, "Socket Error # 11001\r\nHost not found." },
             // A number outside the table is given as it is, without text.
             Case { ERROR_ACCESS_DENIED, "Socket Error # 5\r\n" },
         }) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(net::toWinsockError(c.error), c.error);
        EXPECT_EQ(socketErrorMessage(c.error), c.message);
    }
}

TEST(SocketErrors, SystemTextsComeWithoutTheirLineBreak)
{
    EXPECT_FALSE(net::errorText(ERROR_NOT_ENOUGH_MEMORY).empty());
    // Windows has texts for the sockets errors too (Wine has none).
    for (int code : { WSAEADDRINUSE, static_cast<int>(ERROR_NOT_ENOUGH_MEMORY), WSASYSNOTREADY }) {
        SCOPED_TRACE(code);
        std::string text = net::errorText(code);
        if (text.empty())
            continue;
        EXPECT_NE(text.back(), '\n');
        EXPECT_NE(text.back(), '\r');
        EXPECT_NE(text.back(), ' ');
    }
    // A number the system has no text for gives none, and the sockets library message then
    // ends with the library's name.
    constexpr int Unknown = 0x7FFF0123;
    EXPECT_EQ(net::errorText(Unknown), "");
    EXPECT_EQ(socketsLibraryMessage(Unknown), "Error on loading Winsock2 library (WS2_32.DLL)");
}

TEST(SocketErrors, ThreadCreationMessageNamesTheCause)
{
    EXPECT_EQ(threads::noThreadError(), ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(threadCreationMessage(ERROR_NOT_ENOUGH_MEMORY),
        "Thread creation error: " + net::errorText(ERROR_NOT_ENOUGH_MEMORY));
}
