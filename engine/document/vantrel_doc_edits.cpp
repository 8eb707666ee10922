// CVantrelDoc's undo commands over the edit overlay.
#include <optional>

#include "engine/document/shell_services.h"
#include "engine/document/vantrel_doc.h"
#include "engine/open_scan/rule_detection.h"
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

void CVantrelDoc::DropAllEdits()
{
    if (const std::optional<EditOverlay::SavedCounts> counts = overlay.UndoAllEdits()) {
        DocumentIndex::Writer index = fileIndex.Write();
        index->rowCount = counts->rows;
        index->columnCount = counts->columns;
    }
    transformationState.value = -1;
    viewState.selection.SetEmpty();
    viewState.shownSelection.SetEmpty();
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
    DropAllEdits();
    if (shell_ != nullptr) {
        shell_->ShowStatusText(std::string());
        // The pane shows the counts (and bookmarks) the file has again.
        shell_->RefreshPropertiesPane(*this);
    }
    SetModifiedFlag(false);
    UpdateAllViews(nullptr, ids::HINT_EDITS_UNDONE);
    return true;
}

UserPrompts CVantrelDoc::CheckFileOnDisk(double nowDays)
{
    const double seconds = (nowDays - lastDiskCheck) * 86400.0;
    if (seconds + 0.5 < 2.0) {
        return UserPrompts(0);
    }
    lastDiskCheck = nowDays;
    // A run of another document reading this one (a paste, an operation) would see its rows move.
    if (GetScanState() == SCAN_RUNNING || sourceUses.load() > 0) {
        return UserPrompts(0);
    }
    // Only a file whose identity was captured can be told to have changed; nothing known is no change.
    if (operationCode.load() != OP_NONE || !mainFile.IsOpen() || !context.identityKnown ||
        context.FileUnchangedOnDisk()) {
        return UserPrompts(0);
    }
    // Re-indexed, whatever the rule change had to say.
    const auto reread = [this] { return Then(ReapplyParsingRule(*this), [](int) { return UserPrompts(1); }); };
    if (overlay.HasEdits() || overlay.MapActive() || overlay.HasTransformations()) {
        const std::string name = pathName_.substr(pathName_.rfind('/') + 1);
        std::string question = name + " has been changed by another program.\n\nRead it again? The edits made here "
                                      "since it was last saved will be lost.";
        return UserPrompts::Ask({std::move(question),
                                 platform::MB_YESNO | platform::MB_ICONWARNING | platform::MB_DEFBUTTON2},
                                [this, reread](int answer) {
                                    if (answer != platform::IDYES) {
                                        return UserPrompts(0);
                                    }
                                    // The reload drops the edits on purpose, before the rows they were made on move.
                                    DropAllEdits();
                                    SetModifiedFlag(false);
                                    return reread();
                                });
    }
    return reread();
}
