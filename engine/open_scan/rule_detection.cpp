// Parsing-rule detection on the first block and the installation of a rule.
#include "engine/open_scan/rule_detection.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

#include "engine/common/string_utils.h"
#include "engine/document/shell_services.h"
#include "engine/document/vantrel_doc.h"
#include "engine/in_grid/op_records.h"
#include "engine/open_scan/scan.h"
#include "engine/reading/tokenizer.h"
#include "engine/settings/app_settings.h"
#include "platform/ids.h"
#include "platform/message_box.h"
#include "platform/path.h"

// ---- statistics ----

void ValueStats::Add(int32_t value)
{
    // The first value sets both extremes, because minimum and maximum start at 0 and would
    // otherwise stay 0 for a sample of positive values; for example, Add(5) on empty stats gives
    // minimum = maximum = 5.
    if (count == 0) {
        minimum = value;
        maximum = value;
    } else {
        minimum = std::min(minimum, value);
        maximum = std::max(maximum, value);
    }
    ++count;
    // The sums are kept as doubles so that squares of large values, such as line lengths near the
    // int32 limit, do not overflow; Spread reads them.
    const double v = value;
    sum += v;
    sumOfSquares += v * v;
    // operator[] inserts a zero frequency for a value not seen before, so the first Add of a value
    // leaves its frequency at 1.
    ++histogram[value];
}

int32_t ValueStats::Peak() const
{
    // Starting at 0 makes an empty histogram give a peak of 0.
    int32_t peak = 0;
    for (const auto& entry : histogram) {
        peak = std::max(peak, entry.second);
    }
    return peak;
}

int32_t ValueStats::ModalValue() const
{
    // This takes two passes: first the peak, then the first value that reaches it; for {3:2, 4:5,
    // 7:5} the peak is 5 and the result is 4.
    const int32_t peak = Peak();
    for (const auto& [value, frequency] : histogram) {
        if (frequency == peak) {
            return value;  // the map is ordered: the smallest value with the peak
        }
    }
    return 0;
}

double ValueStats::Spread() const
{
    // With a single value the divisor (n - 1) * n would be 0, so fewer than two values give NaN.
    if (count < 2) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const double n = count;
    // Worked example: for values 4, 4, 6, n = 3, sum = 14 and sumOfSquares = 68, so (204 - 196) /
    // 6 = 1.333 and the spread is about 1.155.
    return std::sqrt((n * sumOfSquares - sum * sum) / ((n - 1) * n));
}

int32_t RequiredPeak(int32_t sampleRows)
{
    if (sampleRows <= 3) {
        return 2;
    }
    double x = 0.95;
    if (sampleRows <= 20) {
        x = 0.75;
    } else if (sampleRows <= 50) {
        x = 0.80;
    } else if (sampleRows <= 100) {
        x = 0.85;
    } else if (sampleRows <= 200) {
        x = 0.90;
    }
    // Adding 0.5 before the floor rounds halves up: 10 rows give 7.5 + 0.5, so 8; 30 rows give 24
    // + 0.5, so 24; 16 rows give 12.
    return static_cast<int32_t>(std::floor(sampleRows * x + 0.5));
}

