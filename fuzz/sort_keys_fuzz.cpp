// Fuzzes the keys of a whole-file sort against a plain model: up to three keys of any type and direction
// over a few dozen rows. The table's order must be the model's stable order (texts compared with A to Z
// folded, numbers as strtod reads the whole text, anything else 0), its comparison a strict order that
// agrees with it (never both ways, transitive, equal keys decided by file order alone), and its key texts
// the texts added.
//
// Input: the keys and the shape of the rows from the input's end, the key texts from its front.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_support.h"
#include "operations/sort_split/sort_keys.h"

namespace {

using fuzz::Check;

// Digits, signs, exponents, date parts, blanks and letters of both cases: texts that are numbers, dates,
// neither, and equal only when folded.
constexpr char kAlphabet[] = {'1', '2', '0', '9', '-', '+', '.', 'e',    'E',    ' ', '/', ':',
                              'a', 'A', 'z', 'Z', '[', '_', 'x', '\xC3', '\x80', 'n', 'i', 'f'};

std::string TextFrom(const std::string& bytes)
{
    std::string out;
    for (const char c : bytes) {
        out.push_back(kAlphabet[static_cast<uint8_t>(c) % sizeof kAlphabet]);
    }
    return out;
}

// A key's value in the model: the folded text, or a number.
struct ModelKey {
    std::string text;
    double number = 0;
};

double ModelNumber(const std::string& text)
{
    if (text.empty()) {
        return 0;
    }
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || std::isnan(value) || value == 0) {
        return 0;
    }
    return value;
}

ModelKey ModelOf(const SortKeySpec& spec, const std::string& text)
{
    ModelKey key;
    if (spec.type == kSortKeyText) {
        for (const char c : text) {
            key.text.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
        }
    } else if (spec.type == kSortKeyNumber) {
        key.number = ModelNumber(text);
    } else {
        key.number = DateSortKey(text);  // the date reading is fuzzed on its own; here only its order counts
    }
    return key;
}

// <0, 0 or >0: the model's comparison of two rows' keys, directions applied.
int ModelCompare(const std::vector<SortKeySpec>& keys, const std::vector<ModelKey>& a, const std::vector<ModelKey>& b)
{
    for (size_t k = 0; k < keys.size(); ++k) {
        int c = 0;
        if (keys[k].type == kSortKeyText) {
            // Unsigned bytes, a prefix first: what std::string's compare does with char_traits<char>.
            const int r = std::memcmp(a[k].text.data(), b[k].text.data(), std::min(a[k].text.size(), b[k].text.size()));
            c = r != 0 ? r : (a[k].text.size() < b[k].text.size() ? -1 : (a[k].text.size() > b[k].text.size() ? 1 : 0));
        } else {
            c = a[k].number < b[k].number ? -1 : (a[k].number > b[k].number ? 1 : 0);
        }
        if (c != 0) {
            return keys[k].ascending ? c : -c;
        }
    }
    return 0;
}

