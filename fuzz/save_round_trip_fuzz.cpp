// Fuzzes Save and Save As: a small text file is opened, edited (cells typed, rows and columns inserted and
// deleted, columns reordered), saved at one of several segment sizes, and opened again at several block
// sizes. The grid before the save must equal a plain model of the file's first rows with the same edits
// applied, and every reopened document (opened from the index the save wrote, without a scan) must show
// exactly the cells the grid showed.
//
// Input: the file's bytes (each byte one of a few characters that matter to rows and cells), then the
// edits; the choices are taken from the input's end.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/document/vantrel_doc.h"
#include "engine/document/vantrel_doc_structure.h"
#include "engine/open_scan/parsing_rule.h"
#include "engine/reading/row_source.h"
#include "engine/reading/tokenizer.h"
#include "engine/settings/app_settings.h"
#include "engine/writing/document_save.h"
#include "engine_fakes.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_support.h"
#include "platform/message_box.h"
#include "platform/messaging.h"

namespace {

using fuzz::Check;
using fuzz::Rows;
using fuzz::ScanToEnd;

struct World {
    std::string folder;
    testutil::FakeShell shell;
    platform::ScriptedMessageBox boxes;
};

World* world = nullptr;

// The characters files and typed texts are made of: those that cut rows and cells, quotes, blanks, letters
// of both cases and a byte above 0x7F.
constexpr char kAlphabet[] = {'a', 'b', 'C', ' ', ',', ';', '\t', '"', '\'', '\r', '\n', '1', '.', '-', '\xE9', 'x'};

std::string TextFrom(const std::string& bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        out.push_back(kAlphabet[static_cast<uint8_t>(c) % sizeof kAlphabet]);
    }
    return out;
}

int32_t RowCount(CVantrelDoc& doc)
{
    const DocumentIndex::SnapshotPtr index = doc.fileIndex.Snap();
    return index->rowCount;
}

int32_t ColumnCount(CVantrelDoc& doc)
{
    const DocumentIndex::SnapshotPtr index = doc.fileIndex.Snap();
    return index->columnCount;
}

// The cells of every row as the grid shows them: the document's qualifier undoubled.
Rows ShownRows(CVantrelDoc& doc)
{
    Rows rows = fuzz::DocumentRows(doc, RowCount(doc), ColumnCount(doc), true);
    const char quote = QuoteCharOf(doc.rule);
    for (auto& row : rows) {
        for (std::string& cell : row) {
            cell = fuzz::Undoubled(cell, quote);
        }
    }
    return rows;
}

// Rows with their trailing empty cells left out: a row written short and one written with empty cells
// after its last text show the same.
Rows Trimmed(Rows rows)
{
    for (auto& row : rows) {
        while (!row.empty() && row.back().empty()) {
            row.pop_back();
        }
    }
    return rows;
}

void Print(const char* what, const Rows& rows)
{
    std::fprintf(stderr, "%s (%zu rows)\n", what, rows.size());
    for (const auto& row : rows) {
        std::string line;
        for (const auto& cell : row) {
            line += "[" + cell + "]";
        }
        std::fprintf(stderr, "  %s\n", line.c_str());
    }
}

void CheckSame(const Rows& got, const Rows& expected, const char* what)
{
    if (got != expected) {
        if (std::getenv("FUZZ_DEBUG") != nullptr) {
            std::fprintf(stderr, "%s differ\n", what);
            Print("got", got);
            Print("expected", expected);
        }
        Check(false);
    }
}

std::unique_ptr<CVantrelDoc> OpenDocument(const std::string& path, ReadSizes sizes)
{
    auto doc = std::make_unique<CVantrelDoc>(&world->shell);
    doc->readSizes = sizes;
    if (RunPrompts(doc->OnOpenDocument(path, false), platform::ShowMessageBox) == 0) {
        return nullptr;
    }
    return doc;
}