bool RuleFitsSample(const char* data, size_t length, int32_t sampleRows, const CParsingRule& rule, ValueStats& stats,
                    bool* columnLimitReached)
{
    // Clears the values left by a rule tested earlier with the same stats object.
    stats.Reset();
    const char quote = QuoteCharOf(rule);
    const TokenizerRule tokenizerRule = MakeTokenizerRule(rule);
    const char* p = data;
    const char* const end = data + length;
    // `walked` counts empty rows too, so they use up the sampleRows budget even though they are
    // never measured.
    for (int32_t walked = 0; walked < sampleRows && p < end; ++walked) {
        if (*p != '\r' && *p != '\n') {
            // The quote is passed so that line breaks inside quoted fields do not end the row.
            const char* rowEnd = FindRowEnd(p, end, quote);
            if (rule.type == kRuleCharDelimited || rule.type == kRuleTextDelimited) {
                const int32_t columns = TokenizeRow(1, p, 1, std::numeric_limits<int32_t>::max(), rowEnd, tokenizerRule,
                                                    nullptr, TokenizeMode::kCount, nullptr, columnLimitReached);
                // A one-column row does not vote for a separated rule, but it is tallied;
                // DetectParsingRule uses the tally to report the file as not uniform.
                if (columns > 1) {
                    stats.Add(columns);
                } else {
                    ++stats.oneColumnRows;
                }
            } else if (rule.type == kRuleFixedWidths) {
                const int64_t rowLength = rowEnd - p;
                if (rowLength > 1) {
                    // Lengths of 0 or 1 are ignored, and longer lengths are clamped to the int32
                    // range before they are added.
                    stats.Add(static_cast<int32_t>(std::min<int64_t>(rowLength, std::numeric_limits<int32_t>::max())));
                }
            }
        }
        p = SkipRow(p, end, quote);
    }
    // At least two measured values are needed to show any agreement.
    if (stats.count < 2) {
        return false;
    }
    const int32_t peak = stats.Peak();
    // A 2-row sample needs both rows to agree; a 16-row sample needs the most common value on at
    // least 12 rows.
    const bool fitsByPeak = sampleRows == 2 ? peak == 2 : peak >= RequiredPeak(sampleRows);
    if (!fitsByPeak) {
        return false;
    }
    switch (rule.type) {
    case kRuleCharDelimited:
    case kRuleTextDelimited:
        // The most common column count must show an actual split, that is, more than one column.
        return stats.ModalValue() > 1;
    case kRuleFixedWidths: {
        int64_t total = 0;
        for (uint32_t w : rule.widths) {
            total += w;
        }
        // The most common row length must equal the sum of the widths; for widths 10, 5 and 5,
        // most rows must be 20 bytes long.
        return stats.ModalValue() == total;
    }
    default:
        return true;
    }
}

// ---- detection ----

namespace {

// kSampleRowsMax caps the rows measured for one rule; kFirstBlockRows is the row count asked of
// each first-block read.
constexpr int32_t kSampleRowsMax = 5000;
constexpr int32_t kFirstBlockRows = 16;

CParsingRule NotSplitRule()
{
    return CParsingRule(std::string_view());
}

int32_t ColumnsOf(const CParsingRule& rule, const ValueStats& stats)
{
    switch (rule.type) {
    case kRuleCharDelimited:
    case kRuleTextDelimited:
        // A separated rule reports the widest row's column count, at least 1.
        return std::max(1, stats.maximum);
    case kRuleFixedWidths:
        return std::max<int32_t>(1, static_cast<int32_t>(rule.widths.size()));
    default:
        return 1;
    }
}

// The separator text as the rule stores it next to the quote character, on either side.
bool QuoteProbe(std::string_view sample, const std::string& separator, char quoteChar)
{
    // An empty separator would match anywhere, so it never counts as found next to a quote.
    if (separator.empty()) {
        return false;
    }
    // For separator "," and quote '"', the probes are `,"` and `",`.
    const std::string after = separator + quoteChar;
    const std::string before = std::string(1, quoteChar) + separator;
    return sample.find(after) != std::string_view::npos || sample.find(before) != std::string_view::npos;
}

bool WinsOutright(const CParsingRule& rule, std::string_view sample)
{
    // A rule wins without the peak comparison only when the quoting in the sample matches its
    // qualifier: a quote qualifier needs its quote beside the separator, and no qualifier needs
    // neither quote there.
    const bool doubleQuote = QuoteProbe(sample, rule.delimiter, '"');
    const bool singleQuote = QuoteProbe(sample, rule.delimiter, '\'');
    bool agree = false;
    if (rule.qualifier.empty() || rule.qualifier == kNoQualifier) {
        agree = !doubleQuote && !singleQuote;
    } else if (rule.qualifier[0] == '"') {
        agree = doubleQuote;
    } else if (rule.qualifier[0] == '\'') {
        agree = singleQuote;
    }
    if (!agree) {
        return false;
    }
    if (rule.consecutive != 0) {
        // A rule that merges consecutive separators also needs a doubled separator somewhere in
        // the sample.
        return !rule.delimiter.empty() && sample.find(rule.delimiter + rule.delimiter) != std::string_view::npos;
    }
    return true;
}

// The first block in mainReadBuffer: read once, recounted for other quote characters, read again only
// when a rule needs more rows than the block holds under its quote character.
class FirstBlock {
public:
    // FirstBlock holds the document by reference and keeps the last read's quote, wanted count and
    // result, so that each rule can reuse the buffer.
    explicit FirstBlock(CVantrelDoc& doc) : doc_(doc) {}

