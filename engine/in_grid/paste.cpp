// Paste, the insert commands and the paste worker.
#include "engine/in_grid/paste.h"
#include "engine/document/thrown_failure.h"

#include <algorithm>
#include <new>
#include <vector>

#include "engine/document/document_commands.h"
#include "engine/document/shell_services.h"
#include "engine/document/vantrel_doc.h"
#include "engine/document/vantrel_doc_structure.h"
#include "engine/in_grid/cut_copy.h"
#include "engine/in_grid/fill_worker.h"
#include "engine/reading/row_source.h"
#include "platform/ids.h"
#include "platform/message_box.h"

SourceUse::SourceUse(CVantrelDoc& doc) : doc_(doc)
{
    doc_.sourceUses.fetch_add(1, std::memory_order_acq_rel);
}

SourceUse::~SourceUse()
{
    doc_.sourceUses.fetch_sub(1, std::memory_order_acq_rel);
}

namespace {

void Refuse(const char* text)
{
    platform::MessageBox(text, platform::MB_OK);
}

// The document the record's cells come from, or null when it is no longer open.
CVantrelDoc* SourceOf(CVantrelDoc& target, const CCopyInfo& record)
{
    if (record.sourceDocument == target.DocumentId()) {
        return &target;
    }
    ShellServices* shell = target.Shell();
    return shell != nullptr ? shell->FindDocumentById(record.sourceDocument) : nullptr;
}

// Another document is read only while it is fully indexed and nothing else works on it: its scan, its
// operation, a save's completion still to come or a run of another document reading it would change the
// rows under the paste's reader (or the edits a cut writes) or find them changed.
bool SourceBusy(const CVantrelDoc& source)
{
    return !source.fileIndex.ScanComplete() || source.GetScanState() == SCAN_RUNNING || source.ScanThreadActive() ||
           source.BusyReason() != nullptr;
}

bool Separated(int32_t kind)
{
    return kind == kRuleCharDelimited || kind == kRuleTextDelimited;
}

// P7: a fixed-width target column narrower than the source column whose cells it receives.
bool TargetTooNarrow(const CVantrelDoc& target, const CVantrelDoc& source, const CGridSelection& s,
                     const CGridSelection& t)
{
    if (target.rule.type != kRuleFixedWidths) {
        return false;
    }
    if (s.left == s.right && s.top == s.bottom) {
        const int32_t width = source.GetFixedColumnWidth(s.left);
        for (int32_t c = t.left; c <= t.right; ++c) {
            if (target.GetFixedColumnWidth(c) < width) {
                return true;
            }
        }
        return false;
    }
    for (int32_t k = 0; k <= s.right - s.left; ++k) {
        if (target.GetFixedColumnWidth(t.left + k) < source.GetFixedColumnWidth(s.left + k)) {
            return true;
        }
    }
    return false;
}

std::vector<int32_t> FixedWidthsOf(const CVantrelDoc& doc)
{
    std::vector<int32_t> widths;
    const int32_t columns = doc.fileIndex.ColumnCount();
    for (int32_t c = 1; c <= columns; ++c) {
        widths.push_back(doc.GetFixedColumnWidth(c));
    }
    return widths;
}

}  // namespace

int32_t PasteOrderFor(const CGridSelection& source, const CGridSelection& target)
{
    const CGridSelection s = source.Normalized();
    const CGridSelection t = target.Normalized();
    const bool overlap = s.left <= t.right && t.left <= s.right && s.top <= t.bottom && t.top <= s.bottom;
    if (!overlap) {
        return PASTE_FORWARD;
    }
    const bool targetAfter = t.top > s.top || (t.top == s.top && t.left > s.left);
    return targetAfter ? PASTE_REVERSE : PASTE_FORWARD;
}