// A typed text as the cell then shows it: under a qualifier, a cell keeps a line break typed as CR LF as LF
// alone (its qualifiers, doubled in the stored form, show single again).
std::string AsStored(std::string text, char quote)
{
    for (size_t at = 0; quote != 0 && (at = text.find("\r\n", at)) != std::string::npos;) {
        text.erase(at, 1);
    }
    return text;
}

// Types a text into a cell.
void TypeIntoACell(fuzz::Input& in, CVantrelDoc& doc, Rows& model, int32_t rows, int32_t columns)
{
    if (rows < 1) {
        return;
    }
    const int32_t column = in.ConsumeIntegralInRange<int32_t>(1, columns);
    const int32_t row = in.ConsumeIntegralInRange<int32_t>(1, rows);
    std::string typed = TextFrom(in.ConsumeRandomLengthString(8));
    if (doc.rule.type == kRuleNotDelimited) {
        // A line break typed into a file of whole lines makes new lines: not a cell to compare.
        std::replace(typed.begin(), typed.end(), '\r', ' ');
        std::replace(typed.begin(), typed.end(), '\n', ' ');
    }
    std::string text = typed;
    if (std::getenv("FUZZ_DEBUG") != nullptr) {
        std::fprintf(stderr, "  type [%s] at column %d row %d\n", typed.c_str(), column, row);
    }
    if (doc.UpdateCellText(column, row, text)) {
        auto& cells = model[static_cast<size_t>(row - 1)];
        if (cells.size() < static_cast<size_t>(column)) {
            cells.resize(static_cast<size_t>(column));
        }
        cells[static_cast<size_t>(column - 1)] = AsStored(typed, QuoteCharOf(doc.rule));
    }
}

// Inserts empty rows.
void InsertEmptyRowsEdit(fuzz::Input& in, CVantrelDoc& doc, Rows& model, int32_t rows)
{
    const int32_t at = in.ConsumeIntegralInRange<int32_t>(1, rows + 1);
    const int32_t count = in.ConsumeIntegralInRange<int32_t>(1, 3);
    if (InsertEmptyRows(doc, at, count) == count) {
        model.insert(model.begin() + (at - 1), static_cast<size_t>(count), {});
    }
}

// Deletes rows.
void DeleteRowsEdit(fuzz::Input& in, CVantrelDoc& doc, Rows& model, int32_t rows, int32_t columns)
{
    if (rows < 1) {
        return;
    }
    const int32_t top = in.ConsumeIntegralInRange<int32_t>(1, rows);
    const int32_t bottom = in.ConsumeIntegralInRange<int32_t>(top, std::min(rows, top + 2));
    if (DeleteRows(doc, CGridSelection(1, top, columns, bottom))) {
        model.erase(model.begin() + (top - 1), model.begin() + bottom);
    }
}

// Inserts empty columns.
void InsertEmptyColumnsEdit(fuzz::Input& in, CVantrelDoc& doc, Rows& model, int32_t columns)
{
    const int32_t at = in.ConsumeIntegralInRange<int32_t>(1, columns + 1);
    const int32_t count = in.ConsumeIntegralInRange<int32_t>(1, 2);
    if (InsertEmptyColumns(doc, at, count) == count) {
        for (auto& cells : model) {
            if (static_cast<size_t>(at - 1) < cells.size()) {
                cells.insert(cells.begin() + (at - 1), static_cast<size_t>(count), std::string());
            }
        }
    }
}

