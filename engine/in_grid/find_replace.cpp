// Find and replace: the request, the matching inside a cell, the typed text in the cells' stored and
// shown forms, and the overlay's write entry for Replace All. The worker body is in find_replace_run.cpp.
#include "engine/in_grid/find_replace.h"

#include <algorithm>

#include "engine/common/string_utils.h"
#include "engine/overlay/edit_overlay.h"
#include "engine/overlay/fixed_column_width.h"
#include "engine/writing/result_writer.h"

namespace {

// Folds only the ASCII capitals A to Z and passes every other byte unchanged, so a folded text has
// the same length as its source and an offset in one is the same offset in the other.
inline char FoldAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Reuses `out`'s buffer: it is resized to the text's length and each byte is overwritten with its
// folded form.
void FoldInto(std::string_view text, std::string& out)
{
    out.resize(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        out[i] = FoldAscii(text[i]);
    }
}

// The longest run of the pattern that holds no wildcard.
std::string LongestLiteral(std::string_view pattern)
{
    // Each '*' or '?' closes a run, and so does the end (i == size), so the last run is weighed
    // too; the strict > keeps the first of equal runs. Example: "ab*cde?f" has runs "ab", "cde"
    // and "f", giving "cde"; a pattern of only wildcards gives an empty string.
    std::string_view best;
    size_t start = 0;
    for (size_t i = 0; i <= pattern.size(); ++i) {
        if (i == pattern.size() || pattern[i] == '*' || pattern[i] == '?') {
            if (i - start > best.size()) {
                best = pattern.substr(start, i - start);
            }
            start = i + 1;
        }
    }
    return std::string(best);
}

}  // namespace

void FindRequest::Reset()
{
    // The lists are moved out before the default assignment, which would otherwise empty them, and
    // are moved back after it.
    IntRangeList columns = std::move(columnRanges);
    IntRangeList rows = std::move(rowRanges);
    *this = FindRequest{};
    columnRanges = std::move(columns);
    rowRanges = std::move(rows);
}

void FindRequest::ClearResults()
{
    found = false;
    matchLength = 0;
    matchOffset = 0;
    lastRowCounted = 0;
    percent = 0;
    matchCount = 0;
    cellsStored = 0;
    rowsSearched = 0;
    position = CGridCell(-1, -1);
}

int64_t CountRangeRowsOf(const IntRangeList& ranges)
{
    // Summed in 64 bits so that many wide ranges cannot overflow a 32-bit count.
    int64_t total = 0;
    for (const IntRange& range : ranges) {
        total += RangeCount(range);
    }
    return total;
}

// ---- matching ----

CellMatcher::CellMatcher(std::string_view findText, bool ignoreCase, bool wholeCell, bool useWildcards)
    : ignoreCase_(ignoreCase), wholeCell_(wholeCell), useWildcards_(useWildcards)
{
    if (ignoreCase_) {
        FoldInto(findText, pattern_);
    } else {
        pattern_.assign(findText);
    }
    // find_first_of gives npos when the pattern has no wildcard, and min then takes the whole
    // pattern as the prefix. Example: "ab*c" gives prefix "ab" and literal "ab" (the first of two
    // runs, since "c" is shorter).
    if (useWildcards_) {
        literal_ = LongestLiteral(pattern_);
        prefix_ = pattern_.substr(0, std::min(pattern_.find_first_of("*?"), pattern_.size()));
    } else {
        literal_ = pattern_;
    }
}

void CellMatcher::Prepare(std::string_view text)
{
    // text_ views either folded_ or the caller's text, so that text must outlive every Next call
    // made on it.
    if (ignoreCase_) {
        FoldInto(text, folded_);
        text_ = folded_;
    } else {
        text_ = text;
    }
}

bool CellMatcher::Next(size_t from, size_t& offset, size_t& length) const
{
    // `from` equal to the size is still searched, so an empty pattern or a lone '*' can match at
    // the end.
    if (from > text_.size()) {
        return false;
    }
    if (!useWildcards_) {
        const size_t at = text_.find(pattern_, from);
        if (at == std::string_view::npos) {
            return false;
        }
        offset = at;
        length = pattern_.size();
        return true;
    }
    // Each start position is tried in turn, and the first one that WildcardMatchPrefix accepts
    // gives the offset and the length it reports.
    for (size_t p = from; p <= text_.size(); ++p) {
        if (!prefix_.empty()) {
            // Only a position that starts with the pattern's literal start can match.
            p = text_.find(prefix_, p);
            if (p == std::string_view::npos) {
                return false;
            }
        }
        size_t matched = 0;
        const std::string_view rest = text_.substr(p);
        if (WildcardMatchPrefix(rest, pattern_, rest.size(), matched)) {
            offset = p;
            length = matched;
            return true;
        }
    }
    return false;
}

int64_t CellMatcher::ForEachMatch(std::string_view text, size_t from,
                                  const std::function<bool(size_t, size_t)>& onMatch)
{
    Prepare(text);
    int64_t matches = 0;
    size_t at = from;
    size_t offset = 0;
    size_t length = 0;
    while (Next(at, offset, length)) {
        // With wholeCell only the first raw match is judged: it must start at `from` and be as
        // long as the whole text. Example: "ab" in "xab" is found at 1, so the walk ends with no
        // match.
        if (wholeCell_ && (offset != from || length != text.size())) {
            break;
        }
        if (length == 0) {
            // A pattern that can match nothing ('*') matches nothing again at the same place: the walk
            // ends here. Only an empty text counts it, as the one thing such a pattern found there.
            if (text.empty()) {
                ++matches;
                onMatch(offset, 0);
            }
            break;
        }
        ++matches;
        if (!onMatch(offset, length) || wholeCell_) {
            break;
        }
        // The next search starts at the end of this match, so matches never overlap. Example: "aa"
        // in "aaa" counts 1, because the search from 2 finds nothing.
        at = offset + length;
    }
    return matches;
}

