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
// grows no longer than it was put in. UI thread only.
class CellEditBox : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int kTypingLimit = 0x100000;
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
    std::function<void(const QString& reason)> onRefused;

    // Makes the box read-only while editRefusal gives a reason or the box holds only a cell's start, and
    // editable otherwise; returns the reason.
    QString RefreshReadOnly();

    // The pane's text as a cell would hold it (see PaneTextToCell; the break form of the text last set).
    QString CellText() const;
    // Shows a cell's whole text for editing (nothing happens when the box already shows it).
    void SetCellEditText(const QString& cellText);
    // Shows the start of a cell too long for the box. The box is then read-only, never commits and says
    // above the text that it holds only the start, so the start can never take the whole cell's place.
    void ShowCellStart(const QString& start);
    // The box holds the start of a longer cell (ShowCellStart), not a whole text.
    bool HoldsCellStart() const { return cellStart_; }
    // Puts `text` at the selection, or replaces everything when nothing is selected (or the box holds
    // only a cell's start); the caret goes after it; with `focus` the box takes the keyboard.
    void InsertCellEditText(const QString& text, bool focus);
    // Pasted text at the caret, cut to the room the typing limit leaves.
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
    // Replaces the box's text; `whole`: the text is a whole cell, editable.
    void PutText(const QString& cellText, bool whole);
    // Characters the user may still add in place of the current selection.
    int RoomForTyping() const;
    // Before `added` characters go in: a text growing past kLongText is wrapped anywhere from now on.
    void WrapForGrowth(qsizetype added);
    // Shows or hides the note over the text that the box holds only a cell's start.
    void ShowStartNote(bool shown);
    void PlaceStartNote();
    // True, after handing the reason to onRefused, when the box takes no edit now.
    bool RefusedWhileBusy();

    bool crLfBreaks_ = false;
    bool cellStart_ = false;
    // The user may type up to this many characters: kTypingLimit, or the length of a longer text put in.
    qsizetype typingCeiling_ = kTypingLimit;
    QLabel* startNote_ = nullptr;  // shown above the text while the box holds a cell's start
};