bool PasteTextIntoCell(CVantrelDoc& doc, const std::string& text)
{
    const CGridSelection s = doc.viewState.selection.Normalized();
    if (s.IsEmpty() || s.left != s.right || s.top != s.bottom) {
        return false;
    }
    const size_t length = std::min(text.find('\0'), text.size());
    std::string taken = text.substr(0, std::min(length, kMaxPastedCellText));
    // Text from this system ends its lines with LF alone: any line break asks, not only CR LF.
    if (taken.find_first_of("\r\n") != std::string::npos &&
        platform::MessageBox(kPasteIntoSingleCellQuestion, platform::MB_YESNO | platform::MB_ICONQUESTION) !=
            platform::IDYES) {
        return false;
    }
    if (!doc.UpdateCellText(s.left, s.top, taken)) {
        return false;
    }
    if (length > kMaxPastedCellText) {
        platform::MessageBox(kPasteTruncatedWarning, platform::MB_OK | platform::MB_ICONWARNING);
    }
    return true;
}

void PasteSelection(CVantrelDoc& doc, const std::string& clipboardText)
{
    ShellServices* shell = doc.Shell();
    if (shell == nullptr || doc.viewState.selection.IsEmpty() || doc.RefuseWhileBusy()) {
        return;
    }
    CCopyInfo& record = shell->CutCopyRecord();
    if (!record.HasSource()) {
        PasteTextIntoCell(doc, clipboardText);
        return;
    }
    CVantrelDoc* source = SourceOf(doc, record);
    if (source == nullptr) {
        return;
    }
    if (!(record.rule == source->rule)) {
        Refuse(kPasteRuleChanged);
        return;
    }
    const bool sameDocument = source == &doc;
    if (!sameDocument && SourceBusy(*source)) {
        Refuse(kPasteSourceBusy);
        return;
    }
    record.pasteMode = PasteMode::kCells;
    const CGridSelection s = record.sourceArea.Normalized();
    CGridSelection t = doc.viewState.selection.Normalized();
    if (!sameDocument) {
        if (Separated(record.rule.type) && Separated(doc.rule.type)) {
            if (!(record.rule == doc.rule)) {
                Refuse(kPasteQualifiersDiffer);
                return;
            }
        } else if ((record.rule.type != kRuleFixedWidths && record.rule.type != kRuleNotDelimited) ||
                   record.rule.type != doc.rule.type) {
            Refuse(kPasteDelimitedDifferently);
            return;
        }
    } else if (s == t) {
        return;  // onto the copied area itself
    }
    const bool oneCell = s.left == s.right && s.top == s.bottom;
    if (oneCell) {
        if (TargetTooNarrow(doc, *source, s, t)) {
            Refuse(kPasteWidthTooLarge);
            return;
        }
        StartPasteFillWorker(doc, record.text);
        return;
    }
    if (t.left == t.right && t.top == t.bottom) {
        const CGridSelection grown(t.left, t.top, t.left + (s.right - s.left), t.top + (s.bottom - s.top));
        if (sameDocument && grown == s) {
            return;
        }
        const DocumentIndex::RowsColumns counts = doc.fileIndex.RowsAndColumns();
        if (grown.right > counts.columns || grown.bottom > counts.rows) {
            Refuse(kPasteDoesNotFit);
            return;
        }
        t = grown;
        doc.viewState.selection = t;
        if (!sameDocument) {
            doc.UpdateAllViews(nullptr, ids::HINT_SELECTION_CHANGED);
        }
    }
    if (t.ColumnCount() != s.ColumnCount() || t.RowCount() != s.RowCount()) {
        Refuse(sameDocument ? kPasteSizesNotSame : kPasteSizesDiffer);
        return;
    }
    if (TargetTooNarrow(doc, *source, s, t)) {
        Refuse(kPasteWidthTooLarge);
        return;
    }
    StartPasteWorker(doc, PasteMode::kCells, sameDocument ? PasteOrderFor(s, t) : PASTE_FORWARD, "Paste");
}

