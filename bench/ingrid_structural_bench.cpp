// Measures the in-grid structural edits on a large file: clearing a whole column (the fill worker's
// body) and splitting a column into two new ones (the column worker's body, reading every row).
//
// Usage: ingrid_structural_bench --file F --op clear-column|split-column [--column C] [--text T] [--rows N]
//   --column  the grid column (default 1); --text  the split separator (default ","); --rows  the rows
//   handled from row 1 (default all).
// Prints one "key: value" line each: rows, cells_changed, seconds, cpu_seconds (the thread's own CPU time
// over the same span: on a loaded machine the wall time mostly measures waiting), peak_rss_mb.
#include <sys/resource.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stop_token>
#include <string>
#include <thread>

#include "engine/app_settings.h"
#include "engine/fill_worker.h"
#include "engine/op_records.h"
#include "engine/operation_results.h"
#include "engine/row_source.h"
#include "engine/split_join_columns.h"
#include "engine/standalone_shell.h"
#include "engine/vantrel_doc.h"
#include "engine/vantrel_doc_structure.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// CPU time of the calling thread alone, from CLOCK_THREAD_CPUTIME_ID; time spent by other threads
// of the process is not included.
double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Polls every 20 ms under the document's lock until scanComplete, restarting the scan thread when
// it ended early, then stops it so no scan overlaps the measured edit.
void WaitForScan(CVantrelDoc& doc)
{
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(doc.lock);
            if (doc.scanComplete) {
                break;
            }
        }
        if (!doc.ScanThreadActive()) {
            doc.StartScanThread();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    doc.StopScanThread();
}

long PeakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

const char* Arg(int argc, char** argv, const char* name)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) {
            return argv[i + 1];
        }
    }
    return nullptr;
}

// Sums the cells of every row stored in the edit overlay; the document is freshly opened, so these
// are the cells the operation left in it.
int64_t StoredCells(const CVantrelDoc& doc)
{
    const EditOverlay::Reader edits = doc.overlay.Read();
    int64_t cells = 0;
    for (const auto& [rowId, row] : edits.Edits()) {
        cells += static_cast<int64_t>(row.size());
    }
    return cells;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* file = Arg(argc, argv, "--file");
    const char* op = Arg(argc, argv, "--op");
    if (file == nullptr || op == nullptr ||
        (std::strcmp(op, "clear-column") != 0 && std::strcmp(op, "split-column") != 0)) {
        std::fprintf(stderr, "usage: ingrid_structural_bench --file F --op clear-column|split-column [--column C] "
                             "[--text T] [--rows N]\n");
        return 2;
    }
    // Column 1 by default; atoi gives 0 for text that is not a number.
    const int32_t column = Arg(argc, argv, "--column") ? std::atoi(Arg(argc, argv, "--column")) : 1;
    const std::string text = Arg(argc, argv, "--text") ? Arg(argc, argv, "--text") : ",";
    // 0, given or by default, keeps every row of the file.
    const long rowsWanted = Arg(argc, argv, "--rows") ? std::atol(Arg(argc, argv, "--rows")) : 0;

    StandaloneShellServices shell;
    shell.settings.SetDefaultParsingRules();
    // No side-car is written: the bench never touches the user's folders.
    shell.settings.ContextSaveRowIndex = 0;
    shell.settings.ContextSaveColumnWidths = 0;
    shell.settings.ContextSaveRowHeights = 0;
    shell.settings.ContextSaveBookmarks = 0;
    auto doc = std::make_unique<CVantrelDoc>(&shell);
    if (!doc->OnOpenDocument(file, false)) {
        std::fprintf(stderr, "cannot open %s\n", file);
        return 1;
    }
    WaitForScan(*doc);
    int32_t rows = 0;
    {
        std::lock_guard<std::mutex> guard(doc->lock);
        rows = doc->rowCount;
    }
    // Only a positive --rows below the row count narrows the run: --rows 500 on 2000 rows handles
    // rows 1..500.
    if (rowsWanted > 0 && rowsWanted < rows) {
        rows = static_cast<int32_t>(rowsWanted);
    }

    std::stop_source stop;
    // The stop callback requests a stop on this bench's own stop source; the progress callback
    // does nothing.
    OperationContext context(stop.get_token(), shell.settings, doc->memoryMonitor, [&] { stop.request_stop(); },
                             [](int32_t) {});
    Outcome outcome;
    double seconds = 0;
    // Taken before either branch, so cpu_seconds also covers building the request and, for a
    // split, inserting the columns.
    const double cpuStart = ThreadCpuSeconds();
    if (std::strcmp(op, "clear-column") == 0) {
        CFillInfo request;
        request.document = doc->DocumentId();
        // One column from row 1 to the last row handled, run under the name "Delete".
        request.area = CGridSelection(column, 1, column, rows);
        request.operationName = "Delete";
        const auto start = std::chrono::steady_clock::now();
        outcome = FillRun(request, doc->overlay, context);
        seconds = Seconds(start);
    } else {
        CColumnOpInfo request;
        request.kind = COLUMN_OP_SPLIT;
        request.sourceDocument = doc->DocumentId();
        request.sourceArea = CGridSelection(column, 1, column, rows);
        // The two result columns sit right after the source: splitting column 4 writes columns 5
        // and 6.
        request.targetArea = CGridSelection(column + 1, 1, column + 2, rows);
        // A one-character separator such as "," gets a char-delimited rule; a longer one such as
        // "::" gets a text-delimited rule.
        request.rule = MakeColumnOpRule(text.size() == 1 ? kTypeNameCharDelimited : kTypeNameTextDelimited, text);
        // The clock starts before the insertion, so seconds includes inserting the two columns.
        const auto start = std::chrono::steady_clock::now();
        // Two empty columns go in at column + 1 before the split writes to them; any other count
        // returned ends the bench.
        if (InsertEmptyColumns(*doc, column + 1, 2) != 2) {
            std::fprintf(stderr, "cannot insert the new columns\n");
            return 1;
        }
        // Made after the insertion, so the rows are read with the new columns in place.
        RowSource source(*doc);
        outcome = SplitOrJoinColumnRun(request, doc->QuoteChar(), CellQuoting::ForRule(doc->rule), source,
                                       doc->overlay, context);
        seconds = Seconds(start);
    }
    const double cpuSeconds = ThreadCpuSeconds() - cpuStart;
    // A run that did not complete prints nothing on standard output.
    if (outcome.kind != OutcomeKind::Completed) {
        std::fprintf(stderr, "the operation did not complete: %s\n", outcome.text.c_str());
        return 1;
    }
    std::printf("rows: %d\n", rows);
    std::printf("cells_changed: %lld\n", static_cast<long long>(StoredCells(*doc)));
    std::printf("seconds: %.3f\n", seconds);
    std::printf("cpu_seconds: %.3f\n", cpuSeconds);
    std::printf("peak_rss_mb: %ld\n", PeakRssMb());
    return 0;
}
