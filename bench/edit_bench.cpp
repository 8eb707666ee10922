// Measures editing and saving a large file: random cell edits (every tenth holding a separator and a
// quote), inserted rows, a moved column, then a save (Save As with --separator) compared with a plain
// copy of the file, and a reopen that must find the saved index.
//
// Usage: edit_bench --file F --out PATH [--edit-cells N] [--insert-rows N] [--move-column A:B]
//                   [--separator TEXT] [--record-id] [--upper C] [--threads N] [--plain-edits]
// --plain-edits: no edit holds a separator or a quote (by default every tenth does, the first among them),
// so that the save of a file whose rule has no qualifier needs none added.
// --upper C puts column C under UPPER case, or --record-id adds the record-ID column (one of the two,
// before any edit), so the save rebuilds every row. --threads N: the threads the save may use (1: every
// row composed on the save's own thread; default: the machine's, at most 8).
// Prints one "key: value" line each: threads, rows, edits, map_bytes, overlay_bytes (and per edit),
// save_seconds, copy_seconds and save_vs_copy (a read and write copy with fsync), cp_seconds and save_vs_cp
// (the copy `cp` makes: by the kernel, then fsync), peak_rss_mb, reopen_scanned, rows_copied_as_blocks
// (rows the save copied with whole untouched segments of the source), rows_copied_in_runs (untouched rows
// copied as byte runs from segments holding edits), save_cpu_seconds (the CPU time of the save's thread
// and its pool) and save_worker_cpu_seconds (of the save's own thread alone).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/common/run_pool.h"
#include "engine/document/standalone_shell.h"
#include "engine/document/vantrel_doc.h"
#include "engine/reading/row_source.h"
#include "engine/settings/app_settings.h"
#include "engine/writing/document_save.h"
#include "platform/file.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A plain copy of the file with fsync, the yardstick of the save.
bool CopyFile(const std::string& from, const std::string& to)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (in < 0 || out < 0) {
        return false;
    }
    std::vector<char> buffer(size_t{4} << 20);
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (::write(out, buffer.data(), static_cast<size_t>(n)) != n) {
            ok = false;
            break;
        }
    }
    ok = ok && ::fsync(out) == 0;
    ::close(in);
    ::close(out);
    return ok;
}

// The copy `cp` makes: the kernel copies the file (copy_file_range), then fsync.
bool KernelCopyFile(const std::string& from, const std::string& to)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok = in >= 0 && out >= 0;
    while (ok) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t{1} << 30, 0);
        if (n <= 0) {
            ok = n == 0;
            break;
        }
    }
    ok = ok && ::fsync(out) == 0;
    if (in >= 0) {
        ::close(in);
    }
    if (out >= 0) {
        ::close(out);
    }
    return ok;
}

// Seconds of one copy of `from` to `to` (removed afterwards); -1 when it failed.
double TimedCopy(bool (*copy)(const std::string&, const std::string&), const std::string& from, const std::string& to)
{
    const auto start = std::chrono::steady_clock::now();
    const bool copied = copy(from, to);
    const double seconds = Seconds(start);
    ::unlink(to.c_str());
    return copied ? seconds : -1;
}

