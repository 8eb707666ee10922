// Split Column and Join Columns: new columns inserted beside the selected ones and filled, row by row on
// the document's worker, with the parts or the joined text of the selected cells, as edits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/document/operation_launcher.h"
#include "engine/open_scan/parsing_rule.h"
#include "engine/overlay/edit_overlay.h"

class CColumnOpInfo;
class CVantrelDoc;
class RowSource;

// The rule a split or join works with, from the dialog's type name and separator text (a character, a
// text, or for a split two widths "w1,w2"): enabled, mask "*", no qualifier, nothing skipped.
CParsingRule MakeColumnOpRule(std::string_view typeName, std::string_view separatorText);

// The two parts of a cell's value (the unescaped text) under a split rule: for fixed widths the first
// min(w1, length) bytes and, when the text is longer, at most w2 bytes after them; for a separator the
// text before its first occurrence and everything after it (no second part when it does not occur).
// An empty text gives no parts.
struct SplitParts {
    std::optional<std::string> first;
    std::optional<std::string> second;
};
SplitParts SplitCellText(std::string_view value, const CParsingRule& splitRule);

// The joined value of two cells (unescaped texts; a cell the row does not have counts as empty): a, the
// separator when both are not empty, b. Nothing when both are empty (the new cell stays without an edit).
std::optional<std::string> JoinCellTexts(std::string_view a, std::string_view b, std::string_view separator);

// The body (worker thread): for each row of `request.sourceArea` reads the selected cells through `rows`
// (edits included), and writes the split parts or the joined text into the new columns of
// `request.targetArea` through `overlay` under `quoting` (the document's rule: parts get their qualifiers
// doubled after the cut, so a doubled qualifier never ends up cut in two; line breaks are kept as they are).
// `sourceQuote` is the qualifier the cells are stored with (0 for none). Cancel per row, the memory watch, progress
// only for more than 1,000 rows. Every outcome carries a ColumnOpReport with the rows done; a row that cannot be read
// fails the run.
Outcome SplitOrJoinColumnRun(const CColumnOpInfo& request, char sourceQuote, const CellQuoting& quoting,
                             RowSource& rows, EditOverlay& overlay, OperationContext& context);

// UI thread: the Split Column and Join Columns commands with the rule the dialog gave (MakeColumnOpRule).
// Insert the new columns right of the selected whole column (split: 2) or two neighbouring columns
// (join: 1) and start the worker. False when the document is busy (CVantrelDoc::RefuseWhileBusy, checked
// before anything changes), the selection does not fit, the columns cannot be inserted or the worker
// cannot start (the inserted columns then stay, empty).
bool SplitColumn(CVantrelDoc& doc, const CParsingRule& splitRule);
bool JoinColumns(CVantrelDoc& doc, const CParsingRule& joinRule);