    // Rows of the block under `quote`, reading or re-reading so that at least `wanted` rows are held
    // (or the file ends). -1 when the block cannot be read.
    int32_t Rows(char quote, int32_t wanted)
    {
        if (!read_) {
            return Read(quote, wanted);
        }
        int32_t rows = result_.rows;
        // When the buffer was read under another quote, its rows are recounted in place rather
        // than read again.
        if (quote != readQuote_) {
            const CFileReadBuffer& b = doc_.mainReadBuffer;
            rows = CountBlockRows(b.data, b.length, quote, result_.atFileEnd).rows;
        }
        // The block is re-read only when it is short, the file goes on, and either the quote
        // differs or more rows are wanted than last time; a repeat of the same request returns the
        // short count.
        if (rows < wanted && !result_.atFileEnd && (quote != readQuote_ || wanted > readWanted_)) {
            return Read(quote, wanted);
        }
        return rows;
    }
    bool AtFileEnd() const { return result_.atFileEnd; }
    const std::string& Message() const { return result_.message; }

private:
    int32_t Read(char quote, int32_t wanted)
    {
        // This read overwrites mainReadBuffer, so any pointers taken into it earlier point at the
        // new bytes.
        result_ = doc_.ReadRowBlocks(doc_.mainFile, 0, doc_.mainReadBuffer, wanted, quote);
        read_ = true;
        readQuote_ = quote;
        readWanted_ = wanted;
        // A read that yields no rows is reported as -1, which callers treat as an error.
        return result_.rows > 0 ? result_.rows : -1;
    }

    CVantrelDoc& doc_;
    bool read_ = false;
    char readQuote_ = 0;
    int32_t readWanted_ = 0;
    BlockReadResult result_;
};

// The candidate keeps its index into the settings list, so the winning rule is rebuilt from the
// settings afterwards.
struct Candidate {
    size_t index;
    ValueStats stats;
};

}  // namespace

