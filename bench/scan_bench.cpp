// Measures opening a data file: the first block, the full background scan against `wc -l` on the same
// file, the peak memory, and the reopen from the side-car. Optionally dumps rows through the document's
// own cell access.
//
// Usage: scan_bench --file F [--block-bytes N] [--rule TEXT] [--context-dir D] [--dump-rows A:B]
// --rule takes a rule in the settings' string form; it is the only rule tried, and assigned when it does
// not fit the first rows. --block-bytes sets the read chunk (2 MB by default).
// Prints one "key: value" line per figure (status_check_ms: how long the document takes to find its file
// unchanged after a change of its status alone, a chmod). Writes no file but the side-car (into --context-dir, by
// default a temporary folder that is removed at the end).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "engine/document/standalone_shell.h"
#include "engine/document/vantrel_doc.h"
#include "engine/in_grid/op_records.h"
#include "engine/open_scan/file_open.h"
#include "engine/open_scan/rule_detection.h"
#include "engine/reading/row_source.h"
#include "engine/settings/app_settings.h"
#include "engine/side_cars/file_context.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

bool ParseInt(std::string_view text, int64_t& value)
{
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && ptr == text.data() + text.size();
}

// Runs `wc -l file` (no shell) with its output discarded; milliseconds, or -1 when it cannot run.
double TimeWc(const std::string& file)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const char* args[] = {"wc", "-l", file.c_str(), nullptr};
    const auto start = Clock::now();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "wc", &actions, nullptr, const_cast<char* const*>(args), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        return -1;
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1;
    }
    return Milliseconds(start);
}

