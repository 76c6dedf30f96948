#include "ContentType.h"

#include "Ascii.h"

#include <cstddef>

namespace receiver {

namespace {

// The characters that end an unquoted parameter value and that make a value need quotes.
constexpr bool isSeparator(char c)
{
    auto byte = static_cast<unsigned char>(c);
    if (byte <= 32 || byte == 127)
        return true;
    return std::string_view { "\"\\()<>@,;:/[]?={}" }.find(c) != std::string_view::npos;
}

// Reads "name=value" parameters, each optionally ended by ";". The name runs to the next "="
// wherever that is, so stray text before it (a parameter without "=" in the middle, text after
// a quoted value) becomes part of the next name; text without any further "=" is dropped and
// ends the list. A quoted value runs to the next quote that no backslash escapes; an
// unterminated one takes the rest of the text, and a backslash at its very end is dropped.
// Every pass consumes at least the "=" it found, so the loop always ends. Each parameter goes
// to `visit` as it is read, so that no list of them is built.
template<typename Visit> void forEachParameter(std::string_view text, Visit visit)
{
    std::size_t pos = 0;
    auto skipBlanks = [&] {
        while (pos < text.size() && isBlankOrControl(text[pos]))
            ++pos;
    };
    for (;;) {
        skipBlanks();
        std::size_t equals = text.find('=', pos);
        if (equals == std::string_view::npos)
            break;
        std::string_view name = trimmed(text.substr(pos, equals - pos));
        pos = equals + 1;
        skipBlanks();
        std::string value;
        if (pos < text.size() && text[pos] == '"') {
            ++pos;
            while (pos < text.size() && text[pos] != '"') {
                // A backslash takes the next character as it is; one at the end is dropped.
                if (text[pos] == '\\')
                    ++pos;
                if (pos == text.size())
                    break;
                value += text[pos++];
            }
            if (pos < text.size())
                ++pos;
        } else {
            std::size_t end = pos;
            while (end < text.size() && !isSeparator(text[end]))
                ++end;
            value = text.substr(pos, end - pos);
            pos = end;
        }
        if (pos < text.size() && text[pos] == ';')
            ++pos;
        if (!name.empty() && !value.empty())
            visit(name, value);
    }
}

bool isXmlSubtype(std::string_view subtype)
{
    return equalsIgnoringCase(subtype, "xml") || equalsIgnoringCase(subtype, "xml-external-parsed-entity")
        || endsWithIgnoringCase(subtype, "+xml");
}

} // namespace

ContentTypeValue parseContentType(std::string_view value, std::string_view currentCharset)
{
    if (value.empty())
        return {};

    std::size_t semicolon = value.find(';');
    std::string_view mediaType = trimmed(value.substr(0, semicolon));
    ContentTypeValue result;
    result.contentType = mediaType;
    bool foundCharset = false;
    if (semicolon != std::string_view::npos) {
        forEachParameter(value.substr(semicolon + 1), [&](std::string_view name, std::string& parameter) {
            if (!foundCharset && equalsIgnoringCase(name, "charset")) {
                result.charset = std::move(parameter);
                foundCharset = true;
                return;
            }
            result.contentType += "; ";
            result.contentType += name;
            result.contentType += '=';
            result.contentType += quoteParameter(parameter);
        });
    }

    if (!foundCharset) {
        constexpr std::string_view textPrefix = "text/";
        if (startsWithIgnoringCase(mediaType, textPrefix))
            result.charset = isXmlSubtype(mediaType.substr(textPrefix.size())) ? "us-ascii" : "ISO-8859-1";
        else
            result.charset = currentCharset;
    }
    return result;
}

std::string quoteParameter(std::string_view value)
{
    bool needsQuotes = false;
    for (char c : value)
        needsQuotes = needsQuotes || isSeparator(c);
    if (!needsQuotes)
        return std::string { value };

    std::string quoted;
    quoted.reserve(value.size() + 2);
    quoted += '"';
    for (char c : value) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string_view mediaTypeOf(std::string_view headerValue)
{
    return trimmed(headerValue.substr(0, headerValue.find(';')));
}

} // namespace receiver
