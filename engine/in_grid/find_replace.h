// Find and replace over a document's cells as the grid shows them: the request a view keeps, the
// matching inside one cell's text, and the body that walks the region on the document's worker.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/common/grid_cell.h"
#include "engine/common/string_utils.h"
#include "engine/document/operation_launcher.h"
#include "engine/document/operation_results.h"
#include "engine/writing/document_facts.h"
#include "platform/messaging.h"

class CVantrelDoc;
class RowSource;

// What a search does (the stored values of `FindRequest::mode`).
enum FindMode : int32_t {
    FIND_MODE_NONE = 0,
    FIND_MODE_FIND = 1,         // stop at the first match
    FIND_MODE_NEXT = 2,         // resume one byte after the start of the last match
    FIND_MODE_REPLACE_ALL = 5,  // replace every match in the region
};

// What is looked for (the stored values of `FindRequest::searchKind`).
enum FindSearchKind : int32_t {
    FIND_KIND_NONE = 0,
    FIND_KIND_TEXT = 1,   // a text or a wildcard pattern
    FIND_KIND_EMPTY = 2,  // cells that exist and hold nothing
};

// One search of a view: what to look for, where, and the results of the last run. A view owns one; the
// worker searches a copy and hands the copy back with its completion (FindReport), so the view's record
// is never touched by another thread. Rows and columns are grid positions (1-based).
struct FindRequest {
    int32_t mode = FIND_MODE_NONE;
    int32_t searchKind = FIND_KIND_NONE;
    std::string findText;     // as the user typed it
    std::string replaceText;  // as the user typed it; empty when replaceWithBlank
    bool countOccurrences = false;
    int64_t matchCount = 0;   // matches found, occurrences counted or replacements made
    int64_t cellsStored = 0;  // cells Replace All wrote; a replacement by the same text writes none
    int32_t lastRowCounted = 0;
    bool replaceWithBlank = false;
    bool replacedBefore = false;  // the grid's Replace command replaced a match of this request
    IntRangeList columnRanges;    // grid columns to search, ascending
    IntRangeList rowRanges;       // grid rows to search, ascending
    std::string columnsText;      // the lists as the user entered them ("*" for all)
    std::string rowsText;
    bool regionRestricted = false;
    bool found = false;          // a single find found a match
    int32_t matchLength = 0;     // bytes of the last match
    CGridCell position{-1, -1};  // the last match, or where the search starts
    int32_t matchOffset = 0;     // byte offset (0-based) of the last match in its cell's text
    int32_t percent = 0;
    bool startAtPosition = false;
    bool ignoreCase = false;  // ASCII letters only
    bool wholeCell = false;
    bool useWildcards = false;
    int64_t rowsToSearch = 0;  // rows in rowRanges: the base of the percent
    int64_t rowsSearched = 0;

    // Everything back to a new request, keeping the two range lists (the dialog refills them).
    void Reset();
    // Forgets the results of a run (found, the match, the counts, the percent) and the position.
    void ClearResults();
};

// The number of rows the ranges cover, in 64 bits.
int64_t CountRangeRowsOf(const IntRangeList& ranges);

// Matches one request in cell texts. The pattern is prepared (folded when case is ignored) once; each
// cell is folded at most once however many matches it holds. Not thread-safe: one per searching thread.
class CellMatcher {
public:
    // `findText` is the text as cells show it (see ShownFindText).
    CellMatcher(std::string_view findText, bool ignoreCase, bool wholeCell, bool useWildcards);

    // Calls `onMatch(offset, length)` for each match in `text` at or after `from`, left to right, each
    // search going on from the end of the previous match. A match of no bytes counts only in an empty
    // text and always ends the walk (it would never move on); with `wholeCell` only a match that starts
    // at `from` and covers the whole text counts. `onMatch` returns false to stop. Returns the matches.
    int64_t ForEachMatch(std::string_view text, size_t from, const std::function<bool(size_t, size_t)>& onMatch);
    // The first match at or after `from`; false when none.
    bool FindFirst(std::string_view text, size_t from, size_t& offset, size_t& length);
    // The number of matches in the whole text.
    int64_t Count(std::string_view text);
    // Builds in `out` the text with every match replaced by `replacement`, in one pass; returns how many
    // it replaced (`out` is left untouched when none).
    int64_t Replace(std::string_view text, std::string_view replacement, std::string& out);

