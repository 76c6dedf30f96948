#include "StateLine.h"

#include "LineQueue.h"

#include <Reply.h>
#include <RequestInfo.h>

#include <algorithm>

namespace app {

namespace {

// The line's layout: each value after its label, in line order, padded with blanks to its width.
struct Column {
    std::u16string_view label;
    std::size_t width;
    std::u16string_view CallState::*value;
};

constexpr std::array<Column, 6> Columns { {
    { u" id: ", IdWidth, &CallState::id },
    { u" direction: ", 0, &CallState::direction },
    { u" caller: ", CallerWidth, &CallState::caller },
    { u" callee: ", CalleeWidth, &CallState::callee },
    { u" state: ", StateWidth, &CallState::state },
    { u" businessId: ", 0, &CallState::businessId },
} };

// The code units of a line whose values are all empty: the labels and the blanks of the widths.
constexpr std::size_t EmptyLineUnits = [] {
    std::size_t units = 0;
    for (Column const& column : Columns)
        units += column.label.size() + column.width;
    return units;
}();

} // namespace

std::u16string formatStateLine(CallState const& values)
{
    std::size_t units = EmptyLineUnits;
    for (Column const& column : Columns)
        units += (values.*column.value).size();
    std::u16string line;
    line.reserve(units);
    for (Column const& column : Columns) {
        std::u16string_view value = values.*column.value;
        line += column.label;
        line += value;
        if (value.size() < column.width)
            line.append(column.width - value.size(), u' ');
    }
    return line;
}

CallLine::CallLine(CallState const& values)
    : m_text(formatStateLine(values))
{
    for (std::size_t i = 0; i < Columns.size(); ++i)
        m_units[i] = (values.*Columns[i].value).size();
}

CallLine CallLine::withText(std::u16string text)
{
    CallLine line;
    line.m_text = std::move(text);
    return line;
}

CallState CallLine::values() const
{
    CallState values;
    std::u16string_view const text = m_text;
    std::size_t at = 0;
    for (std::size_t i = 0; i < Columns.size(); ++i) {
        at += Columns[i].label.size();
        // An empty value needs no offset into the line: a line of any text has none.
        if (m_units[i] > 0)
            values.*Columns[i].value = text.substr(at, m_units[i]);
        at += std::max(m_units[i], Columns[i].width);
    }
    return values;
}

void CallLine::discard()
{
    std::u16string().swap(m_text);
    m_units = {};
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

    lines.push(CallLine({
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
