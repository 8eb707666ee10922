// Fuzzes the keys that match rows across files: a join's row key, the framed key of several cells compared
// with another file's list, the de-duplication's cell hash, and the join's key table. Two keys must be
// equal exactly when their cell lists are ("ab","c") and ("a","bc") never meet), the case folded only for
// A to Z when asked, and the key table must find every key's rows, in the order added, and no other key.
//
// Input: the rule, the match columns and the flags from the input's end, the rows from its front.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/common/byte_words.h"
#include "engine/open_scan/parsing_rule.h"
#include "engine/reading/row_walker.h"
#include "engine/reading/tokenizer.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_support.h"
#include "operations/deduplicate/dedup_key_set.h"
#include "operations/extract/extract_rows.h"
#include "operations/join_rows/join_key_table.h"
#include "operations/join_rows/join_rows.h"

namespace {

using fuzz::Check;
using Cells = std::vector<std::string>;

constexpr char kAlphabet[] = {'a', 'b', 'A', 'B', ' ', ',', '"', '1', ':', '\0', '\xC4', 'z'};

std::string TextFrom(const std::string& bytes)
{
    std::string out;
    for (const char c : bytes) {
        out.push_back(kAlphabet[static_cast<uint8_t>(c) % sizeof kAlphabet]);
    }
    return out;
}

std::string Folded(std::string text)
{
    for (char& c : text) {
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return text;
}

struct KeyedRow {
    std::string bytes;
    std::optional<Cells> model;  // the key's cells as the model reads them; none when the row has no key
    std::string key;             // BuildJoinRowKey's key
    bool keyed = false;
};

// The model of a row's key: each match cell as the tokenizer cuts it, undoubled when it was quoted,
// blanks trimmed at both ends, folded when asked; no key when a column is missing or every cell is empty.
std::optional<Cells> ModelKey(std::string_view row, const TokenizerRule& rule, char quote,
                              const std::vector<int32_t>& columns, bool ignoreCase)
{
    std::vector<CellSpan> spans;
    const int32_t widest = *std::max_element(columns.begin(), columns.end());
    const int32_t met = TokenizeRowSpans(row.data(), row.data() + row.size(), 1, widest, rule, spans);
    Cells cells;
    bool anyText = false;
    for (const int32_t column : columns) {
        if (column > met) {
            return std::nullopt;
        }
        const CellSpan& span = spans[static_cast<size_t>(column - 1)];
        std::string text(row.substr(span.offset, span.length));
        if (span.quoted) {
            text = fuzz::Undoubled(text, quote);
        }
        while (!text.empty() && text.front() == ' ') {
            text.erase(0, 1);
        }
        while (!text.empty() && text.back() == ' ') {
            text.pop_back();
        }
        anyText = anyText || !text.empty();
        cells.push_back(ignoreCase ? Folded(text) : text);
    }
    if (!anyText) {
        return std::nullopt;
    }
    return cells;
}

std::string Framed(const Cells& cells)
{
    std::string out;
    for (const std::string& cell : cells) {
        AppendFramedPart(out, cell);
    }
    return out;
}

uint64_t HashOf(const Cells& cells, bool foldCase)
{
    KeyHasher hasher;
    for (const std::string& cell : cells) {
        hasher.AddCell(cell, foldCase);
    }
    return hasher.Value();
}

// Cells split differently never frame alike, and the case-folding hash agrees with folding first.
void CheckFramingAndFolding(fuzz::Input& in, const std::vector<KeyedRow>& rows)
{
    for (const KeyedRow& a : rows) {
        if (!a.keyed) {
            continue;
        }
        const Cells& cells = *a.model;
        std::string joined;
        for (const std::string& cell : cells) {
            joined += cell;
        }
        if (cells.size() > 1 && !joined.empty()) {
            Cells moved = cells;
            const size_t cut = in.ConsumeIntegralInRange<size_t>(0, joined.size());
            moved.assign(cells.size(), std::string());
            moved[0] = joined.substr(0, cut);
            moved[1] = joined.substr(cut);
            Check((Framed(moved) == Framed(cells)) == (moved == cells));
        }
        Cells upper = cells;
        for (std::string& cell : upper) {
            for (char& c : cell) {
                c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
            }
        }
        Cells folded = cells;
        for (std::string& cell : folded) {
            cell = Folded(cell);
        }
        Check(HashOf(upper, true) == HashOf(folded, false));
        Check(HashOf(cells, true) == HashOf(folded, true));
    }
}

// The key table against a map of key to rows; more keys than its first size make it grow.
void CheckKeyTable(fuzz::Input& in, const std::vector<KeyedRow>& rows, size_t extraKeys)
{
    JoinKeyTable table;
    if (in.ConsumeBool()) {
        table.Reserve(rows.size() + extraKeys);
    }
    std::map<std::string, std::vector<int64_t>> expected;
    int64_t offset = 0;
    for (size_t i = 0; i < rows.size() + extraKeys; ++i) {
        const bool extra = i >= rows.size();
        if (!extra && !rows[i].keyed) {
            continue;
        }
        const std::string key = extra ? "k" + std::to_string(i % 997) : rows[i].key;
        table.Add(key, offset, static_cast<int64_t>(i));
        expected[key].push_back(offset);
        offset += 3;
    }
    Check(table.size() == expected.size());
    for (const auto& [key, offsets] : expected) {
        const int64_t entry = table.Find(key);
        Check(entry >= 0 && entry == table.Find(key, JoinKeyTable::Hash(key)));
        std::vector<int64_t> got;
        table.ForEachRow(entry, [&](const JoinKeyTable::RowRef& ref) {
            got.push_back(ref.offset);
            return true;
        });
        Check(got == offsets);
        Check(!table.Matched(entry));
    }
    for (const KeyedRow& row : rows) {
        if (row.keyed) {
            const std::string other = row.key + "x";
            Check((table.Find(other) >= 0) == expected.contains(other));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    const bool quoted = in.ConsumeBool();
    const bool ignoreCase = in.ConsumeBool();
    std::vector<int32_t> columns(in.ConsumeIntegralInRange<size_t>(1, 3));
    for (int32_t& column : columns) {
        column = in.ConsumeIntegralInRange<int32_t>(1, 4);
    }
    const size_t extraKeys = in.ConsumeBool() ? in.ConsumeIntegralInRange<size_t>(0, 1500) : 0;
    const CParsingRule rule(true, kTypeNameCharDelimited, ",", "*", 0, quoted ? "\"" : "{none}", 0, 0);
    const TokenizerRule tokenizerRule = MakeTokenizerRule(rule);
    const char quote = QuoteCharOf(rule);

    // Rows as a reader cuts them from the text.
    const std::string text = TextFrom(in.ConsumeRandomLengthString(300));
    std::vector<KeyedRow> rows;
    std::vector<CellSpan> spans;
    for (size_t at = 0; at < text.size() && rows.size() < 40;) {
        const size_t length = text.find(';', at) == std::string::npos ? text.size() - at : text.find(';', at) - at;
        KeyedRow row;
        row.bytes = text.substr(at, length);
        at += length + 1;
        if (FindRowEnd(row.bytes.data(), row.bytes.data() + row.bytes.size(), quote) !=
            row.bytes.data() + row.bytes.size()) {
            continue;
        }
        row.model = ModelKey(row.bytes, tokenizerRule, quote, columns, ignoreCase);
        const int32_t met = TokenizeRowSpans(row.bytes.data(), row.bytes.data() + row.bytes.size(), 1,
                                             *std::max_element(columns.begin(), columns.end()), tokenizerRule, spans);
        row.key = "prefix";  // the key is appended to what the caller holds
        row.keyed = BuildJoinRowKey(row.bytes, spans, met, columns, quote, ignoreCase, row.key);
        Check(row.keyed == row.model.has_value());
        Check(row.key.compare(0, 6, "prefix") == 0);
        row.key.erase(0, 6);
        rows.push_back(std::move(row));
    }

    // Keys are equal exactly when the cell lists are, whichever way they are framed.
    for (const KeyedRow& a : rows) {
        for (const KeyedRow& b : rows) {
            if (!a.keyed || !b.keyed) {
                continue;
            }
            const bool same = *a.model == *b.model;
            Check((a.key == b.key) == same);
            Check((Framed(*a.model) == Framed(*b.model)) == same);
            if (same) {
                Check(HashOf(*a.model, false) == HashOf(*b.model, false));
            }
        }
    }
    CheckFramingAndFolding(in, rows);
    // The word-wise fold turns exactly the bytes A to Z.
    for (size_t at = 0; at + 8 <= text.size(); at += 8) {
        const uint64_t folded = FoldAsciiUpper(LoadWord(text.data() + at));
        std::string expected = Folded(text.substr(at, 8));
        Check(std::memcmp(&folded, expected.data(), 8) == 0);
    }

    CheckKeyTable(in, rows, extraKeys);
    return 0;
}
