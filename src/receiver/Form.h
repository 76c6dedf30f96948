#pragma once

#include "Charset.h"

#include <string>
#include <string_view>
#include <vector>

namespace receiver {

// The parameter list of a request: one text entry per "&"-separated piece of its parameter
// text, in order, never sorted and never losing duplicates. Entries normally read name=value.
class TIdParams {
public:
    std::vector<std::u16string> const& entries() const { return m_entries; }
    std::vector<std::u16string>& entries() { return m_entries; }

    // The value of the first entry whose name (its text before the first "=") equals `name`
    // without regard to case: everything after that "=". Empty without a match; an entry
    // without "=" never matches. ASCII letters fold; other UTF-16 units compare by their
    // lower case in C.UTF-8, never equal to an ASCII unit.
    std::u16string Values(std::u16string_view name) const;

private:
    std::vector<std::u16string> m_entries;
};

// Cuts the parameter text at every "&" and decodes each piece: "+" becomes a blank, "%XX"
// one byte, "%uXXXX" one UTF-16 code unit encoded with the charset; a malformed escape is
// consumed and dropped. The bytes of each piece are then decoded with the charset. Each char
// of `text` stands for the byte of its value.
void decodeParams(std::string_view text, Charset const& charset, TIdParams& params);

// The character set of a request's parameters, from its Content-Type header value: the
// charset parameter; without one ISO-8859-1 (US-ASCII for the XML text types); ISO-8859-1
// also for a name that is unknown or cannot be decoded.
Charset parameterCharset(std::string_view contentTypeHeader);

// The parameter text of a request: the form text, then "&", then the query text; the "&" only
// when both are non-empty.
std::string joinParameterText(std::string_view form, std::string_view query);

} // namespace receiver
