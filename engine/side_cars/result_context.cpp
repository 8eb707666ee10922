// The result side-car writers: what an operation knows of its result, stored as a side-car.
#include "engine/side_cars/result_context.h"

#include <algorithm>

#include "engine/settings/app_settings.h"
#include "engine/side_cars/file_context.h"
#include "engine/side_cars/written_columns.h"
#include "engine/writing/document_facts.h"
#include "platform/archive.h"

namespace {

// Copies the width stored for sourceColumn into result under column. A source column with no
// stored width adds no entry, so that result column has no width of its own.
void SetWidth(SizeMap& result, int32_t column, const SizeMap& source, int32_t sourceColumn)
{
    const auto it = source.find(sourceColumn);
    if (it != source.end()) {
        result[column] = it->second;
    }
}

// Gathers the fields every writer shares. The side-car points at file and rule rather than copying
// them, so both must outlive the WriteResultSideCar call that reads them. The line ending starts
// as the file's own, and a writer may override it afterwards.
ResultSideCar SideCarOf(const ResultFile& file, const CParsingRule& rule, bool ruleAssigned)
{
    ResultSideCar x;
    x.file = &file;
    x.lineEnding = file.lineEnding;
    x.rule = &rule;
    x.ruleAssigned = ruleAssigned;
    return x;
}

}  // namespace

bool WriteResultSideCar(const ResultSideCar& x, const AppSettings& settings, std::string* failureMessage)
{
    // Cleared up front, so a false return from the checks below leaves an empty message.
    if (failureMessage != nullptr) {
        failureMessage->clear();
    }
    ContextRecord record;
    // Returns false with no message when there is no file, when the settings save no context, or
    // when no record can be had for the result's path. The assignments below then overwrite fields
    // of the record that ContextRecordOfFile filled in.
    if (x.file == nullptr || !AnyContextSaved(settings) || !ContextRecordOfFile(x.file->path, record)) {
        return false;
    }
    const ResultFile& file = *x.file;
    // Consistency is judged over every segment of the index. An empty index counts as uniform,
    // because all_of is true on an empty range.
    const bool uniform = std::all_of(file.index.begin(), file.index.end(),
                                     [](const CSegmentOffset& s) { return s.uniform; });
    record.rows = file.rowsWritten;
    // Example: closed segments measuring widest rows 3 and 5 record 5. An index that measured
    // nothing records file.columnCount, raised to 1 if it is lower.
    record.columns = WrittenColumnCount(file.index, file.columnCount);
    record.lineEnding = x.lineEnding;
    record.ruleAssigned = x.ruleAssigned;
    record.rule = x.rule;
    record.complete = true;
    // The record points into file and x (the index here, the widths below), so it is valid only
    // during this call, where StoreContextRecord consumes it.
    record.segments = &file.index;
    record.freezeFirstRow = x.freezeFirstRow;
    record.wrapText = x.wrapText;
    record.expandTabs = x.expandTabs;
    // Uniform rows give kYes, or kAssumed when the source only assumed its rows uniform. Any
    // non-uniform segment gives kNo, whatever uniformAssumed says.
    const ColumnConsistency consistency = uniform ? (x.uniformAssumed ? ColumnConsistency::kAssumed
                                                                      : ColumnConsistency::kYes)
                                                  : ColumnConsistency::kNo;
    record.columnConsistency = static_cast<int32_t>(consistency);
    // Every row ends with the same ending, so that one counter gets all rowsWritten and the others
    // keep what the record held. An ending other than these three sets no counter.
    if (x.lineEnding == "\r\n") {
        record.eolCounts.crlf = file.rowsWritten;
    } else if (x.lineEnding == "\r") {
        record.eolCounts.cr = file.rowsWritten;
    } else if (x.lineEnding == "\n") {
        record.eolCounts.lf = file.rowsWritten;
    }
    record.columnWidths = &x.columnWidths;
    // The callback always reports success, so the result rests on SaveContextArchive, which may
    // also set failureMessage.
    return SaveContextArchive(
        settings, file.path,
        [&](platform::ArchiveWriter& archive) {
            StoreContextRecord(archive, record, settings);
            return true;
        },
        failureMessage);
}

bool WriteResultContextExtract(const SizeMap& sourceWidths, const AppSettings& settings, const ExtractResultContext& x,
                               std::string* failureMessage)
{
    ResultSideCar side = SideCarOf(x.file, x.rule, x.ruleAssigned);
    // A split part keeps the ResultSideCar defaults, with all three view flags off.
    if (!x.splitPart) {
        // A de-duplication's duplicates file never freezes its first row, even when the source
        // did.
        side.freezeFirstRow = x.freezeFirstRow && !x.duplicatesFile;
        side.wrapText = x.wrapText;
        side.expandTabs = x.expandTabs;
    }
    // Output position k takes the width of the source column it came from. Column 0, the
    // row-number strip, keeps the strip's own width.
    if (x.keepColumnWidths) {
        const SizeMap& widths = sourceWidths;
        SetWidth(side.columnWidths, 0, widths, 0);
        int32_t k = 1;
        for (const IntRange& range : x.outputColumns) {
            // Ranges are inclusive and may run backwards; c is compared with last after each
            // write, so first == last writes one column. Example: ranges 5..3 then 1..1 map output
            // 1←5, 2←4, 3←3, 4←1.
            const int32_t step = range.first <= range.last ? 1 : -1;
            for (int32_t c = range.first;; c += step) {
                SetWidth(side.columnWidths, k++, widths, c);
                if (c == range.last) {
                    break;
                }
            }
        }
    }
    return WriteResultSideCar(side, settings, failureMessage);
}

