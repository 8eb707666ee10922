#include "engine/reading/row_run_measure.h"

namespace {

// The widest-row measure of CountMaxColumns, fed one row at a time.
class ColumnMeasure {
public:
    ColumnMeasure(const TokenizerRule& rule, char quote) : rule_(rule)
    {
        const bool separated = rule.kind == kRuleCharDelimited || rule.kind == kRuleTextDelimited;
        if (rule.kind == kRuleFixedWidths) {
            kind_ = Kind::kFixed;
        } else if (!separated || rule.separator.empty()) {
            kind_ = Kind::kOne;
        } else {
            const char s = rule.separator[0];
            // A row without quote characters has one field per separator byte plus one, unless
            // separators run together or the separator is longer than a byte.
            const bool bytesCount = rule.kind == kRuleCharDelimited && !rule.consecutive && s != '\r' && s != '\n' &&
                                    s != '\0' && s != rule.quote && rule.quote == quote;
            kind_ = bytesCount ? Kind::kSeparatorBytes : Kind::kTokenize;
            separator_ = bytesCount ? s : '\0';
        }
    }

    char SeparatorByte() const { return separator_; }

    void Row(const row_blocks::Row& row)
    {
        if (row.start == row.end || limit_ || kind_ == Kind::kOne) {
            return;  // empty rows are not measured
        }
        int32_t count = 0;
        switch (kind_) {
        case Kind::kFixed:
            // The widths decide, whatever the row holds.
            kind_ = Kind::kOne;
            widest_ = rule_.widths.empty() ? 1 : static_cast<int32_t>(rule_.widths.size());
            return;
        case Kind::kSeparatorBytes:
            if (!row.quoted) {
                const int64_t fields = int64_t{row.separators} + 1;
                limit_ = fields >= kMaxColumns;
                count = limit_ ? kMaxColumns : static_cast<int32_t>(fields);
                break;
            }
            [[fallthrough]];
        case Kind::kTokenize:
            count = TokenizeRow(1, row.start, 1, INT32_MAX, row.end, rule_, nullptr, TokenizeMode::kCount, nullptr,
                                &limit_);
            break;
        case Kind::kOne:
            return;
        }
        if (count != widest_ && widest_ > 1) {
            uniform_ = false;
        }
        if (count > widest_) {
            widest_ = count;
        }
    }

    void Into(RowRun& run) const
    {
        run.widestRow = widest_;
        run.uniform = uniform_;
        run.columnLimitReached = limit_;
    }

private:
    enum class Kind { kOne, kFixed, kSeparatorBytes, kTokenize };

    const TokenizerRule& rule_;
    Kind kind_ = Kind::kOne;
    char separator_ = '\0';
    int32_t widest_ = 1;
    bool uniform_ = true;
    bool limit_ = false;
};

}  // namespace

RowRun MeasureRowRun(const char* data, size_t length, size_t goal, char quote, const TokenizerRule& rule,
                     bool moreFollows)
{
    RowRun run;
    ColumnMeasure columns(rule, quote);
    const char* const dataEnd = data + length;
    const char* const stopAt = data + (goal < length ? goal : length);
    int lastLineEnd = 0;
    bool leftOut = false;
    const row_blocks::WalkEnd walk =
        row_blocks::ForEachRow(data, length, quote, columns.SeparatorByte(), [&](const row_blocks::Row& row) {
            const bool crAtEnd = row.lineEnd == 1 && *row.end == '\r' && row.end + 1 == dataEnd;
            if (moreFollows && (row.lineEnd == 0 || crAtEnd)) {
                leftOut = true;
                return false;
            }
            columns.Row(row);
            ++run.rows;
            run.lastRowStart = static_cast<size_t>(row.start - data);
            run.length = static_cast<size_t>(row.end + row.lineEnd - data);
            lastLineEnd = row.lineEnd;
            run.crAtEnd = crAtEnd;
            return row.end + row.lineEnd < stopAt;
        });
    columns.Into(run);
    if (leftOut) {
        run.end = RowRunEnd::kMore;
        run.crAtEnd = false;
    } else if (walk.stop < dataEnd) {
        run.end = RowRunEnd::kRowEnd;
        run.crAtEnd = false;
    } else if (run.rows == 0 || lastLineEnd > 0) {
        run.end = RowRunEnd::kLineEnd;
    } else {
        run.end = RowRunEnd::kNoLineEnd;
        run.openQuote = walk.openQuote;
    }
    return run;
}
