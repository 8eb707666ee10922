// Fuzzes opening and scanning an arbitrary data file: the document opens or refuses, the scan ends, the
// index is sound for the file, and the rows the document gives are the rows of one whole read.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/document/vantrel_doc.h"
#include "engine/reading/row_source.h"
#include "engine/reading/row_walker.h"
#include "engine/reading/tokenizer.h"
#include "engine/settings/app_settings.h"
#include "engine/side_cars/file_context.h"
#include "engine_fakes.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_support.h"
#include "platform/message_box.h"
#include "platform/messaging.h"

namespace {

using fuzz::Check;
using fuzz::DocumentRows;
using fuzz::Rows;
using fuzz::ScanToEnd;

// State shared by all inputs and made once at initialization: the temp folder, the one data file
// each input overwrites, the fake shell whose settings each input resets, and the scripted message
// boxes cleared after each input.
struct World {
    std::string folder;
    std::string dataPath;
    testutil::FakeShell shell;
    platform::ScriptedMessageBox boxes;
};

// Allocated once and never freed, so it stays alive for every input of the run.
World* world = nullptr;

// The rows of the whole file cut and split in one piece, at most `columns` cells each.
Rows ReferenceRows(std::string bytes, const CParsingRule& rule, size_t from, int32_t columns)
{
    // NUL, \x1E and \x1F become spaces before the reference cuts the bytes, so its cells are
    // compared with those bytes already replaced.
    for (char& c : bytes) {
        if (c == '\0' || c == '\x1E' || c == '\x1F') {
            c = ' ';
        }
    }
    const TokenizerRule tr = MakeTokenizerRule(rule);
    const char quote = QuoteCharOf(rule);
    // A rule that does not split gives one cell per row, so tokenizing stops at column 1;
    // otherwise it stops at the scanned column count.
    const int32_t last = tr.kind == kRuleNotDelimited ? 1 : columns;
    Rows rows;
    // `from` skips a leading byte order mark: 3 bytes for UTF-8, 0 otherwise.
    const char* p = bytes.data() + from;
    const char* const end = bytes.data() + bytes.size();
    // Top rows the rule skips are not rows of the document, so the reference drops them before
    // cutting rows.
    p = SkipRows(p, end, quote, rule.skipTop);
    while (p < end) {
        const char* rowEnd = FindRowEnd(p, end, quote);
        std::vector<std::string> cells;
        // An empty row (rowEnd equal to p) gets no cells but is still pushed as a row.
        if (rowEnd != p) {
            CellRangeMap map;
            TokenizeRow(1, p, 1, last, rowEnd, tr, &map, TokenizeMode::kCells);
            for (const auto& [key, range] : map) {
                if (key.column <= columns) {
                    cells.emplace_back(range.start, static_cast<size_t>(range.Length()));
                }
            }
        }
        rows.push_back(std::move(cells));
        // SkipRow steps past the line end too, unlike FindRowEnd, so the next pass starts on the
        // next row.
        p = SkipRow(p, end, quote);
    }
    return rows;
}

// The index the scan built: segments that follow each other from the first row and byte to the last.
void CheckIndex(CVantrelDoc& doc, int64_t fileLength, int32_t& rows, int32_t& columns)
{
    const DocumentIndex::SnapshotPtr snapshot = doc.fileIndex.Snap();
    const SegmentList& index = snapshot->segments;
    Check(!index.empty() && index.front().firstRow == 1);
    for (size_t k = 0; k < index.size(); ++k) {
        Check(index[k].offset >= 0 && index[k].byteLength >= 0 && index[k].offset + index[k].byteLength <= fileLength);
        if (k > 0) {
            // Segments must join with no gap or overlap: one holding rows 1..40 at offset 0 with
            // length 500 must be followed by one starting at row 41 and offset 500.
            Check(index[k].firstRow == index[k - 1].lastRow + 1);
            Check(index[k].offset == index[k - 1].offset + index[k - 1].byteLength);
        }
    }
    Check(snapshot->scanComplete && snapshot->rowCount == index.back().lastRow);
    // A scan stopped at a row limit leaves the rest of the file unindexed, so the segments and
    // trailing bytes need not reach the file's end.
    if (!doc.fileIndex.RowLimitReached()) {
        Check(index.back().EndOffset() + snapshot->trailingBytes == fileLength);
    }
    rows = snapshot->rowCount;
    columns = snapshot->columnCount;
}

// The rows read from the document against a plain reading of the bytes, for the encodings it reads
// as they are.
void CheckRows(CVantrelDoc& doc, const std::string& bytes, int32_t rows, int32_t columns)
{
    // Text in other encodings is converted when read, so the document's rows can't be compared
    // with a plain cut of the file's bytes.
    if (doc.encoding != FileEncoding::kNone && doc.encoding != FileEncoding::kUtf8) {
        return;
    }
    Rows got = DocumentRows(doc, rows, columns);
    Rows expected = ReferenceRows(bytes, doc.rule, doc.encoding == FileEncoding::kUtf8 ? 3 : 0, columns);
    // The document may give fewer rows than the reference but never more; only the rows it gives
    // are compared.
    Check(expected.size() >= got.size());
    expected.resize(got.size());
    // An empty row reads as one empty cell or as none.
    for (Rows* list : {&got, &expected}) {
        for (auto& row : *list) {
            if (row.size() == 1 && row[0].empty()) {
                row.clear();
            }
        }
    }
    // Only with FUZZ_DEBUG set does a mismatch print both sides row by row, each cell in brackets,
    // before the check fails.
    if (got != expected && std::getenv("FUZZ_DEBUG") != nullptr) {
        std::fprintf(stderr, "rule %s rows %d columns %d\n", doc.rule.ToRuleString().c_str(), rows, columns);
        for (size_t r = 0; r < got.size(); ++r) {
            std::string a;
            std::string b;
            for (const auto& c : got[r]) {
                a += "[" + c + "]";
            }
            for (const auto& c : expected[r]) {
                b += "[" + c + "]";
            }
            std::fprintf(stderr, "%zu doc %s\n%zu ref %s\n", r + 1, a.c_str(), r + 1, b.c_str());
        }
    }
    Check(got == expected);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    world = new World;
    world->folder = fuzz::MakeTempFolder();
    world->dataPath = world->folder + "/data.csv";
    AppSettings& s = world->shell.settings;
    s.SetDefaultParsingRules();
    s.ContextFolder.clear();  // no side-car is read or written
    // Message boxes go to the scripted service kept in the world, which each input clears at its
    // end.
    platform::SetMessageBoxService(&world->boxes);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    // The read chunk size is one of four, picked by the input, and is later set as the document's
    // first read size.
    static const uint32_t kChunks[] = {7, 64, 1000, 4096};
    const uint32_t chunk = kChunks[in.ConsumeIntegralInRange<size_t>(0, 3)];
    AppSettings& s = world->shell.settings;
    // Rules are reset on every input so that a rule string taken from an earlier input doesn't
    // carry over.
    s.SetDefaultParsingRules();
    if (in.ConsumeBool()) {
        // Replaces the whole rule list with one arbitrary string of up to 48 bytes.
        s.VantrelRules = {in.ConsumeRandomLengthString(48)};
    }
    s.AssumeFilesAreUniform = in.ConsumeBool() ? 1 : 0;
    // The rest of the input is the file's content, written whole and truncating the previous
    // input's file.
    const std::string bytes = in.ConsumeRemainingBytesAsString();
    {
        std::ofstream out(world->dataPath, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const auto fileLength = static_cast<int64_t>(bytes.size());
    {
        // The document lives in its own scope, so it is destroyed before posted messages are
        // delivered.
        auto doc = std::make_unique<CVantrelDoc>(&world->shell);
        doc->readSizes = ReadSizes{chunk, 1u << 16};
        // Only an open that succeeds after its prompts run through the message box is scanned and
        // checked; a refused file is an accepted outcome.
        if (RunPrompts(doc->OnOpenDocument(world->dataPath, false), platform::ShowMessageBox) != 0) {
            ScanToEnd(*doc);
            int32_t rows = 0;
            int32_t columns = 1;
            CheckIndex(*doc, fileLength, rows, columns);
            // The counts can't outgrow the bytes: for example a 10-byte file allows at most 10
            // rows and 11 columns.
            Check(rows >= 0 && rows <= fileLength && columns >= 1 && columns <= fileLength + 1);
            CheckRows(*doc, bytes, rows, columns);
        }
    }
    // Messages the document posted are delivered and the scripted boxes cleared, so nothing
    // carries into the next input.
    platform::DeliverPostedMessages();
    world->boxes.Clear();
    return 0;
}
