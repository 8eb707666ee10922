// Requests of the operations that read a whole file and write result files: extract, convert,
// de-duplicate and the parts of a split (CFileExtractInfo), sort and split on values (CFileSortInfo),
// split into equal parts (FileSplitInfo), join matching rows (FileInnerJoinInfo), shuffle and random
// rows (RandomRowsInfo).
//
// A request is filled on the UI thread by its dialog and then used only by the one worker of its
// document. It owns its strings, lists, maps and row indexes; it does not own the documents it points to.
#pragma once

#include "engine/common/string_utils.h"
#include "engine/open_scan/parsing_rule.h"
#include "engine/reading/row_index.h"
#include "engine/writing/document_facts.h"
#include "filter/filter_evaluator.h"
#include "operations/join_rows/join_key_table.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// The file names of a split on values: a template in which every "%VAL" stands for a value of the split
// column made fit for a file name.
class ValueFileNames {
public:
    // The longest name part a value gets when `pathTemplate` does not say otherwise (the usual limit
    // of a file name, in bytes).
    static constexpr size_t kNameMaxBytes = 255;
    // "~" and 16 hexadecimal digits: the hash that ends a value cut to fit.
    static constexpr size_t kHashBytes = 17;

    // `nameMaxBytes`: the longest file name the folder takes (0: asks the file system, else 255).
    explicit ValueFileNames(std::string pathTemplate, size_t nameMaxBytes = 0);

    // Sets `out` to `value` as it stands in names: without the characters a name cannot hold (\ / : *
    // ? " < > | and control bytes, a name with a tab or a line break being a trap); when longer than
    // a name leaves room for, cut at a UTF-8 character boundary and ended by "~" and a hash of the
    // whole value (A-Z folded, as values are grouped), so that two long values never share a file; a
    // value of dots that would make a name (or a folder) "." or ".." becomes as many underscores.
    void NamePart(std::string_view value, std::string& out) const;
    // The template with every "%VAL" replaced by `namePart`.
    std::string PathFor(std::string_view namePart) const;
    // The longest name part, in bytes.
    size_t MaxValueBytes() const { return maxValueBytes_; }

private:
    std::string template_;
    std::vector<std::string> components_;  // the template's names that hold "%VAL"
    size_t maxValueBytes_ = kNameMaxBytes;
};

// The parts a split on values writes without asking first.
inline constexpr int64_t kSplitPartsWithoutQuestion = 10000;

// Kinds of CFileExtractInfo.
inline constexpr int32_t kExtractFilter = 0;
inline constexpr int32_t kExtractConvert = 1;
inline constexpr int32_t kExtractSplitPart = 2;
inline constexpr int32_t kExtractDeduplicate = 3;
inline constexpr int32_t kExtractEveryNth = 4;

class CFileExtractInfo {
public:
    CFileExtractInfo() = default;
    virtual ~CFileExtractInfo() = default;

    // The text shown after an extract whose filter skipped rows; empty when no row of codes 1 to 5 was
    // counted.
    std::string GetFilterErrorSummary() const;

