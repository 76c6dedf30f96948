#pragma once

// A port held by another program: a socket listening on the any-address, so that a listener's
// bind to that port fails as it does when something else on the machine has it.

#include <cstdint>

namespace loopback {

enum class Family { IPv4, IPv6 };

class PortHolder {
public:
    // Listens at the port on 0.0.0.0 (IPv4) or on :: for IPv6 alone; listening() says whether it could.
    explicit PortHolder(std::uint16_t port, Family family = Family::IPv4);
    ~PortHolder();
    PortHolder(PortHolder const&) = delete;
    PortHolder& operator=(PortHolder const&) = delete;

    // True while it holds the port.
    bool listening() const { return m_socket != -1; }
    // The port asked for, or the one the system gave for port 0.
    std::uint16_t port() const { return m_port; }
    // Closes the socket: the port is free again.
    void release();

private:
    std::intptr_t m_socket { -1 };
    std::uint16_t m_port { 0 };
};

// True when the port can be bound on the IPv4 any-address right now.
bool portIsFree(std::uint16_t port);

} // namespace loopback