int DetectParsingRule(CVantrelDoc& doc, CParsingRule& outRule, bool& uniform, int32_t& columns,
                      std::string* readMessage)
{
    // The outputs are set before any return, so every exit, errors included, leaves them defined.
    columns = 1;
    uniform = false;
    doc.ruleAssigned = false;
    outRule = NotSplitRule();
    if (readMessage != nullptr) {
        readMessage->clear();
    }
    const AppSettings& settings = doc.Settings();
    const std::string fileName = platform::FileNamePart(doc.GetPathName());
    FirstBlock block(doc);
    std::vector<Candidate> candidates;
    for (size_t i = 0; i < settings.VantrelRules.size(); ++i) {
        const CParsingRule rule(settings.VantrelRules[i]);
        if (!rule.enabled || !WildcardMatch(fileName, rule.fileMask)) {
            continue;
        }
        const char quote = QuoteCharOf(rule);
        // Summed in int64 so that two large int32 skip counts cannot overflow.
        const int64_t skipped = static_cast<int64_t>(rule.skipTop) + rule.skipBottom;
        int32_t rows = block.Rows(quote, kFirstBlockRows);
        if (rows < 0) {
            if (readMessage != nullptr) {
                *readMessage = block.Message();
            }
            return 0;
        }
        // A block of one row cannot be sampled, so this rule is passed over.
        if (rows == 1) {
            continue;
        }
        int64_t sampleRows = rows - skipped;
        if (sampleRows <= 15 && !block.AtFileEnd()) {
            // For example, with a 16-row block, skipTop 3 and skipBottom 2, only 11 rows remain,
            // so 5 + 16 = 21 rows are asked for.
            const int64_t wanted = std::min<int64_t>(skipped + kFirstBlockRows, std::numeric_limits<int32_t>::max());
            rows = block.Rows(quote, static_cast<int32_t>(wanted));
            if (rows < 0) {
                if (readMessage != nullptr) {
                    *readMessage = block.Message();
                }
                return 0;
            }
            sampleRows = rows - skipped;
        }
        if (sampleRows < 2) {
            continue;
        }
        const CFileReadBuffer& b = doc.mainReadBuffer;
        const char* const end = b.data + b.length;
        int64_t topSkipped = 0;
        const char* start = SkipRows(b.data, end, quote, rule.skipTop, &topSkipped);
        // The rule is skipped when its top rows use up the whole block.
        if (topSkipped < rule.skipTop || start >= end) {
            continue;
        }
        const auto n = static_cast<int32_t>(std::min<int64_t>(sampleRows, kSampleRowsMax));
        ValueStats stats;
        bool limit = false;
        const bool fits = RuleFitsSample(start, static_cast<size_t>(end - start), n, rule, stats, &limit);
        // A row that reaches the column limit rules the rule out, even when the sample otherwise
        // fits.
        if (limit || !fits) {
            continue;
        }
        // The first rule in settings order whose values all agree and whose quoting evidence
        // matches is returned at once; later rules are never tried.
        if (stats.SpreadIsZero() && WinsOutright(rule, std::string_view(start, static_cast<size_t>(end - start)))) {
            outRule = rule;
            columns = ColumnsOf(rule, stats);
            uniform = stats.oneColumnRows == 0;
            return outRule.type != kRuleNotDelimited ? 2 : 1;
        }
        candidates.push_back({i, std::move(stats)});
    }
    if (!candidates.empty()) {
        // Only a strictly higher peak replaces the current best, so ties keep the earlier rule.
        const Candidate* best = &candidates.front();
        for (const Candidate& c : candidates) {
            if (c.stats.Peak() > best->stats.Peak()) {
                best = &c;  // strictly higher: on equal peaks the earlier rule stays
            }
        }
        outRule = CParsingRule(settings.VantrelRules[best->index]);
        columns = ColumnsOf(outRule, best->stats);
        // A candidate is uniform only if no sampled row had one column and all measured values
        // agree.
        uniform = (best->stats.count < 2 || best->stats.SpreadIsZero()) && best->stats.oneColumnRows == 0;
    }
    // With no candidates, outRule is still the not-split rule from the start.
    return outRule.type != kRuleNotDelimited ? 2 : 1;
}

// ---- installing a rule ----

int64_t FirstSegmentOffset(CVantrelDoc& doc, const CParsingRule& rule)
{
    // Three bytes are the length of the UTF-8 byte-order mark.
    const int64_t markLength = doc.encoding == FileEncoding::kUtf8 ? 3 : 0;
    if (rule.skipTop <= 0) {
        return markLength;
    }
    const CFileReadBuffer& b = doc.mainReadBuffer;
    // A buffer that was never filled gives no rows to skip, so the result is -1.
    if (b.data == nullptr) {
        return -1;
    }
    const char* const end = b.data + b.length;
    int64_t skipped = 0;
    const char* p = SkipRows(b.data, end, QuoteCharOf(rule), rule.skipTop, &skipped);
    if (skipped < rule.skipTop || p >= end) {
        return -1;
    }
    // Taking the maximum with markLength keeps the offset from landing inside the mark.
    return std::max<int64_t>(p - b.data, markLength);
}

