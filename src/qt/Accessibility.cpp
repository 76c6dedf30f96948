#include "Accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QHash>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStringView>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QWidget>
#include <QtGlobal>

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QAccessibleAnnouncementEvent>
#endif

#include <algorithm>
#include <utility>

namespace ui {

// Where a Qt without announcements (before 6.8) puts a reply for screen readers: a notification in
// the window, never shown on the screen, named by the message. Told that it shows, Orca speaks it
// with its name.
class Notice : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;
};

namespace {

enum class Exposed { Window, Log, Notice };

// The classes whose widgets get an interface of this file's, and which. Widgets live on the UI
// thread, and so do the questions about them.
QHash<QString, Exposed>& exposedClasses()
{
    static QHash<QString, Exposed> classes;
    return classes;
}

// A stretch of text from `start` up to `end`, which is not part of it.
struct Span {
    int start { 0 };
    int end { 0 };
};

bool isBlank(QChar unit) { return unit == u' ' || unit == u'\t'; }

// The word of a line of the log that holds the UTF-16 code unit at `at`, in offsets of the line,
// whose text ends with its line break when one follows it. A word is a run of code units other than
// blanks (space and tab) with the blanks after it: AT-SPI's word runs from the start of one word to
// the start of the next, and the Windows log gives its readers the same words. The blanks that open
// a line are a word of their own, and so is the line break. So a field's name with its colon, or a
// value with its padding, is one word, as is an id with dots or dashes in it, which Qt's own words
// (QTextBoundaryFinder's) split there, making every run of blanks an item of its own.
Span wordIn(QStringView line, int at)
{
    auto const startsWord = [line](qsizetype position) {
        if (position == 0 || position == line.size())
            return true;
        QChar const before = line[position - 1];
        QChar const after = line[position];
        return before == u'\n' || after == u'\n' || (isBlank(before) && !isBlank(after));
    };
    qsizetype start = at;
    while (!startsWord(start))
        --start;
    qsizetype end = at + 1;
    while (!startsWord(end))
        ++end;
    return { static_cast<int>(start), static_cast<int>(end) };
}

// The character or sentence of a line of the log that holds the code unit at `at`, as Qt's
// QTextBoundaryFinder finds it: characters are grapheme clusters, so a surrogate pair or a letter
// with its marks is one.
Span itemIn(QTextBoundaryFinder::BoundaryType type, QString const& line, int at)
{
    QTextBoundaryFinder finder(type, line);
    finder.setPosition(at);
    if (!finder.isAtBoundary())
        finder.toPreviousBoundary();
    // The start and the end of the text are boundaries of both kinds, so the item is found in
    // one step each way; where the finder returns none (-1), the line's ends stand in.
    qsizetype const start = std::max<qsizetype>(finder.position(), 0);
    qsizetype end = finder.toNextBoundary();
    if (end <= start)
        end = line.size();
    return { static_cast<int>(start), static_cast<int>(end) };
}

// The log: Qt's interface for a plain text edit, but with lines and paragraphs that are the
// lines of the text, and words of the log's own (wordIn). Every offset is a position in the
// document, whose blocks are the lines.
class LogInterface : public QAccessibleWidget,
                     public QAccessibleTextInterface,
                     public QAccessibleEditableTextInterface {
public:
    explicit LogInterface(QPlainTextEdit* edit)
        : QAccessibleWidget(edit, QAccessible::EditableText)
    {
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return edit()->toPlainText();
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.multiLine = true;
        state.selectableText = true;
        if (edit()->isReadOnly())
            state.readOnly = true;
        else
            state.editable = true;
        return state;
    }

    // The selection and the caret are the edit's own.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        QTextCursor cursor = edit()->textCursor();
        if (selectionIndex != 0 || !cursor.hasSelection()) {
            *startOffset = *endOffset = 0;
            return;
        }
        *startOffset = cursor.selectionStart();
        *endOffset = cursor.selectionEnd();
    }
    int selectionCount() const override { return edit()->textCursor().hasSelection() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex != 0)
            return;
        QTextCursor cursor = edit()->textCursor();
        cursor.clearSelection();
        edit()->setTextCursor(cursor);
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex != 0)
            return;
        QTextCursor cursor = edit()->textCursor();
        cursor.setPosition(clamped(startOffset));
        cursor.setPosition(clamped(endOffset), QTextCursor::KeepAnchor);
        edit()->setTextCursor(cursor);
    }
    int cursorPosition() const override { return edit()->textCursor().position(); }
    void setCursorPosition(int position) override
    {
        QTextCursor cursor = edit()->textCursor();
        cursor.setPosition(clamped(position));
        edit()->setTextCursor(cursor);
    }

    QString text(int startOffset, int endOffset) const override
    {
        startOffset = clamped(startOffset);
        endOffset = clamped(endOffset);
        if (endOffset <= startOffset)
            return {};
        QTextCursor cursor(edit()->document());
        cursor.setPosition(startOffset);
        cursor.setPosition(endOffset, QTextCursor::KeepAnchor);
        // The document keeps its line breaks as paragraph separators.
        return cursor.selectedText().replace(QChar::ParagraphSeparator, u'\n');
    }
    int characterCount() const override { return edit()->document()->characterCount() - 1; }

    QString textBeforeOffset(
        int offset, QAccessible::TextBoundaryType boundary, int* startOffset, int* endOffset) const override
    {
        return itemNear(Before, offset, boundary, startOffset, endOffset);
    }
    QString textAfterOffset(
        int offset, QAccessible::TextBoundaryType boundary, int* startOffset, int* endOffset) const override
    {
        return itemNear(After, offset, boundary, startOffset, endOffset);
    }
    QString textAtOffset(
        int offset, QAccessible::TextBoundaryType boundary, int* startOffset, int* endOffset) const override
    {
        return itemNear(At, offset, boundary, startOffset, endOffset);
    }

    QRect characterRect(int offset) const override
    {
        QTextCursor cursor(edit()->document());
        cursor.setPosition(clamped(offset));
        QRect rect = edit()->cursorRect(cursor);
        QString const character = text(cursor.position(), cursor.position() + 1);
        rect.setWidth(
            character.isEmpty() || character == u"\n" ? 1 : QFontMetrics(edit()->font()).horizontalAdvance(character));
        return QRect(edit()->viewport()->mapToGlobal(rect.topLeft()), rect.size());
    }
    int offsetAtPoint(QPoint const& point) const override
    {
        QPoint const local = edit()->viewport()->mapFromGlobal(point);
        if (!edit()->viewport()->rect().contains(local))
            return -1;
        return edit()->cursorForPosition(local).position();
    }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        // Brings the end into view, then the start, so the start shows when both cannot.
        QTextCursor const caret = edit()->textCursor();
        for (int position : { endIndex, startIndex }) {
            QTextCursor cursor(edit()->document());
            cursor.setPosition(clamped(position));
            edit()->setTextCursor(cursor);
            edit()->ensureCursorVisible();
        }
        int const scrolled = edit()->verticalScrollBar()->value();
        edit()->setTextCursor(caret);
        edit()->verticalScrollBar()->setValue(scrolled);
    }
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        // One font and colour throughout: the whole text is one run without attributes.
        Q_UNUSED(offset);
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

    void deleteText(int startOffset, int endOffset) override { replaceText(startOffset, endOffset, {}); }
    void insertText(int offset, QString const& text) override { replaceText(offset, offset, text); }
    void replaceText(int startOffset, int endOffset, QString const& text) override
    {
        if (edit()->isReadOnly())
            return;
        QTextCursor cursor(edit()->document());
        cursor.setPosition(clamped(startOffset));
        cursor.setPosition(clamped(endOffset), QTextCursor::KeepAnchor);
        cursor.insertText(text);
    }

