// Show Column Selectors.
#include "shell/column_selector_command.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "engine/document/document_commands.h"
#include "engine/document/shell_services.h"
#include "engine/document/vantrel_doc.h"
#include "engine/in_grid/op_records.h"
#include "engine/settings/app_settings.h"
#include "platform/ids.h"
#include "shell/command_target.h"
#include "shell/vantrel_app.h"

namespace {

// The strip is shown while the header holds a height of its own at least as tall as the strip; the
// painter draws the selectors whenever the header is tall enough for them.
bool StripShown(const CVantrelDoc& doc)
{
    const EditOverlay::Reader read = doc.overlay.Read();
    const auto header = read.RowHeights().find(0);
    return header != read.RowHeights().end() &&
           header->second >= ColumnSelectorStripHeight(doc.Settings().DefaultCellHeight);
}

}  // namespace

int32_t ColumnSelectorStripHeight(int32_t defaultCellHeight)
{
    return defaultCellHeight * 22 / 10;
}

void RegisterShowColumnSelectorsCommand(CommandMap& commands, CVantrelDoc& doc)
{
    // Select All, Invert Selection and Select None change the picks; a pending cut or copy of this
    // document and the cell selection are dropped, as the picks now say which columns are meant.
    enum class Pick { kAll, kInvert, kNone };
    const auto pick = [&doc](Pick how) {
        int32_t columns = 0;
        {
            const DocumentIndex::SnapshotPtr index = doc.fileIndex.Snap();
            columns = index->columnCount;
        }
        std::vector<int32_t>& order = doc.viewState.columnSelectorOrder;
        if (how == Pick::kAll) {
            order.clear();
            for (int32_t column = 1; column <= columns; ++column) {
                order.push_back(column);
            }
        } else if (how == Pick::kInvert) {
            for (int32_t column = 1; column <= columns; ++column) {
                const auto it = std::find(order.begin(), order.end(), column);
                if (it != order.end()) {
                    order.erase(it);
                } else {
                    order.push_back(column);
                }
            }
        } else {
            order.clear();
        }
        if (ShellServices* shell = doc.Shell();
            shell != nullptr && shell->CutCopyRecord().sourceDocument == doc.DocumentId()) {
            shell->CutCopyRecord().Reset();
        }
        doc.viewState.selection.SetEmpty();
        doc.viewState.shownSelection.SetEmpty();
        doc.UpdateAllViews(nullptr, 0);
    };
    commands.On(ids::ID_EXTRACTCOLS_SELALL, [pick] { pick(Pick::kAll); });
    commands.On(ids::ID_EXTRACTCOLS_INVERT, [pick] { pick(Pick::kInvert); });
    commands.On(ids::ID_EXTRACTCOLS_CLEARALL, [pick] { pick(Pick::kNone); });

    commands.On(
        ids::ID_EXTRACTCOLS_SHOW,
        [&doc] {
            // The overlay directly: the header height is not part of the side-car.
            const bool show = !StripShown(doc);
            if (show) {
                doc.overlay.SetRowHeight(0, ColumnSelectorStripHeight(doc.Settings().DefaultCellHeight));
            } else {
                doc.overlay.EraseRowHeight(0);
            }
            doc.UpdateAllViews(nullptr, 0);
            // Once the selectors show: the tip on how they fill in the operation dialogs.
            if (show && TheApp() != nullptr) {
                TheApp()->ShowUsageTip(4);
            }
        },
        [&doc](CommandUI& ui) {
            const DocCommandFacts facts = TakeCommandFacts(doc);
            const bool enabled = facts.scanComplete && facts.Idle();
            ui.Enable(enabled);
            ui.SetCheck(enabled && StripShown(doc) ? 1 : 0);
        });
}
