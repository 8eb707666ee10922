// Runs one in-grid operation on a file as the program's worker would and prints its figures.
//
// Usage: ingrid_bench --file F --op OP [--text T] [--replace R] [--column C] [--rows N] [--threads N]
//   find          the first cell holding T (all columns, or column C), rows 1..N (default all)
//   count         every occurrence of T
//   replace       every occurrence of T replaced by R (stored in the edit overlay; the file is not written)
//   clear-column  Clear Contents of column C (default 1), rows 1..N (default all): the fill worker's body
//   split-column  column C split at T (default ",") into two new columns right of it, rows 1..N
//   copy-rows     rows 1..N (default 1,000,000; every column, or column C) composed as the clipboard gets
//                 them; prints clipboard_bytes
//   paste-rows    F opened a second time as the target; rows 1..N (default 1,000,000) of F's columns (or C)
//                 pasted over its rows 1..N, the source read through a reader of the paste's own
// --threads: the threads a run may use, its worker included (default: the hardware's; 1 keeps the whole
// run on its worker).
// Prints one "key: value" line each: rows, cells_changed, seconds (the run, the open and the scan not
// counted), cpu_seconds (the process's CPU time over the same span, every thread of the run: on a loaded
// machine the wall time mostly measures waiting), peak_rss_mb, overlay_bytes (the edited cells held
// afterwards), threads (what the run may use), and for find
// and count grep_seconds (`grep -c -F T F`, run here) and find_vs_grep (seconds / grep_seconds). A failed
// run exits with 1 and its text.
//
// Each operation is one entry of kOps: a name and a function that runs it on the open document.
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>

#include "engine/common/run_pool.h"
#include "engine/document/operation_results.h"
#include "engine/document/standalone_shell.h"
#include "engine/document/vantrel_doc.h"
#include "engine/document/vantrel_doc_structure.h"
#include "engine/in_grid/cut_copy.h"
#include "engine/in_grid/fill_worker.h"
#include "engine/in_grid/find_replace.h"
#include "engine/in_grid/op_records.h"
#include "engine/in_grid/paste.h"
#include "engine/in_grid/split_join_columns.h"
#include "engine/reading/row_source.h"
#include "engine/settings/app_settings.h"
#include "engine/writing/document_facts.h"
#include "peak_rss.h"
#include "scan_to_end.h"