private:
    enum Side { Before, At, After };

    QPlainTextEdit* edit() const { return static_cast<QPlainTextEdit*>(widget()); }

    int clamped(int offset) const { return std::clamp(offset, 0, characterCount()); }

    // A line of the log with the break that ends it, if one does; its offsets in the document.
    struct Line {
        QString text;
        int start;
        int end;
    };
    Line lineOf(QTextBlock const& block) const
    {
        int const start = block.position();
        bool const broken = block.next().isValid();
        return { block.text() + (broken ? QStringLiteral("\n") : QString()), start,
            start + block.length() - (broken ? 0 : 1) };
    }

    // The item of the kind that holds the character at `offset`, or for lines the line that holds
    // the offset, which may be the end of the text. Characters, words and sentences never reach
    // across a line break, so each is found in its line alone: a log of a million lines is never
    // copied for one word. Qt's default implementations (QAccessibleTextInterface's own) are not
    // called: Qt 6.4's never return for the word at the end of a text, where the caret is after
    // every push, nor for the blank that opens one, as every call's line opens.
    Span itemAt(int offset, QAccessible::TextBoundaryType boundary) const
    {
        Line const line = lineOf(edit()->document()->findBlock(offset));
        int const at = offset - line.start;
        Span found { 0, static_cast<int>(line.text.size()) };
        switch (boundary) {
        case QAccessible::CharBoundary: found = itemIn(QTextBoundaryFinder::Grapheme, line.text, at); break;
        case QAccessible::WordBoundary: found = wordIn(line.text, at); break;
        case QAccessible::SentenceBoundary: found = itemIn(QTextBoundaryFinder::Sentence, line.text, at); break;
        default: break;
        }
        return { line.start + found.start, line.start + found.end };
    }

    QString itemNear(
        Side side, int offset, QAccessible::TextBoundaryType boundary, int* startOffset, int* endOffset) const
    {
        int const count = characterCount();
        // -2 stands for the caret, -1 for the end of the text; an offset past the end is the end,
        // as an end past it is for text().
        if (offset == -2)
            offset = cursorPosition();
        else if (offset == -1 || offset > count)
            offset = count;
        if (offset < 0) {
            *startOffset = *endOffset = -1;
            return {};
        }
        if (boundary == QAccessible::NoBoundary) {
            // The whole text, whichever side is asked for, as Qt returns it.
            *startOffset = 0;
            *endOffset = count;
            return text(0, count);
        }

        // The item at the offset. At the end of the text that is the last line, and that line's
        // last word or sentence, if it has one; no character is there, the last one is before it.
        bool const lines = boundary == QAccessible::LineBoundary || boundary == QAccessible::ParagraphBoundary;
        Span here { count, count };
        if (lines || offset < count)
            here = itemAt(offset, boundary);
        else if (boundary != QAccessible::CharBoundary && edit()->document()->lastBlock().length() > 1)
            here = itemAt(count - 1, boundary);

        Span found = here;
        if (side == Before)
            found = here.start > 0 ? itemAt(here.start - 1, boundary) : Span { 0, 0 };
        else if (side == After)
            found = here.end < count ? itemAt(here.end, boundary) : Span { count, count };
        *startOffset = found.start;
        *endOffset = found.end;
        return text(found.start, found.end);
    }
};

