// CVantrelDoc's undo commands over the edit overlay.
#include <optional>

#include "engine/document/shell_services.h"
#include "engine/document/vantrel_doc.h"
#include "engine/document/vantrel_doc_structure.h"
#include "platform/ids.h"
#include "platform/message_box.h"

namespace {

// Undo Edit's case of one whole selected column (`s` normalised) that is the record-ID column or a
// case-transformed column: that transformation goes, and once none is left editing is allowed again and
// a document without edits is no longer modified. False (nothing done) for any other selection.
bool UndoWholeColumnTransformation(CVantrelDoc& doc, const CGridSelection& s)
{
    const int32_t rows = doc.fileIndex.RowCount();
    if (s.left != s.right || s.top != 1 || s.bottom != rows || !doc.overlay.HasTransformations()) {
        return false;
    }
    const bool recordIdColumn = s.left == 1 && doc.overlay.Read().RecordIdColumn().columnId != 0;
    const bool caseColumn = doc.overlay.Read().CaseColumns().IsCaseTransformedColumn(s.left);
    if (!recordIdColumn && !caseColumn) {
        return false;
    }
    if (recordIdColumn) {
        // The computed column goes as it came: its header edit, the column itself, and the map its
        // insertion started (nothing else can have changed the layout while it was there).
        doc.overlay.UndoCellEdit(1, 1);
        DeleteColumns(doc, s);
        doc.overlay.ResetMap();
        doc.overlay.SetRecordIdColumn(0);
    }
    if (caseColumn) {
        doc.overlay.SetCaseColumn(s.left, CCustom810::CaseKind::kNoCase);
    }
    if (!doc.overlay.HasTransformations()) {
        doc.transformationShown = false;
        if (!doc.overlay.HasEdits()) {
            doc.SetModifiedFlag(false);
        }
    }
    doc.InvalidateRowSources();
    doc.UpdateAllViews(nullptr, 0);
    return true;
}

}  // namespace

void CVantrelDoc::OnUndoEdit()
{
    if (viewState.selection.IsEmpty() || RefuseWhileBusy()) {
        return;
    }
    const CGridSelection s = viewState.selection.Normalized();
    if (UndoWholeColumnTransformation(*this, s)) {
        return;
    }
    if (s.left == s.right && s.top == s.bottom) {
        overlay.UndoCellEdit(s.left, s.top);
    } else {
        overlay.UndoEditsInRange(s.left, s.top, s.right, s.bottom);
    }
    if (!overlay.HasEdits() && !overlay.MapActive() && !overlay.HasTransformations()) {
        SetModifiedFlag(false);
    }
    UpdateAllViews(nullptr, 0);
}

void CVantrelDoc::DropAllEdits()
{
    if (const std::optional<EditOverlay::SavedCounts> counts = overlay.UndoAllEdits()) {
        DocumentIndex::Writer index = fileIndex.Write();
        index->rowCount = counts->rows;
        index->columnCount = counts->columns;
    }
    transformationShown = false;
    viewState.selection.SetEmpty();
    viewState.shownSelection.SetEmpty();
}

bool CVantrelDoc::OnUndoAllEditing()
{
    if (RefuseWhileBusy()) {
        return false;
    }
    std::string question = "Undo all editing?";
    if (overlay.EditedRowCount() > 100000) {
        question += "\n\nMany edited/modified cells exist.\nPlease allow a short while for Undo to complete.";
    }
    if (platform::MessageBox(question, platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES) {
        return false;
    }
    if (shell_ != nullptr) {
        shell_->ShowStatusText("Undoing all editing ...");
    }
    DropAllEdits();
    if (shell_ != nullptr) {
        shell_->ShowStatusText(std::string());
        // The pane shows the counts (and bookmarks) the file has again.
        shell_->RefreshPropertiesPane(*this);
        // A pending cut or copy of this document names cells that may now hold other content.
        if (shell_->CutCopyRecord().sourceDocument == DocumentId()) {
            shell_->CutCopyRecord().Reset();
        }
    }
    SetModifiedFlag(false);
    UpdateAllViews(nullptr, ids::HINT_EDITS_UNDONE);
    return true;
}
