// The row extraction engine behind extract, every Nth row, convert and the extracts based on another
// file: reads chosen rows of a source, keeps those passing the filter and writes chosen columns of them
// under an output rule, building the result's row index as it writes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/document/operation_launcher.h"
#include "engine/open_scan/parsing_rule.h"
#include "engine/reading/cell_range_map.h"
#include "engine/reading/data_file.h"
#include "engine/reading/file_buffer.h"
#include "engine/reading/row_index.h"
#include "engine/reading/row_source.h"
#include "engine/reading/stored_rows.h"
#include "engine/reading/tokenizer.h"
#include "engine/writing/result_writer.h"
#include "filter/filter_evaluator.h"
#include "operations/shared/file_op_records.h"
#include "platform/replacing_file.h"

class CVantrelDoc;

// The raw rows of a source, in file order.
class SourceRows {
public:
    virtual ~SourceRows() = default;
    // Positions before file row `row` (1-based). False when the row cannot be reached.
    virtual bool Seek(int32_t row) = 0;
    // The row positioned at, without its line end, and moves past it. False at the end or on a failure.
    virtual bool Next(std::string_view& bytes) = 0;
    // What made Seek or Next fail; empty for the plain end of the rows.
    virtual std::string Error() const { return {}; }
    // Moves over the rows, from the one positioned at, whose bytes do not hold `needle`: at most
    // `maxRows`, and never beyond the bytes held at once. Returns the rows moved over; 0 when the next row
    // may hold the needle or must be read first. The default moves over none.
    virtual int64_t SkipRowsWithout(std::string_view needle, int64_t maxRows)
    {
        (void)needle;
        (void)maxRows;
        return 0;
    }
};

// From the row start `p`, moves over the rows of [p, end) that do not hold `needle`, at most `maxRows`:
// the first occurrence is found with a byte search, the row ends before it are counted 64 bytes at a
// time. The row holding the needle is not moved over. Returns the new row start, `skipped` the rows
// moved over. `quote` is the row walk's quote character.
const char* SkipRowsWithout(const char* p, const char* end, char quote, std::string_view needle, int64_t maxRows,
                            int64_t& skipped);

// The text a whole-file operation reports when `source` could not serve the rows it asked for.
std::string RowSourceError(RowSource::Status status);

// The rows of an indexed document as stored, read through `source` (a stored-rows reader on the
// document). The document must stay open and keep its index, and `source` must outlive the reader.
class DocumentSourceRows : public SourceRows {
public:
    // Opens the document's file; `replaceNullsWith` is the setting the reads apply.
    DocumentSourceRows(StoredRows& source, int replaceNullsWith);
    bool IsOpen() const { return open_; }
    bool Seek(int32_t row) override;
    bool Next(std::string_view& bytes) override;
    std::string Error() const override { return error_; }
    int64_t SkipRowsWithout(std::string_view needle, int64_t maxRows) override;

private:
    StoredRows& source_;
    RowView view_;
    bool open_ = false;
    std::string error_;
};

// Why a convert stopped at `row` (1-based, as the source counts it): one of its cells holds a line break
// and the output rule (fixed widths, or no separation) has no qualifier to enclose it in. The run fails
// there and its result file is never put in place.
std::string ConvertLineBreakRefusal(int64_t row);

// What the engine needs of the source besides its rows.
struct ExtractSource {
    CParsingRule rule;        // the source's parsing rule (rows end and cells split under it)
    int32_t columnCount = 0;  // the source's widest row
    // Reference tokens "$=1,2$" that stand for several columns compared with a list of several columns
    // of another file (LoadFileLists gives them that form): their parts are framed (AppendFramedPart) as
    // that list's values are, while "$1,2$" elsewhere stays a concatenation.
    std::set<std::string, std::less<>> framedOperands;
};

// More readers of a document's stored rows and the index they are read along, for a run that reads in
// pieces on the run's pool; `replaceNullsWith` is the setting those reads apply.
struct StoredRowReaders {
    std::function<std::unique_ptr<StoredRows>()> newRows;
    DocumentIndex::SnapshotPtr index;
    int replaceNullsWith = 0;
};

// Runs `request` over `rows` into `writer`: Completed once every row asked for was read (or a preview
// saw its share) and the writer finished, Cancelled when the context's stop was asked, Failed with the
// reason. Fills the request's counts (doneRows: the rows read), filter errors, preview flags and, when a
// convert enclosed a cell in `"` its output rule did not name, that qualifier; the caller takes the
// index from the writer. The stop is polled per row; a run other than a split part posts progress over
// the rows to read and watches memory every 10,000 rows. Given `readers` of the same rows with a
// complete index, a run on several threads other than a preview or a split part reads, filters and
// composes the rows in pieces on the run's pool and writes them in file order: the result and the
// counts are those of the rows read one by one through `rows`.
Outcome ExtractRows(CFileExtractInfo& request, const ExtractSource& source, SourceRows& rows, ResultWriter& writer,
                    OperationContext& context, const StoredRowReaders* readers = nullptr);

// The sum of the lengths of `ranges` (a range running backwards counts as long as forwards).
int64_t CountRangeRows(const IntRangeList& ranges);

// Frames the parts of a key made of several cells so that ("ab","c") and ("a","bc") differ: each part
// as its length in decimal, ':' and its bytes.
void AppendFramedPart(std::string& out, std::string_view part);
