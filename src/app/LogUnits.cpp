#include "LogUnits.h"

#include <Utf16.h>

#include <algorithm>

namespace app {

namespace {

using receiver::utf16::pairAt;
using receiver::utf16::splitsPair;

// True when a word begins at `column` of a paragraph's text: after the blanks that end the word
// before it, and at either end, where a line break, itself a word, ends or begins.
bool wordStartsAt(std::u16string_view text, std::size_t column)
{
    return column == 0 || column >= text.size() || (isBlank(text[column - 1]) && !isBlank(text[column]));
}

// A position between two characters: a paragraph and a column in it, at most its length (where its
// break begins). It moves by text units (TextUnit), looking only into the paragraphs it passes.
class Cursor {
public:
    Cursor(LogModel const& model, std::size_t offset)
        : m_model(&model)
        , m_paragraph(model.locate(offset))
        , m_column(std::min(offset, model.size()) - m_paragraph.start)
    {
        if (m_column > m_paragraph.text.size())
            m_column = m_paragraph.text.size();
        else if (splitsPair(m_paragraph.text, m_column))
            --m_column;
    }

    std::size_t offset() const { return m_paragraph.start + m_column; }
    LogModel::Paragraph const& paragraph() const { return m_paragraph; }
    std::size_t column() const { return m_column; }
    bool atStart() const { return m_paragraph.index == 0 && m_column == 0; }
    bool atEnd() const { return m_paragraph.last && m_column == m_paragraph.text.size(); }
    bool atWordStart() const { return wordStartsAt(m_paragraph.text, m_column); }

    // To where the next unit begins, or the text's end; false when already there.
    bool forward(TextUnit unit)
    {
        if (atEnd())
            return false;
        std::u16string_view const text = m_paragraph.text;
        bool const inText = m_column < text.size();
        switch (unit) {
        case TextUnit::Character:
        case TextUnit::Word:
            if (!inText) {
                // Over the line break.
                toParagraph(m_paragraph.index + 1, false);
                break;
            }
            m_column += pairAt(text, m_column) ? 2 : 1;
            while (unit == TextUnit::Word && !wordStartsAt(text, m_column))
                ++m_column;
            break;
        case TextUnit::Line:
            if (m_paragraph.last)
                m_column = text.size();
            else
                toParagraph(m_paragraph.index + 1, false);
            break;
        case TextUnit::Document: toParagraph(m_model->paragraphCount() - 1, true); break;
        }
        return true;
    }

    // To where the unit before begins, or the one this is inside; false at the text's start.
    bool backward(TextUnit unit)
    {
        if (atStart())
            return false;
        std::u16string_view const text = m_paragraph.text;
        switch (unit) {
        case TextUnit::Character:
        case TextUnit::Word:
            if (m_column == 0) {
                // Back over the line break, which begins at the end of the paragraph before.
                toParagraph(m_paragraph.index - 1, true);
                break;
            }
            --m_column;
            if (unit == TextUnit::Character && splitsPair(text, m_column))
                --m_column;
            // Inside a surrogate pair no word begins, as its first unit is no blank.
            while (unit == TextUnit::Word && !wordStartsAt(text, m_column))
                --m_column;
            break;
        case TextUnit::Line:
            if (m_column > 0)
                m_column = 0;
            else
                toParagraph(m_paragraph.index - 1, false);
            break;
        case TextUnit::Document: toParagraph(0, false); break;
        }
        return true;
    }

private:
    void toParagraph(std::size_t index, bool atItsEnd)
    {
        m_paragraph = m_model->paragraphAt(index);
        m_column = atItsEnd ? m_paragraph.text.size() : 0;
    }

