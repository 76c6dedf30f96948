#pragma once

#include "Form.h"
#include "Socket.h"

#include <string>

namespace receiver {

// One received request, from the reading of its request line to the end of its reply.
struct TIdHTTPRequestInfo {
    // The request line's method in upper case, and the method that counts after an
    // X-HTTP-Method-Override header.
    std::string Command;
    std::string EffectiveCommand;
    // Everything between the method and the version; may hold blanks.
    std::string Target;
    // The version text as it stands after the last blank, and its two numbers (-1 when unreadable).
    std::string Version;
    int VersionMajor { -1 };
    int VersionMinor { -1 };
    // The query text: the target after its first "?".
    std::string QueryParams;
    // The body of a form request, each char the byte received.
    std::string FormParams;
    // The parameter list that the handler reads.
    TIdParams Params;
    PeerAddress Peer;
};

} // namespace receiver
