// The join runs of ops_bench (included by bench/ops_bench.cpp only).
//   join_rows   other=PATH columns=LIST other_columns=LIST header=0|1 other_header=0|1 unmatched=0|1
//               other_unmatched=0|1 match_case=0|1 other_rule=RULE (SOURCE is file 1)
//   join_files  more=PATH[,PATH...] direction=vertical|horizontal skip=N keep_first=0|1 names=0|1
//               (SOURCE is the first input; the rule is SOURCE's, or rule=RULE)
// Prints rows_in, rows_out, seconds (the run alone, the opens and scans not counted) and peak_rss_mb.
#pragma once

#include <sys/stat.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "engine/document/vantrel_doc.h"
#include "engine/open_scan/rule_detection.h"
#include "engine/reading/row_source.h"
#include "operations/join_files/join_files.h"
#include "operations/join_rows/join_rows.h"

namespace join_bench {

using Clock = std::chrono::steady_clock;
using FailFn = int (*)(const std::string&);
using RssFn = double (*)();

// Keeps empty parts: "a,,b" gives "a", "", "b"; "a," ends with an empty part, since the loop goes
// on while start equals the size; "" gives one empty part.
inline std::vector<std::string> SplitText(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t next = text.find(separator, start);
        parts.push_back(text.substr(start, next == std::string::npos ? std::string::npos : next - start));
        if (next == std::string::npos) {
            break;
        }
        start = next + 1;
    }
    return parts;
}

// Each part must be a whole number of 1 or more: "1,3" gives {1, 3}; "1-3", "0" and "" fail, the
// last because its single empty part does not parse.
inline bool ParseColumns(const std::string& text, std::vector<int32_t>& out)
{
    out.clear();
    for (const std::string& part : SplitText(text, ',')) {
        int32_t value = 0;
        const auto r = std::from_chars(part.data(), part.data() + part.size(), value);
        if (r.ec != std::errc() || r.ptr != part.data() + part.size() || value < 1) {
            return false;
        }
        out.push_back(value);
    }
    return !out.empty();
}

// The fallback applies only when the name is absent; a name given with an empty value returns "".
inline std::string Option(std::map<std::string, std::string>& options, const char* name, const char* fallback)
{
    const auto it = options.find(name);
    return it != options.end() ? it->second : std::string(fallback);
}