// Deletes columns.
void DeleteColumnsEdit(fuzz::Input& in, CVantrelDoc& doc, Rows& model, int32_t rows, int32_t columns)
{
    if (columns < 2) {
        return;
    }
    const int32_t left = in.ConsumeIntegralInRange<int32_t>(1, columns);
    const int32_t right = in.ConsumeIntegralInRange<int32_t>(left, columns);
    if (right - left + 1 == columns) {
        return;  // a document keeps at least one column
    }
    if (DeleteColumns(doc, CGridSelection(left, 1, right, std::max(rows, 1)))) {
        for (auto& cells : model) {
            const auto from = std::min(cells.size(), static_cast<size_t>(left - 1));
            const auto to = std::min(cells.size(), static_cast<size_t>(right));
            cells.erase(cells.begin() + static_cast<std::ptrdiff_t>(from),
                        cells.begin() + static_cast<std::ptrdiff_t>(to));
        }
    }
}

// Reorders the columns.
void ReorderColumnsEdit(fuzz::Input& in, CVantrelDoc& doc, Rows& model, int32_t columns)
{
    if (columns < 2) {
        return;
    }
    std::vector<int32_t> order(static_cast<size_t>(columns));
    for (int32_t i = 0; i < columns; ++i) {
        order[static_cast<size_t>(i)] = i + 1;
    }
    for (size_t i = order.size() - 1; i > 0; --i) {
        std::swap(order[i], order[in.ConsumeIntegralInRange<size_t>(0, i)]);
    }
    doc.viewState.columnSelectorOrder = order;
    if (OnReorderColumns(doc)) {
        for (auto& cells : model) {
            std::vector<std::string> moved(order.size());
            for (size_t i = 0; i < order.size(); ++i) {
                const auto from = static_cast<size_t>(order[i] - 1);
                moved[i] = from < cells.size() ? cells[from] : std::string();
            }
            cells = std::move(moved);
        }
    }
}

// One edit, applied to the document and, when the document took it, to the model.
void ApplyEdit(fuzz::Input& in, CVantrelDoc& doc, Rows& model)
{
    const int32_t rows = RowCount(doc);
    const int32_t columns = ColumnCount(doc);
    const int edit = in.ConsumeIntegralInRange<int>(0, 5);
    if (edit >= 3 && doc.rule.type == kRuleNotDelimited) {
        return;  // the column commands are offered only where the rule splits rows into columns
    }
    if (std::getenv("FUZZ_DEBUG") != nullptr) {
        std::fprintf(stderr, "edit %d on %d rows, %d columns, rule %s\n", edit, rows, columns,
                     doc.rule.ToRuleString().c_str());
    }
    switch (edit) {
    case 0:
        TypeIntoACell(in, doc, model, rows, columns);
        return;
    case 1:
        InsertEmptyRowsEdit(in, doc, model, rows);
        return;
    case 2:
        DeleteRowsEdit(in, doc, model, rows, columns);
        return;
    case 3:
        InsertEmptyColumnsEdit(in, doc, model, columns);
        return;
    case 4:
        DeleteColumnsEdit(in, doc, model, rows, columns);
        return;
    default:
        ReorderColumnsEdit(in, doc, model, columns);
        return;
    }
}

// The rule a Save As writes under, or none for a plain Save.
std::unique_ptr<CParsingRule> NewRule(fuzz::Input& in)
{
    switch (in.ConsumeIntegralInRange<int>(0, 4)) {
    case 1:
        return std::make_unique<CParsingRule>(true, kTypeNameCharDelimited, "<tab>", "*", 0, "{none}", 0, 0);
    case 2:
        return std::make_unique<CParsingRule>(true, kTypeNameCharDelimited, ";", "*", 0, "'", 0, 0);
    case 3:
        return std::make_unique<CParsingRule>(true, kTypeNameCharDelimited, ",", "*", 0, "\"", 0, 0);
    default:
        return nullptr;
    }
}

