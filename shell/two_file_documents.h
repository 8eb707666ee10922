// The open documents the commands based on two files may read (rows based on another file, join
// matching rows): offered before their dialog and looked up again after it. UI thread.
#pragma once

#include <string>
#include <vector>

#include "dialogs/two_file_dlg.h"

class OpenDocument;
class VantrelDocumentManager;

// Loaded (fully indexed, not the preview), idle and saved: a document a two-file command may read.
bool TwoFileOfferable(OpenDocument& document);

// The documents to offer, in opening order. Each modified one is named in a message; with fewer than two
// to offer the user is told to open at least two files and the list is empty.
std::vector<OpenDocument*> TwoFileDocuments(VantrelDocumentManager& documents);

// The offered document of `path` again after the (modal) dialog, in which a completion may have closed,
// changed or busied it: null after a message when it can no longer be read.
OpenDocument* RetakeTwoFileDocument(VantrelDocumentManager& documents, const std::string& path);

// What every two-file dialog shows of `open`: its full path and title, the header box's start, row 1's
// cells, the single selected column and the file-dialog filter of its rule.
void FillTwoFileOffer(OpenDocument& open, TwoFileOfferView& view, std::string& path, std::string& title);

// The offer of `open` with what FillTwoFileOffer gives; the command adds the rest of its document.
template <class Document>
TwoFileOffer<Document> TwoFileOfferOf(OpenDocument& open)
{
    TwoFileOffer<Document> offer;
    FillTwoFileOffer(open, offer, offer.document.path, offer.document.title);
    return offer;
}
