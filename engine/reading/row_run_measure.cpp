#include "engine/reading/row_run_measure.h"

namespace {

// The column count of one row as CountMaxColumns counts it, fed one row at a time.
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

    // The row's column count, 0 for a row that is not measured (an empty row, or any row of a rule that
    // does not split rows); `limit` set when the row reached the column limit.
    int32_t Count(const row_blocks::Row& row, bool& limit) const
    {
        limit = false;
        if (row.start == row.end) {
            return 0;
        }
        switch (kind_) {
        case Kind::kFixed:
            // The widths decide, whatever the row holds.
            return rule_.widths.empty() ? 1 : static_cast<int32_t>(rule_.widths.size());
        case Kind::kSeparatorBytes:
            if (!row.quoted) {
                const int64_t fields = int64_t{row.separators} + 1;
                limit = fields >= kMaxColumns;
                return limit ? kMaxColumns : static_cast<int32_t>(fields);
            }
            [[fallthrough]];
        case Kind::kTokenize:
            return TokenizeRow(1, row.start, 1, INT32_MAX, row.end, rule_, nullptr, TokenizeMode::kCount, nullptr,
                               &limit);
        case Kind::kOne:
            break;
        }
        return 0;
    }

    void Row(const row_blocks::Row& row, ColumnTally& tally) const
    {
        if (tally.columnLimitReached || kind_ == Kind::kOne) {
            return;
        }
        bool limit = false;
        tally.Add(Count(row, limit), limit);
    }

private:
    enum class Kind { kOne, kFixed, kSeparatorBytes, kTokenize };

    const TokenizerRule& rule_;
    Kind kind_ = Kind::kOne;
    char separator_ = '\0';
};

}  // namespace

RowRun MeasureRowRun(const char* data, size_t length, size_t goal, char quote, const TokenizerRule& rule,
                     bool moreFollows)
{
    RowRun run;
    ColumnMeasure columns(rule, quote);
    ColumnTally tally;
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
            columns.Row(row, tally);
            ++run.rows;
            run.lastRowStart = static_cast<size_t>(row.start - data);
            run.length = static_cast<size_t>(row.end + row.lineEnd - data);
            lastLineEnd = row.lineEnd;
            run.crAtEnd = crAtEnd;
            if (row.lineEnd == 2) {
                ++run.lineEnds.crlf;
            } else if (row.lineEnd == 1) {
                ++(*row.end == '\r' ? run.lineEnds.cr : run.lineEnds.lf);
            }
            return row.end + row.lineEnd < stopAt;
        });
    run.widestRow = tally.widest;
    run.uniform = tally.uniform;
    run.columnLimitReached = tally.columnLimitReached;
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

bool MeasureEachRow(const char* data, size_t length, char quote, const TokenizerRule& rule,
                    std::vector<MeasuredRow>& rows)
{
    rows.clear();
    const ColumnMeasure columns(rule, quote);
    bool lineEnded = true;
    row_blocks::ForEachRow(data, length, quote, columns.SeparatorByte(), [&](const row_blocks::Row& row) {
        MeasuredRow measured;
        measured.end = static_cast<size_t>(row.end + row.lineEnd - data);
        measured.columns = columns.Count(row, measured.columnLimit);
        rows.push_back(measured);
        lineEnded = row.lineEnd > 0;
        return true;
    });
    return lineEnded;
}