void ClearFolder(const std::string& folder)
{
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    std::filesystem::create_directories(folder, error);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    world = new World;
    world->folder = fuzz::MakeTempFolder();
    AppSettings& s = world->shell.settings;
    s.SetDefaultParsingRules();
    s.ContextFolder = world->folder + "/context";
    platform::SetMessageBoxService(&world->boxes);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    // Blocks of a few bytes, and room for the longest row an input can make.
    static const ReadSizes kSizes[] = {{}, {4, 8192}, {16, 8192}, {64, 8192}};
    static const size_t kSegmentBytes[] = {1, 7, 64, 0};
    const ReadSizes openSizes = kSizes[in.ConsumeIntegralInRange<size_t>(0, 3)];
    const size_t segmentBytes = kSegmentBytes[in.ConsumeIntegralInRange<size_t>(0, 3)];
    const int edits = in.ConsumeIntegralInRange<int>(0, 8);
    const std::string bytes = TextFrom(in.ConsumeRandomLengthString(400));

    ClearFolder(world->folder + "/context");
    const std::string path = world->folder + "/data.csv";
    const std::string savedPath = world->folder + "/saved.txt";
    ::unlink(savedPath.c_str());
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    {
        std::unique_ptr<CVantrelDoc> doc = OpenDocument(path, openSizes);
        if (doc == nullptr) {
            return 0;
        }
        ScanToEnd(*doc);
        Rows model = Trimmed(ShownRows(*doc));
        for (int i = 0; i < edits; ++i) {
            ApplyEdit(in, *doc, model);
        }
        const Rows shown = ShownRows(*doc);
        CheckSame(Trimmed(shown), Trimmed(model), "the grid and the model");

        const std::unique_ptr<CParsingRule> newRule = NewRule(in);
        const std::string target = newRule != nullptr || in.ConsumeBool() ? savedPath : path;
        SaveRequest request = MakeSaveRequest(*doc, target, newRule.get());
        request.segmentBytes = segmentBytes;
        Outcome outcome;
        {
            RowSource rows(doc->ReadView());
            OperationContext context(
                std::stop_token(), world->shell.settings, doc->memoryMonitor, [] {}, [](int32_t) {});
            outcome = SaveRun(request, rows, context);
        }
        if (outcome.kind != OutcomeKind::Completed) {
            if (std::getenv("FUZZ_DEBUG") != nullptr) {
                std::fprintf(stderr, "save failed: %s\n", outcome.text.c_str());
            }
            Check(false);
        }
        Check(RunPrompts(FinishSave(*doc, *static_cast<SaveReport*>(outcome.report.get())), platform::ShowMessageBox) !=
              0);
        if (std::getenv("FUZZ_DEBUG") != nullptr) {
            std::fprintf(stderr, "saved to %s rule %s segment %zu rows %d columns %d\n", target.c_str(),
                         doc->rule.ToRuleString().c_str(), segmentBytes, RowCount(*doc), ColumnCount(*doc));
        }
        CheckSame(Trimmed(ShownRows(*doc)), Trimmed(shown), "the saved document and the grid before");
        doc.reset();
        platform::DeliverPostedMessages();

        for (const ReadSizes sizes : kSizes) {
            std::unique_ptr<CVantrelDoc> reopened = OpenDocument(target, sizes);
            if (shown.empty()) {
                Check(reopened == nullptr);  // every row deleted: an empty file, which does not open
                break;
            }
            if (reopened == nullptr && std::getenv("FUZZ_DEBUG") != nullptr) {
                for (const std::string& text : world->boxes.Texts()) {
                    std::fprintf(stderr, "message: %s\n", text.c_str());
                }
            }
            Check(reopened != nullptr);
            {
                const DocumentIndex::SnapshotPtr index = reopened->fileIndex.Snap();
                if (!index->scanComplete && std::getenv("FUZZ_DEBUG") != nullptr) {
                    std::fprintf(stderr, "reopened without the index the save wrote\n");
                }
                Check(index->scanComplete);  // opened from the index the save wrote
            }
            CheckSame(Trimmed(ShownRows(*reopened)), Trimmed(shown), "the reopened file and the grid before");
        }
    }
    platform::DeliverPostedMessages();
    world->boxes.Clear();
    return 0;
}
