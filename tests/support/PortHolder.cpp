#include "PortHolder.h"

#include "LoopbackSystem.h"

namespace loopback {

PortHolder::PortHolder(std::uint16_t port, Family family)
    : m_port(port)
{
    system::startSockets();
    sockaddr_storage address {};
    socklen_t length = system::addressOf(family == Family::IPv6 ? "::" : "0.0.0.0", port, address);
    m_socket = system::listenAt(address, length);
    if (m_socket != -1 && port == 0)
        m_port = system::localPort(m_socket);
}

PortHolder::~PortHolder() { release(); }

void PortHolder::release()
{
    if (m_socket != -1)
        system::closeSocket(m_socket);
    m_socket = -1;
}

bool portIsFree(std::uint16_t port) { return PortHolder(port).listening(); }

} // namespace loopback
