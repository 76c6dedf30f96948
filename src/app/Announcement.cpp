#include "Announcement.h"

#include <string_view>

namespace app {

namespace {

// The value after `label` in a call-state line, from `from` on, up to the next label, without
// the blanks that pad it; `from` moves past it.
std::u16string_view valueAfter(
    std::u16string_view line, std::u16string_view label, std::u16string_view next, std::size_t& from)
{
    std::size_t start = line.find(label, from);
    if (start == std::u16string_view::npos)
        return {};
    start += label.size();
    std::size_t end = next.empty() ? line.size() : line.find(next, start);
    if (end == std::u16string_view::npos)
        end = line.size();
    from = end;
    std::u16string_view value = line.substr(start, end - start);
    while (!value.empty() && value.back() == u' ')
        value.remove_suffix(1);
    return value;
}

} // namespace

std::u16string announcement(std::span<std::u16string const> lines)
{
    if (lines.empty())
        return {};
    std::u16string_view const line = lines.back();
    std::size_t from = 0;
    std::u16string_view const id = valueAfter(line, u" id: ", u" direction: ", from);
    valueAfter(line, u" direction: ", u" caller: ", from);
    std::u16string_view const caller = valueAfter(line, u" caller: ", u" callee: ", from);
    std::u16string_view const callee = valueAfter(line, u" callee: ", u" state: ", from);
    std::u16string_view const state = valueAfter(line, u" state: ", u" businessId: ", from);

    std::u16string spoken;
    if (lines.size() > 1) {
        std::string const count = std::to_string(lines.size());
        spoken.append(count.begin(), count.end());
        spoken += u" calls, newest: ";
    }
    spoken += state;
    spoken += u", caller ";
    spoken += caller;
    spoken += u", callee ";
    spoken += callee;
    spoken += u", id ";
    spoken += id;
    return spoken;
}

} // namespace app
