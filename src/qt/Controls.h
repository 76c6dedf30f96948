#pragma once

// The window's controls where Qt's own widgets behave differently from what the operator
// expects of this window.

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

namespace app {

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

// A plain text edit that hides its selection while it does not have the focus.
class LogEdit : public QPlainTextEdit {
public:
    explicit LogEdit(QWidget* parent = nullptr);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void showSelection(bool shown);
};

} // namespace app
