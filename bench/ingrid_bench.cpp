// Runs one in-grid operation on a file as the program's worker would and prints its figures.
//
// Usage: ingrid_bench --file F --op OP [--text T] [--replace R] [--column C] [--rows N]
//   find     the first cell holding T (all columns, or column C), rows 1..N (default all)
//   count    every occurrence of T
//   replace  every occurrence of T replaced by R (stored in the edit overlay; the file is not written)
// Prints one "key: value" line each: rows, cells_changed, seconds (the run, the open and the scan not
// counted), peak_rss_mb, and for find and count grep_seconds (`grep -c -F T F`, run here) and
// find_vs_grep (seconds / grep_seconds). A failed run exits with 1 and its text.
//
// Each operation is one entry of kOps: a name and a function that runs it on the open document.
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>

#include "engine/app_settings.h"
#include "engine/find_replace.h"
#include "engine/row_source.h"
#include "engine/standalone_shell.h"
#include "engine/vantrel_doc.h"
#include "peak_rss.h"

namespace {

struct BenchArgs {
    std::string file;
    std::string op;
    std::string text;
    std::string replace;
    int32_t column = 0;  // 0: every column
    int32_t rows = 0;    // 0: every row
};

// What an operation reports besides its time.
struct OpFigures {
    int64_t rows = 0;
    int64_t cellsChanged = 0;
    bool comparesWithGrep = false;
    std::string failure;
};

// `grep -c -F text file`, timed; -1 when grep could not run.
double GrepSeconds(const std::string& text, const std::string& file)
{
    std::fflush(stdout);  // the child must not write what this process has buffered
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) {
        return -1;
    }
    if (pid == 0) {
        // Not /dev/null: grep stops at the first match when it sees its output discarded.
        std::FILE* sink = std::tmpfile();
        if (sink == nullptr || ::dup2(::fileno(sink), STDOUT_FILENO) < 0) {
            ::_exit(127);
        }
        ::execlp("grep", "grep", "-c", "-F", "--", text.c_str(), file.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) {
        return -1;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs the find body on this thread as the worker does (its own row source, a fresh context).
OpFigures RunFind(CVantrelDoc& doc, const BenchArgs& args, int32_t mode, bool count)
{
    OpFigures figures;
    int32_t rows = 0;
    int32_t columns = 0;
    {
        std::lock_guard<std::mutex> guard(doc.lock);
        rows = doc.rowCount;
        columns = doc.columnCount;
    }
    if (args.rows > 0) {
        rows = std::min(rows, args.rows);
    }
    FindRequest request;
    request.mode = mode;
    request.searchKind = FIND_KIND_TEXT;
    request.findText = args.text;
    request.replaceText = args.replace;
    request.replaceWithBlank = args.replace.empty();
    request.countOccurrences = count;
    request.columnRanges = {args.column > 0 ? IntRange{args.column, args.column} : IntRange{1, columns}};
    request.rowRanges = {{1, rows}};
    request.rowsToSearch = rows;
    RowSource source(doc);
    std::stop_source stop;
    OperationContext context(
        stop.get_token(), doc.Settings(), doc.memoryMonitor, [&stop] { stop.request_stop(); }, [](int32_t) {});
    const Outcome outcome = RunFindReplace(request, source, context, doc, OverlayCellWriter(doc));
    if (outcome.kind != OutcomeKind::Completed) {
        figures.failure = outcome.text.empty() ? "the search did not complete" : outcome.text;
    }
    figures.rows = request.rowsSearched;
    figures.cellsChanged = mode == FIND_MODE_REPLACE_ALL ? request.matchCount : 0;
    figures.comparesWithGrep = mode != FIND_MODE_REPLACE_ALL;
    std::fprintf(stdout, "%s: %lld\n", count || mode == FIND_MODE_REPLACE_ALL ? "occurrences" : "found_row",
                 static_cast<long long>(count || mode == FIND_MODE_REPLACE_ALL ? request.matchCount
                                                                               : request.position.row));
    return figures;
}

struct BenchOp {
    const char* name;
    OpFigures (*run)(CVantrelDoc& doc, const BenchArgs& args);
};

// The operations this benchmark runs; others are added as entries here.
const BenchOp kOps[] = {
    {"find", [](CVantrelDoc& doc, const BenchArgs& args) { return RunFind(doc, args, FIND_MODE_FIND, false); }},
    {"count", [](CVantrelDoc& doc, const BenchArgs& args) { return RunFind(doc, args, FIND_MODE_FIND, true); }},
    {"replace",
     [](CVantrelDoc& doc, const BenchArgs& args) { return RunFind(doc, args, FIND_MODE_REPLACE_ALL, false); }},
};

int Fail(const std::string& text)
{
    std::fprintf(stderr, "%s\n", text.c_str());
    return 1;
}

bool ParseInt(std::string_view text, int32_t& value)
{
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    return r.ec == std::errc() && r.ptr == text.data() + text.size() && value >= 0;
}

int Usage()
{
    return Fail("usage: ingrid_bench --file F --op find|count|replace [--text T] [--replace R] [--column C] "
                "[--rows N]");
}

}  // namespace

int main(int argc, char** argv)
{
    BenchArgs args;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const std::string value = argv[i + 1];
        if (key == "--file") {
            args.file = value;
        } else if (key == "--op") {
            args.op = value;
        } else if (key == "--text") {
            args.text = value;
        } else if (key == "--replace") {
            args.replace = value;
        } else if (key == "--column") {
            if (!ParseInt(value, args.column)) {
                return Usage();
            }
        } else if (key == "--rows") {
            if (!ParseInt(value, args.rows)) {
                return Usage();
            }
        } else {
            return Usage();
        }
    }
    const BenchOp* op = nullptr;
    for (const BenchOp& candidate : kOps) {
        if (args.op == candidate.name) {
            op = &candidate;
        }
    }
    if (args.file.empty() || op == nullptr) {
        return Usage();
    }

    // A private context folder: the file's side-car is neither read nor written.
    const std::filesystem::path context =
        std::filesystem::temp_directory_path() / ("ingrid-bench-context-" + std::to_string(::getpid()));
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
    auto doc = std::make_unique<CVantrelDoc>(&shell);
    if (!doc->OnOpenDocument(args.file, false)) {
        return Fail("the file could not be opened");
    }
    {
        bool complete = false;
        {
            std::lock_guard<std::mutex> guard(doc->lock);
            complete = doc->scanComplete;
        }
        if (!complete && !doc->ScanThreadActive()) {
            doc->StartScan();
        }
        while (doc->ScanThreadActive()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        doc->StopScanThread();
    }

    const auto start = std::chrono::steady_clock::now();
    const OpFigures figures = op->run(*doc, args);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!figures.failure.empty()) {
        return Fail(figures.failure);
    }
    std::printf("rows: %lld\ncells_changed: %lld\nseconds: %.3f\npeak_rss_mb: %.1f\n",
                static_cast<long long>(figures.rows), static_cast<long long>(figures.cellsChanged), seconds,
                PeakRssMb());
    if (figures.comparesWithGrep) {
        const double grep = GrepSeconds(args.text, args.file);
        std::printf("grep_seconds: %.3f\n", grep);
        if (grep > 0) {
            std::printf("find_vs_grep: %.2f\n", seconds / grep);
        }
    }
    return 0;
}
