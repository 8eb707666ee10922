// What a grid view and its child frame need of the main frame: the active view, the panes, the status bar.
#pragma once

#include <QString>

#include "shell/grid_data_source.h"

class CVantrelView;

// Implemented by the main frame (and by recording fakes in tests). Every call is made on the UI thread.
class GridViewHost {
public:
    virtual ~GridViewHost() = default;

    // This view is the active view of the active child frame.
    virtual bool IsActiveView(const CVantrelView* view) const = 0;
    // The document is the document of the active view of the active child frame.
    virtual bool IsActiveDocument(const GridDataSource* document) const = 0;
    // Edit Cell Content pane: a cell's whole text, to edit.
    virtual void SetCellEditText(const QString& text) = 0;
    // The start of a cell too long for the pane: shown read-only, saying so, and never committed.
    virtual void ShowCellEditStart(const QString& start) { (void)start; }
    // The current cell's row could not be read: read-only, saying so, and never committed; the text is
    // empty, or the edit made here in that cell (`edited`).
    virtual void ShowCellEditUnread(const QString& edited) { (void)edited; }
    // A short text in the status bar: why what the user just did in the grid did nothing.
    virtual void ShowStatusText(const QString& text) { (void)text; }
    // Puts `text` into the pane at its selection (the whole text when nothing there is selected) and,
    // with `focus`, gives the pane the keyboard: the user goes on typing there.
    virtual void InsertCellEditText(const QString& text, bool focus)
    {
        (void)text;
        (void)focus;
    }
    // Gives the pane the keyboard, its text as it is (the pane shows when it was hidden).
    virtual void FocusCellEditPane() {}
    // Selects characters `start` to `end` of the pane's text and scrolls them into view (a found match).
    virtual void SelectCellEditText(int start, int end)
    {
        (void)start;
        (void)end;
    }
    // Selects nothing in the pane's text, the caret staying where it is.
    virtual void CollapseCellEditSelection() {}
    // The document's view got the focus: the status bar shows that document's own progress (its stored
    // percent, none when nothing runs), not what another document reported last.
    virtual void RefreshProgress(GridDataSource* document) { (void)document; }

    // The count of open grid views; the host empties its panes and status when the last one goes.
    virtual void ViewCreated(CVantrelView* view) { (void)view; }
    virtual void ViewDestroyed(CVantrelView* view) { (void)view; }

    // File Properties pane: the document it shows, and switching it to another (committing the
    // edited bookmark labels of the one it showed).
    virtual GridDataSource* PropertiesDocument() const { return nullptr; }
    virtual void ShowDocumentProperties(GridDataSource* document) { (void)document; }
    // The main frame's count of coming child-frame activations that leave the panes alone (set when a
    // document opens). ResetActivationSkip sets it to 0; ConsumeActivationSkip lowers it by one and
    // says whether it was above 0.
    virtual void ResetActivationSkip() {}
    virtual bool ConsumeActivationSkip() { return false; }
    // The scan status ("Done", "Running", "Paused", "Partial") and the Rows and Columns values.
    virtual void ShowScanStatus(GridDataSource* document, const QString& status)
    {
        (void)document;
        (void)status;
    }
    virtual void RefreshCounts(GridDataSource* document, const GridDocSnapshot& snapshot)
    {
        (void)document;
        (void)snapshot;
    }
    virtual void ShowSelectionStatus(GridDataSource* document) { (void)document; }
    // A message box with an OK button (warning icon when warning is set).
    virtual void ShowMessage(const QString& text, bool warning)
    {
        (void)text;
        (void)warning;
    }
    // A message box with an OK button and the information icon.
    virtual void ShowInformation(const QString& text) { (void)text; }
    // The setting that lets a view start the background scan of its document by itself.
    virtual bool AutoStartFileScan() const { return true; }
};
