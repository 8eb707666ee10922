// The Edit Cell Content pane's edit box and its line-break conversion.
#include "shell/cell_edit_pane.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QPalette>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>

namespace {

constexpr QChar kCarriageReturnSign(0x240D);
constexpr QChar kParagraphSeparator(0x2029);

// A key that types, deletes, pastes, cuts, undoes or commits in the box; moving, selecting and copying
// change nothing.
bool ChangesText(const QKeyEvent& event)
{
    const int key = event.key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab || key == Qt::Key_Backspace ||
        key == Qt::Key_Delete) {
        return true;
    }
    for (const QKeySequence::StandardKey edit :
         {QKeySequence::Paste, QKeySequence::Cut, QKeySequence::Undo, QKeySequence::Redo}) {
        if (event.matches(edit)) {
            return true;
        }
    }
    const QString typed = event.text();
    return !typed.isEmpty() && typed[0].isPrint() && !event.modifiers().testFlag(Qt::ControlModifier);
}

}  // namespace

QString CellTextToPane(const QString& cellText)
{
    QString out;
    out.reserve(cellText.size());
    for (qsizetype i = 0; i < cellText.size(); ++i) {
        const QChar ch = cellText[i];
        if (ch == u'\r') {
            if (i + 1 < cellText.size() && cellText[i + 1] == u'\n') {
                out.append(u'\n');
                ++i;
            } else {
                out.append(kCarriageReturnSign);  // a lone CR is kept, not turned into a break
            }
        } else {
            out.append(ch);
        }
    }
    return out;
}

QString PaneTextToCell(const QString& paneText, bool crLfBreaks)
{
    QString out;
    out.reserve(paneText.size());
    for (const QChar ch : paneText) {
        if (ch == u'\n' || ch == kParagraphSeparator) {
            out.append(crLfBreaks ? QStringLiteral("\r\n") : QStringLiteral("\n"));
        } else if (ch == kCarriageReturnSign) {
            out.append(u'\r');
        } else {
            out.append(ch);
        }
    }
    return out;
}

CellEditBox::CellEditBox(QWidget* parent) : QPlainTextEdit(parent)
{
    setTabChangesFocus(false);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // A found match is selected here while the grid keeps the focus: draw it as a focused selection.
    QPalette shown = palette();
    shown.setBrush(QPalette::Inactive, QPalette::Highlight, shown.brush(QPalette::Active, QPalette::Highlight));
    shown.setBrush(QPalette::Inactive, QPalette::HighlightedText,
                   shown.brush(QPalette::Active, QPalette::HighlightedText));
    setPalette(shown);
}

void CellEditBox::CollapseSelection()
{
    QTextCursor cursor = textCursor();
    cursor.clearSelection();
    setTextCursor(cursor);
}

void CellEditBox::SelectPaneText(int start, int end)
{
    const int last = document()->characterCount() - 1;
    QTextCursor cursor = textCursor();
    cursor.setPosition(std::clamp(start, 0, last));
    cursor.setPosition(std::clamp(end, 0, last), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    ensureCursorVisible();
}

QString CellEditBox::CellText() const
{
    // The raw text keeps non-breaking spaces, which the plain-text form turns into blanks.
    return PaneTextToCell(document()->toRawText(), crLfBreaks_);
}

void CellEditBox::SetCellEditText(const QString& cellText)
{
    crLfBreaks_ = cellText.contains(QStringLiteral("\r\n"));
    const QString shown = CellTextToPane(cellText);
    if (toPlainText() == shown && document()->toRawText().size() == shown.size()) {
        return;
    }
    // Breaking a long line at word boundaries costs time that grows with the square of its longest word, so
    // a cell of a megabyte without blanks took minutes to show. A text that long is not read for its line
    // breaks: wrap it anywhere, which lays it out in one pass.
    constexpr qsizetype kLongText = qsizetype{64} * 1024;
    setWordWrapMode(shown.size() > kLongText ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
    setPlainText(shown);
    // The grid sets the text while it paints itself (the current cell's text is known only then), and
    // a repaint asked for while the window paints another widget is lost with that paint: the box would
    // keep the old text's pixels until something else repaints it. Ask again once the paint is over.
    QWidget* shownArea = viewport();
    QMetaObject::invokeMethod(
        shownArea, [shownArea] { shownArea->update(); }, Qt::QueuedConnection);
}

void CellEditBox::InsertCellEditText(const QString& text, bool focus)
{
    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection()) {
        SetCellEditText(text);
        cursor = textCursor();
        cursor.movePosition(QTextCursor::End);
    } else {
        cursor.insertText(CellTextToPane(text));
    }
    setTextCursor(cursor);
    if (focus) {
        setFocus(Qt::OtherFocusReason);
    }
    ensureCursorVisible();
}

int CellEditBox::RoomForTyping() const
{
    const QTextCursor cursor = textCursor();
    const int used = document()->characterCount() - 1 - (cursor.selectionEnd() - cursor.selectionStart());
    return std::max(0, kTypingLimit - used);
}

bool CellEditBox::focusNextPrevChild(bool next)
{
    (void)next;
    return false;  // Tab commits; it never walks the focus chain
}

QString CellEditBox::RefreshReadOnly()
{
    QString reason = editRefusal ? editRefusal() : QString();
    if (isReadOnly() != !reason.isEmpty()) {
        setReadOnly(!reason.isEmpty());
    }
    return reason;
}

bool CellEditBox::RefusedWhileBusy()
{
    const QString reason = RefreshReadOnly();
    if (reason.isEmpty()) {
        return false;
    }
    if (onRefused) {
        onRefused(reason);
    }
    return true;
}

void CellEditBox::keyPressEvent(QKeyEvent* event)
{
    if (hasGridView && !hasGridView()) {
        event->accept();  // nothing to edit
        return;
    }
    // A commit would be refused by the document anyway; the text stays for Enter once the run has ended.
    if (ChangesText(*event) && RefusedWhileBusy()) {
        event->accept();
        return;
    }
    const int key = event->key();
    const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
    const bool alt = event->modifiers().testFlag(Qt::AltModifier);
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if ((enter || key == Qt::Key_Tab) && !shift && !alt) {
        if (onCommit) {
            onCommit(CellText(), key == Qt::Key_Tab ? 9 : 13);
        }
        event->accept();
        return;
    }
    if (key == Qt::Key_Backtab) {
        event->accept();  // Shift+Tab types nothing and moves no focus
        return;
    }
    if (enter) {
        // Shift+Enter and Alt+Enter break the line.
        if (RoomForTyping() >= 1) {
            textCursor().insertText(QStringLiteral("\n"));
            ensureCursorVisible();
        }
        event->accept();
        return;
    }
    const QString typed = event->text();
    const bool printable = !typed.isEmpty() && typed[0].isPrint() && !event->modifiers().testFlag(Qt::ControlModifier);
    if (printable && RoomForTyping() < typed.size()) {
        event->accept();  // the typing limit
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void CellEditBox::insertFromMimeData(const QMimeData* source)
{
    if (hasGridView && !hasGridView()) {
        return;
    }
    if (source == nullptr || !source->hasText() || RefusedWhileBusy()) {
        return;
    }
    PasteText(source->text());
}

void CellEditBox::PasteText(QString text)
{
    text = CellTextToPane(text);
    const int room = RoomForTyping();
    if (text.size() > room) {
        text.truncate(room);
    }
    textCursor().insertText(text);
    ensureCursorVisible();
}
