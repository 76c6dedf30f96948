#include "CharsetSystem.h"
#include "Utf16.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <optional>
#include <utility>

namespace receiver {

namespace {

constexpr char16_t ReplacementCharacter = 0xFFFD;
constexpr char16_t QuestionMark = u'?';

// iconv's UTF-16 without a byte-order mark, in the byte order of char16_t in memory.
constexpr char const* NativeUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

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

// Owns an iconv conversion descriptor and closes it when destroyed.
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

    // `out` is kept larger than the `used` bytes it holds, so that output is written in place.
    static void ensureSpace(std::string& out, std::size_t used, std::size_t wanted)
    {
        // Sized by what is wanted, never by what `out` held before: a conversion appended to a
        // long text must not copy that text each time. The string's capacity grows by doubling.
        if (out.size() - used < wanted)
            out.resize(used + wanted);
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
            // The output ran short: room for as many bytes again as `out` holds, so that a long
            // conversion grows it by doubling.
            ensureSpace(out, used, std::max<std::size_t>(used, 256));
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
    if (rest.size() >= 4 && utf16::isHighSurrogate(unitAt(rest, 0)) && utf16::isLowSurrogate(unitAt(rest, 1)))
        return 4;
    return 2;
}

std::atomic<std::uint64_t> openingCount { 0 };

// Opens a descriptor for one direction once; empty when iconv cannot convert it.
void openOnce(std::optional<IconvHandle>& handle, bool& tried, char const* to, char const* from)
{
    if (tried)
        return;
    tried = true;
    handle = IconvHandle::open(to, from);
    openingCount.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

struct SystemConverter::State {
    std::string name;
    // Opened at the first conversion in each direction; empty until then, or when iconv
    // could not open it.
    std::optional<IconvHandle> toText;
    std::optional<IconvHandle> fromText;
    bool toTextTried { false };
    bool fromTextTried { false };
};

SystemConverter::SystemConverter(SystemCharset const& set)
    : m_state(std::make_unique<State>())
{
    m_state->name = set.iconvName;
}

SystemConverter::~SystemConverter() = default;

std::uint64_t SystemConverter::openings() { return openingCount.load(std::memory_order_relaxed); }

bool SystemConverter::canDecode()
{
    openOnce(m_state->toText, m_state->toTextTried, NativeUtf16, m_state->name.c_str());
    return m_state->toText.has_value();
}

void SystemConverter::decodeAppend(std::string_view bytes, std::u16string& out)
{
    State& state = *m_state;
    if (!canDecode()) {
        // The set was found when it was looked up; should it vanish since, decode what can be.
        std::size_t start = out.size();
        out.resize(start + bytes.size());
        for (std::size_t i = 0; i < bytes.size(); ++i)
            out[start + i] = static_cast<unsigned char>(bytes[i]);
        return;
    }
    std::string utf16;
    // canDecode() above has opened it.
    state.toText->convert( // NOLINT(bugprone-unchecked-optional-access)
        bytes, utf16, Replacement { bytesOf({ &ReplacementCharacter, 1 }), false, oneByte });
    std::size_t start = out.size();
    out.resize(start + utf16.size() / sizeof(char16_t));
    std::memcpy(out.data() + start, utf16.data(), utf16.size() / sizeof(char16_t) * sizeof(char16_t));
}

void SystemConverter::encodeAppend(std::u16string_view text, std::string& out)
{
    State& state = *m_state;
    openOnce(state.fromText, state.fromTextTried, state.name.c_str(), NativeUtf16);
    if (!state.fromText) {
        // A set that can only be read holds none of the text.
        std::string_view bytes = bytesOf(text);
        for (std::size_t i = 0; i < bytes.size(); i += oneUtf16Character(bytes.substr(i)))
            out += static_cast<char>(QuestionMark);
        return;
    }
    state.fromText->convert(bytesOf(text), out, Replacement { bytesOf({ &QuestionMark, 1 }), true, oneUtf16Character });
}

} // namespace receiver
