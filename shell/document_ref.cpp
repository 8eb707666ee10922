// Small helpers of the document interfaces: rectangles and look-ups by id and path.
#include "shell/document_ref.h"

#include <algorithm>

#include "platform/path.h"

bool RectsOverlap(const CellRect& a, const CellRect& b)
{
    return a.bottom >= b.top && b.bottom >= a.top && a.right >= b.left && b.right >= a.left;
}

DocumentRef* DocumentManager::FindById(DocumentId id)
{
    if (id == 0) {
        return nullptr;
    }
    for (DocumentRef* document : Documents()) {
        if (document->Id() == id) {
            return document;
        }
    }
    return nullptr;
}

DocumentRef* DocumentManager::FindOpenDocument(const std::string& path)
{
    if (path.empty()) {
        return nullptr;
    }
    // Another spelling of the same path ("a/./b.csv"), or a link to the same file, is the same document;
    // letter case counts.
    for (DocumentRef* document : Documents()) {
        if (platform::SameFile(document->PathName(), path)) {
            return document;
        }
    }
    return nullptr;
}
