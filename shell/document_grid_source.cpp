// The grid's view of an open document: counts from a snapshot of its index, cells through the view reader,
// marks and selection from the document's members.
#include "shell/document_grid_source.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "engine/common/byte_words.h"
#include "engine/common/grid_cell.h"
#include "engine/document/document_commands.h"
#include "engine/document/document_view.h"
#include "engine/document/shell_services.h"
#include "engine/in_grid/op_records.h"
#include "engine/writing/document_save.h"
#include "operations/join_files/join_files.h"
#include "platform/ids.h"
#include "platform/message_box.h"
#include "platform/messaging.h"
#include "platform/ole_date_time.h"
#include "shell/vantrel_view.h"

// What the document knows of one grid view: its window handle and its update call.
class DocumentGridSource::ViewLink : public DocumentView {
public:
    explicit ViewLink(CVantrelView* view) : view_(view) {}
    CVantrelView* View() const { return view_; }
    void OnUpdate(DocumentView* sender, int hint, const void* hintObject) override
    {
        if (sender == this) {
            return;
        }
        if (hint == ids::HINT_CELL_CHANGED && hintObject != nullptr) {
            const auto* cell = static_cast<const CGridCell*>(hintObject);
            const GridCellRef ref{cell->column, cell->row};
            view_->OnUpdateHint(hint, &ref);
        } else {
            view_->OnDocumentUpdate(hint);
        }
    }
    platform::WindowHandle GetWindowHandle() const override { return view_->Handle(); }

private:
    CVantrelView* view_;
};

DocumentGridSource::DocumentGridSource(CVantrelDoc& doc) : doc_(doc)
{
    if (doc_.encoding == FileEncoding::kUtf8) {
        utf8_ = 1;
    }
}

DocumentGridSource::~DocumentGridSource()
{
    for (const auto& link : links_) {
        doc_.RemoveView(link.get());
    }
}

GridDocSnapshot DocumentGridSource::Snapshot()
{
    GridDocSnapshot s;
    const DocumentIndex::SnapshotPtr index = doc_.fileIndex.Snap();
    switch (index->scanState) {
    case SCAN_RUNNING:
        s.scanState = GridScanState::Running;
        break;
    case SCAN_PAUSED:
        s.scanState = GridScanState::Paused;
        break;
    default:
        s.scanState = GridScanState::Idle;
        break;
    }
    s.rowCount = index->rowCount;
    s.columnCount = index->columnCount;
    s.scanComplete = index->scanComplete;
    return s;
}

char DocumentGridSource::DisplayQualifier() const
{
    const CParsingRule& rule = doc_.rule;
    if ((rule.type == kRuleCharacter || rule.type == kRuleText) && !rule.qualifier.empty() &&
        rule.qualifier != kNoQualifier) {
        return rule.qualifier[0];
    }
    return 0;
}

bool DocumentGridSource::KeepsSeveralColumns() const
{
    const EditOverlay::Reader edits = doc_.overlay.Read();
    return edits.Map().active && edits.Map().savedColumnCount >= 2;
}

bool DocumentGridSource::IsModified() const
{
    return doc_.IsModified();
}

bool DocumentGridSource::CanStartCellEdit() const
{
    bool scanComplete = false;
    ScanState scanState = SCAN_IDLE;
    {
        const DocumentIndex::SnapshotPtr index = doc_.fileIndex.Snap();
        scanComplete = index->scanComplete;
        scanState = index->scanState;
    }
    return scanComplete && scanState != SCAN_RUNNING && doc_.BusyReason() == nullptr && !doc_.transformationShown;
}

std::string DocumentGridSource::EditRefusal() const
{
    const char* reason = doc_.BusyReason();
    return reason != nullptr ? reason : std::string();
}

bool DocumentGridSource::CommitCellText(int32_t column, int32_t row, const std::string& text)
{
    std::string stored = text;  // the update brings it into its stored form in place
    return doc_.UpdateCellText(column, row, stored);
}

