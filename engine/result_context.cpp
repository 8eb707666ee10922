// The four result context writers: fill a temporary document for a result file and write its side-car.
#include "engine/result_context.h"

#include <algorithm>
#include <mutex>

#include "engine/app_settings.h"
#include "engine/vantrel_doc.h"

namespace {

using WidthMap = SizeMap;

// The source's stored column widths, copied once under its overlay's lock.
WidthMap WidthsOf(const CVantrelDoc& doc)
{
    return doc.overlay.Read().ColumnWidths();
}

// Steps shared by every writer: the rule, the index (taken over), the counts, the line ending, the
// column consistency and the line-ending counts. Everything else stays as constructed: the scan is
// complete, no limit was reached, no bookmarks or row heights, and the context is changed.
void FillResult(CVantrelDoc& t, const AppSettings& settings, const CParsingRule& rule, bool ruleAssigned,
                ResultFile& file, const std::string& lineEnding)
{
    t.UseSettings(&settings);
    t.SetPathName(file.path);
    t.rule = rule;
    t.ruleAssigned = ruleAssigned;
    const bool uniform = std::all_of(file.index.begin(), file.index.end(),
                                     [](const CSegmentOffset& s) { return s.uniform; });
    {
        std::lock_guard<std::mutex> guard(t.lock);
        t.rowIndex = std::move(file.index);
        t.rowCount = file.rowsWritten;
        t.columnCount = std::max(1, file.columnCount);
        t.scanComplete = true;
    }
    file.index.clear();
    t.lineEnding = lineEnding;
    t.columnConsistency = uniform ? 1 : 0;
    t.eolCounts.Reset();
    if (lineEnding == "\r\n") {
        t.eolCounts.crlfCount = file.rowsWritten;
    } else if (lineEnding == "\r") {
        t.eolCounts.crCount = file.rowsWritten;
    } else if (lineEnding == "\n") {
        t.eolCounts.lfCount = file.rowsWritten;
    }
}

void SetWidth(CVantrelDoc& t, int32_t column, const WidthMap& source, int32_t sourceColumn)
{
    const auto it = source.find(sourceColumn);
    if (it != source.end()) {
        t.overlay.SetColumnWidth(column, it->second);
    }
}

// Opens the result through T, names it as it is now in T's context and writes the side-car.
bool WriteSideCar(CVantrelDoc& t, std::string* failureMessage)
{
    if (failureMessage != nullptr) {
        failureMessage->clear();
    }
    if (!t.mainFile.Open(t.GetPathName())) {
        return false;
    }
    t.context.Attach(&t.Settings(), &t);
    t.context.CaptureFileStatus();
    t.context.SetChanged();
    const bool written = t.SaveContextFile(failureMessage);
    t.mainFile.Close();
    return written;
}

}  // namespace

bool WriteResultContextExtract(CVantrelDoc& t, const CVantrelDoc& source, const AppSettings& settings,
                               ExtractResultContext& x, std::string* failureMessage)
{
    FillResult(t, settings, x.rule, x.ruleAssigned, x.file, x.file.lineEnding);
    if (!x.splitPart) {
        t.viewState.freezeFirstRow = x.freezeFirstRow && !x.duplicatesFile;
        t.viewState.wrapText = x.wrapText;
        t.viewState.expandTabs = x.expandTabs;
    }
    if (x.keepColumnWidths) {
        const WidthMap widths = WidthsOf(source);
        SetWidth(t, 0, widths, 0);
        int32_t k = 1;
        for (const IntRange& range : x.outputColumns) {
            const int32_t step = range.first <= range.last ? 1 : -1;
            for (int32_t c = range.first;; c += step) {
                SetWidth(t, k++, widths, c);
                if (c == range.last) {
                    break;
                }
            }
        }
    }
    return WriteSideCar(t, failureMessage);
}

bool WriteResultContextSort(CVantrelDoc& t, const CVantrelDoc& source, const AppSettings& settings,
                            SortResultContext& x, std::string* failureMessage)
{
    FillResult(t, settings, x.rule, x.ruleAssigned, x.file, x.file.lineEnding);
    // The sorted rows are the source's rows: columns the source only assumed uniform stay assumed.
    if (t.columnConsistency == 1 && source.columnConsistency == 2) {
        t.columnConsistency = 2;
    }
    t.viewState.freezeFirstRow = x.freezeFirstRow;
    // The sort keeps every column where it was.
    const WidthMap widths = WidthsOf(source);
    if (!widths.empty()) {
        int32_t columns = 1;
        {
            std::lock_guard<std::mutex> guard(t.lock);
            columns = t.columnCount;
        }
        for (int32_t c = 0; c <= columns; ++c) {
            SetWidth(t, c, widths, c);
        }
    }
    return WriteSideCar(t, failureMessage);
}

bool WriteResultContextJoinRows(CVantrelDoc& t, const CVantrelDoc& first, const AppSettings& settings,
                                JoinRowsResultContext& x, std::string* failureMessage)
{
    auto separated = [](int32_t type) { return type == kRuleCharDelimited || type == kRuleTextDelimited; };
    CParsingRule rule;
    bool ruleAssigned = false;
    if (separated(first.rule.type) && separated(x.secondRuleType)) {
        rule = first.rule;
        ruleAssigned = first.ruleAssigned;
    } else if (first.rule.type == kRuleFixedWidths && x.secondRuleType == kRuleFixedWidths) {
        // The first file's widths, then those of the second file's columns that are not match columns.
        std::string widths = first.rule.delimiter;
        for (int32_t i = 1; i <= x.secondColumns; ++i) {
            if (std::find(x.secondMatchColumns.begin(), x.secondMatchColumns.end(), i) != x.secondMatchColumns.end()) {
                continue;
            }
            const size_t at = static_cast<size_t>(i - 1);
            widths += "," + std::to_string(at < x.secondColumnWidths.size() ? x.secondColumnWidths[at] : 0);
        }
        rule = CParsingRule(true, kTypeNameFixedWidths, widths, "*", 0, kNoQualifier, 0, 0);
        ruleAssigned = false;
    } else {
        if (failureMessage != nullptr) {
            failureMessage->clear();
        }
        return false;
    }
    FillResult(t, settings, rule, ruleAssigned, x.file, first.lineEnding);
    t.viewState.freezeFirstRow = first.viewState.freezeFirstRow;
    return WriteSideCar(t, failureMessage);
}

bool WriteResultContextCopy(CVantrelDoc& t, const CVantrelDoc& source, const AppSettings& settings,
                            CopyResultContext& x, std::string* failureMessage)
{
    FillResult(t, settings, x.rule, x.ruleAssigned, x.file, x.file.lineEnding);
    t.viewState.freezeFirstRow = x.freezeFirstRow;
    t.viewState.wrapText = x.wrapText;
    t.viewState.expandTabs = x.expandTabs;
    const WidthMap widths = WidthsOf(source);
    SetWidth(t, 0, widths, 0);
    for (int32_t c = x.leftColumn; c <= x.rightColumn; ++c) {
        SetWidth(t, c - x.leftColumn + 1, widths, c);
    }
    return WriteSideCar(t, failureMessage);
}