    LogModel const* m_model;
    LogModel::Paragraph m_paragraph;
    std::size_t m_column;
};

// Moves by lines without visiting each: from a position in a paragraph, the start of the paragraph
// `count` on, or the text's end past the last; back, the start of its own paragraph first.
MovedSpan moveByLines(LogModel const& model, Cursor const& cursor, int count)
{
    LogModel::Paragraph const& paragraph = cursor.paragraph();
    std::size_t offset = cursor.offset();
    int units = 0;
    if (count > 0) {
        std::size_t const ahead = model.paragraphCount() - 1 - paragraph.index;
        auto const wanted = static_cast<std::size_t>(count);
        std::size_t const whole = std::min(wanted, ahead);
        if (whole > 0)
            offset = model.paragraphStart(paragraph.index + whole);
        units = static_cast<int>(whole);
        if (units < count && offset < model.size()) {
            offset = model.size();
            ++units;
        }
    } else {
        auto back = static_cast<std::size_t>(-static_cast<long long>(count));
        if (cursor.column() > 0) {
            offset = paragraph.start;
            --units;
            --back;
        }
        std::size_t const whole = std::min(back, paragraph.index);
        if (whole > 0)
            offset = model.paragraphStart(paragraph.index - whole);
        units -= static_cast<int>(whole);
    }
    return { { offset, offset }, units };
}

// Moves an insertion point by `count` boundaries of the unit; the units it moved.
MovedSpan moveOffset(LogModel const& model, std::size_t offset, TextUnit unit, int count)
{
    if (count == 0)
        return { { offset, offset }, 0 };
    Cursor cursor(model, offset);
    if (unit == TextUnit::Line)
        return moveByLines(model, cursor, count);
    int units = 0;
    while (units < count && cursor.forward(unit))
        ++units;
    while (units > count && cursor.backward(unit))
        --units;
    return { { cursor.offset(), cursor.offset() }, units };
}

} // namespace

std::size_t characterStart(LogModel const& model, std::size_t offset) { return Cursor(model, offset).offset(); }

std::size_t nextCharacter(LogModel const& model, std::size_t offset)
{
    Cursor cursor(model, offset);
    cursor.forward(TextUnit::Character);
    return cursor.offset();
}

std::size_t previousCharacter(LogModel const& model, std::size_t offset)
{
    Cursor cursor(model, offset);
    cursor.backward(TextUnit::Character);
    return cursor.offset();
}

TextSpan enclosingUnit(LogModel const& model, std::size_t offset, TextUnit unit)
{
    switch (unit) {
    case TextUnit::Document: return { 0, model.size() };
    case TextUnit::Line: {
        LogModel::Paragraph const paragraph = Cursor(model, offset).paragraph();
        return { paragraph.start, paragraph.last ? model.size() : paragraph.end() + 2 };
    }
    case TextUnit::Character:
    case TextUnit::Word: break;
    }
    if (model.empty())
        return {};
    Cursor at(model, offset);
    if (at.atEnd())
        at.backward(TextUnit::Character);
    Cursor start = at;
    if (unit == TextUnit::Word && !start.atWordStart())
        start.backward(TextUnit::Word);
    Cursor end = at;
    end.forward(unit);
    return { start.offset(), end.offset() };
}

std::size_t nextUnitStart(LogModel const& model, std::size_t offset, TextUnit unit)
{
    Cursor cursor(model, offset);
    cursor.forward(unit);
    return cursor.offset();
}

std::size_t previousUnitStart(LogModel const& model, std::size_t offset, TextUnit unit)
{
    Cursor cursor(model, offset);
    cursor.backward(unit);
    return cursor.offset();
}

MovedSpan moveSpan(LogModel const& model, TextSpan span, TextUnit unit, int count)
{
    if (count == 0)
        return { span, 0 };
    if (span.start == span.end)
        return moveOffset(model, span.start, unit, count);
    MovedSpan moved = moveOffset(model, enclosingUnit(model, span.start, unit).start, unit, count);
    // No unit begins at the text's end: the range stops at the last one.
    if (moved.units > 0 && moved.span.start >= model.size()) {
        --moved.units;
        moved.span.start = previousUnitStart(model, model.size(), unit);
    }
    if (moved.units == 0)
        return { span, 0 };
    return { enclosingUnit(model, moved.span.start, unit), moved.units };
}

MovedSpan moveSpanEnd(LogModel const& model, TextSpan span, bool start, TextUnit unit, int count)
{
    MovedSpan const moved = moveOffset(model, start ? span.start : span.end, unit, count);
    std::size_t const at = moved.span.start;
    if (start)
        span = { at, std::max(at, span.end) };
    else
        span = { std::min(at, span.start), at };
    return { span, moved.units };
}

} // namespace app