UserPrompts ApplyParsingRule(CVantrelDoc& doc, const CParsingRule& rule, bool uniform, int32_t columns, bool keep)
{
    // No scan may run while the index is rebuilt: a running one stops after its current block.
    doc.StopScanThread();
    ShellServices* shell = doc.Shell();
    // A cut or copy from this document is dropped, because the rebuilt index moves the rows it
    // refers to.
    if (shell != nullptr && shell->CutCopyRecord().sourceDocument == doc.DocumentId()) {
        shell->CutCopyRecord().Reset();
    }
    doc.ResetFileState(CVantrelDoc::FileReset::kIndex);
    // The index is built afresh from the file as it is now: the side-car will name this file.
    doc.context.CaptureFileStatus();
    // With `keep`, the row heights, column widths and bookmarks survive the rule change.
    if (!keep) {
        doc.overlay.ClearRowHeights();
        doc.overlay.ClearColumnWidths();
        doc.ClearBookmarks();
    }
    const AppSettings& settings = doc.Settings();
    const char quote = QuoteCharOf(rule);
    // The views hear of the empty index once the reader's message was read.
    auto fail = [&doc](const BlockReadResult* r) {
        return UserPrompts::TellThen(r != nullptr ? r->message : std::string(), [&doc] {
            doc.UpdateAllViews(nullptr, ids::HINT_DOC_RELOADED);
            return UserPrompts::NotDone();
        });
    };
    const BlockReadResult r = doc.ReadRowBlocks(doc.mainFile, 0, doc.mainReadBuffer,
                                                std::min(rule.skipTop, kMaxRows) + kFirstBlockRows, quote);
    if (r.rows < static_cast<int64_t>(rule.skipTop) + 1) {
        return fail(&r);
    }
    // A file rewritten or replaced since it was opened may have gained or lost its UTF-8 mark.
    const CFileReadBuffer& first = doc.mainReadBuffer;
    // The encoding is set before FirstSegmentOffset runs, since that offset depends on it.
    doc.encoding = first.length >= 3 && std::memcmp(first.data, "\xEF\xBB\xBF", 3) == 0 ? FileEncoding::kUtf8
                                                                                        : FileEncoding::kNone;
    const int64_t firstOffset = FirstSegmentOffset(doc, rule);
    if (firstOffset < 0) {
        return fail(nullptr);
    }
    // The rule must be stored before the first scan step, because the step builds its tokenizer
    // from doc.rule.
    doc.rule = rule;
    doc.InvalidateRowSources();
    doc.DetectLineEnding(doc.mainReadBuffer.Begin(), doc.mainReadBuffer.End(), quote);
    {
        DocumentIndex::Writer index = doc.fileIndex.Write();
        index.Segment(0).offset = firstOffset;
        index->columnCount = std::max(1, columns);
    }
    doc.context.SetChanged();
    // Columns are counted during the scan unless the file measured uniform and the setting says to
    // assume uniform files.
    doc.fileIndex.Write()->countColumnsWhileScanning = !(uniform && settings.AssumeFilesAreUniform == 1);

    const platform::WindowHandle mainWindow = shell != nullptr ? shell->MainWindow() : 0;
    return IndexFirstBlock(doc, settings, mainWindow, uniform, false, [&doc, shell](bool stepMade, bool complete) {
        doc.UpdateAllViews(nullptr, ids::HINT_DOC_RELOADED);
        // An unfinished index is paused when no step was made or the scan thread could not start.
        if (!complete && (!stepMade || !doc.StartScan())) {
            doc.SetScanState(SCAN_PAUSED);
        }
        if (shell != nullptr) {
            shell->RefreshPropertiesPane(doc);
        }
        return UserPrompts::Done();
    });
}

namespace {

// A rule change's result: `code` when the rule was applied, 0 when not.
UserPrompts AppliedAs(UserPrompts applied, int code)
{
    // Turns the apply step's outcome into `code` when it succeeded, else 0.
    return Then(std::move(applied), [code](int ok) { return UserPrompts(ok != 0 ? code : 0); });
}

}  // namespace

