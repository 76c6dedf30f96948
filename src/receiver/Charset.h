#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace receiver {

struct SystemCharset;
struct SystemConversion;

// A character set: how bytes become UTF-16 text, and how UTF-16 text becomes bytes.
// ISO-8859-1, US-ASCII and UTF-8 are built in; the other registered sets are converted by the
// system: iconv on POSIX systems, the code pages on Windows (CharsetSystem.h).
//
// A set that the system converts carries its converters: they are opened at the first
// conversion in each direction and serve every later one, so that the decoding of one request's
// parameters opens them once however many "&"-separated entries and escapes it holds. Copies
// share them, and so may threads: a mutex serialises the conversions.
class Charset {
public:
    enum class Kind { Latin1, Ascii, Utf8, System };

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
    // subpart; system sets: one per invalid byte or truncated tail, as far as the system tells
    // them apart) and decoding goes on after it; a byte of 0x80 or above becomes "?" in
    // US-ASCII. Characters above U+FFFF become surrogate pairs.
    std::u16string decode(std::string_view bytes) const;
    void decodeAppend(std::string_view bytes, std::u16string& out) const;

    // Appends the bytes of one UTF-16 code unit, or "?" where the set cannot hold it (a lone
    // surrogate in UTF-8). A stateful set ends in its initial shift state.
    void encodeUnit(char16_t unit, std::string& out) const;

    // The bytes of a text, without a byte-order mark. Latin-1 and US-ASCII give "?" for every
    // UTF-16 code unit they cannot hold (so a surrogate pair gives two), which makes Latin-1 the
    // 8-bit fallback as well; UTF-8 gives "?" for a lone surrogate; system sets give one "?"
    // for every character they cannot hold.
    std::string encode(std::u16string_view text) const;

private:
    explicit Charset(Kind kind, std::shared_ptr<SystemConversion> system = {})
        : m_kind(kind)
        , m_system(std::move(system))
    {
    }

    Kind m_kind;
    std::shared_ptr<SystemConversion> m_system;
};

} // namespace receiver