void DocumentGridSource::OnSaveDone(std::unique_ptr<platform::MessagePayload> payload)
{
    auto* completion = dynamic_cast<OperationCompletion*>(payload.get());
    SaveReport* report = completion != nullptr ? completion->Report<SaveReport>() : nullptr;
    if (report == nullptr || !completion->Succeeded()) {
        std::string text = kSaveFailedText;
        if (report != nullptr && completion->outcome.kind == OutcomeKind::Failed && !completion->outcome.text.empty()) {
            text += "\n\n" + completion->outcome.text;
        }
        platform::MessageBox(text, platform::MB_OK | platform::MB_ICONWARNING);
        if (onSaved) {
            onSaved(false);
        }
        return;
    }
    const bool saved = RunPrompts(FinishSave(doc_, *report), platform::ShowMessageBox) != 0;
    if (onSaved) {
        onSaved(saved);
    }
}

void DocumentGridSource::TakeRunCompletion(uint32_t message, int64_t wParam,
                                           std::unique_ptr<platform::MessagePayload> payload)
{
    if (message == ids::WM_SAVE_DONE) {
        OnSaveDone(std::move(payload));
        return;
    }
    // The view that started the run takes its end while it is open (its find request, its busy cursor);
    // once it has closed, the view the user looks at, else the document's first.
    const auto firstView = [this](const auto& wanted) -> CVantrelView* {
        for (const auto& link : links_) {
            if (wanted(*link->View())) {
                return link->View();
            }
        }
        return nullptr;
    };
    CVantrelView* receiver = firstView([message](const CVantrelView& view) { return view.AwaitsCompletion(message); });
    if (receiver == nullptr) {
        receiver = firstView([](const CVantrelView& view) { return view.IsActiveView(); });
    }
    if (receiver == nullptr && !links_.empty()) {
        receiver = links_.front()->View();
    }
    if (receiver != nullptr) {
        receiver->HandleMessage(message, wParam, std::move(payload));
    }
}

int64_t DocumentGridSource::JoinOutputBytes() const
{
    return startedJoin_ ? startedJoin_->outputBytes.load() : 0;
}

namespace {

double NowDays()
{
    return platform::OleDateTime::CurrentLocal().Days();
}

}  // namespace

void DocumentGridSource::ReindexAfterIndexMismatch()
{
    RunPrompts(doc_.ReindexAfterIndexMismatch(NowDays), platform::ShowMessageBox);
}

bool DocumentGridSource::CheckFileOnDisk(const std::function<void()>& beforeAsking)
{
    bool first = true;
    const auto show = [&](const platform::BoxMessage& box) {
        if (std::exchange(first, false) && beforeAsking) {
            beforeAsking();
        }
        return platform::ShowMessageBox(box);
    };
    return RunPrompts(doc_.CheckFileOnDisk(NowDays), show) != 0;
}

void DocumentGridSource::ToggleColumnSelector(int32_t column, bool shift)
{
    // One remembered column for the whole program, as the selectors of every document share it.
    static int32_t lastClicked = 0;
    ::ToggleColumnSelector(doc_.viewState.columnSelectorOrder, column, shift, lastClicked);
}

bool DocumentGridSource::ShowsColumnHeaderTexts() const
{
    const int32_t code = doc_.operationCode.load();
    return code != OP_JOIN_PENDING && code != OP_JOIN_FILES;
}

std::string DocumentGridSource::ColumnHeaderText(int32_t column) const
{
    const CParsingRule& rule = doc_.rule;
    if (rule.type == kRuleFixedWidths && doc_.viewState.showFixedWidths && column >= 1 &&
        static_cast<size_t>(column) <= rule.widths.size()) {
        return "< " + std::to_string(rule.widths[static_cast<size_t>(column) - 1]) + " >";
    }
    return GridDataSource::ColumnHeaderText(column);
}

int32_t DocumentGridSource::ColumnSelectorPosition(int32_t column) const
{
    const auto& order = doc_.viewState.columnSelectorOrder;
    const auto it = std::find(order.begin(), order.end(), column);
    return it == order.end() ? -1 : static_cast<int32_t>(it - order.begin());
}

