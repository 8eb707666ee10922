// Command enabling of the document over a snapshot of its state; the column selectors' picking.
#include "engine/document/document_commands.h"

#include <algorithm>
#include <mutex>

#include "engine/document/vantrel_doc.h"
#include "engine/open_scan/parsing_rule.h"
#include "platform/ids.h"

namespace {

// Loaded and several of the commands below require the row and column counts, and the counts after
// an insertion, to stay within these limits.
constexpr int64_t kRowLimit = 2000000000;
constexpr int64_t kColumnLimit = 2000000;

std::string WithThousands(int64_t value)
{
    std::string digits = std::to_string(value);
    // Commas go in every three digits counting from the right: 1234567 gets one at index 4
    // ("1234,567") and then at index 1 ("1,234,567"). Fewer than four digits get none.
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) {
        digits.insert(static_cast<size_t>(i), ",");
    }
    return digits;
}

}  // namespace

bool DocCommandFacts::Loaded() const
{
    // Counts of 0 fail here, so an empty document never counts as loaded.
    return scanComplete && rowCount >= 1 && rowCount <= kRowLimit && columnCount >= 1 && columnCount <= kColumnLimit &&
           !editingDisabled && !isPreviewFile;
}

bool DocCommandFacts::Idle() const
{
    return scanState != SCAN_RUNNING && operationCode == OP_NONE && busyReason == nullptr;
}

bool DocCommandFacts::Editable() const
{
    return Loaded() && Idle() && !transformationShown;
}

bool DocCommandFacts::ReadableByOthers() const
{
    return Loaded() && Idle() && !modified;
}

bool DocCommandFacts::ReplaceableByResult() const
{
    // Unlike the other combinations, this one does not ask for Loaded, so a document still
    // scanning can qualify once its scan has stopped.
    return !modified && Idle();
}

bool DocCommandFacts::WholeRows() const
{
    // The stored, unnormalised bounds are compared: a selection dragged from the last column to
    // column 1 has left equal to columnCount and does not count.
    return !selection.IsEmpty() && selection.left == 1 && selection.right == columnCount;
}

bool DocCommandFacts::WholeColumns() const
{
    return !selection.IsEmpty() && selection.top == 1 && selection.bottom == rowCount;
}

DocCommandFacts TakeCommandFacts(const CVantrelDoc& doc)
{
    DocCommandFacts facts;
    {
        // The four scan fields are taken from one snapshot so they agree with each other.
        const DocumentIndex::SnapshotPtr index = doc.fileIndex.Snap();
        facts.scanComplete = index->scanComplete;
        facts.scanState = index->scanState;
        facts.rowCount = index->rowCount;
        facts.columnCount = index->columnCount;
    }
    facts.editingDisabled = doc.editingDisabled.load();
    facts.isPreviewFile = doc.isPreviewFile;
    facts.operationCode = doc.operationCode.load();
    facts.busyReason = doc.BusyReason();
    facts.transformationShown = doc.transformationShown;
    facts.modified = doc.IsModified();
    facts.ruleKind = doc.rule.type;
    facts.hasEdits = doc.overlay.HasEdits();
    facts.mapActive = doc.overlay.MapActive();
    facts.customised = doc.overlay.HasTransformations();
    facts.showFixedWidths = doc.viewState.showFixedWidths;
    facts.selection = doc.viewState.selection;
    facts.pickedColumns = static_cast<int32_t>(doc.viewState.columnSelectorOrder.size());
    // canClearContents is derived from the fields filled above, so it must stay the last
    // assignment.
    facts.canClearContents = facts.Editable() && !facts.selection.IsEmpty();
    return facts;
}

