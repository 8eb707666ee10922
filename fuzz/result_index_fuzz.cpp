// Fuzzes the row index the result writers build on the way: rows of a small source, cut as a reader of
// it cuts them, are written in file order or shuffled through the operations' result writer (rows one by
// one with or without their column count, runs of rows, measured runs) or through Save's indexed output
// (rows, measured blocks), at tiny segment sizes. A rescan of the written bytes must find the index: its
// segments tile the file, each starts where a reader starts a row and holds exactly the rows it names,
// and its widest row is the widest a count of those rows gives (uniform only when they are).
//
// Input: the rule, the writer and the calls from the input's end, the source's bytes from its front.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "engine/open_scan/parsing_rule.h"
#include "engine/reading/row_index.h"
#include "engine/reading/row_run_measure.h"
#include "engine/reading/row_walker.h"
#include "engine/reading/tokenizer.h"
#include "engine/writing/result_writer.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_support.h"
#include "platform/replacing_file.h"

namespace {

using fuzz::Check;

constexpr char kAlphabet[] = {'a', 'b', ',', ';', '"', '\'', '\r', '\n', ' ', 'x'};

std::string TextFrom(const std::string& bytes)
{
    std::string out;
    for (const char c : bytes) {
        out.push_back(kAlphabet[static_cast<uint8_t>(c) % sizeof kAlphabet]);
    }
    return out;
}

// The system's calls without the sync to disk, which only costs time here.
class NoSync : public platform::ReplacingFileCalls {
public:
    int Sync(int /*fd*/) override { return 0; }
};

struct SourceRow {
    std::string bytes;   // without the line end
    std::string ending;  // the line end it is written with
    std::string raw;     // as written: the bytes (closed or rebuilt where the writers do so) and the line end
};

// The rows of `text` as a reader cuts them under `quote`.
std::vector<SourceRow> RowsOf(const std::string& text, char quote)
{
    std::vector<SourceRow> rows;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const char* rowEnd = FindRowEnd(p, end, quote);
        const char* next = SkipRow(p, end, quote);
        rows.push_back({std::string(p, rowEnd), std::string(rowEnd, next), std::string(p, next)});
        p = next;
    }
    return rows;
}

int32_t ColumnsOf(std::string_view bytes, const TokenizerRule& rule, bool& uniform)
{
    uniform = true;
    return CountMaxColumns(bytes.data(), bytes.size(), INT32_MAX, rule, uniform);
}

void Fail(const char* what, const RowIndex& index, const std::string& bytes)
{
    if (std::getenv("FUZZ_DEBUG") != nullptr) {
        std::fprintf(stderr, "%s\nfile [%s]\n", what, bytes.c_str());
        for (const CSegmentOffset& s : index) {
            std::fprintf(stderr, "  rows %d..%d at %lld length %d widest %d uniform %d\n", s.firstRow, s.lastRow,
                         static_cast<long long>(s.offset), s.byteLength, s.widestRow, static_cast<int>(s.uniform));
        }
    }
    Check(false);
}

