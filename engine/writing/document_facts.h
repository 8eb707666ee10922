// What a whole-file operation knows of the document it reads, taken on the UI thread when the run is
// launched: the body then reads none of the document's fields on its worker, where the UI thread owns
// them. The document stays open, indexed and unchanged while the run goes on (its commands are refused
// while its slot is busy), so what was taken holds for the whole run.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "engine/open_scan/parsing_rule.h"
#include "engine/overlay/edit_overlay.h"
#include "engine/reading/document_index.h"
#include "engine/writing/result_check.h"

class CVantrelDoc;

struct DocumentFacts {
    std::string path;      // the document's path name
    std::string dataPath;  // the data file it has open (empty when none is)
    CParsingRule rule;
    bool ruleAssigned = false;
    std::string lineEnding;  // the line ending its rows are written with
    DocumentIndex::SnapshotPtr index;
    // Its data file with the identity it was indexed with: a result is put in place only while the file
    // still has it.
    ReadSources read;
    // The stored column widths (0 the row-number strip) that result side-cars take.
    SizeMap columnWidths;
    // The document's flag a reader raises when the index does not fit the file; null for none.
    std::atomic<bool>* indexMismatch = nullptr;

    // The rows and columns of the index taken (0 when none was).
    int32_t Rows() const { return index ? index->rowCount : 0; }
    int32_t Columns() const { return index ? index->columnCount : 0; }
};

// UI thread: what `doc` holds now.
DocumentFacts FactsOf(CVantrelDoc& doc);