DocCommandState GetDocCommandState(int commandId, const DocCommandFacts& f)
{
    DocCommandState s;
    s.handled = true;
    // The counts use the normalised selection, because a stored one may run backwards. An empty
    // selection counts as 0 rows and columns.
    const CGridSelection sel = f.selection.Normalized();
    const int64_t selectedRows = f.selection.IsEmpty() ? 0 : sel.RowCount();
    const int64_t selectedColumns = f.selection.IsEmpty() ? 0 : sel.ColumnCount();
    const bool split = f.ruleKind != kRuleNotDelimited;
    switch (commandId) {
    case ids::ID_FILE_SAVE:
        s.enabled = f.Loaded() && f.modified && f.Idle();
        break;
    case ids::ID_FILE_SAVE_AS:
    case ids::ID_FILE_JOIN_INNER:
        s.enabled = f.Loaded() && f.Idle();
        break;
    case ids::ID_FILE_CONVERT:
        s.enabled = f.Loaded() && !f.modified && f.Idle() && split;
        break;
    case ids::ID_FILE_EXTRACT:
    case ids::ID_FILE_EXTRACT_USING_FILE:
    case ids::ID_FILE_DEDUP_USING_FILE: {
        // A copy with the preview flag cleared lets a preview file pass Loaded for these commands,
        // while every other Loaded condition still applies.
        DocCommandFacts asLoaded = f;
        asLoaded.isPreviewFile = false;
        s.enabled = f.scanComplete && asLoaded.Loaded() && !f.modified && f.Idle();
        break;
    }
    case ids::ID_FILE_EXTRACT_EVERY_NTH:
    case ids::ID_FILE_EXTRACT_N_RANDOM:
    case ids::ID_FILE_SPLIT:
    case ids::ID_FILE_SPLIT_ON_VALUE:
    case ids::ID_FILE_SORT:
    case ids::ID_FILE_RANDOMIZE_ROWS:
    case ids::ID_FILE_DEDUP:
        s.enabled = f.Loaded() && !f.modified && f.Idle();
        break;
    case ids::ID_EDIT_CELL_CANCEL_ENABLE:
    case ids::ID_EDIT_CELL_CANCEL_ALL:
        // Cancelling ignores Loaded and needs only something to undo: an edit, an active map or a
        // customisation.
        s.enabled = !f.editingDisabled && !f.isPreviewFile && f.Idle() && (f.hasEdits || f.mapActive || f.customised);
        break;
    case ids::ID_EDIT_CELL_NEXT:
    case ids::ID_EDIT_CELL_PREVIOUS:
        // Moving between edits also skips Idle and scanComplete; only the counts, the edits and
        // the editing flags are checked.
        s.enabled = f.hasEdits && f.rowCount >= 1 && f.rowCount <= kRowLimit && f.columnCount >= 1 &&
                    f.columnCount <= kColumnLimit && !f.editingDisabled && !f.isPreviewFile;
        break;
    case ids::ID_WINDOW_NEW:
    case ids::ID_WINDOW_SPLIT:
        s.enabled = f.Idle();
        break;
    case ids::ID_EDIT_ADDROW_ABOVE:
        // The insertion must keep the total in range: 1,999,999,999 rows plus 2 selected rows is
        // refused.
        s.enabled = f.Editable() && f.WholeRows() && f.rowCount + selectedRows <= kRowLimit;
        break;
    case ids::ID_EDIT_ADDROW_BELOW:
        s.enabled = f.scanComplete && !f.transformationShown && f.Idle() && f.rowCount + selectedRows <= kRowLimit &&
                    ((f.Loaded() && f.WholeRows()) || (f.rowCount == 0 && f.mapActive));
        break;
    case ids::ID_EDIT_ADDCOLUMN_LEFT:
    case ids::ID_EDIT_ADDCOLUMN_RIGHT:
        s.enabled = f.Editable() && split && f.WholeColumns() && f.columnCount + selectedColumns <= kColumnLimit;
        break;
    case ids::ID_EDIT_REMOVEROW:
        s.enabled = f.Editable() && f.WholeRows();
        s.text = selectedRows > 1 ? "Delete Rows" : "Delete Row";
        break;
    case ids::ID_EDIT_REMOVECOL:
    case ids::ID_EDIT_INSDEL_COL:
        s.enabled = f.Editable() && split && (f.pickedColumns > 0 || f.WholeColumns());
        if (commandId == ids::ID_EDIT_REMOVECOL) {
            // Picked columns, when there are any, decide the caption ahead of the grid selection.
            const int64_t meant = f.pickedColumns > 0 ? f.pickedColumns : selectedColumns;
            s.text = meant > 1 ? "Delete Columns" : "Delete Column";
        }
        break;
    case ids::ID_EDIT_ADDCOLUMN:
        s.enabled = f.Editable() && split && f.WholeColumns();
        if (selectedColumns > 1) {
            // With 1500 columns selected the caption becomes "Insert (1,500) &Empty Columns"; with
            // one the text stays empty and the command keeps its own caption.
            s.text = "Insert (" + WithThousands(selectedColumns) + ") &Empty Columns";
        }
        break;
    case ids::ID_EDIT_INSDEL_ROW:
        s.enabled = f.Editable() && f.WholeRows();
        break;
    case ids::ID_EDIT_ADDROW:
        s.enabled = f.Editable() && f.WholeRows();
        if (selectedRows > 1) {
            s.text = "Insert (" + WithThousands(selectedRows) + ") &Empty Rows";
        }
        break;
    case ids::ID_SPLIT_COLUMN:
        s.enabled = f.Editable() && (f.ruleKind == kRuleCharDelimited || f.ruleKind == kRuleTextDelimited) &&
                    f.WholeColumns() && selectedColumns == 1 && f.columnCount + 2 <= kColumnLimit;
        break;
    case ids::ID_JOIN_COLUMNS:
        s.enabled = f.Editable() && (f.ruleKind == kRuleCharDelimited || f.ruleKind == kRuleTextDelimited) &&
                    f.WholeColumns() && selectedColumns == 2 && f.columnCount + 1 <= kColumnLimit;
        break;
    case ids::ID_FILE_SCAN_SET_RULE:
        s.enabled = !f.modified && f.Idle();
        break;
    case ids::ID_EXTRACTCOLS_REORDER:
        // Reordering rewrites the column map, which a scan or a save is reading: it needs an editable,
        // idle document as well as every column picked.
        s.enabled = f.Editable() && f.pickedColumns == f.columnCount && f.columnCount > 0;
        break;
    case ids::ID_EDIT_DELETE:
        s.enabled = f.canClearContents;
        break;
    case ids::ID_SHOW_FCWS:
        s.enabled = f.Loaded() && f.ruleKind == kRuleFixedWidths;
        s.checked = f.showFixedWidths;
        break;
    default:
        // Unknown commands come back with handled false and enabled left false.
        s.handled = false;
        break;
    }
    return s;
}

