#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace receiver {

// An error raised by Start; its message is shown to the operator as it stands.
class ListenerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The text for a Windows sockets error number; empty for a number without one.
std::string_view socketErrorText(int winsockError);

// "Socket Error # <number>\r\n<text>" for a platform error code.
std::string socketErrorMessage(int platformError);

inline constexpr std::string_view BindErrorMessage = "Could not bind socket. Address and port are already in use.";

// "Error on loading Winsock2 library (WS2_32.DLL)", then ": " and the system's text for the
// error when it has one: the sockets library could not be loaded when the listener was created.
std::string socketsLibraryMessage(int platformError);

// "Thread creation error: <the system's text for the cause>".
std::string threadCreationMessage(int platformError);

} // namespace receiver
