// A document taking over a file an operation has just written for it: Save's new file in place of the
// one it read, Join Files' output in the document that waited for it. One list of what changes, so that
// both leave the document in the same state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/open_scan/parsing_rule.h"
#include "engine/reading/document_index.h"
#include "engine/reading/row_index.h"

class CVantrelDoc;

// What the writer knows of the file it wrote.
struct WrittenFile {
    std::string path;
    RowIndex index;  // the rows as written; complete (an empty one starts a single empty segment)
    int64_t rows = 0;
    // The column count when the index measured no row (0: the document's count); otherwise the document
    // takes the widest row the index measured (WrittenColumnCount).
    int32_t columns = 0;
    // Bytes after the last row that the rows leave out (Save copies the source's own).
    int64_t trailingBytes = 0;
    // The rule the file was written under, its assigned flag and its line ending; none keeps the
    // document's.
    std::optional<CParsingRule> rule;
    std::optional<bool> ruleAssigned;
    std::optional<std::string> lineEnding;
    // Counted while writing: the line ends by kind and whether the rows agree on their cell count; none
    // keeps what the document knew.
    std::optional<LineEndTally> lineEnds;
    std::optional<ColumnConsistency> consistency;
};

// UI thread, after the file was put in place and no operation runs on `doc`. The document reads
// `written.path` from now on (its path name too), with the written index, rule and line ending and the
// column count of the rows written; the grid shows the file as written, so the row and column map, the
// edits and the case transformations are dropped; every reader forgets what it held of the old file, a
// mismatch found in the old index is forgotten, and the side-car is marked changed with the new file's
// identity. The modification flag and the views are the caller's. False with the system's words in *error when the
// written file cannot be opened: the document then keeps reading what it read before, unchanged.
bool AdoptWrittenFile(CVantrelDoc& doc, WrittenFile written, std::string* error);