int Sign(int v)
{
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

// The single key values against the model, and the folded comparison of texts against the model's.
void CheckKeyValues(const std::vector<SortKeySpec>& keys, const std::vector<std::vector<std::string>>& texts,
                    const std::vector<std::vector<ModelKey>>& model, const std::vector<std::string>& pool)
{
    const size_t rows = texts.size();
    for (size_t r = 0; r < rows; ++r) {
        for (size_t k = 0; k < keys.size(); ++k) {
            if (keys[k].type == kSortKeyNumber) {
                const double got = NumberSortKey(texts[r][k]);
                // Equal to the model's value, and never -0 (which would order apart from 0 in a bytewise key).
                Check(got == model[r][k].number && !(got == 0 && std::signbit(got)));
            }
        }
    }
    for (size_t a = 0; a < pool.size() && a < 8; ++a) {
        for (size_t b = 0; b < pool.size() && b < 8; ++b) {
            const ModelKey x = ModelOf({1, kSortKeyText, true}, pool[a]);
            const ModelKey y = ModelOf({1, kSortKeyText, true}, pool[b]);
            Check(Sign(FoldedCompare(pool[a], pool[b])) == Sign(ModelCompare({{1, kSortKeyText, true}}, {x}, {y})));
        }
    }
}

// The comparison: a strict order, file order deciding equal keys, agreeing with the model.
void CheckOrder(const SortKeyTable& table, const std::vector<SortKeySpec>& keys,
                const std::vector<std::vector<ModelKey>>& model)
{
    const auto n = static_cast<uint32_t>(model.size());
    for (uint32_t a = 0; a < n; ++a) {
        Check(!table.Before(a, a));
        for (uint32_t b = 0; b < n; ++b) {
            if (a == b) {
                continue;
            }
            const int c = ModelCompare(keys, model[a], model[b]);
            const bool expected = c != 0 ? c < 0 : a < b;
            Check(table.Before(a, b) == expected);
            Check(table.Before(a, b) != table.Before(b, a));
        }
    }
    for (uint32_t a = 0; a < n && a < 12; ++a) {
        for (uint32_t b = 0; b < n && b < 12; ++b) {
            for (uint32_t c = 0; c < n && c < 12; ++c) {
                if (table.Before(a, b) && table.Before(b, c)) {
                    Check(table.Before(a, c));
                }
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    std::vector<SortKeySpec> keys(in.ConsumeIntegralInRange<size_t>(1, 3));
    for (SortKeySpec& key : keys) {
        key.column = 1;
        key.type = in.ConsumeIntegralInRange<int32_t>(kSortKeyText, kSortKeyDate);
        key.ascending = in.ConsumeBool();
    }
    const size_t rows = in.ConsumeIntegralInRange<size_t>(0, 40);
    // Texts are drawn from a small pool as often as made new, so that equal and folded-equal keys meet.
    std::vector<std::string> pool;
    std::vector<std::vector<std::string>> texts(rows, std::vector<std::string>(keys.size()));
    for (auto& row : texts) {
        for (std::string& text : row) {
            if (!pool.empty() && in.ConsumeBool()) {
                text = pool[in.ConsumeIntegralInRange<size_t>(0, pool.size() - 1)];
            } else {
                text = TextFrom(in.ConsumeRandomLengthString(12));
                pool.push_back(text);
            }
        }
    }

    SortKeyTable table(keys);
    Check(table.Reserve(rows));
    std::vector<std::vector<ModelKey>> model(rows);
    for (size_t r = 0; r < rows; ++r) {
        std::vector<std::string_view> views(texts[r].begin(), texts[r].end());
        table.Add(views.data(), static_cast<int64_t>(r) * 10, static_cast<int32_t>(r));
        for (size_t k = 0; k < keys.size(); ++k) {
            model[r].push_back(ModelOf(keys[k], texts[r][k]));
        }
    }

    CheckKeyValues(keys, texts, model, pool);
    CheckOrder(table, keys, model);

    // The sorted order is the model's stable order; each row keeps its place and its key texts.
    const auto n = static_cast<uint32_t>(rows);
    std::vector<uint32_t> expected(rows);
    for (uint32_t r = 0; r < n; ++r) {
        expected[r] = r;
    }
    std::stable_sort(expected.begin(), expected.end(),
                     [&](uint32_t a, uint32_t b) { return ModelCompare(keys, model[a], model[b]) < 0; });
    table.Sort();
    Check(table.Rows() == rows);
    for (size_t i = 0; i < rows; ++i) {
        const uint32_t row = table.Sequence(i);
        Check(row == expected[i]);
        const SortRowLocation location = table.Location(i);
        Check(location.offset == static_cast<int64_t>(row) * 10 && location.length == static_cast<int32_t>(row));
        for (size_t k = 0; k < keys.size(); ++k) {
            Check(keys[k].type != kSortKeyText || table.KeyText(i, k) == texts[row][k]);
        }
    }
    return 0;
}
