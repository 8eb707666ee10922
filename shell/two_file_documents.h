// The open documents the commands based on two files may read (rows based on another file, join
// matching rows): offered before their dialog and looked up again after it. UI thread.
#pragma once

#include <string>
#include <vector>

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
