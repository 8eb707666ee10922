// CVantrelDoc's undo commands over the edit overlay.
#include <mutex>

#include "engine/vantrel_doc.h"
#include "platform/ids.h"
#include "platform/message_box.h"

void CVantrelDoc::OnUndoEdit()
{
    if (selection.IsEmpty()) {
        return;
    }
    const CGridSelection s = selection.Normalized();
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

bool CVantrelDoc::OnUndoAllEditing()
{
    std::string question = "Undo all editing?";
    if (overlay.EditedRowCount() > 100000) {
        question += "\n\nMany edited/modified cells exist.\nPlease allow a short while for Undo to complete.";
    }
    if (platform::MessageBox(question, platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES) {
        return false;
    }
    if (const std::optional<EditOverlay::SavedCounts> counts = overlay.UndoAllEdits()) {
        std::lock_guard<std::mutex> guard(lock);
        rowCount = counts->rows;
        columnCount = counts->columns;
    }
    transformationState.value = -1;
    selection.SetEmpty();
    shownSelection.SetEmpty();
    SetModifiedFlag(false);
    UpdateAllViews(nullptr, ids::HINT_EDITS_UNDONE);
    return true;
}
