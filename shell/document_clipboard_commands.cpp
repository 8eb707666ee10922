// Cut, copy, paste and the clipboard copies as commands of an open document: handlers and enabling.
#include "shell/document_clipboard_commands.h"

#include <memory>
#include <string>

#include "engine/document/document_commands.h"
#include "engine/in_grid/cut_copy.h"
#include "engine/in_grid/paste.h"
#include "platform/clipboard.h"
#include "platform/ids.h"
#include "shell/document_manager.h"

namespace {

// Open, no custom transformation, idle, fully indexed and something selected.
bool CanCutOrCopy(const CVantrelDoc& doc)
{
    // The facts are taken fresh on each update, so enabling follows the document's current state.
    const DocCommandFacts facts = TakeCommandFacts(doc);
    return facts.Editable() && !facts.selection.IsEmpty();
}

bool CanCopyToClipboard(const CVantrelDoc& doc, bool withHeaders)
{
    const DocCommandFacts facts = TakeCommandFacts(doc);
    // Unlike cut and copy, Editable() is not required: a loaded document, or a preview file whose
    // scan has finished, is enough.
    const bool open = facts.Loaded() || (facts.isPreviewFile && facts.scanComplete);
    if (!open || !facts.Idle() || facts.selection.IsEmpty()) {
        return false;
    }
    // The header row cannot come first when the selection already holds it.
    return !withHeaders || (facts.selection.top != 1 && facts.selection.bottom != 1);
}

bool CanPaste(CVantrelDoc& doc)
{
    // A pending cut or copy inside the program makes any editable, non-empty selection a paste
    // target. Without one, only a single cell accepts text from the system clipboard, e.g. left =
    // right = 3 and top = bottom = 5.
    ShellServices* shell = doc.Shell();
    const DocCommandFacts facts = TakeCommandFacts(doc);
    if (shell == nullptr || !facts.Editable() || facts.selection.IsEmpty()) {
        return false;
    }
    if (shell->CutCopyRecord().HasSource()) {
        return true;
    }
    const CGridSelection s = facts.selection;
    return s.left == s.right && s.top == s.bottom && platform::CurrentClipboard().HasText();
}

}  // namespace

void RegisterClipboardCommands(OpenDocument& document)
{
    // The lambdas are stored in the map that document.Commands() returns and reach the document
    // through this raw pointer.
    OpenDocument* owner = &document;
    CommandMap& commands = document.Commands();
    const auto repaint = [owner] { owner->UpdateAllViews(0); };

    // Cut and copy share one handler shape and one enabling rule; `kind` picks the command id.
    for (const int kind : {kCutKind, kCopyKind}) {
        commands.On(
            kind == kCutKind ? ids::ID_EDIT_CUT : ids::ID_EDIT_COPY,
            [owner, kind, repaint] {
                if (CutOrCopySelection(owner->Doc(), kind)) {
                    repaint();  // the views mark the cut or copied area
                }
            },
            [owner](CommandUI& ui) { ui.Enable(CanCutOrCopy(owner->Doc())); });
    }
    // Only an update handler is set here: RouteUpdate uses it to enable the command, and
    // RouteCommand finds no handler for this id in this map.
    commands.OnUpdate(ids::ID_EDIT_COPY_ENABLE, [owner](CommandUI& ui) { ui.Enable(CanCutOrCopy(owner->Doc())); });
    commands.On(
        ids::ID_EDIT_PASTE,
        [owner] {
            CVantrelDoc& doc = owner->Doc();
            std::string text;
            // With a pending cut or copy, or with no shell, the text stays empty, so the system
            // clipboard is not read.
            if (doc.Shell() != nullptr && !doc.Shell()->CutCopyRecord().HasSource()) {
                text = platform::CurrentClipboard().GetDocumentText(owner->IsUtf8());
            }
            PasteSelection(doc, text);
        },
        [owner](CommandUI& ui) { ui.Enable(CanPaste(owner->Doc())); });
    // The plain copy and the copy with headers differ only in the flag passed to the copy and to
    // its enabling test.
    for (const bool withHeaders : {false, true}) {
        commands.On(
            withHeaders ? ids::ID_EDIT_COPY_TO_CLIPB_WHEADER : ids::ID_EDIT_COPY_TO_CLIPB,
            [owner, withHeaders] { StartCopyToClipboard(owner->Doc(), withHeaders); },
            [owner, withHeaders](CommandUI& ui) { ui.Enable(CanCopyToClipboard(owner->Doc(), withHeaders)); });
    }

    struct InsertCommand {
        int id;
        int32_t position;
        bool rows;
    };
    for (const InsertCommand command : {InsertCommand{ids::ID_EDIT_INSERT_ROW, INSERT_ABOVE, true},
                                        InsertCommand{ids::ID_EDIT_INSERT_COL, INSERT_LEFT, false}}) {
        // The drop-down buttons open their menus: enabled when either of their items can run (a cut row
        // may go below the row under it but not above), named after the pending cut or copy. A disabled
        // one keeps the name it had.
        auto caption = std::make_shared<std::string>();
        // These drop-down ids get only update handlers, so they never run anything. The caption is
        // held in a shared_ptr, so every copy of the lambda sees one string that lasts between
        // updates.
        commands.OnUpdate(command.id, [owner, command, caption](CommandUI& ui) {
            CVantrelDoc& doc = owner->Doc();
            const bool enabled = command.rows ? CanInsertCutCopiedRows(doc, INSERT_ABOVE) ||
                                                    CanInsertCutCopiedRows(doc, INSERT_BELOW)
                                              : CanInsertCutCopiedColumns(doc, INSERT_LEFT) ||
                                                    CanInsertCutCopiedColumns(doc, INSERT_RIGHT);
            ui.Enable(enabled);
            if (enabled && doc.Shell() != nullptr) {
                *caption = InsertCutCopiedCaption(doc.Shell()->CutCopyRecord(), command.rows);
            }
            // Before the first enabled update the caption is "", which keeps the layout's own
            // label.
            ui.SetText(*caption);
        });
    }
    for (const InsertCommand command : {InsertCommand{ids::ID_EDIT_INSERTROW_ABOVE, INSERT_ABOVE, true},
                                        InsertCommand{ids::ID_EDIT_INSERTROW_BELOW, INSERT_BELOW, true},
                                        InsertCommand{ids::ID_EDIT_INSERTCOL_LEFT, INSERT_LEFT, false},
                                        InsertCommand{ids::ID_EDIT_INSERTCOL_RIGHT, INSERT_RIGHT, false}}) {
        // Each item inserts at its fixed position and is enabled only when that position can take
        // the pending rows or columns.
        commands.On(
            command.id,
            [owner, command] {
                if (command.rows) {
                    InsertCutCopiedRowsAt(owner->Doc(), command.position);
                } else {
                    InsertCutCopiedColumnsAt(owner->Doc(), command.position);
                }
            },
            [owner, command](CommandUI& ui) {
                ui.Enable(command.rows ? CanInsertCutCopiedRows(owner->Doc(), command.position)
                                       : CanInsertCutCopiedColumns(owner->Doc(), command.position));
            });
    }
}