UserPrompts DetectAndApplyParsingRule(CVantrelDoc& doc)
{
    CParsingRule detected;
    bool uniform = false;
    int32_t columns = 1;
    const int result = DetectParsingRule(doc, detected, uniform, columns);
    if (result == 0) {
        return UserPrompts::NotDone().Tell("Unexpected error while determining delimitation rule.");
    }
    if (result == 1) {
        return UserPrompts::TellThen("Unable to determine delimitation rule with current rules in Settings.", [&doc] {
            // When no rule fits, the not-split rule is applied with one column and nothing kept,
            // and the result is 1.
            return AppliedAs(ApplyParsingRule(doc, NotSplitRule(), false, 1, false), 1);
        });
    }
    const bool hasViewState = doc.overlay.HasViewState();
    int32_t currentColumns = 1;
    {
        const DocumentIndex::SnapshotPtr index = doc.fileIndex.Snap();
        currentColumns = index->columnCount;
    }
    // Sizes and bookmarks are kept only when there is view state, the file on disk is the same,
    // and both the rule and its column count are unchanged.
    const bool keep = hasViewState && doc.context.SameFileOnDisk() && detected == doc.rule && columns == currentColumns;
    return AppliedAs(ApplyParsingRule(doc, detected, uniform, columns, keep), 2);
}

int MeasureRuleOnFirstBlock(CVantrelDoc& doc, const CParsingRule& rule, bool& uniform, int32_t& columns)
{
    columns = 1;
    // Setting ruleAssigned makes ReapplyParsingRule reuse this rule instead of detecting one.
    doc.ruleAssigned = true;
    const char quote = QuoteCharOf(rule);
    const BlockReadResult r = doc.ReadRowBlocks(doc.mainFile, 0, doc.mainReadBuffer,
                                                std::min(rule.skipTop, kMaxRows) + kFirstBlockRows, quote);
    if (r.rows < static_cast<int64_t>(rule.skipTop) + 1) {
        return 0;
    }
    if (rule.type == kRuleNotDelimited) {
        // For a not-split rule, columns stays 1 and `uniform` is left as the caller set it.
        return 3;
    }
    const CFileReadBuffer& b = doc.mainReadBuffer;
    const char* const end = b.data + b.length;
    int64_t skipped = 0;
    const char* start = SkipRows(b.data, end, quote, rule.skipTop, &skipped);
    if (skipped < rule.skipTop || start >= end) {
        return 0;
    }
    // The rows measured are capped at kSampleRowsMax.
    const int64_t rows = std::min<int64_t>(r.rows, kSampleRowsMax);
    columns = doc.CountMaxColumns(start, static_cast<size_t>(end - start), rows, MakeTokenizerRule(rule), uniform);
    return 3;
}

UserPrompts AssignParsingRule(CVantrelDoc& doc, const CParsingRule& rule)
{
    // `uniform` starts true because MeasureRuleOnFirstBlock leaves it untouched for a not-split
    // rule.
    bool uniform = true;
    int32_t columns = 1;
    if (MeasureRuleOnFirstBlock(doc, rule, uniform, columns) == 0) {
        return UserPrompts::NotDone().Tell("Unexpected error while assigning delimitation rule.");
    }
    int32_t currentColumns = 1;
    {
        const DocumentIndex::SnapshotPtr index = doc.fileIndex.Snap();
        currentColumns = index->columnCount;
    }
    // Unlike detection, keeping does not require view state.
    const bool keep = doc.context.SameFileOnDisk() && rule == doc.rule && columns == currentColumns;
    return AppliedAs(ApplyParsingRule(doc, rule, uniform, columns, keep), 3);
}

UserPrompts ReapplyParsingRule(CVantrelDoc& doc)
{
    if (doc.ruleAssigned) {
        // A copy is passed, because ApplyParsingRule assigns doc.rule from its argument while
        // comparing against it.
        const CParsingRule current = doc.rule;
        return AssignParsingRule(doc, current);
    }
    return DetectAndApplyParsingRule(doc);
}
