// Sorts a file on up to three keys, or splits it on a column's values, as the program would, and prints
// its figures.
//
// Usage: sort_bench OPERATION SOURCE RESULT [NAME=VALUE ...]
//   sort          key1=C:text|number|date:asc|desc [key2=...] [key3=...] header=0|1
//   split_values  column=C header=0|1   (RESULT is the name template holding %VAL)
//   either        rule=RULE (the rule string form, assigned before the run) nulls=N (ReplaceNullsWith)
// Prints rows_in, rows_out, files, seconds (run start to end, the open not counted), key_seconds (the key
// pass), peak_rss_mb; a failed run exits with 1 and its text.
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "engine/app_settings.h"
#include "operations/file_op_records.h"
#include "engine/row_source.h"
#include "engine/rule_detection.h"
#include "engine/standalone_shell.h"
#include "engine/vantrel_doc.h"
#include "operations/sort_split.h"

namespace {

using Clock = std::chrono::steady_clock;

bool ParseInt(std::string_view text, int32_t& value)
{
    // Parses into int32_t: text that is not wholly digits, or a number outside int32_t, returns
    // false.
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// "C:text|number|date:asc|desc"
bool ParseKey(std::string_view text, SortKey& key)
{
    // `a` is the first colon and `b` the second. With no first colon `b` stays npos and the key is
    // refused. "3:number:desc" gives column 3, type 2, descending. In "3:number:desc:x" the
    // direction "desc:x" is refused.
    const size_t a = text.find(':');
    const size_t b = a == std::string_view::npos ? a : text.find(':', a + 1);
    if (b == std::string_view::npos || !ParseInt(text.substr(0, a), key.column) || key.column < 1) {
        return false;
    }
    const std::string_view type = text.substr(a + 1, b - a - 1);
    const std::string_view direction = text.substr(b + 1);
    // Type codes are 1 for text, 2 for number and 3 for date; 0 marks an unknown type and makes
    // the key fail. The fields are written even when the key then fails.
    key.type = type == "text" ? 1 : type == "number" ? 2 : type == "date" ? 3 : 0;
    key.ascending = direction == "asc" ? 1 : 0;
    return key.type != 0 && (direction == "asc" || direction == "desc");
}

double PeakRssMb()
{
    // VmHWM is the peak resident size in kB. atof skips the spaces after "VmHWM:" and stops at "
    // kB". The result is 0 when the line is absent.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::atof(line.c_str() + 6) / 1024.0;
        }
    }
    return 0;
}

int Fail(const std::string& text)
{
    std::fprintf(stderr, "%s\n", text.c_str());
    return 1;
}