bool CellMatcher::FindFirst(std::string_view text, size_t from, size_t& offset, size_t& length)
{
    bool found = false;
    ForEachMatch(text, from, [&](size_t o, size_t l) {
        offset = o;
        length = l;
        found = true;
        // Returning false stops the walk after the first match.
        return false;
    });
    return found;
}

int64_t CellMatcher::Count(std::string_view text)
{
    return ForEachMatch(text, 0, [](size_t, size_t) { return true; });
}

int64_t CellMatcher::Replace(std::string_view text, std::string_view replacement, std::string& out)
{
    // `out` is cleared only at the first match, which leaves it untouched when nothing matches.
    // Example: "a-b-c" with "-" replaced by "+" appends "a+", then "b+", then the tail "c".
    size_t copied = 0;
    bool started = false;
    const int64_t replaced = ForEachMatch(text, 0, [&](size_t offset, size_t length) {
        if (!started) {
            out.clear();
            out.reserve(text.size() + replacement.size());
            started = true;
        }
        out.append(text.substr(copied, offset - copied));
        out.append(replacement);
        copied = offset + length;
        return true;
    });
    if (started) {
        out.append(text.substr(copied));
    }
    return replaced;
}

size_t FindPatternInText(const FindRequest& request, std::string_view text, size_t from, size_t& length)
{
    // Builds a new matcher, and so folds the pattern again, on every call.
    CellMatcher matcher(request.findText, request.ignoreCase, request.wholeCell, request.useWildcards);
    size_t offset = 0;
    length = 0;
    if (!matcher.FindFirst(text, from, offset, length)) {
        return std::string_view::npos;
    }
    return offset;
}

std::string StoredFindText(std::string_view text, char qualifier)
{
    std::string out(text);
    if (qualifier == 0) {
        return out;
    }
    // Quotes the typed text as a character-delimited rule with this qualifier would store a cell.
    CellQuoting quoting;
    quoting.ruleKind = kRuleCharDelimited;
    quoting.qualifier = qualifier;
    PrepareCellText(out, quoting);
    return out;
}

std::string ShownFindText(std::string_view text, char qualifier)
{
    if (qualifier == 0) {
        return std::string(text);
    }
    std::string shown;
    UnescapeQuotes(StoredFindText(text, qualifier), qualifier, shown);
    return shown;
}

void ShownCell::Take(std::string_view stored, char qualifier)
{
    // With no qualifier, or none in the text, Text() is the stored view itself and nothing is
    // copied.
    stored_ = stored;
    same_ = qualifier == 0 || stored.find(qualifier) == std::string_view::npos;
    if (same_) {
        return;
    }
    text_.clear();
    storedAt_.clear();
    for (size_t i = 0; i < stored.size(); ++i) {
        text_.push_back(stored[i]);
        storedAt_.push_back(static_cast<uint32_t>(i));
        // A doubled qualifier shows as one byte, and its second byte is skipped. Example: stored
        // a""b with qualifier " shows a"b, with storedAt 0, 1, 3, then the size 4.
        if (stored[i] == qualifier && i + 1 < stored.size() && stored[i + 1] == qualifier) {
            ++i;
        }
    }
    storedAt_.push_back(static_cast<uint32_t>(stored.size()));
}

size_t ShownCell::ShownAt(size_t offset) const
{
    if (same_) {
        return offset;
    }
    // lower_bound picks the first shown byte at or after the stored offset: in the a""b example,
    // stored offset 2 gives shown offset 2.
    return static_cast<size_t>(std::lower_bound(storedAt_.begin(), storedAt_.end(), offset) - storedAt_.begin());
}

size_t ShownCell::StoredAt(size_t offset) const
{
    if (same_) {
        return offset;
    }
    return offset < storedAt_.size() ? storedAt_[offset] : stored_.size();
}

bool FindInStoredCell(CellMatcher& matcher, std::string_view stored, char qualifier, size_t from, size_t& offset,
                      size_t& length, ShownCell& shown)
{
    shown.Take(stored, qualifier);
    size_t at = 0;
    size_t matched = 0;
    // `from` is checked against the stored size before it is mapped.
    if (from > stored.size() || !matcher.FindFirst(shown.Text(), shown.ShownAt(from), at, matched)) {
        return false;
    }
    offset = shown.StoredAt(at);
    // The end is mapped separately, so a shown qualifier covers both of its stored bytes: " in
    // a""b is found at shown 1 for 1 byte, which is stored offset 1 and length 3 − 1 = 2.
    length = shown.StoredAt(at + matched) - offset;
    return true;
}

FindCellWriter OverlayCellWriter(const DocumentFacts& doc)
{
    // Captures the rule and the overlay pointer from `doc` by value, so every write uses the rule
    // as it was at launch.
    return [rule = doc.rule, overlay = doc.overlay](int32_t column, int32_t row, std::string& text) {
        CellQuoting quoting = CellQuoting::StoredForm();
        if (rule.type == kRuleFixedWidths) {
            // A replaced cell longer than its column is cut to the width, as a save would write it.
            quoting = CellQuoting::ForRule(rule, FixedColumnWidth(rule, *overlay, column), true);
        }
        // Only kStored counts as written; any other result of WriteCell yields false.
        return overlay->WriteCell(column, row, text, quoting) == CellWriteResult::kStored;
    };
}