void ToggleColumnSelector(std::vector<int32_t>& order, int32_t column, bool shift, int32_t& lastClicked)
{
    const auto toggle = [&order](int32_t c) {
        // Removing keeps the others in their order and adding appends, so `order` stays in pick
        // order.
        const auto it = std::find(order.begin(), order.end(), c);
        if (it != order.end()) {
            order.erase(it);
        } else {
            order.push_back(c);
        }
    };
    // Shift without a remembered column acts as a plain click.
    if (shift && lastClicked != 0) {
        const int32_t p = lastClicked;
        // A shift-click on the remembered column itself unpicks it if picked, otherwise picks it;
        // it is forgotten either way.
        if (column == p) {
            const auto it = std::find(order.begin(), order.end(), column);
            if (it != order.end()) {
                order.erase(it);
                lastClicked = 0;
                return;
            }
            order.push_back(column);
        } else if (p > column) {
            // The remembered column is excluded: remembered 6 and a shift-click on 3 toggle 5, 4
            // and 3 in that order, so newly picked ones are appended in descending order.
            for (int32_t c = p - 1; c >= column; --c) {
                toggle(c);
            }
        } else {
            for (int32_t c = p + 1; c <= column; ++c) {
                toggle(c);
            }
        }
        lastClicked = 0;
        return;
    }
    toggle(column);
    // Only a plain click sets the remembered column that a later shift-click ranges from.
    lastClicked = column;
}
