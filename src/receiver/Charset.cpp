#include "Charset.h"

#include "ContentType.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <iconv.h>
#include <utility>

namespace receiver {

namespace {

constexpr char16_t ReplacementCharacter = 0xFFFD;
constexpr char QuestionMark = '?';

// iconv's UTF-16 without a byte-order mark, in the byte order of char16_t in memory.
constexpr char const* NativeUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

constexpr bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
constexpr bool isSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

struct NamedKind {
    std::string_view name;
    Charset::Kind kind;
};

// The registered names and aliases of the built-in sets, and the common "utf8" and "ascii".
constexpr std::array<NamedKind, 23> BuiltInNames { {
    { "ISO-8859-1", Charset::Kind::Latin1 },
    { "ISO_8859-1:1987", Charset::Kind::Latin1 },
    { "iso-ir-100", Charset::Kind::Latin1 },
    { "ISO_8859-1", Charset::Kind::Latin1 },
    { "latin1", Charset::Kind::Latin1 },
    { "l1", Charset::Kind::Latin1 },
    { "IBM819", Charset::Kind::Latin1 },
    { "CP819", Charset::Kind::Latin1 },
    { "csISOLatin1", Charset::Kind::Latin1 },
    { "US-ASCII", Charset::Kind::Ascii },
    { "ANSI_X3.4-1968", Charset::Kind::Ascii },
    { "iso-ir-6", Charset::Kind::Ascii },
    { "ANSI_X3.4-1986", Charset::Kind::Ascii },
    { "ISO_646.irv:1991", Charset::Kind::Ascii },
    { "ISO646-US", Charset::Kind::Ascii },
    { "us", Charset::Kind::Ascii },
    { "IBM367", Charset::Kind::Ascii },
    { "cp367", Charset::Kind::Ascii },
    { "csASCII", Charset::Kind::Ascii },
    { "ascii", Charset::Kind::Ascii },
    { "UTF-8", Charset::Kind::Utf8 },
    { "csUTF8", Charset::Kind::Utf8 },
    { "utf8", Charset::Kind::Utf8 },
} };

constexpr std::size_t MaxNameLength = 40;

// The characters of a registered charset name. Anything else ("/" for iconv's suffixes,
// blanks, quotes, control characters) marks a name that is not looked up at all.
constexpr bool isNameCharacter(unsigned char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view { "!#$%&'+-^_`{}~.:()" }.find(static_cast<char>(c)) != std::string_view::npos;
}

bool isPlausibleName(std::string_view name)
{
    return !name.empty() && name.size() <= MaxNameLength
        && std::all_of(name.begin(), name.end(), [](char c) { return isNameCharacter(static_cast<unsigned char>(c)); });
}

std::string_view bytesOf(std::u16string_view text)
{
    return { reinterpret_cast<char const*>(text.data()), text.size() * sizeof(char16_t) };
}

char16_t unitAt(std::string_view utf16Bytes, std::size_t index)
{
    char16_t unit;
    std::memcpy(&unit, utf16Bytes.data() + index * sizeof(char16_t), sizeof(char16_t));
    return unit;
}

// How a conversion stands in for input it cannot convert.
struct Replacement {
    // Bytes put in place of the bad input: output bytes as they stand or, when `convert` is
    // set, input bytes that go through the conversion (so a stateful target gets them in its
    // current shift state).
    std::string_view bytes;
    bool convert { false };
    // The length in bytes of the bad sequence at the front of the rest of the input.
    std::size_t (*badLength)(std::string_view rest) { nullptr };
};

// Owns an iconv conversion descriptor and closes it when it goes.
class IconvHandle {
public:
    static std::optional<IconvHandle> open(char const* to, char const* from)
    {
        iconv_t descriptor = ::iconv_open(to, from);
        if (descriptor == invalid())
            return std::nullopt;
        return IconvHandle { descriptor };
    }

    IconvHandle(IconvHandle&& other) noexcept
        : m_descriptor(std::exchange(other.m_descriptor, invalid()))
    {
    }
    IconvHandle& operator=(IconvHandle&& other) noexcept
    {
        if (this != &other) {
            close();
            m_descriptor = std::exchange(other.m_descriptor, invalid());
        }
        return *this;
    }
    IconvHandle(IconvHandle const&) = delete;
    IconvHandle& operator=(IconvHandle const&) = delete;
    ~IconvHandle() { close(); }

