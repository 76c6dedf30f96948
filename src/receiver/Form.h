#pragma once

#include "Charset.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace receiver {

// The parameter list of a request: one text entry per "&"-separated piece of its parameter
// text, in order, never sorted and never losing duplicates. Entries normally read name=value.
//
// A peer chooses what the list holds, so it is stored in memory proportional to the text it came
// from: the text of every entry in one string, and the entries' lengths in a byte string, one byte
// for each entry shorter than 128 UTF-16 code units. A body of nothing but "&" thus costs a byte
// per entry rather than a string object each.
class TIdParams {
public:
    TIdParams() = default;
    TIdParams(std::initializer_list<std::u16string_view> entries);

    // Walks the entries in order, each as a view into the list.
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::u16string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::u16string_view;

        Iterator() = default;
        std::u16string_view operator*() const { return { m_text, m_length }; }
        Iterator& operator++();
        Iterator operator++(int)
        {
            Iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(Iterator const& other) const { return m_lengths == other.m_lengths; }

    private:
        friend class TIdParams;
        Iterator(char16_t const* text, std::uint8_t const* lengths, std::uint8_t const* end);
        void load();

        char16_t const* m_text { nullptr };
        std::size_t m_length { 0 };
        std::uint8_t const* m_lengths { nullptr };
        std::uint8_t const* m_next { nullptr };
        std::uint8_t const* m_end { nullptr };
    };

    Iterator begin() const;
    Iterator end() const;
    std::size_t Count() const { return m_count; }

    // A copy of the entries, for looking at the list as a whole.
    std::vector<std::u16string> entries() const { return { begin(), end() }; }

    void Add(std::u16string_view entry);
    void Clear();

    // The value of the first entry whose name (its text before the first "=") equals `name`
    // without regard to case: everything after that "=". Empty without a match; an entry
    // without "=" never matches. ASCII letters fold; other UTF-16 code units compare by their
    // lower case in C.UTF-8, never equal to an ASCII one.
    std::u16string Values(std::u16string_view name) const;

    bool operator==(TIdParams const&) const = default;

private:
    friend class ParamsBuilder;

    void endEntry(std::size_t start);

    std::u16string m_text;
    // Bytes kept as chars: a string holds the lengths of a few entries, as a push has, without
    // the heap.
    std::string m_lengths;
    std::size_t m_count { 0 };
};

// Cuts the parameter text at every "&" and decodes each piece: "+" becomes a blank, "%XX"
// one byte, "%uXXXX" one UTF-16 code unit encoded with the charset; a malformed escape is
// consumed and dropped. The bytes of each piece are then decoded with the charset. Each char
// of `text` stands for the byte of its value.
void decodeParams(std::string_view text, Charset const& charset, TIdParams& params);

// The same for the parameter text of a form request, the form text followed by "&" and the
// query text (the "&" only when both are non-empty), without joining the two in memory.
void decodeParams(std::string_view form, std::string_view query, Charset const& charset, TIdParams& params);

// The character set of a request's parameters, from its Content-Type header value: the
// charset parameter; without one ISO-8859-1 (US-ASCII for the XML text types); ISO-8859-1
// also for a name that is unknown or cannot be decoded.
Charset parameterCharset(std::string_view contentTypeHeader);

} // namespace receiver
