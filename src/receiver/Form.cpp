#include "Form.h"

#include "CaseMapping.h"
#include "ContentType.h"

#include <algorithm>
#include <cstddef>

namespace receiver {

namespace {

constexpr bool isBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 32; }

constexpr int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A "+" in a piece stands for a blank, in escapes too.
constexpr char pieceChar(char c) { return c == '+' ? ' ' : c; }

// The number that the chars of piece[from, from + count) spell in hexadecimal once trailing
// blanks and control characters are removed; -1 when they spell none (nothing left, or a
// leading blank, a sign or any other non-digit among them).
int readHex(std::string_view piece, std::size_t from, std::size_t count)
{
    std::size_t begin = std::min(from, piece.size());
    std::size_t end = std::min(begin + count, piece.size());
    while (end > begin && isBlankOrControl(pieceChar(piece[end - 1])))
        --end;
    if (end == begin)
        return -1;
    int value = 0;
    for (std::size_t i = begin; i < end; ++i) {
        int digit = hexDigit(pieceChar(piece[i]));
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

// The bytes of one "&"-separated piece. Every escape consumes the "%", its letter and the
// chars it reads, whether or not they make a number; only a number contributes bytes.
void pieceBytes(std::string_view piece, Charset const& charset, std::string& bytes)
{
    bytes.clear();
    std::size_t i = 0;
    while (i < piece.size()) {
        char c = piece[i];
        if (c != '%') {
            bytes += pieceChar(c);
            ++i;
            continue;
        }
        if (i + 1 < piece.size() && (piece[i + 1] == 'u' || piece[i + 1] == 'U')) {
            int unit = readHex(piece, i + 2, 4);
            if (unit >= 0)
                charset.encodeUnit(static_cast<char16_t>(unit), bytes);
            i += 6;
        } else {
            int byte = readHex(piece, i + 1, 2);
            if (byte >= 0)
                bytes += static_cast<char>(byte);
            i += 3;
        }
    }
}

constexpr char16_t asciiLower(char16_t unit) { return unit >= u'A' && unit <= u'Z' ? unit - u'A' + u'a' : unit; }

bool unitsEqualIgnoringCase(char16_t a, char16_t b)
{
    if (a == b)
        return true;
    if (a < 0x80 && b < 0x80)
        return asciiLower(a) == asciiLower(b);
    // An ASCII unit never matches a non-ASCII one, so the six plain names are matched by ASCII
    // folding alone whatever the other entries hold.
    if (a < 0x80 || b < 0x80)
        return false;
    return lowerCase(a) == lowerCase(b);
}

// Names compare unit by unit: ASCII letters fold; two non-ASCII units compare by their fixed
// lower case (CaseMapping.h; exactly, when the system lacks the mapping). Characters outside the Basic
// Multilingual Plane are surrogate pairs here and so compare exactly.
bool namesEqualIgnoringCase(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!unitsEqualIgnoringCase(a[i], b[i]))
            return false;
    }
    return true;
}

} // namespace

std::u16string TIdParams::Values(std::u16string_view name) const
{
    for (auto const& entry : m_entries) {
        std::u16string_view text { entry };
        std::size_t equals = text.find(u'=');
        if (equals == std::u16string_view::npos)
            continue;
        if (namesEqualIgnoringCase(text.substr(0, equals), name))
            return std::u16string { text.substr(equals + 1) };
    }
    return {};
}

void decodeParams(std::string_view text, Charset const& charset, TIdParams& params)
{
    auto& entries = params.entries();
    entries.clear();
    if (text.empty())
        return;

    entries.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '&')) + 1);
    // Reused for every piece that needs unescaping; a piece rarely yields more bytes than it
    // has chars, so it grows a few times at most.
    std::string bytes;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = std::min(text.find('&', start), text.size());
        std::string_view piece = text.substr(start, end - start);
        auto& entry = entries.emplace_back();
        if (piece.find_first_of("%+") == std::string_view::npos) {
            charset.decodeAppend(piece, entry);
        } else {
            bytes.reserve(piece.size());
            pieceBytes(piece, charset, bytes);
            charset.decodeAppend(bytes, entry);
        }
        // A "&" at the very end yields no further entry.
        if (end == text.size() || end + 1 == text.size())
            break;
        start = end + 1;
    }
}

Charset parameterCharset(std::string_view contentTypeHeader)
{
    std::string charset = parseContentType(contentTypeHeader).charset;
    if (charset.empty())
        return Charset::latin1();
    return Charset::byName(charset).value_or(Charset::latin1());
}

std::string joinParameterText(std::string_view form, std::string_view query)
{
    std::string text;
    text.reserve(form.size() + 1 + query.size());
    text += form;
    if (!form.empty() && !query.empty())
        text += '&';
    text += query;
    return text;
}

} // namespace receiver
