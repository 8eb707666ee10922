// Find and replace in a grid view: the view's request, its find commands, and what the view does when
// a search ends.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "dialogs/find_dlg_checks.h"
#include "engine/find_replace.h"
#include "platform/messaging.h"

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

// The recent lists' store and the help service the dialog uses (the application sets them once; without
// them the lists live in memory and no help is offered).
void SetFindDialogServices(platform::SettingsStore* store, HelpService* help);

// Owned by one view (UI thread only). Registers Find Replace, Find Next, Find Previous, Replace and
// Replace All on the view's command map.
class ViewFind {
public:
    // Opens the dialog on `request` (whose range lists it writes); true on Find or Replace All.
    using DialogOpener = std::function<bool(FindDialogCall& call, FindRequest& request)>;

    explicit ViewFind(CVantrelView& view);

    FindRequest& Request() { return request_; }
    void SetDialogOpener(DialogOpener opener) { opener_ = std::move(opener); }

    void OnEditFind();
    void OnFindNext();
    void OnReplace();
    void OnReplaceAll();
    // Stops a running search and forgets the results.
    void CancelFind();
    // WM_FIND_DONE: takes the worker's results and shows them.
    void OnFindDone(int64_t wParam, std::unique_ptr<platform::MessagePayload> payload);

private:
    CVantrelDoc* Doc() const;
    bool CanStart() const;
    void Start();

    CVantrelView& view_;
    FindRequest request_;
    DialogOpener opener_;
};
