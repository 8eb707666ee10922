// The save's fast path: whole segments of the source file that hold only untouched rows are copied as
// byte blocks with their index entries, instead of row by row. Used by the save body on its thread.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/overlay/row_run_map.h"
#include "engine/reading/row_index.h"
#include "engine/reading/tokenizer.h"
#include "platform/file.h"

class ResultWriter;
struct DocumentFacts;
struct SaveRequest;

class SaveBlockCopier {
public:
    // Takes what the decisions need from the document as its run's launch took it (its index snapshot,
    // and its edited rows and row map from its overlay) and opens its own handle on the source. Blocks are copied only
    // when the rows are written as they stand: no output rule, no rebuilt rows, a separated or not-split rule without
    // the consecutive flag. False (and no block is offered) otherwise, or when the source cannot be opened.
    // `qualifierAdded`: the output rule is the document's own with a qualifier added, under which a row
    // reads differently only when it holds the qualifier's byte or lacks columns (rebuilt, it gains
    // them). Segments are then offered still, but only read (SegmentAt), never as unread runs: the
    // caller copies those whose bytes ReadAlikeWithQualifier finds as they stand.
    bool Prepare(const DocumentFacts& doc, const SaveRequest& request, bool rebuild, bool outputRule,
                 bool qualifierAdded = false);

    // Whether the `rows` rows of `bytes` go out as they stand under the document's rule with the
    // qualifier `quote` added: none holds that byte and each has all `columns` columns, counted under
    // `rule`.
    static bool ReadAlikeWithQualifier(const std::string& bytes, int32_t rows, char quote, int32_t columns,
                                       const TokenizerRule& rule);

    // The source segment that grid rows row.. hold unchanged, in order, all of them untouched and each
    // ending in the save's line ending, with its bytes read into `bytes` (0x00, 0x1E and 0x1F replaced
    // as every read of the document replaces them); false when rows from `row`
    // are not such a segment (the caller then writes row `row` alone). `row` is 1-based.
    bool BlockAt(int32_t row, CSegmentOffset& segment, std::string& bytes);

    // The source segment that grid rows row.. show whole and in order, as BlockAt's, whatever its rows
    // hold: its bytes are read into `bytes` (replaced as BlockAt's) and the file rows of it that hold edits (sorted) go
    // to `editedRows` (empty for an untouched segment). False when rows from `row` are not such a segment.
    bool SegmentAt(int32_t row, CSegmentOffset& segment, std::string& bytes, std::vector<int32_t>& editedRows);

    // The first grid row in [row, limit] at which SegmentAt finds a segment; limit + 1 when there is none.
    // Found from the segments' first rows, not by trying every row.
    int32_t NextSegmentRow(int32_t row, int32_t limit) const;

    // Whether every line end in `bytes` is the save's line ending and the bytes end with one.
    bool LineEndsMatch(const std::string& bytes) const;

    // Appends the run UnreadRunAt finds at `row` to `writer` as one range of the source with its index
    // entries (AppendSourceSegments), a run of at most 16 MB, so that the caller looks at the stop and the
    // progress between runs. The rows that went out; 0 when no such run starts at `row`, -1 when the
    // write failed. `run` is the caller's scratch.
    int32_t AppendUnreadRunAt(int32_t row, ResultWriter& writer, std::vector<CSegmentOffset>& run);

private:
    // The untouched source segments that grid rows row.. show whole and in order, known without reading
    // them to end every row in the save's line ending: every row end the scan counted in the file is one,
    // and the file's last segment (whose last row may end in none) is never among them. Nor is a segment
    // the scan found holding a byte every read replaces: its bytes cannot go out as they stand. They lie one
    // after the other in the file and hold at most `mostBytes` bytes together (at least one segment).
    // Their entries go to `run`; false (and `run` empty) when the segment at `row` is not such a
    // segment (the caller then asks BlockAt).
    bool UnreadRunAt(int32_t row, int64_t mostBytes, std::vector<CSegmentOffset>& run) const;
    // The source segment starting at the file row shown at grid row `row` when the grid shows all of its
    // rows from there on in order; null otherwise.
    const CSegmentOffset* AlignedSegmentAt(int32_t row) const;
    // Whether no row of `segment` holds an edit.
    bool Untouched(const CSegmentOffset& segment) const;

    bool enabled_ = false;
    bool readOnly_ = false;      // segments are offered only as read bytes (a qualifier added)
    bool unreadCopies_ = false;  // the file's bytes are known to be the ones indexed (DocumentFacts::bytesVerified)
    // The save's facts (they outlive the copier), asked before each unread run whether the file's status
    // still lets its bytes go out unread.
    const DocumentFacts* facts_ = nullptr;
    int32_t rowCount_ = 0;
    std::string lineEnding_;
    char replacement_ = ' ';                               // what the document's reads make of 0x00, 0x1E and 0x1F
    RowIndex segments_;                                    // the source's closed segments
    std::vector<std::pair<int32_t, int32_t>> editedRows_;  // ranges of file rows holding edits, sorted
    bool mapActive_ = false;
    // Every row end of the file is the save's line ending (the scan is complete and counted no other).
    bool lineEndsKnown_ = false;
    int32_t fileRows_ = 0;  // the last file row of the index
    RowRunMap rowMap_;
    platform::File source_;
};