    IntRangeList columnRanges;         // columns to write, in the order requested (a range may descend)
    IntRangeList compareColumnRanges;  // second column list (every Nth, based on another file: a copy of
                                       // columnRanges; de-duplication: its merged key columns)
    IntRangeList rowRanges;            // rows to read
    std::string filter;                // compiled filter (postfix form), empty for none
    IntRangeList filterColumns;        // columns the filter reads (de-duplication: the key columns), merged;
                                       // with keyIsWholeRow, the counted columns, and a wider row's cells
                                       // past them are keys as well (a missing cell compares as empty)
    // Column references of the compiled filter ("$3$", "$1,2$") to their column numbers; 0 alone means
    // the whole row. A reference of several columns stands for their cells concatenated.
    std::map<std::string, std::vector<int32_t>> multiColumnOperands;
    bool header = false;              // row 1 is a header, written without evaluating the filter
    bool keepColumnWidths = false;    // the result's side-car takes the source's column widths
    bool emptyRowsPass = false;       // an empty row passes without being evaluated
    bool filterUsesWholeRow = false;  // the filter refers to $0
    bool ignoreCase = false;          // de-duplication keys compared in ASCII lower case
    bool keyIsWholeRow = false;       // de-duplication on "*": every cell a row has is its key
    int32_t forceCompose = 0;         // not 0: every row composed anew, never copied unchanged
    int32_t kind = kExtractFilter;    // kExtract*; kExtractConvert names the operation "Convert"
    CParsingRule rule;                // the output rule
    bool ruleAssigned = false;        // the source's rule-assigned flag, for the side-car
    std::string sourcePath;
    DocumentFacts document;  // the document read, as its launch found it
    std::string resultPath;
    std::string duplicatesPath;  // de-duplication: optional file of the duplicate rows
    RowIndex resultIndex;        // row index of the result, built while writing
    RowIndex duplicatesIndex;    // row index of the duplicates file
    int32_t writtenRows = 0;
    int32_t duplicateRows = 0;
    int32_t resultColumns = 0;  // widest row of the result in columns
    std::string lineEnding;     // the line ending written (the source document's)
    bool freezeFirstRow = false;
    bool wrapText = false;
    bool expandTabs = false;
    FilterErrorCounts filterErrors{};  // rows per evaluation code 0 to 5
    bool outOfMemory = false;          // set by the memory watch
    FilterValueLists valueLists;       // lists of "=", "<>", "in" (and of files that "in" refers to)
    FilterSetLists setLists;           // lists of "has", "hasn", "like", "begw", "endw"
    int32_t totalRows = 0;             // rows to read (percent denominator)
    int32_t doneRows = 0;
    // Rows of other files read into value lists before the rows are extracted; the progress of the
    // loading and of the extraction are counted on one scale.
    int64_t listRows = 0;
    bool preview = false;
    int32_t previewRecordLimit = 20;
    double previewFraction = 0.1;
    int32_t previewRowLimit = 0;  // int(totalRows x previewFraction), set when the run starts
    bool previewRecordLimitReached = false;
    bool previewFractionReached = false;
};

// One sort key of CFileSortInfo.
struct SortKey {
    int32_t column = -1;    // -1: not in use
    int32_t type = 0;       // 0 not in use, 1 text, 2 number, 3 date/time
    int32_t ascending = 1;  // 1 ascending, 0 descending
};

// A key value: a text (pointer into storage the sort owns) or a number (numbers and dates).
union SortKeyValue {
    const char* text;
    double number;
};

// One row to sort: its three key values, file offset and byte length (line ending excluded).
struct SortKeyRecord {
    SortKeyValue keys[3];
    int64_t offset;
    int32_t length;
};

class CFileSortInfo {
public:
    CFileSortInfo() = default;
    virtual ~CFileSortInfo() = default;

    // The key combination (1 to 8) of the keys: 1 + 4 x (key 1 not text) + 2 x (key 2 not text) +
    // (key 3 not text), a key not in use counting as not text.
    int32_t ComputeKeyCombination() const;

    // The file offset and byte length of the index-th sorted record of the current combination; false
    // (outputs untouched) for a combination outside 1 to 8 or an index past the records.
    bool GetSortedRowLocation(size_t index, int64_t& offset, int32_t& length) const;

    // resultPath with every "%VAL" replaced by `value` as ValueFileNames makes it fit for a name (an
    // empty value by nothing).
    std::string MakeFileNameForValue(const std::string& value) const;

    std::array<SortKey, 3> keys{};
    int32_t keyCombination = 0;  // 0 before the dialog filled the keys
    std::string resultPath;      // split on values: the name template holding "%VAL"
    std::string sourcePath;
    bool header = false;
    CParsingRule rule;
    bool ruleAssigned = false;
    int32_t sourceRows = 0;
    int32_t sourceColumns = 0;
    std::string lineEnding;
    bool splitOnValues = false;
    // Split on values: a split into more parts than these two stops before its first part so that the
    // user is asked; partsConfirmed is the count the user agreed to (0: none asked yet).
    int64_t partsWithoutQuestion = kSplitPartsWithoutQuestion;
    int64_t partsConfirmed = 0;
    // One vector per key combination; the text keys point into keyTextBlocks.
    std::array<std::vector<SortKeyRecord>, 8> keyRecords;
    std::vector<std::unique_ptr<char[]>> keyTextBlocks;
};

