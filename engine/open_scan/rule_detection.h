// Choosing a parsing rule for a file from the settings' rule list, and installing a rule: the statistics
// and fit test on the first rows, the detection with its tie-breaks, and the re-indexing of the first
// block that every rule change runs. UI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "engine/document/user_prompts.h"
#include "engine/open_scan/parsing_rule.h"

class CVantrelDoc;

// Statistics of the values one rule gives on the sample rows (column counts or line lengths).
struct ValueStats {
    int32_t count = 0;
    int32_t minimum = 0;
    int32_t maximum = 0;
    double sum = 0;
    double sumOfSquares = 0;
    std::map<int32_t, int32_t> histogram;  // value -> how often it was added
    // Rows of a separated rule that hold one column: they give no value to fit the rule on, but a sample
    // holding one is not uniform.
    int32_t oneColumnRows = 0;

    void Reset() { *this = ValueStats{}; }
    void Add(int32_t value);
    // The highest frequency, 0 when empty.
    int32_t Peak() const;
    // The smallest value with the highest frequency, 0 when empty.
    int32_t ModalValue() const;
    // The sample standard deviation: sqrt((count * sumOfSquares - sum^2) / ((count - 1) * count)); not a
    // number for fewer than 2 values.
    double Spread() const;
    // All values agree (a spread of exactly 0; decided on the extremes, so rounding cannot blur it).
    bool SpreadIsZero() const { return count >= 2 && minimum == maximum; }
};

// The peak a sample of `sampleRows` rows needs: 2 rows: 2; 3 rows: 2; otherwise the whole part of
// rows * x + 0.5, x being 0.75 up to 20 rows, 0.80 up to 50, 0.85 up to 100, 0.90 up to 200, else 0.95.
int32_t RequiredPeak(int32_t sampleRows);

// Whether `rule` fits the rows of [data, data + length) (at most `sampleRows` rows walked; empty rows not
// measured). `stats` receives the values. `columnLimitReached` is set when a row reached the column limit.
bool RuleFitsSample(const char* data, size_t length, int32_t sampleRows, const CParsingRule& rule, ValueStats& stats,
                    bool* columnLimitReached = nullptr);

// Detection over the settings' rule list on the first block (read into mainReadBuffer once and recounted
// for each quote character; read again only when a rule needs more rows than it holds). Returns 0 on an
// error (the first block cannot be read; *readMessage then holds the reader's text, if any), 1 when no
// rule fits (outRule is the not-split rule), 2 when a rule was found. Clears ruleAssigned.
int DetectParsingRule(CVantrelDoc& doc, CParsingRule& outRule, bool& uniform, int32_t& columns,
                      std::string* readMessage = nullptr);

// Installs `rule`: stops a scan thread (after its current block), resets the scan results (and, unless
// `keep`, the sizes and bookmarks), indexes the first block and starts the scan when more is to come.
// Result 0 when the first block cannot be read with enough rows (the index is then one empty segment),
// else 1. The reader's and the scan step's messages and the question about replaced characters come
// with it; what follows each (telling the views, starting the scan) runs once it was answered.
UserPrompts ApplyParsingRule(CVantrelDoc& doc, const CParsingRule& rule, bool uniform, int32_t columns, bool keep);

// Rescan's detection, result 0 failed, 1 no rule fits (the not-split rule applied), 2 applied; with
// its messages.
UserPrompts DetectAndApplyParsingRule(CVantrelDoc& doc);

// Measures `rule` on the first block: 3 measured, 0 failed. Sets ruleAssigned.
int MeasureRuleOnFirstBlock(CVantrelDoc& doc, const CParsingRule& rule, bool& uniform, int32_t& columns);

// A rule chosen by the user, result 0 failed, 3 applied; with its messages.
UserPrompts AssignParsingRule(CVantrelDoc& doc, const CParsingRule& rule);

// Indexes the file again on its rule: the rule the user assigned, else a fresh detection (Rescan, a
// file changed on disk, an index that does not fit). The result is AssignParsingRule's or
// DetectAndApplyParsingRule's.
UserPrompts ReapplyParsingRule(CVantrelDoc& doc);

// The first segment's offset: past the rows the rule skips at the top (walked in mainReadBuffer, which
// holds the first block from offset 0), and never inside a UTF-8 byte-order mark. -1 when the walk
// reaches the end of the block.
int64_t FirstSegmentOffset(CVantrelDoc& doc, const CParsingRule& rule);
