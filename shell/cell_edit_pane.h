// The Edit Cell Content pane's edit box: the current cell's text, typed into and committed with Enter or Tab.
#pragma once

#include <QPlainTextEdit>
#include <functional>

// How a cell's text shows in the edit box and back. The box breaks lines on LF alone; a cell's CR LF
// shows as one break and a lone CR as the visible sign U+240D, so that the text read back from an
// unchanged box is byte for byte the cell's text.
QString CellTextToPane(const QString& cellText);
// `crLfBreaks`: the line breaks go back as CR LF (the cell used them), else as LF.
QString PaneTextToCell(const QString& paneText, bool crLfBreaks);

class QLabel;

// A multi-line edit box. Enter and Tab without Shift commit instead of typing; Shift+Enter and Alt+Enter
// break the line. Tab never moves the focus to another widget. The user can type at most kTypingLimit
// characters; text the program puts in is not cut, and the user may edit inside a longer one as long as it
// grows no longer than it was put in. A key or paste refused at that limit says so through `onRefused`.
// UI thread only.
class CellEditBox : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int kTypingLimit = 0x100000;
    // Shown above the empty text while the box stands for a cell whose row could not be read.
    static constexpr const char* kUnreadCellNote = "This cell's row could not be read from the file.";
    // Shown above the text of a cell edited here whose row could not be read.
    static constexpr const char* kUnreadEditNote =
        "This cell's row could not be read from the file. The text is the edit made here; it can be copied.";
    // Texts longer than this are wrapped anywhere rather than at word boundaries (see SetCellEditText).
    static constexpr qsizetype kLongText = qsizetype{64} * 1024;

    explicit CellEditBox(QWidget* parent = nullptr);

    // Whether any grid view is open; without one the box takes no keys.
    std::function<bool()> hasGridView;
    // Enter or Tab without Shift: the box's text as the cell would hold it, and the key (9 Tab, 13 Enter).
    std::function<void(const QString& text, int key)> onCommit;
    // Why the box takes no edit now (the active view's document is busy), empty when it takes one. While
    // there is a reason the box is read-only and keeps its text; a key or a paste that would change or
    // commit the text hands the reason to `onRefused` instead (the status bar shows it).
    std::function<QString()> editRefusal;
    // Why a key or a paste was refused: the document is busy, or the text is at the typing limit.
    std::function<void(const QString& reason)> onRefused;

    // Makes the box read-only while editRefusal gives a reason or the box holds no whole cell (a cell's
    // start, or nothing for a cell that could not be read), and editable otherwise; returns the reason.
    QString RefreshReadOnly();

    // The pane's text as a cell would hold it (see PaneTextToCell; the break form of the text last set).
    QString CellText() const;
    // Shows a cell's whole text for editing (nothing happens when the box already shows it).
    void SetCellEditText(const QString& cellText);
    // Shows the start of a cell too long for the box. The box is then read-only, never commits and says
    // above the text that it holds only the start, so the start can never take the whole cell's place.
    void ShowCellStart(const QString& start);
    // Shows a cell whose row could not be read from the file: read-only, never committing, and saying so
    // above the text, which is empty, or the edit made here in that cell (`edited`), to be copied by hand.
    void ShowUnreadCell(const QString& edited = QString());
    // The box holds the start of a longer cell (ShowCellStart), not a whole text.
    bool HoldsCellStart() const { return content_ == Content::kCellStart; }
    // The box stands for a cell that could not be read (ShowUnreadCell).
    bool HoldsUnreadCell() const { return content_ == Content::kUnreadCell; }
    // Puts `text` at the selection, or replaces everything when nothing is selected (or the box holds no
    // whole cell); the caret goes after it; with `focus` the box takes the keyboard.
    void InsertCellEditText(const QString& text, bool focus);
    // Pasted text at the caret, cut to the room the typing limit leaves (saying so when it cuts).
    void PasteText(QString text);
    // Selects the characters `start` to `end` of the box's text (taken at its end when past it) and
    // scrolls them into view; the selection stays shown while the grid has the keyboard.
    void SelectPaneText(int start, int end);
    // Leaves the caret where it is and selects nothing.
    void CollapseSelection();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    // What the box stands for: a whole cell (editable), the start of a longer one, or a cell that could
    // not be read (the last two read-only, with a note above the text saying which).
    enum class Content { kWholeCell, kCellStart, kUnreadCell };

    // Replaces the box's text.
    void PutText(const QString& cellText, Content content);
    // Characters the user may still add in place of the current selection.
    int RoomForTyping() const;
    // Tells onRefused that what the user typed or pasted went past the typing limit (`pasted`: a paste
    // was cut short; else a key was dropped).
    void RefuseAtTypingLimit(bool pasted) const;
    // Before `added` characters go in: a text growing past kLongText is wrapped anywhere from now on.
    void WrapForGrowth(qsizetype added);
    // Shows the note over the text that fits what the box holds, or hides it for a whole cell.
    void ShowNote();
    void PlaceNote();
    // True, after handing the reason to onRefused, when the box takes no edit now.
    bool RefusedWhileBusy();

    bool crLfBreaks_ = false;
    Content content_ = Content::kWholeCell;
    bool holdsText_ = false;  // the text last put in is not empty
    // The user may type up to this many characters: kTypingLimit, or the length of a longer text put in.
    qsizetype typingCeiling_ = kTypingLimit;
    QLabel* note_ = nullptr;  // shown above the text while the box holds no whole cell
};