namespace {

// The shared part of the two enabling tests; `rows` picks the axis.
bool CanInsertCutCopied(CVantrelDoc& doc, int32_t offset, bool rows)
{
    const DocCommandFacts facts = TakeCommandFacts(doc);
    ShellServices* shell = doc.Shell();
    if (!facts.Editable() || shell == nullptr) {
        return false;
    }
    // Columns given to a file whose rows are one cell each would be merged into it on save.
    if (!rows && doc.rule.type == kRuleNotDelimited) {
        return false;
    }
    const CCopyInfo& record = shell->CutCopyRecord();
    if (!record.HasSource()) {
        return false;
    }
    CVantrelDoc* source = SourceOf(doc, record);
    if (source == nullptr) {
        return false;
    }
    const CGridSelection s = record.sourceArea.Normalized();
    const CGridSelection t = doc.viewState.selection.Normalized();
    if (t.IsEmpty()) {
        return false;
    }
    if (source == &doc && s == t) {
        return !record.cut;  // cut rows cannot be inserted onto themselves
    }
    const DocumentIndex::RowsColumns sourceCounts = source->fileIndex.RowsAndColumns();
    const DocumentIndex::RowsColumns counts = doc.fileIndex.RowsAndColumns();
    int64_t position = 0;
    int64_t first = 0;
    int64_t last = 0;
    if (rows) {
        if (s.left != 1 || s.right != sourceCounts.columns || t.top != t.bottom || t.left != 1 ||
            t.right != counts.columns) {
            return false;
        }
        position = int64_t{t.top} + offset;
        first = s.top;
        last = s.bottom;
    } else {
        if (s.top != 1 || s.bottom != sourceCounts.rows || t.left != t.right || t.top != 1 || t.bottom != counts.rows) {
            return false;
        }
        position = int64_t{t.left} + offset;
        first = s.left;
        last = s.right;
    }
    if (source != &doc) {
        return true;
    }
    if (record.cut) {
        return position < first || position > last + 1;
    }
    if (last > first) {
        return position < first + 1 || position > last;
    }
    return true;
}

}  // namespace

bool CanInsertCutCopiedRows(CVantrelDoc& doc, int32_t position)
{
    if (position != INSERT_ABOVE && position != INSERT_BELOW) {
        return false;
    }
    return CanInsertCutCopied(doc, position == INSERT_BELOW ? 1 : 0, true);
}

bool CanInsertCutCopiedColumns(CVantrelDoc& doc, int32_t position)
{
    if (position != INSERT_LEFT && position != INSERT_RIGHT) {
        return false;
    }
    return CanInsertCutCopied(doc, position == INSERT_RIGHT ? 1 : 0, false);
}

std::string InsertCutCopiedCaption(const CCopyInfo& record, bool rows)
{
    const CGridSelection s = record.sourceArea.Normalized();
    const bool one = rows ? s.top == s.bottom : s.left == s.right;
    std::string caption = record.cut ? "Insert &Cut " : "Insert &Copied ";
    caption += rows ? (one ? "Row" : "Rows") : (one ? "Column" : "Columns");
    return caption;
}

namespace {

// The selection becomes the rows (or columns) the insert makes: S's height (width) from the selection's
// top row (left column), or from under (right of) the copied rows themselves when they are selected and
// the position is Below (Right); then the insert.
void InsertCutCopiedAt(CVantrelDoc& doc, bool rows, bool after)
{
    const CCopyInfo& record = doc.Shell()->CutCopyRecord();
    const CGridSelection s = record.sourceArea.Normalized();
    const CGridSelection t = doc.viewState.selection.Normalized();
    const bool ontoItself = SourceOf(doc, record) == &doc && t == s;
    const int32_t at = (ontoItself && after ? (rows ? t.bottom : t.right) : (rows ? t.top : t.left)) + (after ? 1 : 0);
    if (rows) {
        doc.viewState.selection = CGridSelection(t.left, at, t.right, at + (s.bottom - s.top));
    } else {
        doc.viewState.selection = CGridSelection(at, t.top, at + (s.right - s.left), t.bottom);
    }
    InsertCutOrCopied(doc, rows ? PasteMode::kRows : PasteMode::kColumns);
}

}  // namespace

void InsertCutCopiedRowsAt(CVantrelDoc& doc, int32_t position)
{
    if (doc.Shell() != nullptr && (position == INSERT_ABOVE || position == INSERT_BELOW)) {
        InsertCutCopiedAt(doc, true, position == INSERT_BELOW);
    }
}

void InsertCutCopiedColumnsAt(CVantrelDoc& doc, int32_t position)
{
    if (doc.Shell() != nullptr && (position == INSERT_LEFT || position == INSERT_RIGHT)) {
        InsertCutCopiedAt(doc, false, position == INSERT_RIGHT);
    }
}