bool WriteResultContextSort(const DocumentFacts& source, const AppSettings& settings, const SortResultContext& x,
                            std::string* failureMessage)
{
    ResultSideCar side = SideCarOf(x.file, x.rule, x.ruleAssigned);
    // The sorted rows are the source's rows: columns the source only assumed uniform stay assumed.
    side.uniformAssumed = source.fileIndex != nullptr &&
                          source.fileIndex->ColumnConsistency() == ColumnConsistency::kAssumed;
    side.freezeFirstRow = x.freezeFirstRow;
    // The sort keeps every column where it was.
    const SizeMap& widths = source.columnWidths;
    // Sorting moves only rows, so widths are copied column for column from 0 to at least 1.
    // Example: columnCount 4 copies columns 0 to 4. Nothing is copied when the source stored no
    // widths.
    for (int32_t c = 0; !widths.empty() && c <= std::max(1, x.file.columnCount); ++c) {
        SetWidth(side.columnWidths, c, widths, c);
    }
    return WriteResultSideCar(side, settings, failureMessage);
}

bool WriteResultContextJoinRows(const DocumentFacts& first, const AppSettings& settings, const JoinRowsResultContext& x,
                                std::string* failureMessage)
{
    // Char- and text-delimited rules both count as separated, so one file of each kind keeps the
    // first file's rule.
    auto separated = [](int32_t type) { return type == kRuleCharDelimited || type == kRuleTextDelimited; };
    CParsingRule rule;
    bool ruleAssigned = false;
    if (separated(first.rule.type) && separated(x.secondRuleType)) {
        rule = first.rule;
        ruleAssigned = first.ruleAssigned;
    } else if (first.rule.type == kRuleFixedWidths && x.secondRuleType == kRuleFixedWidths) {
        // The first file's widths, then those of the second file's columns that are not match columns.
        std::string widths = first.rule.delimiter;
        // Second-file columns are 1-based, and a column beyond secondColumnWidths gets width 0.
        // Example: first widths "4,6", second widths 2,5,7, match column 2: the result is
        // "4,6,2,7".
        for (int32_t i = 1; i <= x.secondColumns; ++i) {
            if (std::find(x.secondMatchColumns.begin(), x.secondMatchColumns.end(), i) != x.secondMatchColumns.end()) {
                continue;
            }
            const size_t at = static_cast<size_t>(i - 1);
            widths += "," + std::to_string(at < x.secondColumnWidths.size() ? x.secondColumnWidths[at] : 0);
        }
        // The combined widths form a new rule, so it is not marked assigned.
        rule = CParsingRule(true, kTypeNameFixedWidths, widths, "*", 0, kNoQualifier, 0, 0);
        ruleAssigned = false;
    } else {
        // No other pair of rule types can be combined. The message is cleared here because
        // WriteResultSideCar, which would clear it, is not reached.
        if (failureMessage != nullptr) {
            failureMessage->clear();
        }
        return false;
    }
    ResultSideCar side = SideCarOf(x.file, rule, ruleAssigned);
    // The result takes the first file's line ending and frozen-row state, not the ResultFile's
    // line ending.
    side.lineEnding = first.lineEnding;
    side.freezeFirstRow = first.freezeFirstRow;
    return WriteResultSideCar(side, settings, failureMessage);
}

bool WriteResultContextCopy(const SizeMap& sourceWidths, const AppSettings& settings, const CopyResultContext& x,
                            std::string* failureMessage)
{
    ResultSideCar side = SideCarOf(x.file, x.rule, x.ruleAssigned);
    side.freezeFirstRow = x.freezeFirstRow;
    side.wrapText = x.wrapText;
    side.expandTabs = x.expandTabs;
    side.uniformAssumed = x.uniformAssumed;
    const SizeMap& widths = sourceWidths;
    // Output column 1 takes leftColumn's width, and so on. Example: columns 3 to 5 map 3→1, 4→2,
    // 5→3. If rightColumn is below leftColumn, only the strip width is copied.
    SetWidth(side.columnWidths, 0, widths, 0);
    for (int32_t c = x.leftColumn; c <= x.rightColumn; ++c) {
        SetWidth(side.columnWidths, c - x.leftColumn + 1, widths, c);
    }
    return WriteResultSideCar(side, settings, failureMessage);
}
