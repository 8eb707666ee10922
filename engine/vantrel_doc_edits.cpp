// CVantrelDoc's undo commands over the edit overlay.
#include <mutex>
#include <optional>

#include "engine/rule_detection.h"
#include "engine/shell_services.h"
#include "engine/vantrel_doc.h"
#include "platform/ids.h"
#include "platform/message_box.h"

void CVantrelDoc::OnUndoEdit()
{
    if (viewState.selection.IsEmpty()) {
        return;
    }
    const CGridSelection s = viewState.selection.Normalized();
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
    if (shell_ != nullptr) {
        shell_->ShowStatusText("Undoing all editing ...");
    }
    if (const std::optional<EditOverlay::SavedCounts> counts = overlay.UndoAllEdits()) {
        std::lock_guard<std::mutex> guard(lock);
        rowCount = counts->rows;
        columnCount = counts->columns;
    }
    transformationState.value = -1;
    viewState.selection.SetEmpty();
    viewState.shownSelection.SetEmpty();
    if (shell_ != nullptr) {
        shell_->ShowStatusText(std::string());
        // The pane shows the counts (and bookmarks) the file has again.
        shell_->RefreshPropertiesPane(*this);
    }
    SetModifiedFlag(false);
    UpdateAllViews(nullptr, ids::HINT_EDITS_UNDONE);
    return true;
}

bool CVantrelDoc::CheckFileOnDisk(double nowDays)
{
    const double seconds = (nowDays - lastDiskCheck) * 86400.0;
    if (seconds + 0.5 < 2.0) {
        return false;
    }
    lastDiskCheck = nowDays;
    {
        std::lock_guard<std::mutex> guard(lock);
        // A run of another document reading this one (a paste, an operation) would see its rows move.
        if (scanState == SCAN_RUNNING || sourceUses.load() > 0) {
            return false;
        }
    }
    // Only a file whose identity was captured can be told to have changed; nothing known is no change.
    if (operationCode.load() != OP_NONE || !mainFile.IsOpen() || !context.identityKnown ||
        context.FileUnchangedOnDisk()) {
        return false;
    }
    if (overlay.HasEdits() || overlay.MapActive() || overlay.HasTransformations()) {
        const std::string name = pathName_.substr(pathName_.rfind('/') + 1);
        const std::string question = name +
                                     " has been changed by another program.\n\nRead it again? The edits made here "
                                     "since it was last saved will be lost.";
        if (platform::MessageBox(question, platform::MB_YESNO | platform::MB_ICONWARNING | platform::MB_DEFBUTTON2) !=
            platform::IDYES) {
            return false;
        }
        // The reload drops the edits on purpose, before the rows they were made on move.
        if (const std::optional<EditOverlay::SavedCounts> counts = overlay.UndoAllEdits()) {
            std::lock_guard<std::mutex> guard(lock);
            rowCount = counts->rows;
            columnCount = counts->columns;
        }
        transformationState.value = -1;
        viewState.selection.SetEmpty();
        viewState.shownSelection.SetEmpty();
        SetModifiedFlag(false);
    }
    if (ruleAssigned) {
        const CParsingRule current = rule;
        AssignParsingRule(*this, current);
    } else {
        DetectAndApplyParsingRule(*this);
    }
    return true;
}
