// Times shuffle, N random rows and de-duplication on a file, and writes the test file they run on.
//
// Usage:
//   shuffle_dedup_bench generate FILE [rows=11000000] [repeat_percent=2] [values=100000] [seed=1]
//   shuffle_dedup_bench shuffle SOURCE RESULT [header=0|1] [seed=S]
//   shuffle_dedup_bench random SOURCE RESULT n=N [header=0|1] [seed=S]
//   shuffle_dedup_bench dedup SOURCE RESULT [columns=*|LIST] [match_case=0|1] [duplicates=PATH]
// `seed` replaces the clock seed of the draw, for repeatable runs. The source's side-car is neither read
// nor written (a private context folder). Prints the open (with its scan) and the operation's own time.
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "engine/app_settings.h"
#include "engine/standalone_shell.h"
#include "engine/vantrel_doc.h"
#include "operations/deduplicate_rows.h"
#include "operations/shuffle_rows.h"

namespace {

int Fail(const std::string& text)
{
    std::fprintf(stderr, "shuffle_dedup_bench: %s\n", text.c_str());
    return 1;
}

// Accepts only a whole decimal number: "12x", "" and " 12" fail, as does a value outside int64_t,
// while a leading '-' passes.
bool ParseInt(const std::string& text, int64_t& value)
{
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && ptr == text.data() + text.size();
}

// id, a key of about `values` distinct values, an amount, a date and a text; `repeatPercent` of the rows
// repeat an earlier row whole.
int Generate(const std::string& path, int64_t rows, int64_t repeatPercent, int64_t values, uint32_t seed)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        return Fail("cannot write " + path);
    }
    // The generator is seeded with `seed` alone, so the same arguments always write the same file.
    std::mt19937_64 random(seed);
    // Pool of written rows that later rows may repeat: the first 100000 rows fill it, then each
    // new row replaces a random slot with a chance of 1 in 64, so repeats can also come from late
    // in the file.
    std::vector<std::string> earlier;
    std::string row;
    std::string header = "id,key,amount,date,text\n";
    std::fwrite(header.data(), 1, header.size(), out);
    static const char* kWords[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel"};
    for (int64_t i = 1; i <= rows; ++i) {
        // The first row never repeats, because the pool is still empty. After that each row
        // repeats with a chance of about repeatPercent in 100 (2 gives about 2%). A repeat copies
        // the earlier row whole, id included, and the current id `i` is never written, so ids skip
        // and the header plus `rows` lines are still written.
        if (!earlier.empty() && static_cast<int64_t>(random() % 100) < repeatPercent) {
            const std::string& again = earlier[random() % earlier.size()];
            std::fwrite(again.data(), 1, again.size(), out);
            continue;
        }
        // Shape of a row: "7,K4213,583012.5,2024-3-17,\"echo golf ...\"". The amount's fraction,
        // month and day are not zero-padded, so a draw of 5 gives ".5", not ".05".
        row = std::to_string(i) + ",K" + std::to_string(random() % static_cast<uint64_t>(values)) + "," +
              std::to_string(random() % 1000000) + "." + std::to_string(random() % 100) + ",2024-" +
              std::to_string(1 + random() % 12) + "-" + std::to_string(1 + random() % 28) + ",\"";
        // Six words drawn from the eight, with single spaces between them and none after the last.
        for (int w = 0; w < 6; ++w) {
            row += kWords[random() % 8];
            row += w == 5 ? "" : " ";
        }
        row += "\"\n";
        std::fwrite(row.data(), 1, row.size(), out);
        if (earlier.size() < 100000) {
            earlier.push_back(row);
        } else if (random() % 64 == 0) {
            earlier[random() % earlier.size()] = row;
        }
    }
    std::fclose(out);
    // The count leaves out the header, so the file holds rows + 1 lines.
    std::printf("generated %s: %lld rows and a header\n", path.c_str(), static_cast<long long>(rows));
    return 0;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The seed is kept in a global because FixedSeed takes no arguments. main sets gSeed before it
// hands FixedSeed to the draw.
uint32_t gSeed = 0;
uint32_t FixedSeed()
{
    return gSeed;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        return Fail("usage: shuffle_dedup_bench generate|shuffle|random|dedup FILE [RESULT] [NAME=VALUE ...]");
    }
    const std::string operation = argv[1];
    std::map<std::string, std::string> options;
    // Options start after FILE for generate, and after SOURCE and RESULT for the other operations.
    const int firstOption = operation == "generate" ? 3 : 4;
    if (operation != "generate" && argc < 4) {
        return Fail("a source and a result are needed");
    }
    for (int i = firstOption; i < argc; ++i) {
        const char* eq = std::strchr(argv[i], '=');
        if (eq == nullptr) {
            return Fail(std::string("not NAME=VALUE: ") + argv[i]);
        }
        // The key is the text before the first '=' and the value is the rest, so "a=b=c" sets a to
        // "b=c". A repeated name keeps its last value.
        options[std::string(argv[i], static_cast<size_t>(eq - argv[i]))] = eq + 1;
    }
    // A missing option yields `fallback`. A present option that is not a number exits at once with
    // status 1, since the lambda returns the number and cannot hand Fail's status back to main.
    auto number = [&](const char* name, int64_t fallback) {
        int64_t value = fallback;
        const auto it = options.find(name);
        if (it != options.end() && !ParseInt(it->second, value)) {
            std::fprintf(stderr, "shuffle_dedup_bench: %s= wants a number\n", name);
            std::exit(1);
        }
        return value;
    };
    if (operation == "generate") {
        // The seed is cut to 32 bits, so seed=4294967297 draws like seed=1.
        return Generate(argv[2], number("rows", 11000000), number("repeat_percent", 2), number("values", 100000),
                        static_cast<uint32_t>(number("seed", 1)));
    }
    const std::string sourcePath = argv[2];
    const std::string resultPath = argv[3];

    // The process id makes the folder name differ between runs that overlap. Cleanup removes the
    // folder on each return from main below, and takes errors into `ec` instead of throwing.
    const std::filesystem::path context =
        std::filesystem::temp_directory_path() / ("shuffle-bench-context-" + std::to_string(::getpid()));
    std::filesystem::create_directories(context);
    struct Cleanup {
        std::filesystem::path path;
        ~Cleanup()
        {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    } cleanup{context};
    StandaloneShellServices shell;
    shell.settings.SetDefaultParsingRules();
    shell.settings.ContextFolder = context.string();

    // The open time covers building the document and scanning it to its end.
    const auto openStart = std::chrono::steady_clock::now();
    auto doc = std::make_unique<CVantrelDoc>(&shell);
    if (!doc->OnOpenDocument(sourcePath, false)) {
        return Fail("the source could not be opened");
    }
    {
        bool complete = false;
        {
            // The completion flag and, below, the row and column counts are read under the
            // document's lock.
            std::lock_guard<std::mutex> guard(doc->lock);
            complete = doc->scanComplete;
        }
        // The scan starts only when it is neither complete nor running. The loop then polls every
        // millisecond until the scan thread is no longer active.
        if (!complete && !doc->ScanThreadActive()) {
            doc->StartScan();
        }
        while (doc->ScanThreadActive()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        doc->StopScanThread();
    }
    int32_t rows = 0;
    int32_t columns = 0;
    {
        std::lock_guard<std::mutex> guard(doc->lock);
        rows = doc->rowCount;
        columns = doc->columnCount;
    }
    std::printf("open and scan: %.3f s, %d rows, %d columns\n", Seconds(openStart), rows, columns);

    RunControl control;
    RunResult result;
    const auto start = std::chrono::steady_clock::now();
    int64_t written = 0;
    int64_t removed = 0;
    if (operation == "shuffle" || operation == "random") {
        RandomRowsInfo info;
        info.sourcePath = sourcePath;
        info.resultPath = resultPath;
        info.header = number("header", 0) != 0;
        info.rule = doc->rule;
        info.ruleAssigned = doc->ruleAssigned;
        info.sourceRows = rows;
        info.columns = columns;
        info.lineEnd = doc->lineEnding;
        // Shuffle writes every data row: for 11000001 rows with header=1 it writes 11000000.
        // Random writes n rows, 1000 by default.
        info.rowsToWrite =
            operation == "shuffle" ? rows - (info.header ? 1 : 0) : static_cast<int32_t>(number("n", 1000));
        // Without seed= the draw keeps the seedClock the info already holds.
        if (options.count("seed") != 0) {
            gSeed = static_cast<uint32_t>(number("seed", 0));
            info.seedClock = FixedSeed;
        }
        result = RunShuffleOrRandomRows(info, *doc, shell.settings, control);
        // The count includes the header line when there is one.
        written = info.rowsToWrite + (info.header ? 1 : 0);
    } else if (operation == "dedup") {
        CFileExtractInfo request;
        request.kind = kExtractDeduplicate;
        request.sourcePath = sourcePath;
        request.resultPath = resultPath;
        request.duplicatesPath = options.count("duplicates") != 0 ? options["duplicates"] : "";
        request.rule = doc->rule;
        request.ruleAssigned = doc->ruleAssigned;
        request.lineEnding = doc->lineEnding;
        // One range that covers every row, 1 to rows.
        request.rowRanges = {{1, rows}};
        // match_case defaults to 1, so case is ignored only when match_case=0 is given.
        request.ignoreCase = number("match_case", 1) == 0;
        const std::string list = options.count("columns") != 0 ? options["columns"] : "*";
        if (list == "*") {
            request.filterColumns = {{1, columns}};
        } else {
            // "2,4..5" gives {2,2} and {4,5}. The loop ends once `at` passes the end (size + 1
            // after the last item). An empty item, as in "2," or "4..", fails ParseInt. Ranges are
            // not checked against the column count or for order.
            size_t at = 0;
            while (at <= list.size()) {
                const size_t comma = std::min(list.find(',', at), list.size());
                const std::string item = list.substr(at, comma - at);
                const size_t dots = item.find("..");
                int64_t first = 0;
                int64_t last = 0;
                if (!ParseInt(item.substr(0, dots), first) ||
                    (dots != std::string::npos && !ParseInt(item.substr(dots + 2), last))) {
                    return Fail("columns= wants * or a list such as 2,4..5");
                }
                request.filterColumns.push_back(
                    {static_cast<int32_t>(first), static_cast<int32_t>(dots == std::string::npos ? first : last)});
                at = comma + 1;
            }
        }
        result = RunDeduplicate(request, *doc, shell.settings, control);
        written = request.writtenRows;
        removed = request.duplicateRows;
    } else {
        return Fail("unknown operation " + operation);
    }
    // The time is taken before the status check but is printed only for a completed run.
    const double seconds = Seconds(start);
    if (result.status != RunStatus::kCompleted) {
        return Fail("the operation failed: " + result.message);
    }
    // removed stays 0 for shuffle and random.
    std::printf("%s: %.3f s, %lld rows written, %lld rows removed\n", operation.c_str(), seconds,
                static_cast<long long>(written), static_cast<long long>(removed));
    return 0;
}