bool InsertCutOrCopied(CVantrelDoc& doc, PasteMode mode)
{
    ShellServices* shell = doc.Shell();
    if (shell == nullptr || doc.viewState.selection.IsEmpty() || doc.RefuseWhileBusy()) {
        return false;
    }
    const CCopyInfo& record = shell->CutCopyRecord();
    CVantrelDoc* source = SourceOf(doc, record);
    if (source == nullptr || !record.HasSource()) {
        return false;
    }
    if (mode == PasteMode::kColumns && doc.rule.type == kRuleNotDelimited) {
        Refuse(kInsertColumnsNotSplit);
        return false;
    }
    if (source != &doc) {
        if (SourceBusy(*source)) {
            Refuse(kInsertSourceBusy);
            return false;
        }
        const DocumentIndex::RowsColumns from = source->fileIndex.RowsAndColumns();
        const DocumentIndex::RowsColumns to = doc.fileIndex.RowsAndColumns();
        const int32_t fromKind = source->rule.type;
        const int32_t toKind = doc.rule.type;
        const char* refusal = nullptr;
        if (Separated(fromKind) && Separated(toKind)) {
            if (!(record.rule == doc.rule)) {
                refusal = kInsertQualifiersDiffer;
            } else if (mode == PasteMode::kRows && from.columns != to.columns) {
                refusal = kInsertColumnCountsDiffer;
            } else if (mode == PasteMode::kColumns && from.rows != to.rows) {
                refusal = kInsertRowCountsDiffer;
            }
        } else if (fromKind == kRuleFixedWidths && toKind == kRuleFixedWidths) {
            if (mode == PasteMode::kRows && FixedWidthsOf(*source) != FixedWidthsOf(doc)) {
                refusal = kInsertWidthsDiffer;
            } else if (mode == PasteMode::kColumns && from.rows != to.rows) {
                refusal = kInsertRowCountsDiffer;
            }
        } else if (fromKind == kRuleNotDelimited && toKind == kRuleNotDelimited) {
            if (from.columns != to.columns) {
                refusal = kInsertColumnCountsDiffer;
            }
        } else {
            refusal = kInsertDelimitedDifferently;
        }
        if (refusal != nullptr) {
            Refuse(refusal);
            return false;
        }
    }
    return StartPasteWorker(doc, mode, PASTE_FORWARD, "Insert");
}

bool StartPasteWorker(CVantrelDoc& target, PasteMode mode, int32_t order, const std::string& name)
{
    ShellServices* shell = target.Shell();
    if (shell == nullptr || shell->MainWindow() == 0 || target.RefuseWhileBusy()) {
        return false;
    }
    CCopyInfo& record = shell->CutCopyRecord();
    CVantrelDoc* source = SourceOf(target, record);
    if (source == nullptr) {
        return false;
    }
    record.inUse = true;
    record.pasteMode = mode;
    auto request = std::make_shared<CPasteInfo>(record);
    request->targetDocument = target.DocumentId();
    request->targetArea = target.viewState.selection.Normalized();
    request->copyOrder = order;
    request->operationName = name;
    // The paste reads its source through a reader of its own; another document stays marked in use (no
    // edit, no operation, no re-index, no close) until the run has let go of it.
    auto rows = std::make_unique<RowSource>(source->ReadView());
    std::shared_ptr<SourceUse> use = source != &target ? std::make_shared<SourceUse>(*source) : nullptr;
    const bool started = target.LaunchOperation(OP_PASTE, shell->MainWindow(),
                                                [request, &target, source, rows = std::move(rows),
                                                 use](OperationContext& context) {
                                                    return PasteRun(*request, target, *source, *rows, context);
                                                });
    if (!started) {
        record.inUse = false;
        record.pasteMode = PasteMode::kCells;
    }
    return started;
}

bool StartPasteFillWorker(CVantrelDoc& target, const std::string& text)
{
    ShellServices* shell = target.Shell();
    if (shell == nullptr) {
        return false;
    }
    // The completion empties a cut cell once its text was pasted; a copied one stays pending.
    const CCopyInfo& record = shell->CutCopyRecord();
    CVantrelDoc* cutSource = record.cut ? SourceOf(target, record) : nullptr;
    if (record.cut && cutSource == nullptr) {
        return false;  // the cut cell's document is gone: its cut cannot be completed
    }
    return StartFillWorker(target, target.viewState.selection, text, "Paste", cutSource);
}