// Directions of FileSplitInfo.
inline constexpr int32_t kSplitByRows = 1;
inline constexpr int32_t kSplitByColumns = 2;

struct FileSplitInfo {
    std::string sourcePath;
    DocumentFacts document;  // the document split, as its launch found it
    int32_t direction = 0;
    IntRange range{0, 0};     // the one range of rows or columns to split
    int32_t repeatFirst = 0;  // 1: the first rows or columns are copied to every part
    int32_t repeatCount = 0;
    int32_t partSize = 0;          // rows or columns per part
    std::string partPathTemplate;  // folder, "/" and the part name holding "%PN"
    int32_t startNumber = 1;
    int32_t digits = 1;  // minimum digits of a part number (1 to 10)
    bool writePartContext = false;
};

struct FileInnerJoinInfo {
    std::string file1Path;
    bool file1Header = false;
    std::vector<int32_t> file1MatchColumns;
    int32_t file1Rows = 0;
    int32_t file1Columns = 0;
    bool keepUnmatched1 = false;
    std::string file2Path;
    bool file2Header = false;
    std::string file2HeaderText;  // built by the worker
    std::vector<int32_t> file2MatchColumns;
    int32_t file2Rows = 0;
    int32_t file2Columns = 0;
    bool keepUnmatched2 = false;
    // File 2's keys (each match cell framed by its length) to its rows; hashed, never walked in order.
    JoinKeyTable keyMap;
    bool ignoreCase = false;
    bool outOfMemory = false;
    int64_t totalWork = 0;
    int64_t doneWork = 0;
    std::string resultPath;
    RowIndex resultIndex;
    int64_t resultRows = 0;
    int32_t resultColumns = 0;
    std::string lineEnding = "\r\n";  // written after every result row: file 1's
};

// One row of a shuffle or random draw: 1-based row number, offset of its first byte and its length
// without the line ending.
struct RandomRowRecord {
    int32_t row = 0;
    int64_t offset = 0;
    int32_t length = 0;
};

// An index in 0..n-1 (n > 0), exactly uniform over the 32-bit outputs of `next`: the high half of
// n x x, where a product whose low half falls below 2^32 mod n is drawn again (multiply and shift with
// rejection).
template <typename Next>
uint32_t DrawUniformIndex(uint32_t n, Next&& next)
{
    uint64_t product = uint64_t{n} * static_cast<uint32_t>(next());
    auto low = static_cast<uint32_t>(product);
    if (low < n) {
        const uint32_t threshold = static_cast<uint32_t>((uint64_t{1} << 32) % n);
        while (low < threshold) {
            product = uint64_t{n} * static_cast<uint32_t>(next());
            low = static_cast<uint32_t>(product);
        }
    }
    return static_cast<uint32_t>(product >> 32);
}

struct RandomRowsInfo {
    // Draws one of the remaining records uniformly at random into `out` and removes it (the last record
    // moves into its place). False when none is left. The first draw reseeds the generator from the
    // clock while `reseedPending` is set, so that every run draws a different sequence.
    bool PickRandomRow(RandomRowRecord& out);
    // The draw of PickRandomRow alone: reseeds when pending, then an index in 0..n-1 (n > 0).
    uint32_t DrawIndex(uint32_t n);

    std::string resultPath;
    std::string sourcePath;
    DocumentFacts document;  // the document read, as its launch found it
    bool header = false;
    RowIndex resultIndex;
    CParsingRule rule;
    bool ruleAssigned = false;
    int32_t sourceRows = 0;
    int32_t rowsToWrite = 0;
    int32_t columns = 0;
    std::string lineEnd;
    bool outOfMemory = false;
    std::vector<RandomRowRecord> rowRecords;
    std::mt19937 generator{5489u};
    bool reseedPending = true;
    // The clock read at the first draw: seconds since 1970. Tests put a fixed value here to make the
    // draw repeatable; null reads the system clock.
    uint32_t (*seedClock)() = nullptr;
};