    // Converts the whole input and appends the result to `out`, then returns the target to its
    // initial shift state. A sequence that cannot be converted (EILSEQ) is skipped by
    // `replacement.badLength` bytes; an incomplete sequence at the end (EINVAL) ends the input.
    // Each is replaced by `replacement.bytes`, and the conversion goes on after it.
    void convert(std::string_view input, std::string& out, Replacement const& replacement)
    {
        std::size_t used = out.size();
        ensureSpace(out, used, input.size() * 2 + 16);
        char const* in = input.data();
        std::size_t inLeft = input.size();
        while (inLeft > 0) {
            int error = pump(&in, &inLeft, out, used);
            if (error == 0)
                break;
            if (error != EILSEQ && error != EINVAL) {
                // Nothing else is expected from a valid descriptor; give up on the rest
                // rather than loop.
                break;
            }
            std::size_t skip = error == EINVAL ? inLeft : std::min(inLeft, replacement.badLength({ in, inLeft }));
            in += skip;
            inLeft -= skip;
            appendReplacement(replacement, out, used);
        }
        pump(nullptr, nullptr, out, used);
        out.resize(used);
    }

private:
    // iconv_open reports failure as the handle (iconv_t)-1.
    static iconv_t invalid() { return reinterpret_cast<iconv_t>(-1); } // NOLINT(performance-no-int-to-ptr)

    explicit IconvHandle(iconv_t descriptor)
        : m_descriptor(descriptor)
    {
    }

    void close()
    {
        if (m_descriptor != invalid())
            ::iconv_close(std::exchange(m_descriptor, invalid()));
    }

    // `out` is kept larger than the `used` bytes it holds, so that output is written in place
    // and the string is only grown, doubling, when it runs short.
    static void ensureSpace(std::string& out, std::size_t used, std::size_t wanted)
    {
        if (out.size() - used < wanted)
            out.resize(std::max(out.size() * 2, used + wanted));
    }

    // Runs iconv until the input is used up or it stops on bad input, growing the output on
    // E2BIG. With no input, writes what returns the target to its initial shift state.
    // Returns 0, or the errno that stopped it.
    int pump(char const** in, std::size_t* inLeft, std::string& out, std::size_t& used)
    {
        for (;;) {
            ensureSpace(out, used, 16);
            char* inPointer = in ? const_cast<char*>(*in) : nullptr;
            char* outPointer = out.data() + used;
            std::size_t outLeft = out.size() - used;
            std::size_t result = ::iconv(m_descriptor, in ? &inPointer : nullptr, inLeft, &outPointer, &outLeft);
            int error = errno;
            if (in)
                *in = inPointer;
            used = static_cast<std::size_t>(outPointer - out.data());
            if (result != static_cast<std::size_t>(-1))
                return 0;
            if (error != E2BIG)
                return error;
            ensureSpace(out, used, out.size());
        }
    }

    void appendReplacement(Replacement const& replacement, std::string& out, std::size_t& used)
    {
        if (!replacement.convert) {
            ensureSpace(out, used, replacement.bytes.size());
            std::memcpy(out.data() + used, replacement.bytes.data(), replacement.bytes.size());
            used += replacement.bytes.size();
            return;
        }
        // A target that cannot hold the replacement either simply gets nothing for it.
        char const* in = replacement.bytes.data();
        std::size_t inLeft = replacement.bytes.size();
        pump(&in, &inLeft, out, used);
    }

    iconv_t m_descriptor;
};

std::size_t oneByte(std::string_view) { return 1; }

// One character of UTF-16 input: a surrogate pair, or a single unit.
std::size_t oneUtf16Character(std::string_view rest)
{
    if (rest.size() >= 4 && isHighSurrogate(unitAt(rest, 0)) && isLowSurrogate(unitAt(rest, 1)))
        return 4;
    return 2;
}

void decodeWithIconv(std::string const& name, std::string_view bytes, std::u16string& out)
{
    auto handle = IconvHandle::open(NativeUtf16, name.c_str());
    if (!handle) {
        // byName has checked the name; should the set vanish since, decode what can be.
        Charset::latin1().decodeAppend(bytes, out);
        return;
    }
    std::string utf16;
    handle->convert(bytes, utf16, Replacement { bytesOf({ &ReplacementCharacter, 1 }), false, oneByte });
    std::size_t start = out.size();
    out.resize(start + utf16.size() / sizeof(char16_t));
    std::memcpy(out.data() + start, utf16.data(), utf16.size() / sizeof(char16_t) * sizeof(char16_t));
}

void encodeWithIconv(std::string const& name, std::u16string_view text, std::string& out)
{
    auto handle = IconvHandle::open(name.c_str(), NativeUtf16);
    if (!handle) {
        // A set that can only be read holds none of the text.
        std::string_view bytes = bytesOf(text);
        for (std::size_t i = 0; i < bytes.size(); i += oneUtf16Character(bytes.substr(i)))
            out += QuestionMark;
        return;
    }
    static constexpr char16_t question = u'?';
    handle->convert(bytesOf(text), out, Replacement { bytesOf({ &question, 1 }), true, oneUtf16Character });
}

void encodeUtf8(char16_t unit, std::string& out)
{
    if (unit < 0x80) {
        out += static_cast<char>(unit);
    } else if (unit < 0x800) {
        out += static_cast<char>(0xC0 | (unit >> 6));
        out += static_cast<char>(0x80 | (unit & 0x3F));
    } else if (isSurrogate(unit)) {
        out += QuestionMark;
    } else {
        out += static_cast<char>(0xE0 | (unit >> 12));
        out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (unit & 0x3F));
    }
}

void appendCodePoint(char32_t codePoint, std::u16string& out)
{
    if (codePoint < 0x10000) {
        out += static_cast<char16_t>(codePoint);
        return;
    }
    codePoint -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (codePoint >> 10));
    out += static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
}

