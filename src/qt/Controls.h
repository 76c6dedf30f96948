#pragma once

// The window's controls where Qt's own widgets behave differently from what the operator
// expects of this window.

#include <QLineEdit>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

namespace ui {

// A bar with a raised one-pixel bevel in the button-face colour and a caption drawn on one
// line, right-aligned and vertically centred inside the bevel, behind its child controls.
// When the bar is too narrow, the caption's right end stays in view.
class Panel : public QWidget {
public:
    explicit Panel(QWidget* parent = nullptr);

    void setCaption(QString caption);
    QString const& caption() const { return m_caption; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_caption;
};

// A push button that Enter clicks while it has the focus (without Shift, Ctrl or Alt), as
// Space does.
class CommandButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// A line edit that selects its whole text whenever it gets the focus other than by a mouse
// click on it.
class SelectingLineEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void focusInEvent(QFocusEvent* event) override;
};

// The log's layout: lines a fixed distance apart, one pixel more than the font's pixel size, as a
// bitmap font such as SimSun sets them, rather than the ascent, descent and gap of the outline
// font that stands in for it (a monospaced CJK font's lines are half as far apart again). Each
// line's em box sits in the middle of its slot, its baseline where a CJK font puts it, so
// ideographs and Latin letters keep clear of the lines around them.
class LogLayout : public QPlainTextDocumentLayout {
public:
    explicit LogLayout(QTextDocument* document);

    QRectF blockBoundingRect(QTextBlock const& block) const override;

    // The distance between two lines of text, in pixels, for the document's font.
    int lineSpacing() const;

private:
    // Moves the block's lines to their slots; the layout keeps them there until it is laid out
    // again.
    void placeLines(QTextBlock const& block) const;
};

// A plain text edit that hides its selection while it does not have the focus, with the lines of
// its text set by LogLayout.
class LogEdit : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit LogEdit(QWidget* parent = nullptr);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void showSelection(bool shown);
};

} // namespace ui
