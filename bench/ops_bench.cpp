// Runs one whole-file operation on a file as the program would and prints its figures.
//
// Usage: ops_bench [--threads N] [--memory-limit MB] [--worker] OPERATION SOURCE RESULT [NAME=VALUE ...]
//   --threads  the threads a run may use, its worker included (1: the single-thread path; default: the
//              hardware's, capped); printed as threads
//   --memory-limit  the memory limit of Settings, in MiB (0: no limit, "OFF"); without it no limit is
//              set, as before the user chose one. A run the limit stops prints its seconds and peak too.
//   --worker   the open and the run on a worker thread, as the program runs an operation: it and the
//              run's threads at the workers' priority (by default they run at the process's own)
//   OPERATION  extract | extract_using | every_nth | convert | shuffle | random | dedup | sort | split_values
//              | join_rows | join_files | split | copy
//   extract    columns=LIST rows=LIST filter=TEXT header=0|1 empty_rows=0|1 column_widths=0|1 preview=0|1
//              (the Extract dialog's fields: "Empty rows also", keeping the column widths in the result's
//              side-car, and Preview, which stops after 20 rows written or a tenth of the rows examined;
//              the filter is checked as the dialog checks it, $"name" naming a column by its header, and
//              one the dialog refuses fails the run with its message)
//   extract_using  other=PATH columns=LIST other_columns=LIST exclude=0|1 header=0|1 match_case=0|1
//              other_rule=RULE (Extract Rows Based on Another File: the rows of SOURCE whose cells in
//              columns= are (exclude=0) or are not (exclude=1) among those of other_columns= in PATH;
//              LIST is "2,1" here, one column per item; the filter is built and checked as the dialog does)
//   every_nth  n=N header=0|1
//   convert    separator=CHAR|tab|space|TEXT qualifier=CHAR|none line_ending=crlf|lf|cr
//   shuffle    header=0|1 seed=S
//   random     n=N header=0|1 seed=S
//   dedup      columns=*|LIST match_case=0|1 duplicates=PATH
//   (seed replaces the clock seed of the draw, for repeatable runs)
//   sort       key1=C:text|number|date:asc|desc key2=... key3=... header=0|1
//   split_values  column=C header=0|1 parts=N open_parts=N (RESULT is the file name template holding %VAL;
//              parts: the files the user agreed to, asked past 10,000; every count by default; open_parts:
//              the most parts written in one pass, 0 splitting through the sort)
//   split      direction=rows|columns range=A-B size=N repeat=N first=N digits=N (RESULT is the part
//              name template holding %PN; range defaults to every row or column, repeat to none)
//   copy       rows=A..B columns=A..B headers=0|1 (Copy to File of that selection of the unedited document;
//              every row and column by default); also prints plain_copy_seconds, a byte copy of the
//              source with read and write, and the ratio
//   join_rows  other=PATH columns=LIST other_columns=LIST header=0|1 other_header=0|1 unmatched=0|1
//              other_unmatched=0|1 match_case=0|1 other_rule=RULE (SOURCE is file 1; LIST as for
//              extract_using)
//   join_files more=PATH[,PATH...] direction=vertical|horizontal skip=N keep_first=0|1 names=0|1 (SOURCE is
//              the first input; the rule is SOURCE's, or rule=RULE)
//   every one  rule=RULE (the rule string form, assigned before the run) nulls=N (ReplaceNullsWith)
// LIST is "1-3,7" (a range may run backwards: "3-1"). Prints rows_in, rows_out, seconds (worker start to
// completion, the open not counted) and peak_rss_mb; a failed run exits with 1 and its text.
#include <unistd.h>

#include <atomic>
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
#include <vector>

#include "dialogs/extract_filter_checks.h"
#include "dialogs/using_file_checks.h"
#include "engine/common/run_pool.h"
#include "engine/document/column_values.h"
#include "engine/document/standalone_shell.h"
#include "engine/document/vantrel_doc.h"
#include "engine/open_scan/rule_detection.h"
#include "engine/reading/row_source.h"
#include "engine/settings/app_settings.h"
#include "filter/filter_compiler.h"
#include "join_bench_run.h"
#include "operations/copy_to_file/copy_to_file.h"
#include "operations/deduplicate/deduplicate_rows.h"
#include "operations/extract/extract_convert.h"
#include "operations/extract/extract_launch.h"
#include "operations/shared/file_op_records.h"
#include "operations/shuffle/shuffle_rows.h"
#include "operations/split_equally/split_equally.h"
#include "peak_rss.h"
#include "platform/message_box.h"
#include "platform/path.h"
#include "platform/worker_thread.h"
#include "scan_to_end.h"
#include "sort_bench_run.h"

