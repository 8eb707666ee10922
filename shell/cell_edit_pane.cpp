// The Edit Cell Content pane's edit box and its line-break conversion.
#include "shell/cell_edit_pane.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPalette>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <algorithm>

#include "engine/common/string_utils.h"

namespace {

constexpr QChar kCarriageReturnSign(0x240D);
constexpr QChar kParagraphSeparator(0x2029);
constexpr const char* kStartNote = "Only the start of this cell is shown: it is too long to edit here.";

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
    // A scroll bar that came with a long text would narrow the text's width and have the whole text laid
    // out a second time: it stays.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A found match is selected here while the grid keeps the focus: draw it as a focused selection.
    QPalette shown = palette();
    shown.setBrush(QPalette::Inactive, QPalette::Highlight, shown.brush(QPalette::Active, QPalette::Highlight));
    shown.setBrush(QPalette::Inactive, QPalette::HighlightedText,
                   shown.brush(QPalette::Active, QPalette::HighlightedText));
    setPalette(shown);

    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("CellEditNote"));
    note_->setAutoFillBackground(true);
    note_->setBackgroundRole(QPalette::ToolTipBase);
    note_->setForegroundRole(QPalette::ToolTipText);
    note_->setContentsMargins(4, 1, 4, 1);
    note_->hide();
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
    PutText(cellText, Content::kWholeCell);
}

void CellEditBox::ShowCellStart(const QString& start)
{
    PutText(start, Content::kCellStart);
}

void CellEditBox::ShowUnreadCell(const QString& edited)
{
    PutText(edited, Content::kUnreadCell);
}

void CellEditBox::PutText(const QString& cellText, Content content)
{
    crLfBreaks_ = cellText.contains(QStringLiteral("\r\n"));
    const QString shown = CellTextToPane(cellText);
    typingCeiling_ = std::max<qsizetype>(kTypingLimit, shown.size());
    if (content_ == content && toPlainText() == shown && document()->toRawText().size() == shown.size()) {
        return;
    }
    content_ = content;
    holdsText_ = !shown.isEmpty();
    // Every change below lays out the text the box holds again, and a long text takes seconds: the old
    // text goes first, so they apply to an empty box and the new text is laid out once.
    clear();
    // Breaking a long line at word boundaries costs time that grows with the square of its longest word, so
    // a cell of a megabyte without blanks took minutes to show. A text that long is not read for its line
    // breaks: wrap it anywhere, which lays it out in one pass.
    setWordWrapMode(shown.size() > kLongText ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
    RefreshReadOnly();
    ShowNote();
    // A long line keeps what its layout worked out; otherwise each blink of the caret and each question for
    // its place works out the character data of the whole line again.
    document()->firstBlock().layout()->setCacheEnabled(shown.size() > kLongText);
    document()->setUndoRedoEnabled(false);
    QTextCursor(document()).insertText(shown);
    document()->setUndoRedoEnabled(true);  // an empty undo history: the new text cannot be undone
    moveCursor(QTextCursor::Start);
    // The grid sets the text while it paints itself (the current cell's text is known only then), and
    // a repaint asked for while the window paints another widget is lost with that paint: the box would
    // keep the old text's pixels until something else repaints it. Ask again once the paint is over.
    QWidget* shownArea = viewport();
    QMetaObject::invokeMethod(
        shownArea, [shownArea] { shownArea->update(); }, Qt::QueuedConnection);
}

void CellEditBox::ShowNote()
{
    const bool shown = content_ != Content::kWholeCell;
    if (shown) {
        const char* note = kStartNote;
        if (content_ == Content::kUnreadCell) {
            note = holdsText_ ? kUnreadEditNote : kUnreadCellNote;
        }
        note_->setText(QString::fromUtf8(note));
    }
    if (note_->isHidden() != shown) {
        return;
    }
    setViewportMargins(0, shown ? note_->sizeHint().height() : 0, 0, 0);
    note_->setVisible(shown);
    PlaceNote();
}

void CellEditBox::PlaceNote()
{
    const QRect inside = contentsRect();
    note_->setGeometry(inside.left(), inside.top(), inside.width(), note_->sizeHint().height());
}

void CellEditBox::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    PlaceNote();
}

void CellEditBox::WrapForGrowth(qsizetype added)
{
    if (wordWrapMode() != QTextOption::WrapAnywhere && document()->characterCount() - 1 + added > kLongText) {
        setWordWrapMode(QTextOption::WrapAnywhere);
    }
}

void CellEditBox::InsertCellEditText(const QString& text, bool focus)
{
    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection() || content_ != Content::kWholeCell) {
        SetCellEditText(text);
        cursor = textCursor();
        cursor.movePosition(QTextCursor::End);
    } else {
        const QString shown = CellTextToPane(text);
        WrapForGrowth(shown.size());
        cursor.insertText(shown);
    }
    setTextCursor(cursor);
    if (focus) {
        setFocus(Qt::OtherFocusReason);
    }
    ensureCursorVisible();
}

void CellEditBox::RefuseAtTypingLimit(bool pasted) const
{
    if (!onRefused) {
        return;
    }
    const QString most = QString::fromStdString(FormatWithThousands(typingCeiling_));
    onRefused(pasted
                  ? QStringLiteral("Pasted in part: the Edit Cell Content pane holds at most %1 characters.").arg(most)
                  : QStringLiteral("Not typed: the Edit Cell Content pane holds at most %1 characters.").arg(most));
}

int CellEditBox::RoomForTyping() const
{
    const QTextCursor cursor = textCursor();
    const int used = document()->characterCount() - 1 - (cursor.selectionEnd() - cursor.selectionStart());
    return static_cast<int>(std::max<qsizetype>(0, typingCeiling_ - used));
}

bool CellEditBox::focusNextPrevChild(bool next)
{
    (void)next;
    return false;  // Tab commits; it never walks the focus chain
}

QString CellEditBox::RefreshReadOnly()
{
    QString reason = editRefusal ? editRefusal() : QString();
    // A cell's start, or a cell that could not be read, is never edited, busy or not.
    const bool readOnly = content_ != Content::kWholeCell || !reason.isEmpty();
    if (isReadOnly() != readOnly) {
        setReadOnly(readOnly);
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
        if (onCommit && content_ == Content::kWholeCell) {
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
        if (!isReadOnly() && RoomForTyping() < 1) {
            RefuseAtTypingLimit(false);
        } else if (!isReadOnly()) {
            textCursor().insertText(QStringLiteral("\n"));
            ensureCursorVisible();
        }
        event->accept();
        return;
    }
    const QString typed = event->text();
    const bool printable = !typed.isEmpty() && typed[0].isPrint() && !event->modifiers().testFlag(Qt::ControlModifier);
    if (printable && !isReadOnly() && RoomForTyping() < typed.size()) {
        RefuseAtTypingLimit(false);
        event->accept();
        return;
    }
    if (printable && !isReadOnly()) {
        WrapForGrowth(typed.size());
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
    if (isReadOnly()) {
        return;
    }
    text = CellTextToPane(text);
    const int room = RoomForTyping();
    if (text.size() > room) {
        text.truncate(room);
        RefuseAtTypingLimit(true);
    }
    WrapForGrowth(text.size());
    textCursor().insertText(text);
    ensureCursorVisible();
}
