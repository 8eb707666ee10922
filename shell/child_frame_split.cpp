// Split Window for a child frame's splitter.
#include "shell/child_frame_split.h"

#include "engine/document/worker_control.h"
#include "platform/ids.h"
#include "shell/command_target.h"
#include "shell/document_ref.h"
#include "shell/split_override.h"
#include "shell/vantrel_view.h"

bool SplitWindowAtMiddle(CSplitOverride& splitter)
{
    if (!splitter.SplitAllowed()) {
        return false;
    }
    const QRect area = splitter.PaneArea();
    // Half the bar is taken off so the bar's middle lands on the area's middle: a 400-pixel height
    // with a 6-pixel bar would split at 197.
    const int half = CSplitOverride::kSplitBarSize / 2;
    bool split = false;
    if (splitter.RowCount() == 1) {
        // SplitRow is called before `|| split` is looked at, so the column split below still runs
        // after a row split.
        split = splitter.SplitRow(area.height() / 2 - half) || split;
    }
    if (splitter.ColumnCount() == 1) {
        split = splitter.SplitColumn(area.width() / 2 - half) || split;
    }
    if (split) {
        // The pane the user worked in keeps the keyboard.
        if (CVantrelView* pane = splitter.ActivePane()) {
            pane->setFocus();
        }
    }
    return split;
}

void RegisterSplitWindowCommand(CommandMap& map, CSplitOverride& splitter, DocumentRef* const& document)
{
    CSplitOverride* s = &splitter;
    // The address of the caller's pointer is kept, so the update handler sees whatever document it
    // holds at that time.
    DocumentRef* const* d = &document;
    map.On(
        ids::ID_WINDOW_SPLIT, [s] { SplitWindowAtMiddle(*s); },
        [s, d](CommandUI& ui) {
            // No document counts as idle.
            const bool idle = *d == nullptr || (*d)->OperationCode() == OP_NONE;
            // Enabled only while a direction is still unsplit, the same case SplitWindowAtMiddle
            // acts on.
            ui.Enable(s->SplitAllowed() && idle && (s->RowCount() == 1 || s->ColumnCount() == 1));
        });
}
