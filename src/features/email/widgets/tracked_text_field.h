#pragma once

#include <utility>

#include <QLineEdit>
#include <QPlainTextEdit>

namespace vorda {

// A text field that knows when it has no selection at all: until it first
// gets the focus, and again after the program set its whole text. Insertions
// then append instead of landing at offset 0. Offsets are UTF-16 units.
class TrackedLineEdit final : public QLineEdit {
    Q_OBJECT
public:
    explicit TrackedLineEdit(QWidget* parent = nullptr);

    // (-1, -1) when there is no selection; a plain cursor gives equal offsets.
    std::pair<int, int> selectionRange() const;
    // Sets the whole text as the program: no edit signal, no selection.
    void setWholeText(const QString& text);
    // Replaces the text and puts a plain cursor at `cursor`, without an edit signal.
    void setTextWithCursor(const QString& text, int cursor);

signals:
    void focusGained();

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    bool m_hasSelection = false;
};

class TrackedTextEdit final : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TrackedTextEdit(QWidget* parent = nullptr);

    std::pair<int, int> selectionRange() const;
    QString text() const { return toPlainText(); }
    void setWholeText(const QString& text);
    void setTextWithCursor(const QString& text, int cursor);

signals:
    // Only for changes the user made.
    void textEdited(const QString& text);
    void focusGained();

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    bool m_hasSelection = false;
    bool m_programmatic = false;
};

} // namespace vorda
