#pragma once

// The Windows sockets calls that decide whether Stop can wake a thread blocked reading a socket,
// replaceable so that tests can play a system on which it cannot: a layered provider whose
// sockets are not file handles, and whose blocked calls no cancel reaches. Windows only.

#include <winsock2.h>

#include <windows.h>

namespace receiver::net {

struct WakeCalls {
    decltype(&::CancelIoEx) cancelIoEx;
    decltype(&::shutdown) shutdown;
    // Asked for SO_PROTOCOL_INFOW when a listening socket is created.
    decltype(&::getsockopt) getsockopt;
};

// Puts `calls` in place and returns those that were in place; blocked reads count as woken again
// until the new calls show otherwise. For tests, while no listener runs.
WakeCalls replaceWakeCalls(WakeCalls const& calls);

} // namespace receiver::net
