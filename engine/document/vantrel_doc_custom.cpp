// The custom column transformations: a computed record-ID column in front, and Proper, UPPER or lower
// case forms of whole columns, computed when cells are read and written out by a save.
#include "engine/document/vantrel_doc.h"

#include "engine/document/shell_services.h"
#include "engine/document/vantrel_doc_structure.h"
#include "engine/in_grid/op_records.h"
#include "platform/message_box.h"

namespace {

// Rows and columns both present, no edits, an inactive map and no run working on the document or reading
// it: the state every transformation needs.
bool TransformationBaseReady(const CVantrelDoc& doc, int32_t rows, int32_t columns)
{
    return rows >= 1 && columns >= 1 && !doc.overlay.HasEdits() && !doc.overlay.MapActive() &&
           doc.BusyReason() == nullptr;
}

}  // namespace

CommandState CVantrelDoc::GetAddRecordIdState() const
{
    const auto [rows, columns] = fileIndex.RowsAndColumns();
    CommandState state;
    // A file whose rows are not split keeps each row in one cell: a save would write the ID glued onto the
    // row, and the file would read back as one column again.
    state.enabled = TransformationBaseReady(*this, rows, columns) && !overlay.HasTransformations() &&
                    rule.type != kRuleNotDelimited;
    return state;
}

bool CVantrelDoc::OnCustomAddRecordId()
{
    if (RefuseWhileBusy()) {
        return false;
    }
    if (rule.type == kRuleFixedWidths) {
        platform::MessageBox("Feature not available with Fixed Column Width files.",
                             platform::MB_OK | platform::MB_ICONERROR);
        return false;
    }
    if (!GetAddRecordIdState().enabled) {
        return false;
    }
    // A pending cut or copy of this document names cells that are about to move one column right.
    if (shell_ != nullptr && shell_->CutCopyRecord().sourceDocument == DocumentId()) {
        shell_->CutCopyRecord().Reset();
    }
    // Inserted as any empty column is, so that bookmarks and widths move right with their columns.
    if (InsertEmptyColumns(*this, 1, 1) != 1) {
        return false;
    }
    const int32_t columnId = overlay.Read().ColumnIdentity(1);
    overlay.SetRecordIdColumn(columnId);
    StoreEditedCell(1, 1, "RecordID");
    if (shell_ != nullptr) {
        shell_->RefreshPropertiesPane(*this);  // the column count and the bookmarks' columns changed
    }
    SetModifiedFlag(true);
    transformationShown = true;
    InvalidateRowSources();
    UpdateAllViews(nullptr, 0);
    return true;
}

CommandState CVantrelDoc::GetCaseTransformState(CCustom810::CaseKind kind) const
{
    const auto [rows, columns] = fileIndex.RowsAndColumns();
    const CGridSelection area = viewState.selection.Normalized();
    CommandState state;
    const bool wholeColumn = area.left >= 1 && area.left == area.right && area.top == 1 && area.bottom == rows;
    state.enabled = TransformationBaseReady(*this, rows, columns) && wholeColumn && area.left <= columns &&
                    overlay.Read().CaseColumns().CaseOf(area.left) != kind;
    return state;
}

bool CVantrelDoc::OnCustomCaseTransform(CCustom810::CaseKind kind)
{
    if (RefuseWhileBusy() || !GetCaseTransformState(kind).enabled) {
        return false;
    }
    overlay.SetCaseColumn(viewState.selection.Normalized().left, kind);
    SetModifiedFlag(true);
    transformationShown = true;
    InvalidateRowSources();
    UpdateAllViews(nullptr, 0);
    return true;
}