// Opens and fully scans `path` under `shell` (with `ruleText` assigned when not empty).
inline std::unique_ptr<CVantrelDoc> OpenScanned(ShellServices* shell, const std::string& path,
                                                const std::string& ruleText)
{
    auto doc = std::make_unique<CVantrelDoc>(shell);
    // RunPrompts returning 0 means the open failed, and null is returned.
    if (RunPrompts(doc->OnOpenDocument(path, false), platform::ShowMessageBox) == 0) {
        return nullptr;
    }
    if (!ruleText.empty()) {
        const CParsingRule rule{std::string_view(ruleText)};
        // A rule equal to the document's is not assigned again; otherwise the scan thread is
        // stopped before the assignment.
        if (!(doc->rule == rule)) {
            doc->StopScanThread();
            if (RunPrompts(AssignParsingRule(*doc, rule), platform::ShowMessageBox) == 0) {
                return nullptr;
            }
        }
    }
    bool complete = false;
    {
        const DocumentIndex::SnapshotPtr index = doc->fileIndex.Snap();
        complete = index->scanComplete;
    }
    if (!complete && !doc->ScanThreadActive()) {
        doc->StartScan();
    }
    while (doc->ScanThreadActive()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    doc->StopScanThread();
    return doc;
}

inline int RunJoinRows(CVantrelDoc& file1, ShellServices* shell, const AppSettings& settings,
                       const std::string& resultPath, std::map<std::string, std::string>& options, FailFn fail,
                       RssFn peakRss)
{
    const std::string other = Option(options, "other", "");
    if (other.empty()) {
        return fail("other= wants the second file");
    }
    // The other file's rule is other_rule, else rule, else none assigned.
    auto file2 = OpenScanned(shell, other, Option(options, "other_rule", Option(options, "rule", "").c_str()));
    if (!file2) {
        return fail("the other file could not be opened");
    }
    FileInnerJoinInfo request;
    // Both lists default to column 1.
    if (!ParseColumns(Option(options, "columns", "1"), request.file1MatchColumns) ||
        !ParseColumns(Option(options, "other_columns", "1"), request.file2MatchColumns)) {
        return fail("columns= and other_columns= want lists such as 1,3");
    }
    request.file1Header = Option(options, "header", "0") == "1";
    request.file2Header = Option(options, "other_header", "0") == "1";
    request.keepUnmatched1 = Option(options, "unmatched", "0") == "1";
    request.keepUnmatched2 = Option(options, "other_unmatched", "0") == "1";
    // Case is ignored only when match_case=0 is given.
    request.ignoreCase = Option(options, "match_case", "1") == "0";
    request.resultPath = resultPath;
    request.lineEnding = file1.lineEnding;
    JoinRowsRequest run(request, file1);
    std::string reason;
    // Short-circuits: when file 1 fails, file 2 is not taken, and reason holds the failing call's
    // text.
    if (!TakeJoinInput(file1, run.file1, &reason) || !TakeJoinInput(*file2, run.file2, &reason)) {
        return fail(reason);
    }
    std::stop_source stop;
    OperationContext context(
        stop.get_token(), settings, file1.memoryMonitor, [&stop] { stop.request_stop(); }, [](int32_t) {});
    // Only JoinRowsRun is timed; the opens, scans and inputs taken above are not.
    const auto start = Clock::now();
    const Outcome result = JoinRowsRun(run, *run.file1.source, context);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (result.kind != OutcomeKind::Completed) {
        // A run the memory limit stopped: how long it took to stop and what it held at the most.
        std::printf("seconds: %.3f\npeak_rss_mb: %.1f\n", seconds, peakRss());
        return fail(result.text.empty() ? "the join did not complete" : result.text);
    }
    // rows_in shows both inputs, such as "1000 + 250"; rows_out is the count the run left in
    // request.resultRows.
    std::printf("rows_in: %d + %d\nrows_out: %lld\nseconds: %.3f\npeak_rss_mb: %.1f\n", run.file1.rows, run.file2.rows,
                static_cast<long long>(request.resultRows), seconds, peakRss());
    return 0;
}

inline int RunJoinFilesBench(CVantrelDoc& doc, const AppSettings& settings, const std::string& sourcePath,
                             const CParsingRule& rule, const std::string& resultPath,
                             std::map<std::string, std::string>& options, FailFn fail, RssFn peakRss)
{
    JoinFilesInfo request;
    // SOURCE is always the first input; the more= paths follow in their order, with empty items
    // skipped, so "a,,b" gives two more inputs.
    std::vector<std::string> paths = {sourcePath};
    for (const std::string& more : SplitText(Option(options, "more", ""), ',')) {
        if (!more.empty()) {
            paths.push_back(more);
        }
    }
    for (const std::string& path : paths) {
        auto input = std::make_unique<CFileToJoinInfo>();
        input->path = path;
        struct stat st {};
        // Every input must be found by stat; its size is recorded, and the first one that is not
        // ends the bench.
        if (::stat(path.c_str(), &st) != 0) {
            return fail("cannot read " + path);
        }
        input->size = st.st_size;
        request.files.push_back(std::move(input));
    }
    const std::string direction = Option(options, "direction", "vertical");
    if (direction != "vertical" && direction != "horizontal") {
        return fail("direction= wants vertical or horizontal");
    }
    request.mode = direction == "vertical" ? kJoinVertically : kJoinHorizontally;
    const std::string skip = Option(options, "skip", "0");
    // from_chars needs the text to start with a number and leaves any characters after it unread.
    if (std::from_chars(skip.data(), skip.data() + skip.size(), request.skipLeading).ec != std::errc()) {
        return fail("skip= wants a number");
    }
    request.keepFirstLeading = Option(options, "keep_first", "0") == "1";
    request.addFileName = Option(options, "names", "0") == "1";
    request.rule = rule;
    request.targetPath = resultPath;
    // The inputs' bytes are replaced as the launcher has them replaced: as a document opened under these
    // settings (nulls=) reads them.
    request.replacement = doc.mainFile.Replacement();
    std::stop_source stop;
    OperationContext context(
        stop.get_token(), settings, doc.memoryMonitor, [&stop] { stop.request_stop(); }, [](int32_t) {});
    // The row reader is built before the clock starts, so its set-up is not counted in seconds.
    std::unique_ptr<PlainFileReader> rows = MakeJoinFilesSource(request);
    const auto start = Clock::now();
    const Outcome result = JoinFilesRun(request, *rows, context);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (result.kind != OutcomeKind::Completed) {
        // A failed join prints no seconds or peak here, and its text comes from request.message
        // rather than the outcome.
        return fail(request.message.empty() ? "the join did not complete" : request.message);
    }
    std::printf("files_in: %zu\nrows_out: %lld\nseconds: %.3f\npeak_rss_mb: %.1f\n", paths.size(),
                static_cast<long long>(request.resultRows), seconds, peakRss());
    return 0;
}

}  // namespace join_bench
