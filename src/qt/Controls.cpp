#include "Controls.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <qdrawutil.h>

namespace app {

Panel::Panel(QWidget* parent)
    : QWidget(parent)
{
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
}

void Panel::setCaption(QString caption)
{
    m_caption = std::move(caption);
    update();
}

void Panel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    qDrawShadePanel(&painter, rect(), palette(), false, 1);

    QRect inside = rect().adjusted(1, 1, -1, -1);
    // A caption wider than the bar overflows to the left of it; clipping keeps it inside the
    // bevel, so the right end is what stays visible.
    painter.setClipRect(inside);
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(inside, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, m_caption);
}

void CommandButton::keyPressEvent(QKeyEvent* event)
{
    constexpr auto Blocking = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
    bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !(event->modifiers() & Blocking)) {
        // Holding Enter down does not repeat the command.
        if (!event->isAutoRepeat())
            click();
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void SelectingLineEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // A click places the caret where the operator clicked; a context menu returns the focus
    // to where it was.
    if (event->reason() != Qt::MouseFocusReason && event->reason() != Qt::PopupFocusReason)
        selectAll();
}

LogEdit::LogEdit(QWidget* parent)
    : QPlainTextEdit(parent)
{
    showSelection(false);
}

void LogEdit::focusInEvent(QFocusEvent* event)
{
    showSelection(true);
    QPlainTextEdit::focusInEvent(event);
}

void LogEdit::focusOutEvent(QFocusEvent* event)
{
    // A context menu borrows the focus while the operator works on the selection.
    if (event->reason() != Qt::PopupFocusReason)
        showSelection(false);
    QPlainTextEdit::focusOutEvent(event);
}

void LogEdit::showSelection(bool shown)
{
    // The selection stays what it is; only its colours change, to those of plain text when it
    // is hidden.
    QPalette colours = palette();
    QPalette defaults = QApplication::palette(this);
    for (auto group : { QPalette::Active, QPalette::Inactive }) {
        colours.setColor(group, QPalette::Highlight,
            shown ? defaults.color(group, QPalette::Highlight) : defaults.color(group, QPalette::Base));
        colours.setColor(group, QPalette::HighlightedText,
            shown ? defaults.color(group, QPalette::HighlightedText) : defaults.color(group, QPalette::Text));
    }
    setPalette(colours);
}

} // namespace app