namespace {

bool ParseInt(std::string_view text, int32_t& value)
{
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

bool ParseList(std::string_view text, IntRangeList& out)
{
    out.clear();
    while (!text.empty()) {
        const size_t comma = text.find(',');
        std::string_view item = text.substr(0, comma);
        IntRange r{};
        const size_t dash = item.find('-', 1);
        if (dash == std::string_view::npos) {
            if (!ParseInt(item, r.first)) {
                return false;
            }
            r.last = r.first;
        } else if (!ParseInt(item.substr(0, dash), r.first) || !ParseInt(item.substr(dash + 1), r.last)) {
            return false;
        }
        if (r.first < 1 || r.last < 1) {
            return false;
        }
        out.push_back(r);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    return !out.empty();
}

int Fail(const std::string& text)
{
    std::fprintf(stderr, "%s\n", text.c_str());
    return 1;
}

// The dialogs' messages go to standard error; a question (replace an existing result?) is answered Yes,
// as the user who named the result would.
class BenchMessages : public platform::MessageBoxService {
public:
    int MessageBox(const std::string& text, unsigned flags, const std::string& /*caption*/) override
    {
        std::fprintf(stderr, "%s\n", text.c_str());
        const unsigned type = flags & platform::MB_TYPEMASK;
        return type == platform::MB_YESNO || type == platform::MB_YESNOCANCEL ? platform::IDYES : platform::IDOK;
    }
};

// extract_using: the request the dialog of rows based on another file builds, with the other file as the
// filter's one reference.
int PrepareExtractUsing(CVantrelDoc& doc, ShellServices* shell, const std::string& resultPath,
                        std::map<std::string, std::string>& options, CFileExtractInfo& request,
                        std::unique_ptr<CVantrelDoc>& other, std::vector<FileReference>& references)
{
    const std::string otherPath = join_bench::Option(options, "other", "");
    if (otherPath.empty()) {
        return Fail("other= wants the file whose values are looked up");
    }
    other = join_bench::OpenScanned(shell, otherPath,
                                    join_bench::Option(options, "other_rule",
                                                       join_bench::Option(options, "rule", "").c_str()));
    if (!other) {
        return Fail("the other file could not be opened");
    }
    std::vector<UsingFileDocument> documents(2);
    documents[0].path = doc.GetPathName();
    documents[1].path = other->GetPathName();
    ColumnNameMap names[2];
    for (size_t i = 0; i < 2; ++i) {
        CVantrelDoc& d = i == 0 ? doc : *other;
        const DocumentIndex::SnapshotPtr index = d.fileIndex.Snap();
        documents[i].columnCount = index->columnCount;
        documents[i].title = platform::FileNamePart(documents[i].path);
        FillColumnCombo({}, false, index->columnCount, names[i]);
    }
    UsingFileFields fields;
    fields.fileA = 0;
    fields.fileB = 1;
    fields.columnsA = join_bench::Option(options, "columns", "1");
    fields.columnsB = join_bench::Option(options, "other_columns", "1");
    fields.headerA = join_bench::Option(options, "header", "0") == "1";
    fields.matchCase = join_bench::Option(options, "match_case", "1") != "0";
    fields.comparison = join_bench::Option(options, "exclude", "0") == "1" ? kUsingFileNotEqual : kUsingFileEqual;
    fields.resultName = std::filesystem::absolute(resultPath).lexically_normal().string();
    BenchMessages messages;
    if (!CheckUsingFileDialog(fields, documents, names[0], names[1], request, messages)) {
        return Fail("the dialog's checks refused the request");
    }
    FillRequestFromDocument(request, doc);
    std::string error;
    if (!FindFileReferences(request.filter, references, error)) {
        return Fail(error);
    }
    const std::shared_ptr<const ListSource> referred = ListSourceOf(*other);
    for (FileReference& reference : references) {
        reference.document = referred;
    }
    return 0;
}

uint32_t gSeed = 0;
uint32_t FixedSeed()
{
    return gSeed;
}

// shuffle, random and dedup: their runs and figures.
int RunDrawOrDedup(const std::string& operation, CVantrelDoc& doc, const std::string& sourcePath,
                   const std::string& resultPath, std::map<std::string, std::string>& options, int32_t rows,
                   int32_t columns, const AppSettings& settings)
{
    const bool header = options.contains("header") && options["header"] == "1";
    RowSource source(doc.ReadView());
    std::stop_source stop;
    OperationContext context(
        stop.get_token(), settings, doc.memoryMonitor, [&stop] { stop.request_stop(); }, [](int32_t) {});
    Outcome outcome;
    int64_t written = 0;
    const auto start = std::chrono::steady_clock::now();
    if (operation == "dedup") {
        CFileExtractInfo request;
        request.kind = kExtractDeduplicate;
        request.sourcePath = sourcePath;
        request.resultPath = resultPath;
        request.duplicatesPath = options.contains("duplicates") ? options["duplicates"] : "";
        request.rule = doc.rule;
        request.ruleAssigned = doc.ruleAssigned;
        request.lineEnding = doc.lineEnding;
        request.rowRanges = {{1, rows}};
        request.ignoreCase = options.contains("match_case") && options["match_case"] == "0";
        const std::string list = options.contains("columns") ? options["columns"] : "*";
        if (list == "*") {
            request.filterColumns = {{1, columns}};
            request.keyIsWholeRow = true;
        } else if (!ParseList(list, request.filterColumns)) {
            return Fail("columns= wants * or a list such as 1-3,5");
        }
        MergeRanges(request.filterColumns);
        request.document = FactsOf(doc);
        outcome = DeduplicateRun(request, source, context);
        if (const auto* report = dynamic_cast<const DeduplicateReport*>(outcome.report.get())) {
            written = report->writtenRows;
        }
    } else {
        RandomRowsInfo info;
        info.sourcePath = sourcePath;
        info.resultPath = resultPath;
        info.header = header;
        info.rule = doc.rule;
        info.ruleAssigned = doc.ruleAssigned;
        info.sourceRows = rows;
        info.columns = columns;
        info.lineEnd = doc.lineEnding;
        info.rowsToWrite = rows - (header ? 1 : 0);
        if (operation == "random") {
            int32_t n = 0;
            if (!options.contains("n") || !ParseInt(options["n"], n) || n < 1) {
                return Fail("n= wants a number of 1 or more");
            }
            info.rowsToWrite = n;
        }
        if (options.contains("seed")) {
            int32_t seed = 0;
            if (!ParseInt(options["seed"], seed)) {
                return Fail("seed= wants a number");
            }
            gSeed = static_cast<uint32_t>(seed);
            info.seedClock = FixedSeed;
        }
        info.document = FactsOf(doc);
        outcome = ShuffleRun(info, source, context);
        written = info.rowsToWrite + (header ? 1 : 0);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (outcome.kind != OutcomeKind::Completed) {
        return Fail(outcome.text.empty() ? "the operation did not complete" : outcome.text);
    }
    std::printf("rows_in: %d\nrows_out: %lld\nseconds: %.3f\npeak_rss_mb: %.1f\n", rows,
                static_cast<long long>(written), seconds, PeakRssMb());
    return 0;
}

// split: every part written, then the figures of the whole run.
int RunSplit(CVantrelDoc& doc, const std::string& sourcePath, const std::string& resultPath,
             std::map<std::string, std::string>& options, int32_t rows, int32_t columns, const AppSettings& settings)
{
    auto option = [&](const char* name, const char* fallback) {
        const auto it = options.find(name);
        return it != options.end() ? it->second : std::string(fallback);
    };
    FileSplitInfo info;
    info.sourcePath = sourcePath;
    info.partPathTemplate = resultPath;
    const std::string direction = option("direction", "rows");
    if (direction != "rows" && direction != "columns") {
        return Fail("direction= wants rows or columns");
    }
    info.direction = direction == "rows" ? kSplitByRows : kSplitByColumns;
    info.range = {1, info.direction == kSplitByRows ? rows : columns};
    if (options.contains("range")) {
        IntRangeList ranges;
        if (!ParseList(options["range"], ranges) || ranges.size() != 1) {
            return Fail("range= wants one range such as 2-1000");
        }
        info.range = ranges.front();
    }
    int32_t repeat = 0;
    if (!ParseInt(option("repeat", "0"), repeat) || !ParseInt(option("size", "0"), info.partSize) ||
        !ParseInt(option("first", "1"), info.startNumber) || !ParseInt(option("digits", "1"), info.digits)) {
        return Fail("repeat=, size=, first= and digits= want numbers");
    }
    if (repeat > 0) {
        info.repeatFirst = 1;
        info.repeatCount = repeat;
        info.range.first = std::max(info.range.first, repeat + 1);
    }
    if (info.partSize < 1) {
        return Fail("size= wants a number of 1 or more");
    }
    RowSource source(doc.ReadView());
    std::stop_source stop;
    OperationContext context(
        stop.get_token(), settings, doc.memoryMonitor, [&stop] { stop.request_stop(); }, [](int32_t) {});
    context.SetProtected(ProtectedPaths{{sourcePath}});
    const auto start = std::chrono::steady_clock::now();
    info.document = FactsOf(doc);
    const Outcome outcome = SplitEquallyRun(info, source, context);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (outcome.kind != OutcomeKind::Completed) {
        return Fail(outcome.text.empty() ? "the operation did not complete" : outcome.text);
    }
    const auto* report = dynamic_cast<const SplitReport*>(outcome.report.get());
    std::printf("rows_in: %d\nparts: %zu\nseconds: %.3f\npeak_rss_mb: %.1f\n", rows,
                report != nullptr ? report->partPaths.size() : size_t{0}, seconds, PeakRssMb());
    return 0;
}

// A range "A..B" (or "A-B", or one number) of 1..limit; false when it does not parse.
bool ParseSpan(std::string text, int32_t limit, int32_t& first, int32_t& last)
{
    first = 1;
    last = limit;
    if (text.empty()) {
        return true;
    }
    if (const size_t dots = text.find(".."); dots != std::string::npos) {
        text.replace(dots, 2, "-");
    }
    IntRangeList ranges;
    if (!ParseList(text, ranges) || ranges.size() != 1 || ranges[0].last < ranges[0].first || ranges[0].last > limit) {
        return false;
    }
    first = ranges[0].first;
    last = ranges[0].last;
    return true;
}

// Reads `from` and writes it to `to` in 4 MB blocks, as a plain copy program does; seconds, or -1.
double PlainCopySeconds(const std::string& from, const std::string& to)
{
    const auto start = std::chrono::steady_clock::now();
    FILE* in = std::fopen(from.c_str(), "rb");
    FILE* out = std::fopen(to.c_str(), "wb");
    bool ok = in != nullptr && out != nullptr;
    std::vector<char> block(4u << 20);
    while (ok) {
        const size_t n = std::fread(block.data(), 1, block.size(), in);
        if (n == 0) {
            break;
        }
        ok = std::fwrite(block.data(), 1, n, out) == n;
    }
    if (in != nullptr) {
        std::fclose(in);
    }
    if (out != nullptr) {
        ok = std::fclose(out) == 0 && ok;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::remove(to.c_str());
    return ok ? seconds : -1;
}

// copy: Copy to File of a selection, then a plain copy of the source for comparison.
int RunCopy(CVantrelDoc& doc, const std::string& sourcePath, const std::string& resultPath,
            std::map<std::string, std::string>& options, int32_t rows, int32_t columns, const AppSettings& settings)
{
    CGridSelection area;
    if (!ParseSpan(options["rows"], rows, area.top, area.bottom) ||
        !ParseSpan(options["columns"], columns, area.left, area.right)) {
        return Fail("rows= and columns= want A..B inside the file");
    }
    doc.viewState.selection = area;
    const bool headers = options["headers"] == "1";
    std::unique_ptr<CopyToFileRequest> request = MakeCopyToFileRequest(doc, headers, resultPath);
    if (request == nullptr) {
        return Fail("nothing to copy");
    }
    RowSource source(doc.ReadView());
    std::stop_source stop;
    OperationContext context(
        stop.get_token(), settings, doc.memoryMonitor, [&stop] { stop.request_stop(); }, [](int32_t) {});
    context.SetProtected(ProtectedPaths{{sourcePath}});
    const auto start = std::chrono::steady_clock::now();
    const Outcome outcome = CopyToFileRun(*request, source, context);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (outcome.kind != OutcomeKind::Completed) {
        return Fail(outcome.text.empty() ? "the operation did not complete" : outcome.text);
    }
    const double plain = PlainCopySeconds(sourcePath, resultPath + ".plain");
    std::printf("rows_in: %d\nrows_out: %d\nseconds: %.3f\nplain_copy_seconds: %.3f\nratio: %.2f\npeak_rss_mb: %.1f\n",
                rows, request->resultRows, seconds, plain, plain > 0 ? seconds / plain : 0.0, PeakRssMb());
    return 0;
}

// extract: the columns, rows, header, empty rows, widths and filter the Extract dialog takes. The filter
// goes through the dialog's own check (CheckRowFilter): header names ($"name") become their columns, lists
// in braces are stored, "not" is rewritten and the columns it reads are noted; a filter the dialog would
// refuse fails the run with the dialog's message. A filter that names another file is refused, as no other
// document is open here (extract_using runs that).
int PrepareExtract(CVantrelDoc& doc, std::map<std::string, std::string>& options, int32_t rows, int32_t columns,
                   CFileExtractInfo& request)
{
    const bool header = join_bench::Option(options, "header", "0") == "1";
    if (options.contains("columns") && !ParseList(options["columns"], request.columnRanges)) {
        return Fail("columns= wants a list such as 1-3,5");
    }
    if (options.contains("rows") && !ParseList(options["rows"], request.rowRanges)) {
        return Fail("rows= wants a list such as 1-1000");
    }
    request.header = header;
    request.freezeFirstRow = header;
    request.emptyRowsPass = join_bench::Option(options, "empty_rows", "0") == "1";
    request.keepColumnWidths = join_bench::Option(options, "column_widths", "0") == "1";
    request.preview = join_bench::Option(options, "preview", "0") == "1";
    const std::string filter = join_bench::Option(options, "filter", "");
    if (!filter.empty()) {
        ColumnNameMap names;
        std::vector<std::string> headerCells;
        GetColumnNames(doc, names, headerCells);
        BenchMessages messages;
        FileBaseChecks base(&names, columns, rows, messages);
        std::vector<std::string> sourcePaths;
        ExtractFilterChecks checks(base, request, sourcePaths, &headerCells, nullptr);
        checks.ResetFilterRequest();
        int caret = -1;
        if (!checks.CheckRowFilter(filter, caret)) {
            return Fail("the filter was refused (at character " + std::to_string(caret) + ")");
        }
    }
    if (!ApplyChosenColumnWidths(request, doc)) {
        return Fail("no width for the chosen columns");
    }
    return 0;
}

// every_nth: the filter the dialog of every Nth row compiles.
int PrepareEveryNth(std::map<std::string, std::string>& options, CFileExtractInfo& request)
{
    const bool header = join_bench::Option(options, "header", "0") == "1";
    int32_t n = 0;
    if (!ParseInt(join_bench::Option(options, "n", ""), n) || n < 1) {
        return Fail("n= wants a number of 1 or more");
    }
    request.kind = kExtractEveryNth;
    request.header = header;
    const std::string text = header ? "($$_ROW - 1) % " + std::to_string(n) + " = 0"
                                    : "$$_ROW % " + std::to_string(n) + " = 0";
    int position = -1;
    if (CompileFilterExpression(text, request.filter, position) != kCompileOk) {
        return Fail("Unexpected error in expression while preparing to extract every Nth row.");
    }
    return 0;
}

// convert: the result's rule and line end.
int PrepareConvert(std::map<std::string, std::string>& options, CFileExtractInfo& request)
{
    request.kind = kExtractConvert;
    std::string separator = join_bench::Option(options, "separator", "tab");
    if (separator == "tab") {
        separator = "<tab>";
    } else if (separator == "space") {
        separator = "<space>";
    }
    const std::string qualifier = join_bench::Option(options, "qualifier", "\"");
    const bool oneChar = separator.size() == 1 || separator == "<tab>" || separator == "<space>";
    request.rule = CParsingRule(true, oneChar ? kTypeNameCharDelimited : kTypeNameTextDelimited, separator, "*", 0,
                                qualifier == "none" ? "{none}" : qualifier, 0, 0);
    const std::string ending = join_bench::Option(options, "line_ending", "");
    if (ending == "crlf") {
        request.lineEnding = "\r\n";
    } else if (ending == "lf") {
        request.lineEnding = "\n";
    } else if (ending == "cr") {
        request.lineEnding = "\r";
    } else if (!ending.empty()) {
        return Fail("line_ending= wants crlf, lf or cr");
    }
    return 0;
}

struct Arguments {
    bool onWorker = false;  // --worker
    std::string operation;
    std::string sourcePath;
    std::string resultPath;
    std::map<std::string, std::string> options;
    int32_t memoryLimitMb = -1;  // -1: not given
};

// The command line (setting the run's threads when --threads is given); 0, else the failure's exit code.
int ReadArguments(int argc, char** argv, Arguments& out)
{
    std::vector<const char*> args;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--threads") == 0) {
            int32_t threads = 0;
            if (i + 1 >= argc || !ParseInt(argv[i + 1], threads) || threads < 1) {
                return Fail("--threads wants a number of 1 or more");
            }
            SetRunThreads(threads);
            ++i;
        } else if (std::strcmp(argv[i], "--memory-limit") == 0) {
            if (i + 1 >= argc || !ParseInt(argv[i + 1], out.memoryLimitMb) || out.memoryLimitMb < 0) {
                return Fail("--memory-limit wants a number of MiB, 0 for no limit");
            }
            ++i;
        } else if (std::strcmp(argv[i], "--worker") == 0) {
            out.onWorker = true;
        } else {
            args.push_back(argv[i]);
        }
    }
    if (args.size() < 3) {
        return Fail(
            "usage: ops_bench [--threads N] [--memory-limit MB] [--worker] OPERATION SOURCE RESULT [NAME=VALUE ...]");
    }
    out.operation = args[0];
    out.sourcePath = args[1];
    out.resultPath = args[2];
    for (size_t i = 3; i < args.size(); ++i) {
        const char* eq = std::strchr(args[i], '=');
        if (eq == nullptr) {
            return Fail(std::string("not NAME=VALUE: ") + args[i]);
        }
        out.options[std::string(args[i], static_cast<size_t>(eq - args[i]))] = eq + 1;
    }
    return 0;
}

// The open of the source, the operation and its figures.
int RunBench(Arguments& arguments)
{
    const std::string& operation = arguments.operation;
    const std::string& sourcePath = arguments.sourcePath;
    const std::string& resultPath = arguments.resultPath;
    std::map<std::string, std::string>& options = arguments.options;
    // The threads every run of this process may use (the contexts the launcher makes start at it).
    std::printf("threads: %d\n", RunThreads());

    const PrivateContextFolder context("ops-bench-context-");

    StandaloneShellServices shell;
    shell.settings.SetDefaultParsingRules();
    shell.settings.ContextFolder = context.path.string();
    int32_t nulls = shell.settings.ReplaceNullsWith;
    if (options.contains("nulls") && !ParseInt(options["nulls"], nulls)) {
        return Fail("nulls= wants a number");
    }
    shell.settings.ReplaceNullsWith = nulls;
    if (arguments.memoryLimitMb >= 0) {
        // The text the Settings dialog stores (a number of GB), so that the limit is read as the program
        // reads it.
        shell.settings.SetMemoryUsageLimit(arguments.memoryLimitMb == 0
                                               ? std::string("OFF")
                                               : std::to_string(arguments.memoryLimitMb / 1024.0) + "  GB");
        std::printf("memory_limit_mb: %.1f\n",
                    static_cast<double>(shell.settings.MemUsageLimitBytes) / (1024.0 * 1024.0));
    }

    auto doc = std::make_unique<CVantrelDoc>(&shell);
    if (RunPrompts(doc->OnOpenDocument(sourcePath, false), platform::ShowMessageBox) == 0) {
        return Fail("the source could not be opened");
    }
    if (options.contains("rule")) {
        const std::string ruleText = options["rule"];
        const CParsingRule rule{std::string_view(ruleText)};
        if (!(doc->rule == rule)) {
            doc->StopScanThread();
            if (RunPrompts(AssignParsingRule(*doc, rule), platform::ShowMessageBox) == 0) {
                return Fail("the rule could not be assigned");
            }
        }
    }
    if (operation == "join_files") {  // the inputs are read by the join alone
        doc->StopScanThread();
        return join_bench::RunJoinFilesBench(*doc, shell.settings, sourcePath, doc->rule, resultPath, options, Fail,
                                             PeakRssMb);
    }
    ScanToEnd(*doc);
    int32_t rows = 0;
    int32_t columns = 0;
    {
        const DocumentIndex::SnapshotPtr index = doc->fileIndex.Snap();
        rows = index->rowCount;
        columns = index->columnCount;
    }

    if (operation == "join_rows") {
        return join_bench::RunJoinRows(*doc, &shell, shell.settings, resultPath, options, Fail, PeakRssMb);
    }
    if (operation == "sort" || operation == "split_values") {
        return sort_bench::Run(operation, doc.get(), sourcePath, resultPath, options, shell.settings, Fail, PeakRssMb);
    }

    // The request as the operation's dialog fills it.
    CFileExtractInfo request;
    std::unique_ptr<CVantrelDoc> other;  // extract_using: the file whose values are looked up
    std::vector<FileReference> references;
    request.sourcePath = sourcePath;
    request.resultPath = resultPath;
    request.rule = doc->rule;
    if (request.rule.type == kRuleCharDelimited) {
        request.rule.NormalizeCharDelimiter();
    }
    request.ruleAssigned = doc->ruleAssigned;
    request.columnRanges = {{1, columns}};
    request.rowRanges = {{1, rows}};
    request.lineEnding = doc->lineEnding;
    int failed = 0;
    if (operation == "extract") {
        failed = PrepareExtract(*doc, options, rows, columns, request);
    } else if (operation == "extract_using") {
        failed = PrepareExtractUsing(*doc, &shell, resultPath, options, request, other, references);
    } else if (operation == "every_nth") {
        failed = PrepareEveryNth(options, request);
    } else if (operation == "convert") {
        failed = PrepareConvert(options, request);
    } else if (operation == "copy") {
        return RunCopy(*doc, sourcePath, resultPath, options, rows, columns, shell.settings);
    } else if (operation == "split") {
        return RunSplit(*doc, sourcePath, resultPath, options, rows, columns, shell.settings);
    } else if (operation == "shuffle" || operation == "random" || operation == "dedup") {
        return RunDrawOrDedup(operation, *doc, sourcePath, resultPath, options, rows, columns, shell.settings);
    } else {
        return Fail("unknown operation " + operation);
    }
    if (failed != 0) {
        return failed;
    }
    request.compareColumnRanges = request.columnRanges;
    MergeRanges(request.compareColumnRanges);

    RowSource source(doc->ReadView());
    // The memory watch asks the run to stop as the launcher's does: through the run's own stop.
    std::stop_source stop;
    OperationContext run(
        stop.get_token(), shell.settings, doc->memoryMonitor, [&stop] { stop.request_stop(); }, [](int32_t) {});
    run.SetProtected(ProtectedPaths{{sourcePath}});
    const auto start = std::chrono::steady_clock::now();
    request.document = FactsOf(*doc);
    const Outcome outcome = ExtractConvertRun(request, references, source, run);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (outcome.kind != OutcomeKind::Completed) {
        // A run the memory limit stopped: how long it took to stop and what it held at the most.
        std::printf("seconds: %.3f\npeak_rss_mb: %.1f\n", seconds, PeakRssMb());
        return Fail(outcome.text.empty() ? "the operation did not complete" : outcome.text);
    }
    const auto* report = dynamic_cast<const FileOperationReport*>(outcome.report.get());
    std::printf("rows_in: %d\nrows_out: %d\nseconds: %.3f\npeak_rss_mb: %.1f\n", request.doneRows, request.writtenRows,
                seconds, PeakRssMb());
    for (const std::string& text : {report->message, report->note}) {
        if (!text.empty()) {
            std::printf("message: %s\n", text.c_str());
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    Arguments arguments;
    if (const int failed = ReadArguments(argc, argv, arguments); failed != 0) {
        return failed;
    }
    if (!arguments.onWorker) {
        return RunBench(arguments);
    }
    // As the program runs an operation: on a worker thread, at the workers' priority.
    int result = 1;
    platform::WorkerThread worker;
    if (!worker.Start([&] { result = RunBench(arguments); })) {
        return Fail("no worker thread could be started");
    }
    worker.Join();
    return result;
}