void WaitForScan(CVantrelDoc& doc)
{
    for (;;) {
        {
            const DocumentIndex::SnapshotPtr index = doc.fileIndex.Snap();
            if (index->scanComplete) {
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

// CPU time of this thread (CLOCK_THREAD_CPUTIME_ID) or of the whole process (CLOCK_PROCESS_CPUTIME_ID):
// the save's own work, apart from waiting for the disk or for a busy machine.
double CpuSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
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

}  // namespace

int main(int argc, char** argv)
{
    const char* file = Arg(argc, argv, "--file");
    const char* outPath = Arg(argc, argv, "--out");
    if (file == nullptr || outPath == nullptr) {
        std::fprintf(stderr,
                     "usage: edit_bench --file F --out PATH [--edit-cells N] [--insert-rows N] [--move-column A:B] "
                     "[--separator TEXT] [--record-id] [--upper C] [--threads N] [--plain-edits]\n");
        return 2;
    }
    const long editCells = Arg(argc, argv, "--edit-cells") ? std::atol(Arg(argc, argv, "--edit-cells")) : 0;
    const long insertRows = Arg(argc, argv, "--insert-rows") ? std::atol(Arg(argc, argv, "--insert-rows")) : 0;
    const char* move = Arg(argc, argv, "--move-column");
    const char* separator = Arg(argc, argv, "--separator");
    const char* upper = Arg(argc, argv, "--upper");
    if (const char* threads = Arg(argc, argv, "--threads")) {
        SetRunThreads(std::atoi(threads));
    }
    bool recordId = false;
    bool plainEdits = false;
    for (int i = 1; i < argc; ++i) {
        recordId = recordId || std::strcmp(argv[i], "--record-id") == 0;
        plainEdits = plainEdits || std::strcmp(argv[i], "--plain-edits") == 0;
    }

    StandaloneShellServices shell;
    shell.settings.SetDefaultParsingRules();
    // The side-cars go beside the output, never into the user's own folders.
    const std::string out(outPath);
    const size_t slash = out.rfind('/');
    shell.settings.ContextFolder = (slash == std::string::npos ? std::string(".") : out.substr(0, slash)) +
                                   "/edit_bench_context";
    ::mkdir(shell.settings.ContextFolder.c_str(), 0700);
    auto doc = std::make_unique<CVantrelDoc>(&shell);
    if (RunPrompts(doc->OnOpenDocument(file, false), platform::ShowMessageBox) == 0) {
        std::fprintf(stderr, "cannot open %s\n", file);
        return 1;
    }
    WaitForScan(*doc);
    int32_t rows = 0;
    int32_t columns = 0;
    {
        const DocumentIndex::SnapshotPtr index = doc->fileIndex.Snap();
        rows = index->rowCount;
        columns = index->columnCount;
    }

    if (upper != nullptr && recordId) {
        std::fprintf(stderr, "--upper and --record-id: one transformation at a time\n");
        return 2;
    }
    if (upper != nullptr) {
        const int32_t column = std::atoi(upper);
        doc->viewState.selection = CGridSelection(column, 1, column, rows);
        if (!doc->OnCustomCaseTransform(CCustom810::CaseKind::kUpper)) {
            std::fprintf(stderr, "cannot put column %d under UPPER case\n", column);
            return 1;
        }
    }
    if (recordId) {
        if (!doc->OnCustomAddRecordId()) {
            std::fprintf(stderr, "cannot add the record-ID column\n");
            return 1;
        }
        const DocumentIndex::SnapshotPtr index = doc->fileIndex.Snap();
        columns = index->columnCount;
    }

    std::mt19937_64 random(7);
    const std::string separatorText = doc->rule.GetSeparator();
    for (long i = 0; i < editCells; ++i) {
        const auto row = static_cast<int32_t>(1 + random() % static_cast<uint64_t>(rows));
        const auto column = static_cast<int32_t>(1 + random() % static_cast<uint64_t>(columns));
        std::string text = "edit " + std::to_string(i);
        if (i % 10 == 0 && !plainEdits) {
            text += separatorText + "\"q";
        }
        doc->UpdateCellText(column, row, text);
    }
    if ((insertRows > 0 || move != nullptr) && !doc->overlay.MapActive()) {
        doc->overlay.ActivateMap(rows, columns);
    }
    for (long i = 0; i < insertRows; ++i) {
        const auto at = static_cast<int32_t>(1 + random() % static_cast<uint64_t>(rows));
        if (doc->overlay.InsertMapEntries(MapAxis::kRows, at, 1)) {
            ++doc->fileIndex.Write()->rowCount;
        }
    }
    if (move != nullptr) {
        const int32_t from = std::atoi(move);
        const char* colon = std::strchr(move, ':');
        const int32_t to = colon != nullptr ? std::atoi(colon + 1) : from;
        std::vector<int32_t> order;
        for (int32_t c = 1; c <= columns; ++c) {
            if (c != from) {
                order.push_back(c);
            }
        }
        order.insert(order.begin() + std::clamp(to - 1, 0, static_cast<int32_t>(order.size())), from);
        doc->overlay.ReorderColumns(order);
    }
    doc->SetModifiedFlag(true);

    size_t mapBytes = 0;
    size_t overlayBytes = 0;
    {
        const EditOverlay::Reader edits = doc->overlay.Read();
        mapBytes = edits.Map().rowMap.MemoryBytes() + edits.Map().columnMap.capacity() * sizeof(int32_t);
        overlayBytes = edits.Cells().MemoryBytes();
    }

    std::unique_ptr<CParsingRule> newRule;
    if (separator != nullptr) {
        newRule = std::make_unique<CParsingRule>(doc->rule);
        newRule->delimiter = separator;
        newRule->qualifier = "{none}";
        newRule->consecutive = 0;
    }
    SaveRequest request = MakeSaveRequest(*doc, outPath, newRule.get());
    RowSource source(doc->ReadView());
    OperationContext context(
        std::stop_token(), shell.settings, doc->memoryMonitor, [] {}, [](int32_t) {});
    const auto saveStart = std::chrono::steady_clock::now();
    const double saveCpuStart = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double workerCpuStart = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const Outcome outcome = SaveRun(request, source, context);
    const double saveSeconds = Seconds(saveStart);
    const double saveCpuSeconds = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - saveCpuStart;
    const double workerCpuSeconds = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - workerCpuStart;
    if (outcome.kind != OutcomeKind::Completed) {
        std::fprintf(stderr, "save failed: %s\n", outcome.text.c_str());
        return 1;
    }
    auto* const report = static_cast<SaveReport*>(outcome.report.get());
    const int64_t blockRows = report->rowsCopiedAsBlocks;
    const int64_t runRows = report->rowsCopiedInRuns;
    if (report == nullptr || RunPrompts(FinishSave(*doc, *report), platform::ShowMessageBox) == 0) {
        std::fprintf(stderr, "finishing the save failed\n");
        return 1;
    }

    const std::string copyPath = std::string(outPath) + ".copy";
    const double copySeconds = TimedCopy(CopyFile, file, copyPath);
    const double cpSeconds = TimedCopy(KernelCopyFile, file, copyPath);
    if (copySeconds < 0 || cpSeconds < 0) {
        std::fprintf(stderr, "copy failed\n");
        return 1;
    }

    doc.reset();
    auto reopened = std::make_unique<CVantrelDoc>(&shell);
    bool scanned = true;
    if (RunPrompts(reopened->OnOpenDocument(outPath, false), platform::ShowMessageBox) != 0) {
        const DocumentIndex::SnapshotPtr index = reopened->fileIndex.Snap();
        scanned = !index->scanComplete;
    }

    std::printf("threads: %d\n", context.Threads());
    std::printf("rows: %d\n", rows);
    std::printf("edits: %ld\n", editCells);
    std::printf("map_bytes: %zu\n", mapBytes);
    std::printf("overlay_bytes: %zu\n", overlayBytes);
    if (editCells > 0) {
        std::printf("overlay_bytes_per_edit: %.1f\n",
                    static_cast<double>(overlayBytes) / static_cast<double>(editCells));
    }
    std::printf("rows_copied_as_blocks: %lld\n", static_cast<long long>(blockRows));
    std::printf("rows_copied_in_runs: %lld\n", static_cast<long long>(runRows));
    std::printf("save_seconds: %.3f\n", saveSeconds);
    std::printf("save_cpu_seconds: %.3f\n", saveCpuSeconds);
    std::printf("save_worker_cpu_seconds: %.3f\n", workerCpuSeconds);
    std::printf("copy_seconds: %.3f\n", copySeconds);
    std::printf("save_vs_copy: %.2f\n", copySeconds > 0 ? saveSeconds / copySeconds : 0.0);
    std::printf("cp_seconds: %.3f\n", cpSeconds);
    std::printf("save_vs_cp: %.2f\n", cpSeconds > 0 ? saveSeconds / cpSeconds : 0.0);
    std::printf("peak_rss_mb: %ld\n", PeakRssMb());
    std::printf("reopen_scanned: %s\n", scanned ? "yes" : "no");
    return 0;
}
