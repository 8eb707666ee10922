// Find and replace in a grid view: the view's request, its find commands, and what the view does when
// a search ends.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "dialogs/find_dlg_checks.h"
#include "engine/in_grid/find_replace.h"
#include "platform/messaging.h"
#include "shell/grid_data_source.h"

class CVantrelDoc;
class CVantrelView;
class HelpService;

namespace platform {
class SettingsStore;
}

// What the Find Replace dialog is given and what it hands back.
struct FindDialogCall {
    // In.
    std::string path;
    ColumnNameMap names;
    int32_t columns = 0;
    int32_t rows = 0;
    std::string selectedColumns;
    std::string selectedRows;
    int searchFrom = 0;
    // Out (after OK).
    bool replaceAll = false;
    FindDlgState state;
    FindDlgResult parsed;
};

// What the summary after counting or replacing shows (the occurrences dialog's texts).
struct FindSummary {
    std::string heading;  // "Search done." ... "Find/Replace canceled and/or incomplete."
    std::string file;
    std::string item;          // the find text, or "Empty cells"
    std::string options;       // "Match case, Match cell, Use wildcards" as they apply
    std::string rowsSearched;  // "1,000 of 2,000"
    std::string totalLabel;    // "Total occurrences found:" or "Total occurrences replaced:"
    std::string total;
    bool success = true;
};

// The recent lists' store and the help service the dialog uses (the application sets them once; without
// them the lists live in memory and no help is offered).
void SetFindDialogServices(platform::SettingsStore* store, HelpService* help);

// Owned by one view (UI thread only). Registers Find Replace, Find Next, Find Previous, Replace and
// Replace All on the view's command map.
class ViewFind {
public:
    // Opens the dialog on `request` (whose range lists it writes); true on Find or Replace All.
    using DialogOpener = std::function<bool(FindDialogCall& call, FindRequest& request)>;

    // Shows the summary (the occurrences dialog by default).
    using SummaryShower = std::function<void(const FindSummary& summary)>;

    explicit ViewFind(CVantrelView& view);

    FindRequest& Request() { return request_; }
    void SetDialogOpener(DialogOpener opener) { opener_ = std::move(opener); }
    void SetSummaryShower(SummaryShower shower) { summary_ = std::move(shower); }

    void OnEditFind();
    void OnFindNext();
    void OnReplace();
    void OnReplaceAll();
    // Stops a running search and forgets the results.
    void CancelFind();
    // WM_FIND_DONE: takes the worker's results and shows them. A view that did not start the search
    // takes it too (the one that did has closed): the results come with the completion.
    void OnFindDone(int64_t wParam, std::unique_ptr<platform::MessagePayload> payload);
    // This view started the running search and has not had its end yet.
    bool Awaiting() const { return awaiting_; }

private:
    CVantrelDoc* Doc() const;
    // Selects the found match in the Edit Cell Content pane once it shows `cell`.
    void ShowMatchInPane(CVantrelDoc& doc, GridCellRef cell);
    bool CanStart() const;
    void Start();

    CVantrelView& view_;
    FindRequest request_;
    DialogOpener opener_;
    SummaryShower summary_;
    bool awaiting_ = false;
};
