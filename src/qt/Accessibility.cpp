#include "Accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QHash>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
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

// A stretch of text with Qt's own answers for characters, words and sentences, which it finds
// with QTextBoundaryFinder in the whole of the text it is given.
class TextStretch : public QAccessibleTextInterface {
public:
    explicit TextStretch(QString text)
        : m_text(std::move(text))
    {
    }

    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override { }
    void removeSelection(int) override { }
    void setSelection(int, int, int) override { }
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override { }
    QString text(int startOffset, int endOffset) const override
    {
        return m_text.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(m_text.size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(QPoint const&) const override { return -1; }
    void scrollToSubstring(int, int) override { }
    QString attributes(int, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = -1;
        return {};
    }

private:
    QString m_text;
};

// The log: Qt's interface for a plain text edit, but with lines and paragraphs that are the
// lines of the text. Every offset is a position in the document, whose blocks are the lines.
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

    QString itemNear(
        Side side, int offset, QAccessible::TextBoundaryType boundary, int* startOffset, int* endOffset) const
    {
        // -2 stands for the caret, -1 for the end of the text.
        if (offset == -2)
            offset = cursorPosition();
        else if (offset == -1)
            offset = characterCount();
        if (offset < 0 || offset > characterCount()) {
            *startOffset = *endOffset = -1;
            return {};
        }
        if (boundary == QAccessible::NoBoundary) {
            // The whole text, whichever side is asked for, as Qt answers.
            *startOffset = 0;
            *endOffset = characterCount();
            return text(0, characterCount());
        }

        QTextDocument* document = edit()->document();
        QTextBlock const block = document->findBlock(offset);
        if (boundary == QAccessible::LineBoundary || boundary == QAccessible::ParagraphBoundary) {
            QTextBlock const wanted = side == Before ? block.previous() : side == After ? block.next() : block;
            if (!wanted.isValid()) {
                *startOffset = *endOffset = offset;
                return {};
            }
            Line line = lineOf(wanted);
            *startOffset = line.start;
            *endOffset = line.end;
            return line.text;
        }

        // Characters, words and sentences as Qt finds them, in the line and its neighbours: a log
        // of a million lines is never copied for one word.
        QTextBlock const first = block.previous().isValid() ? block.previous() : block;
        QTextBlock const last = block.next().isValid() ? block.next() : block;
        QString window;
        for (QTextBlock b = first;; b = b.next()) {
            window += lineOf(b).text;
            if (b == last)
                break;
        }
        int const base = first.position();
        TextStretch const stretch(window);
        QString found;
        switch (side) {
        case Before: found = stretch.textBeforeOffset(offset - base, boundary, startOffset, endOffset); break;
        case At: found = stretch.textAtOffset(offset - base, boundary, startOffset, endOffset); break;
        case After: found = stretch.textAfterOffset(offset - base, boundary, startOffset, endOffset); break;
        }
        if (*startOffset >= 0)
            *startOffset += base;
        if (*endOffset >= 0)
            *endOffset += base;
        return found;
    }
};

// Asked for each class of an object, from the most derived on, before Qt's own interfaces;
// answers only for the registered classes, so every other widget keeps the interface Qt gives it.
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

void setAnnouncementHook(AnnouncementHook hook) { announcementHook() = std::move(hook); }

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
