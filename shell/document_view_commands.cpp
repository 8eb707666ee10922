// The per-file toggles and Remove All Bookmarks as commands of the document.
#include "shell/document_view_commands.h"

#include <mutex>

#include "engine/document/document_commands.h"
#include "engine/document/vantrel_doc.h"
#include "platform/ids.h"
#include "shell/command_target.h"

namespace {

// Shared by the three toggles: enables the command from `state.enabled` and shows the check as 1
// or 0 from `state.checked`.
void ShowState(CommandUI& ui, const CommandState& state)
{
    ui.Enable(state.enabled);
    ui.SetCheck(state.checked ? 1 : 0);
}

}  // namespace

void RegisterDocumentViewCommands(CommandMap& map, CVantrelDoc& doc)
{
    CVantrelDoc* d = &doc;
    map.On(
        ids::ID_WINDOW_FREEZE_1ST_ROW, [d] { d->OnToggleFreezeFirstRow(); },
        [d](CommandUI& ui) { ShowState(ui, d->GetFreezeFirstRowState()); });
    map.On(
        ids::ID_VIEW_WRAPTEXT, [d] { d->OnToggleWrapText(); },
        [d](CommandUI& ui) { ShowState(ui, d->GetWrapTextState()); });
    map.On(
        ids::ID_VIEW_EXPANDTABS, [d] { d->OnToggleExpandTabs(); },
        [d](CommandUI& ui) { ShowState(ui, d->GetExpandTabsState()); });
    // Show Fixed Column Widths: the headers show each column's width in place of its number.
    map.On(
        ids::ID_SHOW_FCWS,
        [d] {
            // Flips the view flag directly on the document and repaints every view with hint 0.
            // Unlike the toggles above, its enabled and checked state comes from
            // `GetDocCommandState` over the document's command facts.
            d->viewState.showFixedWidths = !d->viewState.showFixedWidths;
            d->UpdateAllViews(nullptr, 0);
        },
        [d](CommandUI& ui) {
            const DocCommandState state = GetDocCommandState(ids::ID_SHOW_FCWS, TakeCommandFacts(*d));
            ui.Enable(state.enabled);
            ui.SetCheck(state.checked ? 1 : 0);
        });
    map.On(
        ids::ID_BOOKMARKS_CLEAR, [d] { d->OnRemoveAllBookmarks(); },
        [d](CommandUI& ui) {
            // The index snapshot lives only inside the inner block, so it is released before the
            // bookmark count is read. The command is enabled only when both the row count and the
            // bookmark count are above zero.
            int32_t rows = 0;
            {
                const DocumentIndex::SnapshotPtr index = d->fileIndex.Snap();
                rows = index->rowCount;
            }
            ui.Enable(rows > 0 && d->overlay.BookmarkCount() > 0);
        });
}