namespace {

// The structural steps of an insert, through the document's own structural edits (bookmarks, sizes and
// fixed widths follow the rows or columns) with a progress record that posts nothing: the paste reports
// its own progress and its completion refreshes the windows. `count` empty rows or columns before grid
// position `at`; false when the document would pass its limits or the map refused.
bool InsertEmptyLines(CVantrelDoc& doc, MapAxis axis, int32_t at, int32_t count, const CPasteInfo& request,
                      const CVantrelDoc& source)
{
    const DocumentIndex::RowsColumns counts = doc.fileIndex.RowsAndColumns();
    const bool rows = axis == MapAxis::kRows;
    const int64_t limit = rows ? kMaxRows : kMaxColumns;
    if (count < 1 || (rows ? counts.rows : counts.columns) + int64_t{count} > limit) {
        return false;
    }
    bool inserted = false;
    if (rows) {
        CBaseOpInfo quiet;
        inserted = InsertEmptyRows(doc, at, count, &quiet) == count;
    } else {
        CPasteInfo quiet(request);  // the copied columns' widths come from the request's source area
        quiet.totalRows = 0;
        inserted = InsertEmptyColumns(doc, at, count, &quiet, &source) == count;
    }
    doc.InvalidateRowSources();
    return inserted;
}

// The cut rows or columns first..first+count-1 go.
bool DeleteCutLines(CVantrelDoc& doc, MapAxis axis, int32_t first, int32_t count)
{
    CBaseOpInfo quiet;
    const int32_t last = first + count - 1;
    const bool deleted = axis == MapAxis::kRows ? DeleteRows(doc, CGridSelection(1, first, 1, last), &quiet)
                                                : DeleteColumns(doc, CGridSelection(first, 1, last, 1), &quiet);
    doc.InvalidateRowSources();
    return deleted;
}

// A paste stores its cells in batches of about this many cells or text bytes.
constexpr size_t kCellsPerFlush = 16384;
constexpr size_t kBytesPerFlush = size_t{1} << 20;

// The cell copy of a paste: S of the source onto T of the target, row by row in the request's order,
// through the two documents' overlays (one overlay when the paste stays in one document).
class CellCopier {
public:
    CellCopier(const CPasteInfo& request, EditOverlay& target, EditOverlay& source, RowSource& rows,
               OperationContext& context, const CGridSelection& s, const CGridSelection& t, int64_t total,
               int64_t& done, int32_t chunkRows)
        : request_(request), target_(target), source_(source), rows_(rows), context_(context), s_(s), t_(t),
          total_(total), done_(done), width_(s.right - s.left + 1),
          clearSource_(request.cut && request.pasteMode == PasteMode::kCells), chunkRows_(std::max(chunkRows, 1))
    {
    }

    // True when every row of S was copied; `failedRow` is the source row a read failed on (0 for a stop).
    bool Run(int32_t& failedRow)
    {
        rows_.SetColumns(s_.left, s_.right);
        const bool copied = request_.copyOrder == PASTE_REVERSE ? Reverse(failedRow) : Forward(failedRow);
        Flush();  // a stop or a failed read keeps the rows copied so far
        return copied;
    }

private:
    bool Forward(int32_t& failedRow)
    {
        RowView view;
        rows_.Seek(s_.top);
        for (int32_t r = s_.top; r <= s_.bottom; ++r) {
            if (!ReadRow(r, view, failedRow)) {
                return false;
            }
            ForEachCell(view, [&](int32_t col, std::string_view text) { Store(col, r, text); });
            if (!RowDone()) {
                return false;
            }
        }
        return true;
    }