    // A literal every match holds (the find text, or the longest run between wildcards), for finding
    // candidate rows in the file's bytes first; empty when there is none.
    const std::string& Literal() const { return literal_; }
    bool IgnoreCase() const { return ignoreCase_; }

private:
    // The next raw match (wholeCell and empty matches not yet judged) in the prepared text.
    bool Next(size_t from, size_t& offset, size_t& length) const;
    void Prepare(std::string_view text);

    std::string pattern_;  // folded when ignoreCase_
    std::string literal_;  // folded when ignoreCase_
    std::string prefix_;   // the pattern's literal start (wildcards), folded
    bool ignoreCase_;
    bool wholeCell_;
    bool useWildcards_;
    std::string folded_;
    std::string_view text_;
};

// The first match of `pattern` in `text` at or after `from` with the request's options; npos when none.
// `length` receives the match's length (0 when none).
size_t FindPatternInText(const FindRequest& request, std::string_view text, size_t from, size_t& length);

// A text typed by the user in the stored form of cells under a separated rule with a qualifier (each
// qualifier doubled, CR LF as LF); other rules keep it as typed.
std::string StoredFindText(std::string_view text, char qualifier);
// The same text as a cell shows it (CR LF as LF, its qualifiers single): what find compares with the cells
// as the grid shows them.
std::string ShownFindText(std::string_view text, char qualifier);

// A stored cell as the grid shows it (every doubled qualifier single, a lone one as it stands, as the
// painter shows it) and where each shown byte lies in the stored text: find compares the typed text with
// what the user sees, and reports a match by its place in the stored text. A quoted cell the file does
// not close properly holds a lone qualifier, which a comparison of the stored text with the typed text
// doubled would miss. One per searching thread, reused from cell to cell.
class ShownCell {
public:
    // Takes `stored`, the text of a cell whose qualifier is `qualifier` (0: shown as stored); it must
    // outlive the uses of Text().
    void Take(std::string_view stored, char qualifier);
    std::string_view Text() const { return same_ ? stored_ : std::string_view(text_); }
    // The shown offset of stored offset `offset`: of the first shown byte that lies at or after it.
    size_t ShownAt(size_t offset) const;
    // The stored offset of shown offset `offset` (Text().size(): the stored text's end).
    size_t StoredAt(size_t offset) const;

private:
    std::string_view stored_;
    std::string text_;
    std::vector<uint32_t> storedAt_;  // the stored offset of each shown byte, then the stored size
    bool same_ = true;
};

// The first match of `matcher` (made with ShownFindText) in the stored cell text `stored` as the grid
// shows it, at or after stored offset `from`: `offset` and `length` in the stored text. False when none.
bool FindInStoredCell(CellMatcher& matcher, std::string_view stored, char qualifier, size_t from, size_t& offset,
                      size_t& length, ShownCell& shown);

// The worker's answer: its copy of the request with the results, and whether the memory watch or a
// lack of memory ended it.
struct FindReport : OperationReport {
    FindRequest request;
    bool outOfMemory = false;
};

// Stores the new text of a grid cell for Replace All; true when stored (a fixed-width cell refuses a
// text holding a line break). Called on the worker thread.
using FindCellWriter = std::function<bool(int32_t column, int32_t row, std::string& text)>;
// The overlay's write entry with the document's rule as `doc` took it: the text is already in stored
// form, except that a fixed-width cell cuts a text wider than its column to the width and refuses one
// with a line break.
FindCellWriter OverlayCellWriter(const DocumentFacts& doc);

// The body: walks the request's region through `rows` (the map and the overlay applied), finds, counts
// or replaces, and keeps its results in `request`. Rows without the searched text in their bytes are
// passed over without being split when the document's cells are its bytes (no active map, no
// transformations) and the row holds no edit; a count then reads stretches of segments on the context's
// threads (Threads()) and adds them up in row order. Completed, Cancelled (Esc, the memory watch) or
// Failed (a read failure, no memory); the report carries the request in every case. What the run knows
// of the document (its rule, index snapshot, replacement byte, overlay) is `doc`, taken at launch.
Outcome RunFindReplace(FindRequest& request, RowSource& rows, OperationContext& context, const DocumentFacts& doc,
                       const FindCellWriter& write);

// UI thread: starts a search of a copy of `request` on the document's worker; its completion
// (WM_FIND_DONE, wParam 1 when completed, with a FindReport) goes to `completionWindow`. The callers
// start it only while no operation runs; a busy document refuses it (CVantrelDoc::RefuseWhileBusy).
// False when it could not start.
bool StartFindReplace(CVantrelDoc& doc, platform::WindowHandle completionWindow, const FindRequest& request);
