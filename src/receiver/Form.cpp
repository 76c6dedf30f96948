#include "Form.h"

#include "Ascii.h"
#include "CaseMapping.h"
#include "ContentType.h"

#include <algorithm>
#include <cstddef>

namespace receiver {

namespace {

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
        int digit = hexDigitValue(pieceChar(piece[i]));
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

// Appends the bytes of one "&"-separated piece to `bytes`, calling `flush` whenever they reach
// `slice` bytes. Every escape consumes the "%", its letter and the chars it reads, whether or
// not they make a number; only a number contributes bytes.
template<typename Flush>
void pieceBytes(std::string_view piece, Charset const& charset, std::string& bytes, std::size_t slice, Flush flush)
{
    std::size_t i = 0;
    while (i < piece.size()) {
        if (bytes.size() >= slice)
            flush();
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

bool unitsEqualIgnoringCase(char16_t a, char16_t b)
{
    if (a == b)
        return true;
    if (a < 0x80 && b < 0x80)
        return asciiLower(a) == asciiLower(b);
    // An ASCII code unit never matches a non-ASCII one, so the six plain names are matched by ASCII
    // folding alone whatever the other entries hold.
    if (a < 0x80 || b < 0x80)
        return false;
    return lowerCase(a) == lowerCase(b);
}

// Names compare code unit by code unit: ASCII letters fold; two non-ASCII ones compare by their
// fixed lower case (CaseMapping.h; exactly, when the system lacks the mapping). Characters outside
// the Basic Multilingual Plane are surrogate pairs here and so compare exactly.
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

TIdParams::TIdParams(std::initializer_list<std::u16string_view> entries)
{
    for (auto entry : entries)
        Add(entry);
}

TIdParams::Iterator::Iterator(char16_t const* text, std::uint8_t const* lengths, std::uint8_t const* end)
    : m_text(text)
    , m_lengths(lengths)
    , m_end(end)
{
    load();
}

// Reads the length of the entry at hand: seven bits a byte, low bits first, the top bit set on
// every byte but the last.
void TIdParams::Iterator::load()
{
    m_length = 0;
    m_next = m_lengths;
    for (unsigned shift = 0; m_next != m_end; shift += 7) {
        std::uint8_t byte = *m_next++;
        m_length |= static_cast<std::size_t>(byte & 0x7F) << shift;
        if (byte < 0x80)
            break;
    }
}

TIdParams::Iterator& TIdParams::Iterator::operator++()
{
    m_text += m_length;
    m_lengths = m_next;
    load();
    return *this;
}

TIdParams::Iterator TIdParams::begin() const
{
    auto const* lengths = reinterpret_cast<std::uint8_t const*>(m_lengths.data());
    return { m_text.data(), lengths, lengths + m_lengths.size() };
}

TIdParams::Iterator TIdParams::end() const
{
    auto const* end = reinterpret_cast<std::uint8_t const*>(m_lengths.data()) + m_lengths.size();
    return { nullptr, end, end };
}

void TIdParams::Add(std::u16string_view entry)
{
    std::size_t start = m_text.size();
    m_text += entry;
    endEntry(start);
}

void TIdParams::Clear()
{
    m_text.clear();
    m_lengths.clear();
    m_count = 0;
}

void TIdParams::endEntry(std::size_t start)
{
    std::size_t length = m_text.size() - start;
    while (length >= 0x80) {
        m_lengths.push_back(static_cast<char>((length & 0x7F) | 0x80));
        length >>= 7;
    }
    m_lengths.push_back(static_cast<char>(length));
    ++m_count;
}

std::u16string TIdParams::Values(std::u16string_view name) const
{
    for (std::u16string_view text : *this) {
        std::size_t equals = text.find(u'=');
        if (equals == std::u16string_view::npos)
            continue;
        if (namesEqualIgnoringCase(text.substr(0, equals), name))
            return std::u16string { text.substr(equals + 1) };
    }
    return {};
}

// Builds a parameter list from one or two parameter texts. The list's storage is sized once,
// from the texts, so that it never grows by doubling: every built-in set gives at most one
// UTF-16 unit per byte, and every entry but a long one takes one byte of lengths.
class ParamsBuilder {
public:
    ParamsBuilder(TIdParams& params, Charset const& charset, std::initializer_list<std::string_view> texts)
        : m_params(params)
        , m_charset(charset)
    {
        m_params.Clear();
        std::size_t chars = 0;
        std::size_t ampersands = 0;
        for (auto text : texts) {
            chars += text.size();
            ampersands += static_cast<std::size_t>(std::count(text.begin(), text.end(), '&'));
        }
        m_params.m_text.reserve(chars - ampersands);
        m_params.m_lengths.reserve(ampersands + 2 + chars / 0x80 + 2);
    }

    // Adds an entry for every piece of `text`; with `dropTrailing`, a "&" at its very end adds
    // no empty entry after it.
    void addPieces(std::string_view text, bool dropTrailing)
    {
        std::size_t start = 0;
        for (;;) {
            std::size_t end = std::min(text.find('&', start), text.size());
            addPiece(text.substr(start, end - start));
            if (end == text.size() || (dropTrailing && end + 1 == text.size()))
                return;
            start = end + 1;
        }
    }

private:
    void addPiece(std::string_view piece)
    {
        auto& text = m_params.m_text;
        std::size_t start = text.size();
        if (piece.find_first_of("%+") == std::string_view::npos) {
            m_charset.decodeAppend(piece, text);
        } else {
            // The built-in sets decode a long piece slice by slice, so that its bytes need no
            // copy as large as the piece.
            bool sliced = m_charset.kind() != Charset::Kind::System;
            m_bytes.clear();
            m_bytes.reserve(sliced ? std::min(piece.size(), SliceBytes + 8) : piece.size());
            pieceBytes(piece, m_charset, m_bytes, sliced ? SliceBytes : std::string::npos, [&] {
                std::size_t cut = sliceEnd(m_bytes);
                m_charset.decodeAppend(std::string_view(m_bytes).substr(0, cut), text);
                m_bytes.erase(0, cut);
            });
            m_charset.decodeAppend(m_bytes, text);
        }
        m_params.endEntry(start);
    }

    // Where the bytes may be cut without splitting a character: anywhere in ISO-8859-1 and
    // US-ASCII; in UTF-8 before a byte that begins a sequence, or after three continuation
    // bytes in a row, which no sequence reaches past.
    std::size_t sliceEnd(std::string_view bytes) const
    {
        if (m_charset.kind() != Charset::Kind::Utf8)
            return bytes.size();
        for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
            auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
            if ((byte & 0xC0) != 0x80)
                return bytes.size() - back;
        }
        return bytes.size();
    }

    static constexpr std::size_t SliceBytes = 4096;

    TIdParams& m_params;
    Charset const& m_charset;
    std::string m_bytes;
};

void decodeParams(std::string_view text, Charset const& charset, TIdParams& params)
{
    ParamsBuilder builder { params, charset, { text } };
    if (!text.empty())
        builder.addPieces(text, true);
}

void decodeParams(std::string_view form, std::string_view query, Charset const& charset, TIdParams& params)
{
    if (form.empty() || query.empty())
        return decodeParams(form.empty() ? query : form, charset, params);
    // The "&" between the two texts ends the form's last piece, even an empty one after a
    // trailing "&" of the form.
    ParamsBuilder builder { params, charset, { form, "&", query } };
    builder.addPieces(form, false);
    builder.addPieces(query, true);
}

Charset parameterCharset(std::string_view contentTypeHeader)
{
    std::string charset = parseContentType(contentTypeHeader).charset;
    if (charset.empty())
        return Charset::latin1();
    return Charset::byName(charset).value_or(Charset::latin1());
}

} // namespace receiver
