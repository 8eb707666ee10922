// The row tokenizer for the four rule kinds, and the widest-row measure built on it.
#include "engine/reading/tokenizer.h"

#include <cstring>
#include <string_view>

#include "engine/reading/row_walker.h"

TokenizerRule TokenizerRule::Separated(int kind, std::string separator, char quote, bool consecutive)
{
    TokenizerRule r;
    if (separator.empty() || (kind != kRuleCharDelimited && kind != kRuleTextDelimited)) {
        return r;
    }
    r.kind = kind;
    if (kind == kRuleCharDelimited) {
        separator.resize(1);
    }
    r.separator = std::move(separator);
    r.quote = quote;
    r.consecutive = consecutive;
    return r;
}

TokenizerRule TokenizerRule::FixedWidths(const std::vector<uint32_t>& widths)
{
    TokenizerRule r;
    r.kind = kRuleFixedWidths;
    r.widths = widths;
    r.offsets.reserve(widths.size() + 1);
    uint64_t sum = 0;
    for (uint32_t w : widths) {
        r.offsets.push_back(static_cast<uint32_t>(sum));
        sum += w;
        if (sum > UINT32_MAX) {
            sum = UINT32_MAX;
        }
    }
    r.offsets.push_back(static_cast<uint32_t>(sum));
    return r;
}

namespace {

class SeparatorFinder {
public:
    explicit SeparatorFinder(const std::string& separator)
        : sep_(separator.data()), length_(separator.size()), first_(separator.empty() ? '\0' : separator[0])
    {
    }

    size_t Length() const { return length_; }

    // Whether the separator begins at p (and fits before end).
    bool At(const char* p, const char* end) const
    {
        return static_cast<size_t>(end - p) >= length_ && *p == first_ &&
               (length_ == 1 || std::memcmp(p, sep_, length_) == 0);
    }

