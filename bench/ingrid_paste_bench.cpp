// Measures the clipboard copy of whole rows and the paste of whole rows from another open file.
//
// Usage: ingrid_paste_bench --file F --op copy-rows|paste-rows [--rows N] [--column C]
//   copy-rows   composes rows 1..N (every column, or column C alone) as the clipboard gets them;
//   paste-rows  opens F a second time as the target and pastes rows 1..N of F's columns (or C) over its
//               rows 1..N, reading the source through a reader of the paste's own.
// Prints one "key: value" line each: rows, cells_changed, seconds, peak_rss_mb, and for copy-rows
// clipboard_bytes.
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "engine/app_settings.h"
#include "engine/cut_copy.h"
#include "engine/mem_status.h"
#include "engine/paste.h"
#include "engine/row_source.h"
#include "engine/standalone_shell.h"
#include "engine/vantrel_doc.h"

namespace {

// Wall time from `since` to now, on the steady clock, so a change of the system clock during a run
// does not skew it.
double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

long PeakRssMb()
{
    // ru_maxrss is the process's highest resident size so far; where getrusage reports it in
    // kilobytes, as Linux does, dividing by 1024 gives whole MiB, rounded down.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

const char* Arg(int argc, char** argv, const char* name)
{
    // Looks only at pairs, so a name given as the last argument, with no value after it, is not
    // found; the first match wins and the value points into argv.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) {
            return argv[i + 1];
        }
    }
    return nullptr;
}

// Returns null when the open fails; otherwise polls every 20 ms, under the document's lock, until
// scanComplete is set, restarting the scan thread whenever it has ended before the scan completed,
// then stops the thread so no scan runs during the measured operation.
std::unique_ptr<CVantrelDoc> OpenScanned(StandaloneShellServices& shell, const char* file)
{
    auto doc = std::make_unique<CVantrelDoc>(&shell);
    if (!doc->OnOpenDocument(file, false)) {
        return nullptr;
    }
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(doc->lock);
            if (doc->scanComplete) {
                break;
            }
        }
        if (!doc->ScanThreadActive()) {
            doc->StartScanThread();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    doc->StopScanThread();
    return doc;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* file = Arg(argc, argv, "--file");
    const char* op = Arg(argc, argv, "--op");
    if (file == nullptr || op == nullptr ||
        (std::strcmp(op, "copy-rows") != 0 && std::strcmp(op, "paste-rows") != 0)) {
        std::fprintf(stderr, "usage: ingrid_paste_bench --file F --op copy-rows|paste-rows [--rows N] [--column C]\n");
        return 2;
    }
    // Without --rows the bench asks for 1,000,000 rows; atol gives 0 for text that is not a
    // number.
    const long wantedRows = Arg(argc, argv, "--rows") ? std::atol(Arg(argc, argv, "--rows")) : 1000000;
    // 0, either given or by default, stands for every column.
    const long column = Arg(argc, argv, "--column") ? std::atol(Arg(argc, argv, "--column")) : 0;

    StandaloneShellServices shell;
    shell.settings.SetDefaultParsingRules();
    // Side-cars go to a folder of the benchmark's own, never the user's.
    shell.settings.ContextFolder = "/tmp/ingrid_paste_bench_context";
    ::mkdir(shell.settings.ContextFolder.c_str(), 0700);
    auto source = OpenScanned(shell, file);
    if (source == nullptr) {
        std::fprintf(stderr, "cannot open %s\n", file);
        return 1;
    }
    int32_t rows = 0;
    int32_t columns = 0;
    {
        std::lock_guard<std::mutex> guard(source->lock);
        // The rows wanted are capped at the file's rows: --rows 5000 on a file of 1200 rows
        // handles 1200.
        rows = static_cast<int32_t>(std::min<long>(wantedRows, source->rowCount));
        columns = source->columnCount;
    }
    // With --column 3, left and right are both 3 and cells equals rows; with no column and 10
    // columns, the area is columns 1..10 and cells is rows * 10, counted in 64 bits.
    const int32_t left = column > 0 ? static_cast<int32_t>(column) : 1;
    const int32_t right = column > 0 ? static_cast<int32_t>(column) : columns;
    const CGridSelection area(left, 1, right, rows);
    const int64_t cells = int64_t{rows} * (right - left + 1);

    std::stop_source stop;
    // Every context shares the one stop source: its stop callback requests a stop on it, and its
    // progress callback does nothing.
    const auto makeContext = [&](CVantrelDoc& doc) {
        return std::make_unique<OperationContext>(stop.get_token(), shell.settings, doc.memoryMonitor,
                                                  [&stop] { stop.request_stop(); }, [](int32_t) {});
    };

    if (std::strcmp(op, "copy-rows") == 0) {
        // The area is put in the document's selection before the clipboard request is made from
        // the document.
        source->selection = area;
        std::unique_ptr<CCopyInfo> request = MakeClipboardRequest(*source, false);
        RowSource reader(*source);
        auto context = makeContext(*source);
        // Only CopyToClipboardRun is timed; the request, reader and context are built before the
        // clock starts.
        const auto start = std::chrono::steady_clock::now();
        const Outcome outcome = CopyToClipboardRun(*request, *source, reader, *context);
        const double seconds = Seconds(start);
        // Null when the outcome carries no ClipboardReport, which is treated as a failure like any
        // outcome other than Completed.
        const auto* report = dynamic_cast<const ClipboardReport*>(outcome.report.get());
        if (outcome.kind != OutcomeKind::Completed || report == nullptr) {
            std::fprintf(stderr, "copy failed: %s\n", outcome.text.c_str());
            return 1;
        }
        // cells_changed is always 0 here, as a copy writes only the clipboard text, whose size is
        // clipboard_bytes.
        std::printf("rows: %d\ncells_changed: 0\nseconds: %.3f\npeak_rss_mb: %ld\nclipboard_bytes: %zu\n", rows,
                    seconds, PeakRssMb(), report->text.size());
        return 0;
    }

    // A second document on the same file, scanned in full, so the paste's target differs from its
    // source.
    auto target = OpenScanned(shell, file);
    if (target == nullptr) {
        std::fprintf(stderr, "cannot open %s a second time\n", file);
        return 1;
    }
    // The cut-copy state is reset and the source registered with the area before CPasteInfo is
    // built from shell.cutCopy, which it is constructed from.
    shell.cutCopy.Reset();
    SetCutCopySource(*source, area, {}, kCopyKind);
    CPasteInfo request(shell.cutCopy);
    request.targetDocument = target->DocumentId();
    // Target area equals source area: rows 1..N of the chosen columns land on rows 1..N of the
    // same columns.
    request.targetArea = area;
    request.copyOrder = PASTE_FORWARD;
    request.operationName = "Paste";
    RowSource reader(*source);
    SourceUse use(*source);
    auto context = makeContext(*target);
    const auto start = std::chrono::steady_clock::now();
    const Outcome outcome = PasteRun(request, *target, *source, reader, *context);
    const double seconds = Seconds(start);
    if (outcome.kind != OutcomeKind::Completed) {
        std::fprintf(stderr, "paste failed: %s\n", outcome.text.c_str());
        return 1;
    }
    // cells_changed is the size of the area as computed above, not a count read back from the
    // target.
    std::printf("rows: %d\ncells_changed: %lld\nseconds: %.3f\npeak_rss_mb: %ld\n", rows,
                static_cast<long long>(cells), seconds, PeakRssMb());
    return 0;
}
