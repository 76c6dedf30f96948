#include "SocketErrors.h"

#include "Socket.h"

#include <algorithm>
#include <array>
#include <utility>

namespace receiver {

namespace {

constexpr std::array<std::pair<int, std::string_view>, 39> SocketErrorTexts { {
    { 10004, "Interrupted system call." },
    { 10009, "Bad file number." },
    { 10013, "Access denied." },
    { 10014, "Buffer fault." },
    { 10022, "Invalid argument." },
    { 10024, "Too many open files." },
    { 10035, "Operation would block." },
    { 10036, "Operation now in progress." },
    { 10037, "Operation already in progress." },
    { 10038, "Socket operation on non-socket." },
    { 10039, "Destination address required." },
    { 10040, "Message too long." },
    { 10041, "Protocol wrong type for socket." },
    { 10042, "Bad protocol option." },
    { 10043, "Protocol not supported." },
    { 10044, "Socket type not supported." },
    { 10045, "Operation not supported on socket." },
    { 10046, "Protocol family not supported." },
    { 10047, "Address family not supported by protocol family." },
    { 10048, "Address already in use." },
    { 10049, "Cannot assign requested address." },
    { 10050, "Network is down." },
    { 10051, "Network is unreachable." },
    { 10052, "Net dropped connection or reset." },
    { 10053, "Software caused connection abort." },
    { 10054, "Connection reset by peer." },
    { 10055, "No buffer space available." },
    { 10056, "Socket is already connected." },
    { 10057, "Socket is not connected." },
    { 10058, "Cannot send or receive after socket is closed." },
    { 10059, "Too many references, cannot splice." },
    { 10060, "Connection timed out." },
    { 10061, "Connection refused." },
    { 10062, "Too many levels of symbolic links." },
    { 10063, "File name too long." },
    { 10064, "Host is down." },
    { 10065, "No route to host." },
    { 10066, "Directory not empty" },
    { 11001, "Host not found." },
} };

} // namespace

std::string_view socketErrorText(int winsockError)
{
    auto found = std::ranges::find_if(
        SocketErrorTexts, [winsockError](auto const& entry) { return entry.first == winsockError; });
    return found == SocketErrorTexts.end() ? std::string_view {} : found->second;
}

std::string socketErrorMessage(int platformError)
{
    int number = net::toWinsockError(platformError);
    return "Socket Error # " + std::to_string(number) + "\r\n" + std::string(socketErrorText(number));
}

std::string socketsLibraryMessage(int platformError)
{
    std::string message = "Error on loading Winsock2 library (WS2_32.DLL)";
    std::string text = net::errorText(platformError);
    if (!text.empty())
        message += ": " + text;
    return message;
}

std::string threadCreationMessage(int platformError)
{
    return "Thread creation error: " + net::errorText(platformError);
}

} // namespace receiver
