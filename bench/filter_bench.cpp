// Measures how many rows per second the prepared filter evaluator decides for three typical filters.
//
// Usage: filter_bench [rows]   (default 10,000,000). Rows are generated from a pool of distinct rows
// made up front, so the figure is the evaluator's alone. For each filter it prints the filter, the
// share of rows that passed and "rows_per_s: N"; the per-row text path (substitute the values into the
// compiled text and evaluate that) is measured on a tenth of the rows for comparison.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/common/string_utils.h"
#include "filter/filter_compiler.h"
#include "filter/filter_evaluator.h"

namespace {

constexpr size_t kPoolRows = 1 << 16;

struct Bench {
    std::string title;
    std::string filterText;                      // as it stands after the list rewrite, ready to compile
    std::vector<std::vector<std::string>> pool;  // kPoolRows rows of 4 cells
};

std::vector<std::vector<std::string>> MakePool(uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<std::vector<std::string>> pool(kPoolRows);
    char buffer[64];
    for (auto& row : pool) {
        std::snprintf(buffer, sizeof buffer, "item%05u", static_cast<unsigned>(rng() % 2000));
        row.emplace_back(buffer);
        std::string word(1, static_cast<char>('A' + rng() % 26));
        word += "lpha";
        row.push_back(word);
        std::snprintf(buffer, sizeof buffer, "%u.%02u", static_cast<unsigned>(rng() % 200),
                      static_cast<unsigned>(rng() % 100));
        row.emplace_back(buffer);
        std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u", 2018 + static_cast<unsigned>(rng() % 5),
                      1 + static_cast<unsigned>(rng() % 12), 1 + static_cast<unsigned>(rng() % 28));
        row.emplace_back(buffer);
    }
    return pool;
}

// The column number of a "$N$" token (0 for anything else).
size_t ColumnOf(const std::string& token)
{
    return static_cast<size_t>(std::atoi(token.c_str() + 1));
}

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Run(const Bench& bench, long long rows, const FilterValueLists& valueLists, const FilterSetLists& setLists)
{
    std::string compiled;
    int position = 0;
    if (CompileFilterExpression(bench.filterText, compiled, position) != kCompileOk) {
        std::printf("%s: does not compile\n", bench.title.c_str());
        return;
    }
    PreparedFilter prepared(compiled);
    std::vector<size_t> columns;
    for (const std::string& token : prepared.ReferenceTokens()) {
        columns.push_back(ColumnOf(token));
    }
    std::vector<std::string_view> values(columns.size());

    long long passed = 0;
    const auto start = std::chrono::steady_clock::now();
    for (long long r = 0; r < rows; ++r) {
        const std::vector<std::string>& row = bench.pool[static_cast<size_t>(r) % kPoolRows];
        for (size_t i = 0; i < columns.size(); ++i) {
            values[i] = row[columns[i] - 1];
        }
        double result = 0;
        if (prepared.EvaluateSafely(values, result, &valueLists, &setLists) == kFilterEvaluated && result != 0) {
            ++passed;
        }
    }
    const double elapsed = Seconds(start);

    // The text path on a tenth of the rows.
    std::vector<std::string> tokens;
    for (size_t c = 1; c <= 4; ++c) {
        std::string token(1, '$');
        token += std::to_string(c);
        token += '$';
        tokens.push_back(token);
    }
    const long long textRows = rows / 10 > 0 ? rows / 10 : 1;
    long long textPassed = 0;
    const auto textStart = std::chrono::steady_clock::now();
    for (long long r = 0; r < textRows; ++r) {
        const std::vector<std::string>& row = bench.pool[static_cast<size_t>(r) % kPoolRows];
        std::string text = compiled;
        for (size_t c = 0; c < row.size(); ++c) {
            text = ReplaceAll(text, tokens[c], row[c]);
        }
        double result = 0;
        if (EvaluateFilterSafely(text, result, &valueLists, &setLists) == kFilterEvaluated && result != 0) {
            ++textPassed;
        }
    }
    const double textElapsed = Seconds(textStart);

    std::printf("filter: %s  (%s)\n", bench.filterText.c_str(), bench.title.c_str());
    std::printf("  rows: %lld  passed: %.1f%%  seconds: %.3f\n", rows,
                100.0 * static_cast<double>(passed) / static_cast<double>(rows), elapsed);
    std::printf("rows_per_s: %.0f\n", static_cast<double>(rows) / elapsed);
    std::printf("  text_path_rows_per_s: %.0f  (passed %.1f%%)\n\n", static_cast<double>(textRows) / textElapsed,
                100.0 * static_cast<double>(textPassed) / static_cast<double>(textRows));
}

}  // namespace

int main(int argc, char** argv)
{
    const long long rows = argc > 1 ? std::atoll(argv[1]) : 10'000'000LL;
    if (rows <= 0) {
        std::fprintf(stderr, "usage: filter_bench [rows]\n");
        return 2;
    }
    FilterValueLists valueLists;
    FilterValueList& items = valueLists["mapval-guid-cb459a8rf7e1-1"];
    char buffer[32];
    for (unsigned i = 0; i < 1000; ++i) {
        std::snprintf(buffer, sizeof buffer, "item%05u", i * 2);  // every other value of the pool
        items.Add(buffer);
    }
    const FilterSetLists setLists;

    const auto pool = MakePool(2024);
    const Bench benches[] = {
        {"number and prefix", "$3 > 100 and $2 begw \"A\"", pool},
        {"date comparison", "$4 d< \"2020-06-15\"", pool},
        {"in a list of 1,000 items", "$1 in \"mapval-guid-cb459a8rf7e1-1\"", pool},
    };
    for (const Bench& bench : benches) {
        Run(bench, rows, valueLists, setLists);
    }
    return 0;
}