// The run never stops and never reports a memory limit. keyEnd records the first progress report
// that reaches half the total (done 100 of 200 counts), and key_seconds is measured to that
// moment.
class BenchControl : public SortRunControl {
public:
    bool StopRequested() const override { return false; }
    void ReportProgress(int64_t done, int64_t total) override
    {
        if (done * 2 >= total && keyEnd == Clock::time_point{}) {
            keyEnd = Clock::now();
        }
    }
    bool CheckMemoryLimit() override { return false; }
    bool OutOfMemory() const override { return false; }
    Clock::time_point keyEnd{};
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        return Fail("usage: sort_bench sort|split_values SOURCE RESULT [NAME=VALUE ...]");
    }
    const std::string operation = argv[1];
    const std::string sourcePath = argv[2];
    const std::string resultPath = argv[3];
    std::map<std::string, std::string> options;
    for (int i = 4; i < argc; ++i) {
        const char* eq = std::strchr(argv[i], '=');
        if (eq == nullptr) {
            return Fail(std::string("not NAME=VALUE: ") + argv[i]);
        }
        options[std::string(argv[i], static_cast<size_t>(eq - argv[i]))] = eq + 1;
    }

    // A private context folder: the source's side-car is neither read nor written.
    const std::filesystem::path context =
        std::filesystem::temp_directory_path() / ("sort-bench-context-" + std::to_string(::getpid()));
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
    // nulls= is parsed straight into the settings before the open, so the open already uses it.
    if (options.count("nulls") != 0 && !ParseInt(options["nulls"], shell.settings.ReplaceNullsWith)) {
        return Fail("nulls= wants a number");
    }
    auto doc = std::make_unique<CVantrelDoc>(&shell);
    if (!doc->OnOpenDocument(sourcePath, false)) {
        return Fail("the source could not be opened");
    }
    if (options.count("rule") != 0) {
        const CParsingRule rule{std::string_view(options["rule"])};
        // A rule that differs from the detected one is assigned after the scan is stopped. A
        // return of 0 means the assignment failed.
        if (!(doc->rule == rule)) {
            doc->StopScanThread();
            if (AssignParsingRule(*doc, rule) == 0) {
                return Fail("the rule could not be assigned");
            }
        }
    }
    // Polls every millisecond and starts the scan thread again whenever it is idle before the scan
    // completes, including after the rule assignment above.
    for (;;) {
        bool complete = false;
        {
            std::lock_guard<std::mutex> guard(doc->lock);
            complete = doc->scanComplete;
        }
        if (complete) {
            break;
        }
        if (!doc->ScanThreadActive()) {
            doc->StartScanThread();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    doc->StopScanThread();

    auto request = std::make_unique<CFileSortInfo>();
    SortSource source;
    {
        std::lock_guard<std::mutex> guard(doc->lock);
        source.rowCount = doc->rowCount;
        // The first row's offset comes from the first index entry, or 0 when the index is empty.
        source.firstRowOffset = doc->rowIndex.empty() ? 0 : doc->rowIndex.front().offset;
        request->sourceRows = doc->rowCount;
        request->sourceColumns = doc->columnCount;
    }
    request->sourcePath = sourcePath;
    request->resultPath = resultPath;
    request->rule = doc->rule;
    request->ruleAssigned = doc->ruleAssigned;
    request->lineEnding = doc->lineEnding;
    // operator[] makes an empty value when header= is absent, so only "1" turns the header on.
    request->header = options["header"] == "1";
    if (operation == "sort") {
        // Up to three keys; absent ones keep their defaults. Only key1 must be present and valid.
        for (int k = 0; k < 3; ++k) {
            const std::string name = "key" + std::to_string(k + 1);
            if (options.count(name) != 0 && !ParseKey(options[name], request->keys[static_cast<size_t>(k)])) {
                return Fail(name + "= wants C:text|number|date:asc|desc");
            }
        }
        if (request->keys[0].type == 0) {
            return Fail("sort wants key1=");
        }
    } else if (operation == "split_values") {
        // Splitting uses keys[0] as a text key on the chosen column.
        request->splitOnValues = true;
        if (!ParseInt(options["column"], request->keys[0].column) || request->keys[0].column < 1) {
            return Fail("split_values wants column=C");
        }
        request->keys[0].type = 1;
    } else {
        return Fail("unknown operation " + operation);
    }
    // Computed after every key is set, since it reads them.
    request->keyCombination = request->ComputeKeyCombination();

    RowSource rows(*doc);
    source.rows = &rows;
    source.path = sourcePath;
    source.replacement = doc->mainFile.Replacement();
    source.protectedPaths = {sourcePath};
    BenchControl control;
    // The timing leaves out the open, the rule assignment and the scan.
    const Clock::time_point start = Clock::now();
    const SortRunResult result = request->splitOnValues ? SplitOnValuesRun(*request, source, control)
                                                        : SortRun(*request, source, control);
    const Clock::time_point end = Clock::now();
    if (result.end != SortRunEnd::kCompleted) {
        return Fail("the run did not complete: " + result.text);
    }
    const int32_t header = request->header ? 1 : 0;
    std::printf("rows_in: %d\n", source.rowCount);
    // For a split, rows_out is derived from the source (rows minus the header), not from the
    // result. For a sort it is the result's writtenRows.
    std::printf("rows_out: %d\n", request->splitOnValues ? source.rowCount - header : result.writtenRows);
    std::printf("files: %zu\n", result.files.size());
    std::printf("seconds: %.3f\n", std::chrono::duration<double>(end - start).count());
    std::printf("key_seconds: %.3f\n", std::chrono::duration<double>(control.keyEnd - start).count());
    std::printf("peak_rss_mb: %.1f\n", PeakRssMb());
    return 0;
}