bool DocumentGridSource::LoadRowsForView(const GridCellArea& visibleArea, int32_t firstRow, int32_t& lastRow)
{
    lastRow = 0;
    rowsCount_ = 0;
    const GridCellArea visible = visibleArea.Normalized();
    RowSource& source = doc_.ViewRows();
    // With fixed column widths an unmodified file's text past the last column is drawn beside the grid:
    // when the last column shows, the rows carry that one cell more.
    int32_t right = visible.right;
    if (RuleKind() == kRuleFixedWidths && !IsModified()) {
        const int32_t columns = doc_.fileIndex.Snap()->columnCount;
        if (columns >= 1 && right >= columns && columns < INT32_MAX) {
            right = columns + 1;
        }
    }
    source.SetColumns(visible.left, right);
    if (doc_.viewState.freezeFirstRow && firstRow == visible.top) {
        headerRead_ = source.ReadHeader(header_);
    }
    // The views point into the one segment the source holds: this call reads the run of rows that lie in
    // the segment of the first one (inserted rows need no bytes), and the painter asks again after it.
    const int32_t wanted = std::max(0, visible.bottom - firstRow + 1);
    if (rows_.size() < static_cast<size_t>(wanted)) {
        rows_.resize(static_cast<size_t>(wanted));
    }
    rowsFirst_ = firstRow;
    source.Seek(firstRow);
    for (int32_t i = 0; i < wanted; ++i) {
        if (i > 0 && !source.NextInHeldSegment()) {
            break;
        }
        if (!source.Next(rows_[static_cast<size_t>(i)])) {
            break;
        }
        rowsCount_ = i + 1;
        lastRow = firstRow + i;
    }
    if (rowsCount_ == 0) {
        return false;
    }
    if (utf8_ < 0) {
        // The codec is chosen once, from the first rows the grid reads.
        const std::string_view bytes = source.HeldBytes();
        utf8_ = LooksLikeUtf8(bytes.substr(0, std::min<size_t>(bytes.size(), size_t{1} << 20))) ? 1 : 0;
    }
    return true;
}

CellTextResult DocumentGridSource::GetCellText(int32_t column, int32_t row, bool frozenSlot, const CellTextBound& bound,
                                               char* out, size_t capacity)
{
    CellTextResult result;
    const RowView* view = nullptr;
    if (frozenSlot) {
        view = headerRead_ ? &header_ : nullptr;
    } else if (row >= rowsFirst_ && row - rowsFirst_ < rowsCount_) {
        view = &rows_[static_cast<size_t>(row - rowsFirst_)];
    }
    if (view == nullptr) {
        return result;
    }
    const CellView& cell = view->Cell(column);
    if (!cell.exists) {
        return result;
    }
    result.exists = true;
    result.edited = cell.edited;
    CopyVisibleCellText(cell.View(), bound, out, capacity, result);
    return result;
}

CellTextResult DocumentGridSource::GetUnreadCellEdit(int32_t column, int32_t row, const CellTextBound& bound, char* out,
                                                     size_t capacity)
{
    CellTextResult result;
    const std::optional<std::string> edit = doc_.overlay.EditAt(column, row);
    if (!edit.has_value()) {
        return result;
    }
    result.exists = true;
    result.edited = true;
    CopyVisibleCellText(*edit, bound, out, capacity, result);
    return result;
}

void DocumentGridSource::CollectBookmarks(const GridCellArea& area, std::vector<GridCellRef>& out) const
{
    const GridCellArea a = area.Normalized();
    const EditOverlay::Reader edits = doc_.overlay.Read();
    const CBookmarks& marks = edits.Bookmarks();
    // Bookmarks are ordered by row, then column: start at the first one on or below the top row.
    int low = 0;
    int high = marks.Count();
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (marks.At(mid).row < a.top) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    for (int i = low; i < marks.Count() && marks.At(i).row <= a.bottom; ++i) {
        const CBookmark& b = marks.At(i);
        if (b.column >= a.left && b.column <= a.right) {
            out.push_back({b.column, b.row});
        }
    }
}

GridCellArea DocumentGridSource::Selection() const
{
    const CGridSelection& s = doc_.viewState.selection;
    return {s.left, s.top, s.right, s.bottom};
}

