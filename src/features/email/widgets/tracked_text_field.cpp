/*
 * Two text fields that append when the user has not yet placed a cursor. m_hasSelection decides
 * what selectionRange reports: focus and setTextWithCursor set it, setWholeText clears it. Text
 * the program writes raises no edit signal: the line edit blocks its signals, while the multi-line
 * one marks its own writes with m_programmatic.
 */
#include "features/email/widgets/tracked_text_field.h"

#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>

namespace vorda {

TrackedLineEdit::TrackedLineEdit(QWidget* parent)
    : QLineEdit(parent)
{
}

std::pair<int, int> TrackedLineEdit::selectionRange() const
{
    if (!m_hasSelection)
        return {-1, -1};
    if (hasSelectedText()) {
        const int start = selectionStart();
        return {start, start + int(selectedText().size())};
    }
    return {cursorPosition(), cursorPosition()};
}

void TrackedLineEdit::setWholeText(const QString& value)
{
    // Equal text is not set again, since setText would move the cursor and clear the undo history.
    if (text() != value) {
        const QSignalBlocker block(this);
        setText(value);
    }
    m_hasSelection = false;
}

void TrackedLineEdit::setTextWithCursor(const QString& value, int cursor)
{
    {
        const QSignalBlocker block(this);
        setText(value);
    }
    setCursorPosition(cursor);
    m_hasSelection = true;
}

void TrackedLineEdit::focusInEvent(QFocusEvent* event)
{
    // Read before the base handler runs: tabbing in selects all text there, which the first focus
    // undoes by moving to the end. Later focus keeps the existing selection.
    const bool had = m_hasSelection;
    QLineEdit::focusInEvent(event);
    if (!had) {
        deselect();
        setCursorPosition(int(text().size()));
    }
    m_hasSelection = true;
    emit focusGained();
}

TrackedTextEdit::TrackedTextEdit(QWidget* parent)
    : QPlainTextEdit(parent)
{
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_programmatic)
            emit textEdited(toPlainText());
    });
}

std::pair<int, int> TrackedTextEdit::selectionRange() const
{
    if (!m_hasSelection)
        return {-1, -1};
    const QTextCursor c = textCursor();
    return {c.selectionStart(), c.selectionEnd()};
}

void TrackedTextEdit::setWholeText(const QString& value)
{
    if (toPlainText() != value) {
        m_programmatic = true;
        setPlainText(value);
        m_programmatic = false;
    }
    m_hasSelection = false;
}

void TrackedTextEdit::setTextWithCursor(const QString& value, int cursor)
{
    m_programmatic = true;
    setPlainText(value);
    m_programmatic = false;
    QTextCursor c = textCursor();
    // QTextCursor rejects positions outside the document, so cursor 9 in a 5-unit text becomes 5.
    c.setPosition(std::clamp(cursor, 0, int(value.size())));
    setTextCursor(c);
    m_hasSelection = true;
}

void TrackedTextEdit::focusInEvent(QFocusEvent* event)
{
    const bool had = m_hasSelection;
    QPlainTextEdit::focusInEvent(event);
    if (!had) {
        QTextCursor c = textCursor();
        c.movePosition(QTextCursor::End);
        setTextCursor(c);
    }
    m_hasSelection = true;
    emit focusGained();
}

} // namespace vorda