    // The first separator starting in [p, end), or nullptr.
    const char* Find(const char* p, const char* end) const
    {
        while (p < end) {
            const void* hit = std::memchr(p, first_, static_cast<size_t>(end - p));
            if (hit == nullptr) {
                return nullptr;
            }
            const char* h = static_cast<const char*>(hit);
            if (At(h, end)) {
                return h;
            }
            p = h + 1;
        }
        return nullptr;
    }

private:
    const char* sep_;
    size_t length_;
    char first_;
};

// Where the tokenizer puts the fields it stores: Put(column, start, end, quoted) with columns rising,
// except that a fixed-width row's extra column may come just before the last width's column.
struct MapSink {
    CellRangeMap* cells;
    int32_t row;
    bool Stores() const { return cells != nullptr; }
    void Put(int32_t column, const char* start, const char* end, bool /*quoted*/)
    {
        (*cells)[{column, row}] = {start, end};
    }
};

struct SpanSink {
    std::vector<CellSpan>* spans;
    const char* rowStart;
    int32_t first;
    bool Stores() const { return spans != nullptr; }
    void Put(int32_t column, const char* start, const char* end, bool quoted) const
    {
        const auto i = static_cast<size_t>(column - first);
        const CellSpan span{static_cast<uint32_t>(start - rowStart), static_cast<uint32_t>(end - start), quoted};
        // Columns come rising one by one: appending is the common case and costs no value-initialising
        // grow per field.
        if (i == spans->size()) {
            spans->push_back(span);
            return;
        }
        if (i > spans->size()) {
            spans->resize(i + 1);
        }
        (*spans)[i] = span;
    }
};

template <typename Sink>
int32_t TokenizeNotSplit(const char* rowStart, int32_t first, int32_t last, const char* rowEnd, Sink& sink,
                         TokenizeMode mode)
{
    if (first != last) {
        return 0;
    }
    if (mode != TokenizeMode::kCount && sink.Stores()) {
        sink.Put(first, rowStart, rowEnd, false);
    }
    return 1;
}

// The closing quote of the field that opens with `quote` at `open`: the first `quote` after it that is
// not doubled, or nullptr.
[[gnu::always_inline]] inline const char* ClosingQuote(const char* open, const char* rowEnd, char quote)
{
    const char* q = open + 1;
    while (q < rowEnd) {
        const void* hit = std::memchr(q, quote, static_cast<size_t>(rowEnd - q));
        if (hit == nullptr) {
            return nullptr;
        }
        q = static_cast<const char*>(hit);
        if (q + 1 < rowEnd && q[1] == quote) {
            q += 2;  // a doubled quote is text
            continue;
        }
        return q;
    }
    return nullptr;
}

// Where the field that opens with `quote` at `open` ends: at its closing quote when the row's end or a
// separator follows that (`next` then the start of the following field), else (bytes between the closing
// quote and the separator, or no closing quote) `fieldEnd` and `next` are left as they are: the field runs
// from after the opening quote to the row end.
[[gnu::always_inline]] inline void QuotedFieldEnd(const char* open, const char* rowEnd, char quote,
                                                  const SeparatorFinder& sep, const char*& fieldEnd, const char*& next)
{
    const char* const close = ClosingQuote(open, rowEnd, quote);
    if (close == nullptr) {
        return;
    }
    if (close + 1 < rowEnd && sep.At(close + 1, rowEnd)) {
        fieldEnd = close;
        next = close + 1 + sep.Length();
    } else if (close + 1 == rowEnd) {
        fieldEnd = close;
    }
}

// One field of a separated row: its text and whether it was enclosed in quotes.
struct Field {
    const char* start;
    const char* end;
    bool quoted;
};

// Stores field `c` (first..last) into `sink`: as column c, or in span mode the first field's own span
// and, at the last field of the span or of the row, the span from the first field's start (`spanStart`).
template <typename Sink>
[[gnu::always_inline]] inline void PutField(Sink& sink, TokenizeMode mode, int32_t c, int32_t first, int32_t last,
                                            bool lastField, const Field& field, const char*& spanStart)
{
    if (mode != TokenizeMode::kSpan) {
        sink.Put(c, field.start, field.end, field.quoted);
        return;
    }
    if (c == first) {
        spanStart = field.start;
        sink.Put(first, field.start, field.end, field.quoted);
    }
    if (c == last || lastField) {
        sink.Put(first, spanStart, field.end, false);
    }
}

template <typename Sink>
int32_t TokenizeSeparated(const char* rowStart, int32_t first, int32_t last, const char* rowEnd,
                          const TokenizerRule& rule, Sink& sink, TokenizeMode mode, TokenizeResume* resume,
                          bool* columnLimitReached)
{
    const SeparatorFinder sep(rule.separator);
    const size_t step = sep.Length();
    const char quote = rule.quote;
    const bool store = mode != TokenizeMode::kCount && sink.Stores();

    int32_t c = 1;
    const char* p = rowStart;
    if (resume != nullptr && resume->column >= 1 && resume->column <= first && resume->position != nullptr) {
        c = resume->column;
        p = resume->position;
    }
    int32_t count = 0;
    const char* spanStart = nullptr;
    while (c <= last) {
        if (resume != nullptr) {
            resume->column = c;
            resume->position = p;
        }
        const char* fieldStart = p;
        const char* fieldEnd = rowEnd;
        const char* next = nullptr;  // start of the next field; null when this field is the row's last
        if (quote != 0 && p < rowEnd && *p == quote) {
            fieldStart = p + 1;
            QuotedFieldEnd(p, rowEnd, quote, sep, fieldEnd, next);
        } else {
            const char* s = sep.Find(p, rowEnd);
            if (s != nullptr) {
                fieldEnd = s;
                next = s + step;
            }
        }
        const bool lastField = next == nullptr;
        if (c >= first) {
            ++count;
            if (mode == TokenizeMode::kCount) {
                if (count >= kMaxColumns) {
                    if (columnLimitReached != nullptr) {
                        *columnLimitReached = true;
                    }
                    return count;
                }
            } else if (store) {
                PutField(sink, mode, c, first, last, lastField, {fieldStart, fieldEnd, fieldStart != p}, spanStart);
            }
        }
        if (lastField) {
            break;
        }
        if (next > rowEnd) {
            if (resume != nullptr) {
                resume->column = -1;
                resume->position = nullptr;
            }
            break;
        }
        if (rule.consecutive) {
            while (next < rowEnd && sep.At(next, rowEnd)) {
                next += step;
            }
        }
        p = next;
        ++c;
    }
    return count;
}

bool IsBlankOrTab(char ch)
{
    return ch == ' ' || ch == '\t';
}

template <typename Sink>
int32_t TokenizeFixed(const char* rowStart, int32_t first, int32_t last, const char* rowEnd, const TokenizerRule& rule,
                      Sink& sink, TokenizeMode mode, bool* columnLimitReached)
{
    const int64_t n = static_cast<int64_t>(rule.widths.size());
    const uint64_t rowLength = static_cast<uint64_t>(rowEnd - rowStart);
    const bool store = mode != TokenizeMode::kCount && sink.Stores();
    int32_t count = 0;
    const char* spanStart = nullptr;
    for (int64_t c = first; c <= last && c <= n; ++c) {
        const uint64_t offset = rule.offsets[static_cast<size_t>(c - 1)];
        if (offset >= rowLength) {
            break;  // the row ends before this column: absent, and so is every later one
        }
        const char* fieldStart = rowStart + offset;
        const uint64_t width = rule.widths[static_cast<size_t>(c - 1)];
        const char* fieldEnd = width >= rowLength - offset ? rowEnd : fieldStart + width;
        ++count;
        const auto col = static_cast<int32_t>(c);
        if (mode == TokenizeMode::kCount) {
            if (count >= kMaxColumns) {
                if (columnLimitReached != nullptr) {
                    *columnLimitReached = true;
                }
                return count;
            }
            continue;
        }
        if (!store) {
            continue;
        }
        if (mode == TokenizeMode::kSpan) {
            const bool rowsLast = c == n ||
                                  rule.offsets[static_cast<size_t>(c)] >= rowLength;  // no later column present
            if (c == first) {
                spanStart = fieldStart;
                sink.Put(col, fieldStart, fieldEnd, false);
            }
            if (c == last || rowsLast) {
                sink.Put(first, spanStart, fieldEnd, false);
            }
            continue;
        }
        if (c == n && fieldEnd < rowEnd) {
            // Text beyond the last width is one extra column.
            sink.Put(col + 1, fieldEnd, rowEnd, false);
        }
        if (mode == TokenizeMode::kCells) {
            while (fieldEnd > fieldStart && IsBlankOrTab(fieldEnd[-1])) {
                --fieldEnd;
            }
        }
        sink.Put(col, fieldStart, fieldEnd, false);
    }
    return count;
}

template <typename Sink>
int32_t Tokenize(const char* rowStart, int32_t first, int32_t last, const char* rowEnd, const TokenizerRule& rule,
                 Sink& sink, TokenizeMode mode, TokenizeResume* resume, bool* columnLimitReached)
{
    if (rowStart == nullptr || rowStart >= rowEnd) {
        return 0;
    }
    if (first < 1) {
        first = 1;
    }
    if (first > last) {
        return 0;
    }
    switch (rule.kind) {
    case kRuleCharDelimited:
    case kRuleTextDelimited:
        if (!rule.separator.empty()) {
            return TokenizeSeparated(rowStart, first, last, rowEnd, rule, sink, mode, resume, columnLimitReached);
        }
        // A separated rule without a separator could never step past a field: the row is one cell.
        return TokenizeNotSplit(rowStart, first, last, rowEnd, sink, mode);
    case kRuleFixedWidths:
        return TokenizeFixed(rowStart, first, last, rowEnd, rule, sink, mode, columnLimitReached);
    default:
        return TokenizeNotSplit(rowStart, first, last, rowEnd, sink, mode);
    }
}

}  // namespace