void DocumentGridSource::SetSelection(const GridCellArea& selection)
{
    doc_.viewState.selection = CGridSelection(selection.left, selection.top, selection.right, selection.bottom);
    doc_.viewState.shownSelection = doc_.viewState.selection;
}

GridCellRef DocumentGridSource::TopLeftCell() const
{
    return {doc_.viewState.topLeftCell.column, doc_.viewState.topLeftCell.row};
}

void DocumentGridSource::SetTopLeftCell(const GridCellRef& cell)
{
    doc_.viewState.topLeftCell = CGridCell(cell.column, cell.row);
}

bool DocumentGridSource::CutCopyArea(GridCellArea& area) const
{
    ShellServices* shell = doc_.Shell();
    if (shell == nullptr) {
        return false;
    }
    const CCopyInfo& record = shell->CutCopyRecord();
    if (record.sourceDocument != doc_.DocumentId() || record.sourceArea.IsEmpty()) {
        return false;
    }
    const CGridSelection& s = record.sourceArea;
    area = {s.left, s.top, s.right, s.bottom};
    return true;
}

bool DocumentGridSource::DropCutCopyArea()
{
    ShellServices* shell = doc_.Shell();
    if (shell == nullptr) {
        return false;
    }
    CCopyInfo& record = shell->CutCopyRecord();
    if (record.inUse || record.sourceDocument != doc_.DocumentId() || !record.HasSource()) {
        return false;
    }
    record.Reset();
    doc_.UpdateAllViews(nullptr, 0);
    return true;
}

void DocumentGridSource::AttachView(CVantrelView* view)
{
    links_.push_back(std::make_unique<ViewLink>(view));
    doc_.AddView(links_.back().get());
}

void DocumentGridSource::DetachView(CVantrelView* view)
{
    for (auto it = links_.begin(); it != links_.end(); ++it) {
        if ((*it)->View() == view) {
            doc_.RemoveView(it->get());
            links_.erase(it);
            return;
        }
    }
}

void DocumentGridSource::StartScan()
{
    // Only when no scan runs: starting waits for the previous scan thread to be idle, which must
    // never be a wait for a whole scan on the UI thread.
    if (doc_.GetScanState() == SCAN_RUNNING) {
        return;
    }
    {
        const DocumentIndex::SnapshotPtr index = doc_.fileIndex.Snap();
        if (index->scanComplete) {
            return;
        }
    }
    // Returns at once when a scan thread is still active; marks the side-car changed when one started.
    doc_.StartScan();
}

std::vector<std::string> DocumentGridSource::TakeScanReports()
{
    // Shown here, with the question about replaced characters that may follow them.
    RunPrompts(doc_.ScanReportPrompts(), platform::ShowMessageBox);
    return {};
}

bool LooksLikeUtf8(std::string_view bytes)
{
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        size_t need = 0;
        if (b < 0x80) {
            ++i;
            // Runs of plain ASCII are passed eight bytes at a time.
            while (i + 8 <= n) {
                if (HasHighByte(LoadWord(bytes.data() + i))) {
                    break;
                }
                i += 8;
            }
            continue;
        }
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
        } else {
            return false;
        }
        for (size_t k = 1; k <= need; ++k) {
            if (i + k >= n) {
                return true;  // cut at the end of what was examined
            }
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += need + 1;
    }
    return true;
}

// ---- border drags ----

void DocumentGridSource::SetRowHeights(int32_t first, int32_t last, int32_t height)
{
    if (first == 0 && last == 0) {
        doc_.overlay.SetRowHeight(0, height);  // the column-number strip: not kept in the side-car
        return;
    }
    if (first == last) {
        doc_.SetRowHeight(first, height);
        return;
    }
    // Many rows at once: one span, never one entry per row.
    doc_.overlay.SetRowHeightSpan(first, last, height);
    if (doc_.Settings().ContextSaveRowHeights != 0) {
        doc_.context.SetChanged();
    }
}

void DocumentGridSource::SetColumnWidths(int32_t first, int32_t last, int32_t width)
{
    for (int64_t column = std::max(last, first); column >= std::min(first, last); --column) {
        doc_.SetColumnWidth(static_cast<int32_t>(column), width);
    }
}