namespace {

struct BenchArgs {
    std::string file;
    std::string op;
    std::string text;
    std::string replace;
    int32_t column = 0;  // 0: every column
    int32_t rows = 0;    // 0: every row (copy-rows and paste-rows: 1,000,000)
};

// What an operation reports besides its time.
struct OpFigures {
    int64_t rows = 0;
    int64_t cellsChanged = 0;
    bool comparesWithGrep = false;
    std::string failure;
    std::string extra;  // further "key: value" lines
};

double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The whole grid of an opened document: columns 1..columnCount of rows 1..rowCount.
CGridSelection WholeGrid(const CVantrelDoc& doc)
{
    const DocumentIndex::SnapshotPtr index = doc.fileIndex.Snap();
    return CGridSelection(1, 1, index->columnCount, index->rowCount);
}

// A context for a body run on this thread, as the worker would give it.
struct BenchContext {
    std::stop_source stop;
    OperationContext context;
    explicit BenchContext(CVantrelDoc& doc)
        : context(
              stop.get_token(), doc.Settings(), doc.memoryMonitor, [this] { stop.request_stop(); }, [](int32_t) {})
    {
    }
};

std::string OutcomeFailure(const Outcome& outcome, const char* what)
{
    if (outcome.kind == OutcomeKind::Completed) {
        return {};
    }
    return std::string(what) + " did not complete" + (outcome.text.empty() ? "" : ": " + outcome.text);
}

OpFigures RunClearColumn(CVantrelDoc& doc, const BenchArgs& args)
{
    OpFigures figures;
    const int32_t all = WholeGrid(doc).bottom;
    const int32_t rows = args.rows > 0 ? std::min(args.rows, all) : all;
    CFillInfo request;
    request.document = doc.DocumentId();
    request.area = CGridSelection(std::max(args.column, 1), 1, std::max(args.column, 1), rows);
    request.operationName = "Delete";
    BenchContext run(doc);
    figures.failure = OutcomeFailure(FillRun(request, doc.overlay, run.context), "the clear");
    figures.rows = rows;
    figures.cellsChanged = rows;
    return figures;
}

OpFigures RunSplitColumn(CVantrelDoc& doc, const BenchArgs& args)
{
    OpFigures figures;
    const int32_t all = WholeGrid(doc).bottom;
    const int32_t rows = args.rows > 0 ? std::min(args.rows, all) : all;
    const int32_t column = std::max(args.column, 1);
    const std::string separator = args.text.empty() ? "," : args.text;
    CColumnOpInfo request;
    request.kind = ColumnOpKind::kSplit;
    request.sourceDocument = doc.DocumentId();
    request.sourceArea = CGridSelection(column, 1, column, rows);
    request.targetArea = CGridSelection(column + 1, 1, column + 2, rows);
    request.rule = MakeColumnOpRule(separator.size() == 1 ? kTypeNameCharDelimited : kTypeNameTextDelimited, separator);
    if (InsertEmptyColumns(doc, column + 1, 2) != 2) {
        figures.failure = "the new columns could not be inserted";
        return figures;
    }
    RowSource source(doc.ReadView());
    BenchContext run(doc);
    figures.failure = OutcomeFailure(SplitOrJoinColumnRun(request, doc.QuoteChar(), CellQuoting::ForRule(doc.rule),
                                                          source, doc.overlay, run.context),
                                     "the split");
    figures.rows = rows;
    figures.cellsChanged = doc.overlay.Read().Cells().CellCount();
    return figures;
}

// The area of copy-rows and paste-rows: rows 1..N of every column, or of column C.
CGridSelection RowsArea(const CVantrelDoc& doc, const BenchArgs& args)
{
    const CGridSelection grid = WholeGrid(doc);
    const int32_t rows = std::min(args.rows > 0 ? args.rows : 1000000, grid.bottom);
    const int32_t left = args.column > 0 ? args.column : 1;
    const int32_t right = args.column > 0 ? args.column : grid.right;
    return CGridSelection(left, 1, right, rows);
}

OpFigures RunCopyRows(CVantrelDoc& doc, const BenchArgs& args)
{
    OpFigures figures;
    const CGridSelection area = RowsArea(doc, args);
    doc.viewState.selection = area;
    std::unique_ptr<CCopyInfo> request = MakeClipboardRequest(doc, false);
    RowSource reader(doc.ReadView());
    BenchContext run(doc);
    const Outcome outcome = CopyToClipboardRun(*request, FactsOf(doc), reader, run.context);
    const auto* report = dynamic_cast<const ClipboardReport*>(outcome.report.get());
    figures.failure = OutcomeFailure(outcome, "the copy");
    if (figures.failure.empty() && report == nullptr) {
        figures.failure = "the copy gave no text";
    }
    figures.rows = area.RowCount();
    if (report != nullptr) {
        figures.extra = "clipboard_bytes: " + std::to_string(report->text.size()) + "\n";
    }
    return figures;
}

// paste-rows: the second opening of the file, opened and scanned by main before the clock starts.
CVantrelDoc* gTarget = nullptr;

OpFigures RunPasteRows(CVantrelDoc& source, const BenchArgs& args)
{
    OpFigures figures;
    const CGridSelection area = RowsArea(source, args);
    CCopyInfo& record = source.Shell()->CutCopyRecord();
    record.Reset();
    SetCutCopySource(source, area, {}, kCopyKind);
    CPasteInfo request(record);
    request.targetDocument = gTarget->DocumentId();
    request.targetArea = area;
    request.copyOrder = PASTE_FORWARD;
    request.operationName = "Paste";
    RowSource reader(source.ReadView());
    SourceUse use(source);
    BenchContext run(*gTarget);
    figures.failure = OutcomeFailure(PasteRun(request, *gTarget, source, reader, run.context), "the paste");
    figures.rows = area.RowCount();
    figures.cellsChanged = area.RowCount() * area.ColumnCount();
    return figures;
}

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
        const DocumentIndex::SnapshotPtr index = doc.fileIndex.Snap();
        rows = index->rowCount;
        columns = index->columnCount;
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
    RowSource source(doc.ReadView());
    std::stop_source stop;
    OperationContext context(
        stop.get_token(), doc.Settings(), doc.memoryMonitor, [&stop] { stop.request_stop(); }, [](int32_t) {});
    const DocumentFacts facts = FactsOf(doc);
    const Outcome outcome = RunFindReplace(request, source, context, facts, OverlayCellWriter(facts));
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
    {"clear-column", RunClearColumn},
    {"split-column", RunSplitColumn},
    {"copy-rows", RunCopyRows},
    {"paste-rows", RunPasteRows},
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
    return Fail("usage: ingrid_bench --file F --op find|count|replace|clear-column|split-column|copy-rows|"
                "paste-rows [--text T] [--replace R] [--column C] [--rows N] [--threads N]");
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
        } else if (key == "--threads") {
            int32_t threads = 0;
            if (!ParseInt(value, threads)) {
                return Usage();
            }
            SetRunThreads(threads);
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

    const PrivateContextFolder context("ingrid-bench-context-");

    StandaloneShellServices shell;
    shell.settings.SetDefaultParsingRules();
    shell.settings.ContextFolder = context.path.string();
    auto doc = std::make_unique<CVantrelDoc>(&shell);
    if (RunPrompts(doc->OnOpenDocument(args.file, false), platform::ShowMessageBox) == 0) {
        return Fail("the file could not be opened");
    }
    ScanToEnd(*doc);
    std::unique_ptr<CVantrelDoc> target;
    if (args.op == "paste-rows") {
        target = std::make_unique<CVantrelDoc>(&shell);
        if (RunPrompts(target->OnOpenDocument(args.file, false), platform::ShowMessageBox) == 0) {
            return Fail("the file could not be opened a second time");
        }
        ScanToEnd(*target);
        gTarget = target.get();
    }
    CVantrelDoc& changed = target ? *target : *doc;

    const double cpuStart = ProcessCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    const OpFigures figures = op->run(*doc, args);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpuSeconds = ProcessCpuSeconds() - cpuStart;
    if (!figures.failure.empty()) {
        return Fail(figures.failure);
    }
    std::printf("rows: %lld\ncells_changed: %lld\nseconds: %.3f\ncpu_seconds: %.3f\npeak_rss_mb: %.1f\n"
                "overlay_bytes: %zu\nthreads: %d\n",
                static_cast<long long>(figures.rows), static_cast<long long>(figures.cellsChanged), seconds, cpuSeconds,
                PeakRssMb(), changed.overlay.Read().Cells().MemoryBytes(), RunThreads());
    std::fputs(figures.extra.c_str(), stdout);
    if (figures.comparesWithGrep) {
        const double grep = GrepSeconds(args.text, args.file);
        std::printf("grep_seconds: %.3f\n", grep);
        if (grep > 0) {
            std::printf("find_vs_grep: %.2f\n", seconds / grep);
        }
    }
    return 0;
}
