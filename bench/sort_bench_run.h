// The sort and split-on-values runs of ops_bench (included by bench/ops_bench.cpp only).
//   sort          key1=C:text|number|date:asc|desc [key2=...] [key3=...] header=0|1
//   split_values  column=C header=0|1 parts=N open_parts=N  (RESULT is the name template holding %VAL;
//                 parts: how many files the user agreed to when asked, every count by default; open_parts:
//                 the most parts written in one pass, 0 splitting through the sort)
// Prints rows_in, rows_out, files, seconds (run start to end), key_seconds (the key pass), peak_rss_mb.
#pragma once

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <stop_token>
#include <string>

#include "engine/document/operation_launcher.h"
#include "engine/document/vantrel_doc.h"
#include "engine/reading/row_source.h"
#include "engine/settings/app_settings.h"
#include "operations/shared/file_op_records.h"
#include "operations/sort_split/sort_split.h"

namespace sort_bench {

using Clock = std::chrono::steady_clock;

// Succeeds only when from_chars reads the whole text without error. An empty text, trailing
// characters such as "12x", a leading "+" or space, and a value outside int32_t all fail.
inline bool ParseInt(std::string_view text, int32_t& value)
{
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// "C:text|number|date:asc|desc"
inline bool ParseKey(std::string_view text, SortKey& key)
{
    // Finds both colons. If the first is missing, b stays npos and the key fails. For
    // "3:number:desc", a is 1 and b is 8, so the column is 3, the type is "number" and the
    // direction is "desc".
    const size_t a = text.find(':');
    const size_t b = a == std::string_view::npos ? a : text.find(':', a + 1);
    // The column is the text before the first colon and must be 1 or more.
    if (b == std::string_view::npos || !ParseInt(text.substr(0, a), key.column) || key.column < 1) {
        return false;
    }
    const std::string_view type = text.substr(a + 1, b - a - 1);
    const std::string_view direction = text.substr(b + 1);
    // Type codes are 1 for text, 2 for number and 3 for date. The 0 given to any other word makes
    // the parse fail on the return line.
    key.type = type == "text" ? 1 : type == "number" ? 2 : type == "date" ? 3 : 0;
    // The type and direction are written into the key before being checked. A failed parse can
    // leave them changed, but the caller then ends the run.
    key.ascending = direction == "asc" ? 1 : 0;
    return key.type != 0 && (direction == "asc" || direction == "desc");
}

// Runs `operation` on the opened, fully scanned `doc`; the exit code of ops_bench.
template <typename FailFn, typename PeakFn>
int Run(const std::string& operation, CVantrelDoc* doc, const std::string& sourcePath, const std::string& resultPath,
        std::map<std::string, std::string>& options, const AppSettings& settings, FailFn Fail, PeakFn PeakRssMb)
{
    // `source` describes the input and run limits, while `request` carries the operation's
    // settings. `source.info` later points into `request`, so `request` must stay alive until the
    // run returns.
    SortRequest source;
    auto request = std::make_unique<CFileSortInfo>();
    {
        // The braces limit how long the index snapshot is held to the copying of its counts.
        const DocumentIndex::SnapshotPtr index = doc->fileIndex.Snap();
        source.rowCount = index->rowCount;
        // An index with no segments starts its rows at offset 0.
        source.firstRowOffset = index->segments.empty() ? 0 : index->segments.front().offset;
        const ColumnConsistency consistency = doc->fileIndex.ColumnConsistency();
        // An assumed column consistency counts as uniform, just as a confirmed one does.
        source.uniformRows = consistency == ColumnConsistency::kYes || consistency == ColumnConsistency::kAssumed;
        request->sourceRows = index->rowCount;
        request->sourceColumns = index->columnCount;
    }
    request->sourcePath = sourcePath;
    request->resultPath = resultPath;
    request->rule = doc->rule;
    request->ruleAssigned = doc->ruleAssigned;
    request->lineEnding = doc->lineEnding;
    // `options` is a non-const map, so operator[] inserts an empty entry for a missing key. An
    // absent header= therefore reads as "" and means no header; only "1" turns it on.
    request->header = options["header"] == "1";
    if (operation == "sort") {
        // Fills up to three key slots from key1= to key3=. A key that is not given leaves its slot
        // untouched, so key1 and key3 may be given without key2.
        for (int k = 0; k < 3; ++k) {
            const std::string name = "key" + std::to_string(k + 1);
            if (options.contains(name) && !ParseKey(options[name], request->keys[static_cast<size_t>(k)])) {
                return Fail(name + "= wants C:text|number|date:asc|desc");
            }
        }
        // A successful ParseKey always sets a type from 1 to 3, so a zero type means key1 was not
        // parsed.
        if (request->keys[0].type == 0) {
            return Fail("sort wants key1=");
        }
    } else if (operation == "split_values") {
        request->splitOnValues = true;
        // A missing column= becomes "" through operator[], which ParseInt rejects.
        if (!ParseInt(options["column"], request->keys[0].column) || request->keys[0].column < 1) {
            return Fail("split_values wants column=C");
        }
        // The split column is always compared as text.
        request->keys[0].type = 1;
        // Without parts= the run acts as if the user agreed to any number of files. A smaller
        // agreed count can end the run with partsToConfirm set, which is handled after the run.
        request->partsConfirmed = INT64_MAX;
        if (options.contains("parts")) {
            int32_t parts = 0;
            // Negative counts are rejected, but 0 is accepted.
            if (!ParseInt(options["parts"], parts) || parts < 0) {
                return Fail("parts= wants a count");
            }
            request->partsConfirmed = parts;
        }
        if (options.contains("open_parts")) {
            int32_t parts = 0;
            if (!ParseInt(options["open_parts"], parts) || parts < 0) {
                return Fail("open_parts= wants a count");
            }
            // open_parts goes to the run limits, not the request. A count of 0 is passed through
            // unchanged.
            source.limits.splitParts = static_cast<size_t>(parts);
        }
    } else {
        return Fail("unknown operation " + operation);
    }
    // Computed only after every key slot has its final column, type and direction.
    request->keyCombination = request->ComputeKeyCombination();

    RowSource rows(doc->ReadView());
    source.info = request.get();
    source.read.Add(*doc, doc->mainFile.Share());
    // keyEnd stays at its default value until the first progress report at or above 50 percent.
    // That moment is taken as the end of the key pass for key_seconds.
    Clock::time_point keyEnd{};
    const Clock::time_point start = Clock::now();
    std::stop_source stop;
    // The cancel callback requests a stop on the same stop_source whose token the context holds.
    OperationContext context(
        stop.get_token(), settings, doc->memoryMonitor, [&stop] { stop.request_stop(); },
        [&](int32_t percent) {
            if (percent >= 50 && keyEnd == Clock::time_point{}) {
                keyEnd = Clock::now();
            }
        });
    context.SetProtected(ProtectedPaths{{sourcePath}});
    std::vector<std::unique_ptr<RowSource>> helpers;
    // Adds one extra RowSource for each thread beyond the first; with 4 threads there are 3
    // helpers. `helpers` owns them for the whole run, while `source.helperRows` holds only raw
    // pointers.
    for (int32_t i = 1; i < context.Threads(); ++i) {
        helpers.push_back(std::make_unique<RowSource>(doc->ReadView()));
        source.helperRows.push_back(helpers.back().get());
    }
    const Outcome result = request->splitOnValues ? SplitOnValuesRun(source, rows, context)
                                                  : SortRun(source, rows, context);
    const Clock::time_point end = Clock::now();
    // At most one of these casts yields a report, depending on which run produced it.
    const auto* split = dynamic_cast<const SplitReport*>(result.report.get());
    const auto* sorted = dynamic_cast<const SortReport*>(result.report.get());
    // A split that is waiting for the user to agree to a file count exits with 1 before the
    // completion check. It prints only that count and the elapsed seconds.
    if (split != nullptr && split->partsToConfirm > 0) {
        std::printf("parts_to_confirm: %lld\n", static_cast<long long>(split->partsToConfirm));
        std::printf("seconds: %.3f\n", std::chrono::duration<double>(end - start).count());
        return 1;
    }
    if (result.kind != OutcomeKind::Completed) {
        return Fail("the run did not complete: " + result.text);
    }
    const int32_t header = request->header ? 1 : 0;
    std::printf("rows_in: %d\n", source.rowCount);
    // A split writes every row except the header, so 1000 rows with a header give 999. A sort
    // reports its own written count.
    std::printf("rows_out: %d\n", split != nullptr ? source.rowCount - header : sorted->writtenRows);
    // A sort always writes one file, and a split writes one file per part path.
    std::printf("files: %zu\n", split != nullptr ? split->partPaths.size() : size_t{1});
    std::printf("seconds: %.3f\n", std::chrono::duration<double>(end - start).count());
    std::printf("key_seconds: %.3f\n", std::chrono::duration<double>(keyEnd - start).count());
    std::printf("peak_rss_mb: %.1f\n", PeakRssMb());
    return 0;
}

}  // namespace sort_bench
