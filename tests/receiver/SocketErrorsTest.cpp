#include "SocketErrors.h"
#include "Listener.h"
#include "Socket.h"
#include "SocketAddress.h"

#include <ScopedSeam.h>

#include <gtest/gtest.h>

#include <cstring>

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
    std::string message;
    {
        support::ScopedSeam<&net::refuseSocketsLibrary> const refused(NotReady);
        try {
            TIdHTTPServer server;
            ADD_FAILURE() << "the listener was created without its sockets library";
        } catch (ListenerError const& error) {
            message = error.what();
        }
    }

    std::string text = net::errorText(NotReady);
    EXPECT_EQ(message, "Error on loading Winsock2 library (WS2_32.DLL)" + (text.empty() ? "" : ": " + text));
    // Once the library loads again, so does the listener.
    TIdHTTPServer server;
    EXPECT_FALSE(server.Active());
}

TEST(SocketAddress, DescribesAnIPv4PeerInDottedDecimal)
{
    struct Case {
        std::uint8_t bytes[4];
        char const* text;
    };
    for (Case const& c : { Case { { 127, 0, 0, 1 }, "127.0.0.1" }, Case { { 0, 0, 0, 0 }, "0.0.0.0" },
             Case { { 10, 99, 100, 9 }, "10.99.100.9" }, Case { { 255, 255, 255, 255 }, "255.255.255.255" },
             Case { { 192, 168, 200, 250 }, "192.168.200.250" } }) {
        SCOPED_TRACE(c.text);
        sockaddr_storage address {};
        auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
        v4->sin_family = AF_INET;
        std::memcpy(&v4->sin_addr, c.bytes, 4);
        v4->sin_port = htons(54321);
        PeerAddress peer;
        net::describePeer(address, peer);
        EXPECT_EQ(peer.ip, c.text);
        EXPECT_EQ(peer.port, 54321);
    }
}
