#include "StateLine.h"

#include "LineQueue.h"

#include <Reply.h>
#include <RequestInfo.h>

namespace app {

namespace {

void appendPadded(std::u16string& line, std::u16string_view value, std::size_t width)
{
    line += value;
    if (value.size() < width)
        line.append(width - value.size(), u' ');
}

} // namespace

std::u16string formatStateLine(CallState const& values)
{
    // The six labels are 56 units together; the four padded columns at least 94 more.
    std::u16string line;
    line.reserve(150 + values.id.size() + values.direction.size() + values.caller.size() + values.callee.size()
        + values.state.size() + values.businessId.size());
    line += u" id: ";
    appendPadded(line, values.id, IdWidth);
    line += u" direction: ";
    line += values.direction;
    line += u" caller: ";
    appendPadded(line, values.caller, CallerWidth);
    line += u" callee: ";
    appendPadded(line, values.callee, CalleeWidth);
    line += u" state: ";
    appendPadded(line, values.state, StateWidth);
    line += u" businessId: ";
    line += values.businessId;
    return line;
}

void handleCallState(
    receiver::TIdHTTPRequestInfo const& request, receiver::TIdHTTPResponseInfo& response, LineQueue& lines)
{
    auto const& params = request.Params;
    // Looked up one after the other, in line order.
    std::u16string id = params.Values(u"id");
    std::u16string direction = params.Values(u"direction");
    std::u16string caller = params.Values(u"caller");
    std::u16string callee = params.Values(u"callee");
    std::u16string state = params.Values(u"state");
    std::u16string businessId = params.Values(u"businessId");

    lines.push(formatStateLine({
        .id = id,
        .direction = direction,
        .caller = caller,
        .callee = callee,
        .state = state,
        .businessId = businessId,
    }));

    response.setResponseNo(200);
    response.setContentType("text/html;Charset=UTF-8");
    response.setContentText(u"200");
}

} // namespace app