// UTF-8 to UTF-16. Each maximal ill-formed subpart (a byte that cannot start a sequence, or the
// longest start of a sequence that cannot be completed) becomes one U+FFFD. The ranges for the
// second byte exclude overlong forms, surrogates and values above U+10FFFF.
void decodeUtf8(std::string_view bytes, std::u16string& out)
{
    auto const* data = reinterpret_cast<unsigned char const*>(bytes.data());
    std::size_t const size = bytes.size();
    std::size_t i = 0;
    while (i < size) {
        unsigned char lead = data[i];
        if (lead < 0x80) {
            out += static_cast<char16_t>(lead);
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned char secondLow = 0x80;
        unsigned char secondHigh = 0xBF;
        char32_t codePoint = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            codePoint = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            codePoint = lead & 0x0F;
            if (lead == 0xE0)
                secondLow = 0xA0;
            else if (lead == 0xED)
                secondHigh = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            codePoint = lead & 0x07;
            if (lead == 0xF0)
                secondLow = 0x90;
            else if (lead == 0xF4)
                secondHigh = 0x8F;
        } else {
            out += ReplacementCharacter;
            ++i;
            continue;
        }
        std::size_t next = i + 1;
        bool complete = true;
        for (std::size_t k = 1; k < length; ++k, ++next) {
            unsigned char low = k == 1 ? secondLow : 0x80;
            unsigned char high = k == 1 ? secondHigh : 0xBF;
            if (next >= size || data[next] < low || data[next] > high) {
                complete = false;
                break;
            }
            codePoint = (codePoint << 6) | (data[next] & 0x3F);
        }
        if (complete)
            appendCodePoint(codePoint, out);
        else
            out += ReplacementCharacter;
        i = next;
    }
}

} // namespace

std::optional<Charset> Charset::byName(std::string_view name)
{
    if (!isPlausibleName(name))
        return std::nullopt;
    for (auto const& entry : BuiltInNames) {
        if (equalsIgnoringCase(entry.name, name))
            return Charset { entry.kind };
    }
    std::string iconvName { name };
    if (!IconvHandle::open(NativeUtf16, iconvName.c_str()))
        return std::nullopt;
    return Charset { Kind::Iconv, std::move(iconvName) };
}

std::u16string Charset::decode(std::string_view bytes) const
{
    std::u16string text;
    decodeAppend(bytes, text);
    return text;
}

void Charset::decodeAppend(std::string_view bytes, std::u16string& out) const
{
    switch (m_kind) {
    case Kind::Latin1: {
        std::size_t start = out.size();
        out.resize(start + bytes.size());
        for (std::size_t i = 0; i < bytes.size(); ++i)
            out[start + i] = static_cast<unsigned char>(bytes[i]);
        return;
    }
    case Kind::Ascii: {
        std::size_t start = out.size();
        out.resize(start + bytes.size());
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            auto byte = static_cast<unsigned char>(bytes[i]);
            out[start + i] = byte < 0x80 ? byte : u'?';
        }
        return;
    }
    case Kind::Utf8:
        out.reserve(out.size() + bytes.size());
        decodeUtf8(bytes, out);
        return;
    case Kind::Iconv: decodeWithIconv(m_iconvName, bytes, out); return;
    }
}

void Charset::encodeUnit(char16_t unit, std::string& out) const
{
    switch (m_kind) {
    case Kind::Latin1: out += unit < 0x100 ? static_cast<char>(unit) : QuestionMark; return;
    case Kind::Ascii: out += unit < 0x80 ? static_cast<char>(unit) : QuestionMark; return;
    case Kind::Utf8: encodeUtf8(unit, out); return;
    case Kind::Iconv: encodeWithIconv(m_iconvName, { &unit, 1 }, out); return;
    }
}

std::string Charset::encode(std::u16string_view text) const
{
    std::string bytes;
    switch (m_kind) {
    case Kind::Latin1:
    case Kind::Ascii:
        bytes.reserve(text.size());
        for (char16_t unit : text)
            encodeUnit(unit, bytes);
        break;
    case Kind::Utf8:
        bytes.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            char16_t unit = text[i];
            if (isHighSurrogate(unit) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
                char32_t codePoint = 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00);
                bytes += static_cast<char>(0xF0 | (codePoint >> 18));
                bytes += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
                bytes += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
                bytes += static_cast<char>(0x80 | (codePoint & 0x3F));
                ++i;
            } else {
                encodeUtf8(unit, bytes);
            }
        }
        break;
    case Kind::Iconv: encodeWithIconv(m_iconvName, text, bytes); break;
    }
    return bytes;
}

} // namespace receiver