// The index against a rescan of the written bytes (from `start`, the first row's offset).
void CheckIndex(const RowIndex& index, int64_t rowsWritten, const std::string& bytes, int64_t start,
                const TokenizerRule& rule, char quote)
{
    // Row starts as a reader finds them, and the end.
    std::vector<int64_t> starts;
    const char* const begin = bytes.data();
    const char* const end = begin + bytes.size();
    for (const char* p = begin + start; p < end; p = SkipRow(p, end, quote)) {
        starts.push_back(p - begin);
    }
    const auto rows = static_cast<int64_t>(starts.size());
    starts.push_back(static_cast<int64_t>(bytes.size()));
    if (rowsWritten != rows) {
        Fail("the rows written are not the rows a reader finds", index, bytes);
    }
    int64_t offset = start;
    int32_t nextRow = 1;
    for (const CSegmentOffset& s : index) {
        if (s.offset != offset || s.firstRow != nextRow || s.lastRow < s.firstRow || s.byteLength <= 0 ||
            s.lastRow > rows) {
            Fail("the segments do not tile the rows", index, bytes);
        }
        if (starts[static_cast<size_t>(s.firstRow - 1)] != s.offset ||
            starts[static_cast<size_t>(s.lastRow)] != s.offset + s.byteLength) {
            Fail("a segment does not hold the rows it names", index, bytes);
        }
        bool uniform = true;
        const int32_t widest = CountMaxColumns(begin + s.offset, static_cast<size_t>(s.byteLength),
                                               s.lastRow - s.firstRow + 1, rule, uniform);
        // A segment not marked uniform only costs a reader time; one marked so wrongly misleads it.
        if (s.widestRow != widest || (s.uniform && !uniform)) {
            Fail("a segment's widest row or uniform flag is not its rows'", index, bytes);
        }
        offset += s.byteLength;
        nextRow = s.lastRow + 1;
    }
    if (offset != static_cast<int64_t>(bytes.size()) || nextRow != rows + 1) {
        Fail("the index does not reach the end", index, bytes);
    }
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string* folder = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    folder = new std::string(fuzz::MakeTempFolder());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    static const char* const kQualifiers[] = {"{none}", "\"", "'"};
    // One value taken per statement: the order of the arguments of one call is the compiler's.
    const char* const separator = in.ConsumeBool() ? "," : ";";
    const char* const qualifier = kQualifiers[in.ConsumeIntegralInRange<size_t>(0, 2)];
    const CParsingRule rule(true, kTypeNameCharDelimited, separator, "*", 0, qualifier, 0, 0);
    const TokenizerRule tokenizerRule = MakeTokenizerRule(rule);
    const char quote = RowQuoteChar(QuoteCharOf(rule));
    const bool resultWriter = in.ConsumeBool();
    const bool shuffled = resultWriter && in.ConsumeBool();  // Save writes rows in their order only
    const size_t segmentBytes = in.ConsumeIntegralInRange<size_t>(1, 80);
    const std::string lineEnd = in.ConsumeBool() ? "\r\n" : "\n";
    const std::string text = TextFrom(in.ConsumeRandomLengthString(400));

    std::vector<SourceRow> source = RowsOf(text, quote);
    if (shuffled) {
        // Rows in another order, each written with the result's line end, as a shuffle writes them.
        for (size_t i = source.size(); i > 1; --i) {
            std::swap(source[i - 1], source[in.ConsumeIntegralInRange<size_t>(0, i - 1)]);
        }
        for (SourceRow& row : source) {
            // As a shuffle writes a row: a last row that ends inside a quote is closed or rebuilt first.
            row.ending = lineEnd;
            row.raw = row.bytes;
            AppendRowEnd(row.raw, 0, tokenizerRule, lineEnd);
        }
    }

    std::string written;
    RowIndex index;
    int64_t rowsWritten = 0;
    if (resultWriter) {
        NoSync calls;
        const std::string path = *folder + "/result.csv";
        ResultWriter writer(rule, &calls, in.ConsumeIntegralInRange<size_t>(1, 64));
        writer.SetSegmentBytes(segmentBytes);
        Check(writer.Open(path));
        for (size_t i = 0; i < source.size();) {
            const size_t run = std::min(source.size() - i, in.ConsumeIntegralInRange<size_t>(1, 4));
            std::string bytes;
            for (size_t k = i; k < i + run; ++k) {
                bytes += source[k].raw;
            }
            bool uniform = true;
            switch (in.ConsumeIntegralInRange<int>(0, 3)) {
            case 0:  // one row with its own line end, its columns counted by the writer
                Check(writer.AppendRow(source[i].raw));
                i += 1;
                continue;
            case 1: {  // one row and the line end apart, with its column count
                Check(writer.AppendRow(source[i].bytes, source[i].ending,
                                       ColumnsOf(source[i].bytes, tokenizerRule, uniform)));
                i += 1;
                continue;
            }
            case 2:  // a run of whole rows
                Check(writer.AppendRows(bytes, static_cast<int64_t>(run)));
                break;
            default: {  // a run measured as a copy of source rows measures it
                const RowRun measured = MeasureRowRun(bytes.data(), bytes.size(), bytes.size(), quote, tokenizerRule);
                Check(measured.length == bytes.size());
                Check(writer.AppendMeasuredRows(bytes, measured.rows, measured.widestRow, measured.uniform));
                break;
            }
            }
            i += run;
        }
        Check(writer.Commit());
        rowsWritten = writer.Rows();
        index = writer.TakeIndex();
        written = ReadAll(path);
        ::unlink(path.c_str());
    } else {
        // Rows counted as a reader finds them, as a save writes them.
        NoSync calls;
        const std::string path = *folder + "/saved.csv";
        ResultWriter out(rule, &calls, in.ConsumeIntegralInRange<size_t>(1, 64));
        out.CountRowsAsRead();
        out.SetSegmentBytes(segmentBytes);
        Check(out.Open(path));
        for (size_t i = 0; i < source.size();) {
            const size_t run = std::min(source.size() - i, in.ConsumeIntegralInRange<size_t>(1, 4));
            if (in.ConsumeBool()) {
                Check(out.AppendRow(source[i].raw));
                i += 1;
                continue;
            }
            std::string bytes;
            for (size_t k = i; k < i + run; ++k) {
                bytes += source[k].raw;
            }
            bool uniform = true;
            const int32_t widest = ColumnsOf(bytes, tokenizerRule, uniform);
            Check(out.AppendMeasuredRows(bytes, static_cast<int64_t>(run), widest, uniform));
            i += run;
        }
        Check(out.Commit());
        rowsWritten = out.Rows();
        index = out.TakeIndex();
        written = ReadAll(path);
        ::unlink(path.c_str());
    }
    CheckIndex(index, rowsWritten, written, 0, tokenizerRule, quote);
    return 0;
}
