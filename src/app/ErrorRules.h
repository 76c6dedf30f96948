#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace app {

// An error that ends a command without telling the operator anything.
class EAbort : public std::exception {
public:
    char const* what() const noexcept override { return "Operation aborted"; }
};

// Maps one character to lower case; the default touches ASCII letters only.
using CaseMap = char32_t (*)(char32_t);
char32_t asciiLower(char32_t c);

// The application's title, the caption of its error boxes: the program file's name without
// its directory ("/"-separated), cut before its first ".", with every character after the
// first in lower case. "/opt/x/CALLLOG.EXE" gives "Calllog".
std::u16string applicationTitle(std::u16string_view programPath, CaseMap lower = asciiLower);

// Appends "." when the text is not empty and its last character is above "." (U+002E).
std::u16string withPeriod(std::u16string text);

// The message of the innermost error with a non-empty message in a chain of nested errors
// (std::nested_exception), starting with the error itself; UTF-8 as in what().
std::string innermostMessage(std::exception_ptr error);

// What the error display shows for an error: the innermost non-empty message with the period
// rule applied; nothing for an EAbort.
std::optional<std::u16string> errorText(std::exception_ptr const& error);

// The text of the box shown when the program cannot start: "Exception <class> in module
// <module> at <address>." and a line break, the message with "." unless it is empty or
// already ends with one, and a final line break.
std::u16string startupFailureText(std::u16string_view className, std::u16string_view module,
    std::u16string_view address, std::u16string_view message);

} // namespace app