// Asked for each class of an object, from the most derived on, before Qt's own interfaces; returns
// an interface only for the registered classes, so every other widget keeps the one Qt gives it.
QAccessibleInterface* exposedInterface(QString const& key, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto found = exposedClasses().constFind(key);
    if (found == exposedClasses().constEnd())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    switch (*found) {
    case Exposed::Window:
        // Inside another window it is a part of that window, as Qt has it.
        if (!widget->isWindow())
            return nullptr;
        // The widget's own interface with a window's role: named by its title, its children and
        // states as Qt gives them to any widget.
        return new QAccessibleWidget(widget, QAccessible::Window);
    case Exposed::Notice: return new QAccessibleWidget(widget, QAccessible::Notification);
    case Exposed::Log:
        if (auto* edit = qobject_cast<QPlainTextEdit*>(widget))
            return new LogInterface(edit);
        return nullptr;
    }
    return nullptr;
}

void expose(QMetaObject const& type, Exposed as)
{
    if (exposedClasses().isEmpty())
        QAccessible::installFactory(exposedInterface);
    exposedClasses().insert(QString::fromLatin1(type.className()), as);
}

} // namespace

void exposeAsWindow(QMetaObject const& type) { expose(type, Exposed::Window); }

void exposeAsLog(QMetaObject const& type) { expose(type, Exposed::Log); }

namespace {

AnnouncementHook& announcementHook()
{
    static AnnouncementHook hook;
    return hook;
}

#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
void notify(QObject* about, QString const& message)
{
    if (!about || !about->isWidgetType())
        return;
    QWidget* window = static_cast<QWidget*>(about)->window();
    auto* notice = window->findChild<Notice*>(QString(), Qt::FindDirectChildrenOnly);
    if (!notice) {
        expose(Notice::staticMetaObject, Exposed::Notice);
        notice = new Notice(window);
        notice->hide();
    }
    notice->setAccessibleName(message);
    // Only the readers are told that it shows; the widget stays hidden, and the window as it is.
    QAccessibleEvent shown(notice, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}
#endif

} // namespace

AnnouncementHook setAnnouncementHook(AnnouncementHook hook)
{
    return std::exchange(announcementHook(), std::move(hook));
}

void announce(QObject* about, QString const& message, Speech speech)
{
    if (message.isEmpty())
        return;
    if (announcementHook()) {
        announcementHook()(about, message, speech);
        return;
    }
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    if (speech == Speech::NewName)
        return;
    QAccessibleAnnouncementEvent event(about, message);
    event.setPoliteness(QAccessible::AnnouncementPoliteness::Polite);
    QAccessible::updateAccessibility(&event);
#else
    if (speech != Speech::Polite)
        notify(about, message);
#endif
}

} // namespace ui

#include "Accessibility.moc"