    // Bottom up, right to left. The rows of a chunk are read top down (each segment walked once) and
    // kept, then written from the chunk's last row up; a chunk is read before any cell of it is written.
    bool Reverse(int32_t& failedRow)
    {
        const int32_t chunkRows = static_cast<int32_t>(
            std::clamp<int64_t>(kMemoryWatchCells / std::max(width_, 1), 1, chunkRows_));
        std::string texts;
        std::vector<int64_t> starts;  // per cell: where its text starts in `texts`, -1 when it has none
        std::vector<int64_t> ends;    // per cell: one past its text
        RowView view;
        for (int32_t bottom = s_.bottom; bottom >= s_.top;) {
            const int32_t top = std::max(s_.top, bottom - chunkRows + 1);
            texts.clear();
            starts.assign(static_cast<size_t>(int64_t{bottom - top + 1} * width_), -1);
            ends.assign(starts.size(), 0);
            rows_.Seek(top);
            for (int32_t r = top; r <= bottom; ++r) {
                if (!ReadRow(r, view, failedRow)) {
                    return false;
                }
                ForEachCell(view, [&](int32_t col, std::string_view text) {
                    const size_t slot = Slot(r - top, col);
                    starts[slot] = static_cast<int64_t>(texts.size());
                    texts.append(text);
                    ends[slot] = static_cast<int64_t>(texts.size());
                });
            }
            for (int32_t r = bottom; r >= top; --r) {
                if (context_.StopRequested()) {
                    return false;
                }
                for (int32_t col = s_.right; col >= s_.left; --col) {
                    const size_t slot = Slot(r - top, col);
                    if (starts[slot] >= 0) {
                        Store(col, r,
                              std::string_view(texts).substr(static_cast<size_t>(starts[slot]),
                                                             static_cast<size_t>(ends[slot] - starts[slot])));
                    }
                }
                if (!RowDone()) {
                    return false;
                }
            }
            // The next chunk is read only after this one's cells are stored.
            Flush();
            bottom = top - 1;
        }
        return true;
    }

    // Source row r, the next one of the reader, into `view`: false on a stop, or (with `failedRow` set to
    // r) when it cannot be read.
    bool ReadRow(int32_t r, RowView& view, int32_t& failedRow)
    {
        if (context_.StopRequested()) {
            return false;
        }
        if (!rows_.Next(view)) {
            failedRow = r;
            return false;
        }
        return true;
    }

    // onCell(column, text) for each cell of S's columns that the row holds, left to right.
    template <typename OnCell>
    void ForEachCell(const RowView& view, OnCell&& onCell) const
    {
        for (int32_t col = s_.left; col <= s_.right; ++col) {
            const CellView& cell = view.Cell(col);
            if (cell.exists) {
                onCell(col, cell.View());
            }
        }
    }

    size_t Slot(int32_t rowInChunk, int32_t column) const
    {
        return static_cast<size_t>(int64_t{rowInChunk} * width_ + (column - s_.left));
    }

    // The cell of source row r, column col, to its target cell; a cut cell is emptied right after, so a
    // cell that is both (an overlapping cut) ends with what was pasted onto it later in the order (one
    // batch keeps that order within a document). The cells wait in batches, stored a block of rows per
    // hold of the overlay's lock: rows still to be read never lie under cells waiting (a forward copy
    // writes rows it has read; a reverse one stores each chunk before reading the next).
    void Store(int32_t col, int32_t r, std::string_view text)
    {
        targetCells_.Add(t_.left + (col - s_.left), t_.top + (r - s_.top), text);
        if (clearSource_) {
            (&source_ == &target_ ? targetCells_ : sourceCells_).Add(col, r, std::string_view());
        }
    }

    void Flush()
    {
        target_.WriteCells(targetCells_);
        source_.WriteCells(sourceCells_);
    }

    bool RowDone()
    {
        ++done_;
        if (targetCells_.Size() + sourceCells_.Size() >= kCellsPerFlush || targetCells_.TextBytes() >= kBytesPerFlush) {
            Flush();
        }
        if (pace_.Due(width_) && context_.CheckMemoryLimit()) {
            return false;
        }
        if (total_ > 1000) {
            context_.ReportProgress(done_, total_);
        }
        return true;
    }

    const CPasteInfo& request_;
    EditOverlay& target_;
    EditOverlay& source_;
    RowSource& rows_;
    OperationContext& context_;
    const CGridSelection s_;
    const CGridSelection t_;
    const int64_t total_;
    int64_t& done_;
    const int32_t width_;
    const bool clearSource_;
    const int32_t chunkRows_;
    MemoryWatchPace pace_;
    EditOverlay::CellBatch targetCells_;
    EditOverlay::CellBatch sourceCells_;
};

MapAxis AxisOf(bool rowsMode)
{
    return rowsMode ? MapAxis::kRows : MapAxis::kColumns;
}

// The first row (rowsMode) or column of `area`.
int32_t FirstLineOf(const CGridSelection& area, bool rowsMode)
{
    return rowsMode ? area.top : area.left;
}

// Moves `area` by `count` rows (rowsMode) or columns, as lines inserted or deleted before it move it.
void MoveAlong(CGridSelection& area, bool rowsMode, int32_t count)
{
    if (rowsMode) {
        area.top += count;
        area.bottom += count;
    } else {
        area.left += count;
        area.right += count;
    }
}

}  // namespace

