#pragma once

// Runs a window's request handler the way a worker thread does, for a request with the given
// parameter entries, so that window tests can push lines without a socket.

#include <Connection.h>
#include <Listener.h>
#include <RequestInfo.h>

#include <string>
#include <vector>

namespace loopback {

template<typename Form> void push(Form& form, std::vector<std::u16string> const& entries)
{
    receiver::MemoryStream stream({});
    receiver::Connection connection(stream);
    receiver::TIdContext context { connection };
    receiver::TIdHTTPRequestInfo request;
    for (auto const& entry : entries)
        request.Params.Add(entry);
    receiver::TIdHTTPResponseInfo response;
    form.IdHTTPServer1CommandGet(context, request, response);
}

} // namespace loopback
