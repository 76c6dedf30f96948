#pragma once

#include <string>
#include <string_view>

namespace receiver {

// A content type split as the reply record keeps it: the media type with its parameters,
// the charset parameter excepted, and the charset with its letter case kept.
struct ContentTypeValue {
    std::string contentType;
    std::string charset;
};

// Sets a content type to `value`. `currentCharset` holds the charset so far, which a non-text
// media type without a charset parameter keeps; a "text/" type without one gets "ISO-8859-1",
// or "us-ascii" for the XML subtypes; an empty value empties both. Parameters are read up to
// the separator set, quoted values unquoted; parameters with an empty name or value are
// dropped. A malformed tail never fails: a name runs to the next "=" (so stray text joins the
// next name), text without a further "=" is dropped, and an unterminated quoted value takes
// the rest of the text.
ContentTypeValue parseContentType(std::string_view value, std::string_view currentCharset = {});

// The value as a header parameter: between double quotes, with every quote and backslash
// escaped, when it holds a character of the separator set; unchanged otherwise.
std::string quoteParameter(std::string_view value);

// The media type of a Content-Type header value: its text up to the first ";", trimmed.
std::string_view mediaTypeOf(std::string_view headerValue);

} // namespace receiver
