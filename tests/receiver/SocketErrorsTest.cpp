#include "SocketErrors.h"
#include "Listener.h"
#include "Socket.h"

#include <gtest/gtest.h>

using namespace receiver;

TEST(SocketErrors, EveryNumberInTheTableHasItsText)
{
    EXPECT_EQ(socketErrorText(10004), "Interrupted system call.");
    EXPECT_EQ(socketErrorText(11001), "Host not found.");
    EXPECT_EQ(socketErrorText(10067), "");
    EXPECT_EQ(socketErrorText(0), "");
}

TEST(SocketErrors, ListenerThatCannotLoadTheSocketsLibraryIsNotCreated)
{
    // WSASYSNOTREADY: the network subsystem is not ready.
    constexpr int NotReady = 10091;
    net::refuseSocketsLibrary(NotReady);
    std::string message;
    try {
        TIdHTTPServer server;
        ADD_FAILURE() << "the listener was created without its sockets library";
    } catch (ListenerError const& error) {
        message = error.what();
    }
    net::refuseSocketsLibrary(0);

    std::string text = net::errorText(NotReady);
    EXPECT_EQ(message, "Error on loading Winsock2 library (WS2_32.DLL)" + (text.empty() ? "" : ": " + text));
    // Once the library loads again, so does the listener.
    TIdHTTPServer server;
    EXPECT_FALSE(server.Active());
}