// User and system time of the whole process so far, in milliseconds.
double ProcessCpuMs()
{
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double PeakRssMb()
{
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

void WaitForScan(CVantrelDoc& doc)
{
    while (doc.ScanThreadActive()) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    doc.StopScanThread();
}

bool IsComplete(CVantrelDoc& doc)
{
    const DocumentIndex::SnapshotPtr index = doc.fileIndex.Snap();
    return index->scanComplete;
}

void WriteEscaped(std::string& out, std::string_view text)
{
    for (char c : text) {
        switch (c) {
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            out += c;
        }
    }
}

// Rows first..last (1-based) through the views' cell access, one line per row, cells TAB-separated.
void DumpRows(CVantrelDoc& doc, int64_t first, int64_t last)
{
    int32_t columns = 1;
    int32_t rows = 0;
    {
        const DocumentIndex::SnapshotPtr index = doc.fileIndex.Snap();
        columns = index->columnCount;
        rows = index->rowCount;
    }
    if (last > rows) {
        last = rows;
    }
    std::string line;
    RowSource source(doc.ReadView());
    source.SetColumns(1, columns);
    source.Seek(static_cast<int32_t>(first));
    RowView view;
    for (auto r = static_cast<int32_t>(first); r <= last; ++r) {
        if (!source.Next(view)) {
            std::fprintf(stderr, "row %d cannot be read\n", r);
            return;
        }
        line.clear();
        for (int32_t c = 1; c <= columns && view.Cell(c).exists; ++c) {
            if (c > 1) {
                line += '\t';
            }
            WriteEscaped(line, view.Cell(c).View());
        }
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
}

int Usage()
{
    std::fprintf(stderr, "usage: scan_bench --file F [--block-bytes N] [--rule TEXT] [--context-dir D] "
                         "[--dump-rows A:B]\n");
    return 2;
}

}  // namespace

int main(int argc, char* argv[])
{
    std::string file;
    std::string rule;
    std::string contextDir;
    int64_t blockBytes = 0;
    int64_t dumpFirst = 0;
    int64_t dumpLast = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (i + 1 >= argc) {
            return Usage();
        }
        const std::string_view value = argv[++i];
        if (arg == "--file") {
            file = value;
        } else if (arg == "--rule") {
            rule = value;
        } else if (arg == "--context-dir") {
            contextDir = value;
        } else if (arg == "--block-bytes") {
            if (!ParseInt(value, blockBytes) || blockBytes < 1 || blockBytes > 0x8000000) {
                return Usage();
            }
        } else if (arg == "--dump-rows") {
            const size_t colon = value.find(':');
            if (colon == std::string_view::npos || !ParseInt(value.substr(0, colon), dumpFirst) || dumpFirst < 1) {
                return Usage();
            }
            const std::string_view lastText = value.substr(colon + 1);
            if (lastText == "end") {
                dumpLast = kMaxRows;
            } else if (!ParseInt(lastText, dumpLast) || dumpLast < dumpFirst) {
                return Usage();
            }
        } else {
            return Usage();
        }
    }
    if (file.empty()) {
        return Usage();
    }
    file = std::filesystem::absolute(file).lexically_normal().string();
    bool temporaryContext = false;
    if (contextDir.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "vantrel-scan-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::fprintf(stderr, "cannot create a temporary folder\n");
            return 1;
        }
        contextDir = pattern;
        temporaryContext = true;
    }

    StandaloneShellServices shell;
    shell.settings.SetDefaultParsingRules();
    if (!rule.empty()) {
        shell.settings.VantrelRules = {rule};
    }
    shell.settings.ContextFolder = contextDir;
    ::mkdir(contextDir.c_str(), 0700);
    ReadSizes sizes;
    if (blockBytes > 0) {
        sizes.chunkSize = static_cast<uint32_t>(blockBytes);
    }
    // A side-car left by an earlier run would spare the scan being measured.
    const std::string sideCar = FindContextFileName(contextDir, shell.settings.ContextFileExtension, file);
    ::unlink(sideCar.c_str());

    // Warm the page cache, so that both readers meet the same cache.
    TimeWc(file);

    auto doc = std::make_unique<CVantrelDoc>(&shell);
    doc->readSizes = sizes;
    const double cpuBefore = ProcessCpuMs();
    const auto start = Clock::now();
    if (RunPrompts(doc->OnOpenDocument(file, false), platform::ShowMessageBox) == 0) {
        std::fprintf(stderr, "the file was not opened\n");
        return 1;
    }
    if (!rule.empty() && !(doc->rule == CParsingRule(rule))) {
        // The rule given does not fit the first rows: it is assigned, as the user would.
        if (RunPrompts(AssignParsingRule(*doc, CParsingRule(rule)), platform::ShowMessageBox) == 0) {
            std::fprintf(stderr, "the rule could not be assigned\n");
            return 1;
        }
        doc->StopScanThread();  // the assignment started the scan; it is restarted and timed below
    }
    const double firstBlockMs = Milliseconds(start);
    if (!IsComplete(*doc)) {
        doc->StartScan();
        WaitForScan(*doc);
    }
    const double scanMs = Milliseconds(start);
    // The scan runs below the window's priority: on a busy machine its wall time says more about the load than
    // about the scan, so its processor time is reported too.
    const double scanCpuMs = ProcessCpuMs() - cpuBefore;
    const double wcMs = TimeWc(file);
    const double megabytes = static_cast<double>(doc->mainFile.Length()) / 1048576.0;

    if (dumpFirst > 0) {
        DumpRows(*doc, dumpFirst, dumpLast);
    }
    int32_t rows = 0;
    int32_t columns = 0;
    size_t segments = 0;
    {
        const DocumentIndex::SnapshotPtr index = doc->fileIndex.Snap();
        rows = index->rowCount;
        columns = index->columnCount;
        segments = index->segments.size();
    }
    // The index's own memory: its entries and the row marks the scan noted inside its segments.
    const double indexKb = static_cast<double>(segments * sizeof(CSegmentOffset)) / 1024.0;
    const double rowMarksKb = static_cast<double>(doc->fileIndex.RowMarkBytes()) / 1024.0;
    const bool complete = IsComplete(*doc);
    // A change of the file's status alone (its own mode set again moves its change time): the document
    // checks the indexed bytes before it takes the file as unchanged.
    double statusCheckMs = -1;
    bool statusCheckKept = false;
    struct stat status {};
    if (::stat(file.c_str(), &status) == 0 && ::chmod(file.c_str(), status.st_mode & 07777) == 0) {
        const auto checkStart = Clock::now();
        statusCheckKept = doc->LookAtFileOnDisk() == DiskChange::kUnchanged;
        statusCheckMs = Milliseconds(checkStart);
    }
    std::string saveMessage;
    const bool saved = doc->SaveContextFile(&saveMessage);
    const std::string lineEnding = GetLineEndingText(*doc);
    const std::string ruleText = doc->rule.ToRuleString();
    doc.reset();

    auto again = std::make_unique<CVantrelDoc>(&shell);
    again->readSizes = sizes;
    const auto reopenStart = Clock::now();
    const bool reopened = RunPrompts(again->OnOpenDocument(file, false), platform::ShowMessageBox) != 0;
    const double reopenMs = Milliseconds(reopenStart);
    const bool reopenScanned = !reopened || !again->context.matched || !again->context.indexLoaded ||
                               !IsComplete(*again);
    again.reset();

    const double scanRate = megabytes / (scanMs / 1000.0);
    const double wcRate = wcMs > 0 ? megabytes / (wcMs / 1000.0) : 0.0;
    std::printf("rows: %d\n", rows);
    std::printf("columns: %d\n", columns);
    std::printf("segments: %zu\n", segments);
    std::printf("line_ending: %s\n", lineEnding.c_str());
    std::printf("rule: %s\n", ruleText.c_str());
    std::printf("complete: %s\n", complete ? "yes" : "no");
    std::printf("first_block_ms: %.2f\n", firstBlockMs);
    std::printf("scan_ms: %.1f\n", scanMs);
    std::printf("scan_mb_per_s: %.1f\n", scanRate);
    std::printf("scan_cpu_ms: %.1f\n", scanCpuMs);
    std::printf("scan_cpu_mb_per_s: %.1f\n", scanCpuMs > 0 ? megabytes / (scanCpuMs / 1000.0) : 0.0);
    std::printf("wc_mb_per_s: %.1f\n", wcRate);
    std::printf("scan_vs_wc: %.2f\n", wcRate > 0 ? scanRate / wcRate : 0.0);
    std::printf("peak_rss_mb: %.1f\n", PeakRssMb());
    std::printf("index_kb: %.1f\n", indexKb);
    std::printf("row_marks_kb: %.1f\n", rowMarksKb);
    std::printf("status_check_ms: %.1f\n", statusCheckMs);
    std::printf("status_check_kept: %s\n", statusCheckKept ? "yes" : "no");
    std::printf("reopen_ms: %.2f\n", reopenMs);
    std::printf("reopen_scanned: %s\n", reopenScanned ? "yes" : "no");
    if (!saved && !saveMessage.empty()) {
        std::fprintf(stderr, "%s\n", saveMessage.c_str());
    }
    if (temporaryContext) {
        std::error_code ec;
        std::filesystem::remove_all(contextDir, ec);
    }
    return 0;
}
