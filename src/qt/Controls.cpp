#include "Controls.h"

#include <QApplication>
#include <QFontInfo>
#include <QKeyEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <qdrawutil.h>

#include <cmath>

namespace ui {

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

namespace {

// Where the baseline sits below the top of the em box: a CJK font's ideographic em box reaches
// 0.88 of the em above the baseline and 0.12 below it.
constexpr double BaselineInEm = 0.88;

} // namespace

LogLayout::LogLayout(QTextDocument* document)
    : QPlainTextDocumentLayout(document)
{
}

int LogLayout::lineSpacing() const
{
    QFont const font = document()->defaultFont();
    int pixels = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    return pixels + 1;
}

void LogLayout::placeLines(QTextBlock const& block) const
{
    QTextLayout* layout = block.layout();
    int const spacing = lineSpacing();
    int const em = spacing - 1;
    // The line's own top is its ascent above the baseline; the baseline goes where the em box,
    // centred in the slot, puts it.
    double const baseline = std::round((spacing - em) / 2.0 + BaselineInEm * em);
    for (int i = 0; i < layout->lineCount(); ++i) {
        QTextLine line = layout->lineAt(i);
        double const top = i * spacing + baseline - line.ascent();
        if (line.y() != top)
            line.setPosition(QPointF(line.x(), top));
    }
}

QRectF LogLayout::blockBoundingRect(QTextBlock const& block) const
{
    QRectF bounds = QPlainTextDocumentLayout::blockBoundingRect(block);
    if (!bounds.isValid() || !block.isVisible())
        return bounds;
    placeLines(block);
    // The block's height is its slots, plus the document's margin below the last block, as the
    // base layout adds it.
    double height = block.layout()->lineCount() * lineSpacing();
    if (!block.next().isValid())
        height += document()->documentMargin();
    bounds.setTop(0);
    bounds.setHeight(height);
    return bounds;
}

LogEdit::LogEdit(QWidget* parent)
    : QPlainTextEdit(parent)
{
    auto* text = new QTextDocument(this);
    text->setDocumentLayout(new LogLayout(text));
    setDocument(text);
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

} // namespace ui