int32_t TokenizeRow(int32_t row, const char* rowStart, int32_t first, int32_t last, const char* rowEnd,
                    const TokenizerRule& rule, CellRangeMap* cells, TokenizeMode mode, TokenizeResume* resume,
                    bool* columnLimitReached)
{
    MapSink sink{cells, row};
    return Tokenize(rowStart, first, last, rowEnd, rule, sink, mode, resume, columnLimitReached);
}

int32_t TokenizeRowSpans(const char* rowStart, const char* rowEnd, int32_t first, int32_t last,
                         const TokenizerRule& rule, std::vector<CellSpan>& spans, TokenizeMode mode,
                         TokenizeResume* resume, bool* columnLimitReached)
{
    spans.clear();
    SpanSink sink{&spans, rowStart, first < 1 ? 1 : first};
    return Tokenize(rowStart, first, last, rowEnd, rule, sink, mode, resume, columnLimitReached);
}

ColumnTally TallyColumns(const char* data, size_t length, int64_t rowCount, const TokenizerRule& rule)
{
    ColumnTally tally;
    if (data == nullptr || rule.kind == kRuleNotDelimited ||
        ((rule.kind == kRuleCharDelimited || rule.kind == kRuleTextDelimited) && rule.separator.empty())) {
        return tally;
    }
    const char* p = data;
    const char* const end = data + length;
    for (int64_t r = 0; r < rowCount && p < end && !tally.columnLimitReached; ++r) {
        const char* rowEnd = FindRowEnd(p, end, rule.quote);
        if (rowEnd == p) {
            p = SkipRow(p, end, rule.quote);
            continue;  // empty row
        }
        if (rule.kind == kRuleFixedWidths) {
            tally.Add(rule.widths.empty() ? 1 : static_cast<int32_t>(rule.widths.size()), false);
            return tally;
        }
        bool limit = false;
        const int32_t count = TokenizeRow(1, p, 1, INT32_MAX, rowEnd, rule, nullptr, TokenizeMode::kCount, nullptr,
                                          &limit);
        tally.Add(count, limit);
        p = SkipRow(rowEnd, end, rule.quote);
    }
    return tally;
}

int32_t CountMaxColumns(const char* data, size_t length, int64_t rowCount, const TokenizerRule& rule, bool& uniform,
                        bool* columnLimitReached)
{
    const ColumnTally tally = TallyColumns(data, length, rowCount, rule);
    if (!tally.uniform) {
        uniform = false;
    }
    if (tally.columnLimitReached && columnLimitReached != nullptr) {
        *columnLimitReached = true;
    }
    return tally.widest;
}