Outcome PasteRun(CPasteInfo& request, CVantrelDoc& target, CVantrelDoc& source, RowSource& rows,
                 OperationContext& context, int32_t reverseChunkRows)
{
    CGridSelection s = request.sourceArea.Normalized();
    CGridSelection t = request.targetArea.Normalized();
    const PasteMode mode = request.pasteMode;
    const bool same = &source == &target;
    const int32_t height = s.bottom - s.top + 1;
    const int32_t width = s.right - s.left + 1;

    auto report = std::make_unique<PasteReport>();
    report->name = request.operationName.empty() ? "Paste" : request.operationName;
    // The documents as the launch named them.
    report->source = request.sourceDocument;
    report->target = request.targetDocument;
    report->cut = request.cut;
    report->pasteMode = mode;
    const auto finish = [&](OutcomeKind kind, std::string text) {
        report->sourceRect = s;
        report->targetRect = t;
        request.sourceArea = s;
        request.targetArea = t;
        Outcome outcome;
        outcome.kind = kind;
        outcome.text = std::move(text);
        outcome.report = std::move(report);
        return outcome;
    };

    int64_t total = height;
    int64_t done = 0;
    int32_t failedRow = 0;
    bool copied = false;
    Thrown thrown = Thrown::kNothing;
    Outcome ended = RunCatching(
        [&] {
            if (mode == PasteMode::kRows || mode == PasteMode::kColumns) {
                const bool rowsMode = mode == PasteMode::kRows;
                const int32_t count = rowsMode ? height : width;
                total += count + (request.cut ? count : 0);
                if (!InsertEmptyLines(target, AxisOf(rowsMode), FirstLineOf(t, rowsMode), count, request, source)) {
                    return finish(OutcomeKind::Failed, "The rows or columns could not be inserted.");
                }
                done += count;
                report->rowsProcessed = done;
                // The insert in the source's own document pushes the copied area along when it lies after it.
                if (same && FirstLineOf(t, rowsMode) <= FirstLineOf(s, rowsMode)) {
                    MoveAlong(s, rowsMode, count);
                }
            }
            CellCopier copier(request, target.overlay, source.overlay, rows, context, s, t, total, done,
                              reverseChunkRows);
            copied = copier.Run(failedRow);
            report->rowsProcessed = done;
            if (copied && request.cut && mode != PasteMode::kCells) {
                const bool rowsMode = mode == PasteMode::kRows;
                const int32_t count = rowsMode ? height : width;
                if (!DeleteCutLines(source, AxisOf(rowsMode), FirstLineOf(s, rowsMode), count)) {
                    return finish(OutcomeKind::Failed, "The cut rows or columns could not be deleted.");
                }
                done += count;
                report->rowsProcessed = done;
                if (same && FirstLineOf(s, rowsMode) < FirstLineOf(t, rowsMode)) {
                    MoveAlong(t, rowsMode, -count);
                }
            }
            return Outcome::Completed();
        },
        {kMemoryLimitMessage}, &thrown);
    if (thrown != Thrown::kNothing) {
        report->rowsProcessed = done;
        report->outOfMemory = thrown == Thrown::kMemory;
        return finish(OutcomeKind::Failed, std::move(ended.text));
    }
    if (ended.report) {
        return ended;  // ended early with its report
    }
    if (copied) {
        return finish(OutcomeKind::Completed, {});
    }
    report->outOfMemory = context.OutOfMemory();
    if (report->outOfMemory) {
        return finish(OutcomeKind::Cancelled, kMemoryLimitMessage);
    }
    if (failedRow > 0) {
        report->stopRow = failedRow;
        return finish(OutcomeKind::Failed, "The source file could not be read.");
    }
    return finish(OutcomeKind::Cancelled, {});
}
