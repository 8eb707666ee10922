/*
 * Picks the open documents that two-file commands may read and fills what their dialogs show of
 * each. TwoFileDocuments walks the manager's documents once, skipping closing ones, naming each
 * modified one in a message and keeping those TwoFileOfferable accepts. After the modal dialog,
 * RetakeTwoFileDocument looks the chosen path up again and applies the same test, since the dialog
 * may have changed the document meanwhile. FillTwoFileOffer copies a document's path, title,
 * first-row freeze, header cells, single selected column and file filter into the view.
 */
#include "shell/two_file_documents.h"

#include "engine/common/string_utils.h"
#include "engine/document/column_values.h"
#include "engine/document/document_commands.h"
#include "platform/message_box.h"
#include "shell/document_manager.h"

bool TwoFileOfferable(OpenDocument& document)
{
    // A closing document is refused before its command facts are taken.
    return !document.Closing() && TakeCommandFacts(document.Doc()).ReadableByOthers();
}

std::vector<OpenDocument*> TwoFileDocuments(VantrelDocumentManager& documents)
{
    std::vector<OpenDocument*> offered;
    bool modifiedMet = false;
    for (DocumentRef* ref : documents.Documents()) {
        // The cast takes every document of the manager to be an OpenDocument.
        auto* open = static_cast<OpenDocument*>(ref);
        if (open->Closing()) {
            continue;
        }
        // A modified document is never offered, even when otherwise readable. It gets its own
        // message, and modifiedMet widens the closing message.
        if (open->IsModified()) {
            platform::MessageBox(FormatStd("The following file has been modified:\n%s\n\nPlease save the file before "
                                           "attempting to use it with this operation.",
                                           open->FileName().c_str()),
                                 platform::MB_OK);
            modifiedMet = true;
            continue;
        }
        // Files still scanning, busy or the preview are not offered: their index is not final.
        if (TwoFileOfferable(*open)) {
            offered.push_back(open);
        }
    }
    // With zero or one left, the list is emptied. For example, three open documents, one modified
    // and one still scanning, give the modified-file message, then the "open at least two files,
    // which have been previously saved..." message, and an empty result.
    if (offered.size() < 2) {
        platform::MessageBox(FormatStd("To perform this operation, open at least two files%s.",
                                       modifiedMet ? ", which have been previously saved and are not currently modified"
                                                   : ""),
                             platform::MB_OK | platform::MB_ICONINFORMATION);
        offered.clear();
    }
    return offered;
}

OpenDocument* RetakeTwoFileDocument(VantrelDocumentManager& documents, const std::string& path)
{
    // Looked up by path, not by a kept pointer, because the document may have closed during the
    // dialog.
    OpenDocument* open = documents.FindDocumentByPath(path);
    if (open == nullptr || !TwoFileOfferable(*open)) {
        platform::MessageBox(FormatStd("Unable to use file:\n%s\n\nThe file was closed, modified or is busy.",
                                       path.c_str()),
                             platform::MB_OK | platform::MB_ICONWARNING);
        return nullptr;
    }
    return open;
}

void FillTwoFileOffer(OpenDocument& open, TwoFileOfferView& view, std::string& path, std::string& title)
{
    CVantrelDoc& doc = open.Doc();
    path = open.PathName();
    title = open.FileName();
    view.freezeFirstRow = doc.viewState.freezeFirstRow;
    ColumnNameMap names;
    GetColumnNames(doc, names, view.headerCells);
    // Normalised so left is at most right. Only a non-empty selection of exactly one column sets
    // selectedColumn: columns 3 to 3 give 3, while 2 to 5 leave the view's value as it was.
    const CGridSelection s = doc.viewState.selection.Normalized();
    if (!doc.viewState.selection.IsEmpty() && s.left == s.right) {
        view.selectedColumn = s.left;
    }
    view.fileDialogFilter = doc.rule.GetFileDialogFilter(1);
}
