#pragma once

#include "Connection.h"
#include "Form.h"
#include "Reply.h"
#include "Socket.h"

#include <functional>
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

// The connection a request arrived on, as an event handler sees it.
struct TIdContext {
    Connection& connection;
};

// A request handler: runs on the connection's worker thread, reads the request record and fills
// the reply record.
using TIdHTTPCommandEvent = std::function<void(TIdContext&, TIdHTTPRequestInfo&, TIdHTTPResponseInfo&)>;

} // namespace receiver
