#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace receiver {

// A character set: how bytes become UTF-16 text, and how UTF-16 text becomes bytes.
// ISO-8859-1, US-ASCII and UTF-8 are built in; every other set goes through iconv.
class Charset {
public:
    enum class Kind { Latin1, Ascii, Utf8, Iconv };

    // The set that a name names, matched without regard to case among the registered names and
    // aliases; empty for a name that is not registered or a set that cannot be decoded here.
    // The name usually comes from a peer: only 1 to 40 characters of the registry's name
    // alphabet are looked up, so a name can never carry iconv options such as "//IGNORE".
    static std::optional<Charset> byName(std::string_view name);

    static Charset latin1() { return Charset { Kind::Latin1 }; }
    static Charset ascii() { return Charset { Kind::Ascii }; }
    static Charset utf8() { return Charset { Kind::Utf8 }; }

    Kind kind() const { return m_kind; }

    // Bytes to text. Malformed input becomes U+FFFD (UTF-8: one per maximal ill-formed
    // subpart; iconv sets: one per invalid byte or truncated tail) and decoding goes on after
    // it; a byte of 0x80 or above becomes "?" in US-ASCII. Characters above U+FFFF become
    // surrogate pairs.
    std::u16string decode(std::string_view bytes) const;
    void decodeAppend(std::string_view bytes, std::u16string& out) const;

    // Appends the bytes of one UTF-16 code unit, or "?" where the set cannot hold it (a lone
    // surrogate in UTF-8).
    void encodeUnit(char16_t unit, std::string& out) const;

    // The bytes of a text, without a byte-order mark. Latin-1 and US-ASCII give "?" for every
    // UTF-16 unit they cannot hold (so a surrogate pair gives two), which makes Latin-1 the
    // 8-bit fallback as well; UTF-8 gives "?" for a lone surrogate; iconv sets give one "?"
    // for every character they cannot hold.
    std::string encode(std::u16string_view text) const;

private:
    explicit Charset(Kind kind, std::string iconvName = {})
        : m_kind(kind)
        , m_iconvName(std::move(iconvName))
    {
    }

    Kind m_kind;
    std::string m_iconvName;
};

} // namespace receiver
