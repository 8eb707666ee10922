// The grid view's own commands: bookmarks, cut and copy, sizes, Go To Cell, Edit Cell, the update hints,
// the flash of a copied area, and the enabling of every view command.
#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "dialogs/goto_dlg.h"
#include "engine/document/shell_services.h"
#include "engine/document/vantrel_doc.h"
#include "engine/in_grid/cut_copy.h"
#include "engine/settings/app_settings.h"
#include "platform/clipboard.h"
#include "platform/ids.h"
#include "platform/message_box.h"
#include "shell/clipboard_text_cache.h"
#include "shell/column_selector_command.h"
#include "shell/document_grid_source.h"
#include "shell/grid_view_host.h"
#include "shell/vantrel_app.h"
#include "shell/vantrel_view.h"

namespace {

// How long a copied area shows inverted (milliseconds).
constexpr int kFlashInterval = 50;
// Auto-size: the text's width plus this margin, at least the minimum, at most the client width less the
// row header and the slack.
constexpr int32_t kAutoSizeMargin = 10;
constexpr int32_t kAutoSizeMinimum = 42;
constexpr int32_t kAutoSizeSlack = 12;

// The width of a cell text's first line in the grid font. Printable ASCII is measured from a table of
// advances: a wide file fits millions of cells, and shaping each one would take seconds. Other texts are
// shaped.
class CellTextWidths {
public:
    CellTextWidths(const QFont& font, bool utf8) : metrics_(font), utf8_(utf8)
    {
        for (int ch = 32; ch < 127; ++ch) {
            advance_[ch] = metrics_.horizontalAdvance(QChar(ch));
        }
        widest_ = std::max(metrics_.maxWidth(), 1);
    }

    // The widest character's advance: no text of n bytes is wider than n of them.
    int32_t Widest() const { return widest_; }

    int32_t Of(const char* text, size_t length) const
    {
        int32_t sum = 0;
        for (size_t i = 0; i < length; ++i) {
            const auto byte = static_cast<unsigned char>(text[i]);
            if (byte == '\n') {
                break;  // the first line decides
            }
            if (byte < 32 || byte >= 127) {
                const QString shaped = utf8_ ? QString::fromUtf8(text, static_cast<qsizetype>(length))
                                             : QString::fromLatin1(text, static_cast<qsizetype>(length));
                return metrics_.horizontalAdvance(shaped.section(QLatin1Char('\n'), 0, 0));
            }
            sum += advance_[byte];
        }
        return sum;
    }

private:
    QFontMetrics metrics_;
    bool utf8_;
    int32_t advance_[128] = {};
    int32_t widest_ = 1;
};

// The commands whose work another feature provides; disabled until their hook is set.
constexpr int kHookedCommands[] = {ids::ID_EDIT_COPY_TO_FILE, ids::ID_EDIT_COPY_TO_FILE_WHEADER,
                                   ids::ID_EDIT_FIND,         ids::ID_EDIT_FIND_NEXT,
                                   ids::ID_EDIT_FIND_REPLACE, ids::ID_EDIT_FIND_REPLACE_ALL};

bool IsHookedCommand(int id)
{
    return std::find(std::begin(kHookedCommands), std::end(kHookedCommands), id) != std::end(kHookedCommands);
}

// The cut/copy record of the document's shell, or null for a document without one.
CCopyInfo* CutCopyRecordOf(CVantrelDoc& doc)
{
    return doc.Shell() != nullptr ? &doc.Shell()->CutCopyRecord() : nullptr;
}

// The Edit Cell Content pane's editor when it has the keyboard focus.
QPlainTextEdit* FocusedPaneEditor()
{
    return qobject_cast<QPlainTextEdit*>(QApplication::focusWidget());
}

// A bookmark came or went at (column, row): the side-car is to be written, the cell repainted in every
// view and the File Properties pane refreshed.
void BookmarkChanged(CVantrelDoc& doc, int32_t column, int32_t row)
{
    if (doc.Settings().ContextSaveBookmarks != 0) {
        doc.context.SetChanged();
    }
    const CGridCell cell{column, row};
    doc.UpdateAllViews(nullptr, ids::HINT_CELL_CHANGED, &cell);
    if (doc.Shell() != nullptr) {
        doc.Shell()->RefreshPropertiesPane(doc);
    }
}

}  // namespace

CVantrelDoc* CVantrelView::EngineDocument() const
{
    auto* source = dynamic_cast<DocumentGridSource*>(source_);
    return source != nullptr ? &source->Document() : nullptr;
}

void CVantrelView::SetCommandHook(int id, std::function<void()> handler)
{
    if (handler) {
        commandHooks_[id] = std::move(handler);
    } else {
        commandHooks_.erase(id);
    }
}

bool CVantrelView::HasCommandHook(int id) const
{
    return commandHooks_.contains(id);
}

ViewCommandFacts CVantrelView::TakeViewCommandFacts() const
{
    ViewCommandFacts facts;
    CVantrelDoc* doc = EngineDocument();
    if (doc == nullptr) {
        return facts;
    }
    facts = ::TakeViewCommandFacts(*doc);
    facts.viewRowCount = snapshot_.rowCount;
    facts.viewColumnCount = snapshot_.columnCount;
    const GridLayout layout = ComputeLayout();
    facts.firstVisibleColumn = layout.visibleRange.left;
    facts.lastVisibleColumn = layout.visibleRange.right;
    facts.firstVisibleRow = layout.visibleRange.top;
    facts.lastVisibleRow = layout.visibleRange.bottom;
    facts.frozenFirstRow = source_->FreezeFirstRow();
    facts.selectorStripShown = doc->overlay.RowHeight(0).value_or(0) >=
                                   ColumnSelectorStripHeight(doc->Settings().DefaultCellHeight) ||
                               !SelectorBoxRect().IsEmpty();
    if (const CCopyInfo* record = CutCopyRecordOf(*doc)) {
        facts.cutCopyPending = record->HasSource();
    }
    facts.clipboardHasText = ClipboardTextCache::Instance().HasText();
    if (findFacts) {
        findFacts(facts);
    }
    return facts;
}

DocCommandState CVantrelView::ViewCommandState(int id) const
{
    DocCommandState state = GetViewCommandState(id, TakeViewCommandFacts());
    if (IsHookedCommand(id) && !HasCommandHook(id)) {
        state.enabled = false;
        state.checked = false;
    }
    return state;
}

void CVantrelView::RegisterViewCommands()
{
    CommandMap& map = Commands();
    const auto update = [this](int id) {
        return [this, id](CommandUI& ui) {
            const DocCommandState state = ViewCommandState(id);
            ui.Enable(state.enabled);
            ui.SetCheck(state.checked ? 1 : 0);
        };
    };
    const auto hook = [this](int id) {
        return [this, id] {
            const auto it = commandHooks_.find(id);
            if (it != commandHooks_.end() && ViewCommandState(id).enabled) {
                std::function<void()> handler = it->second;  // the hook may replace itself
                handler();
            }
        };
    };
    map.On(
        ids::ID_EDIT_CELL_CONTENT, [this] { OnEditCell(); }, update(ids::ID_EDIT_CELL_CONTENT));
    // Undo Edit runs on the document; the view decides its state from what it shows.
    map.OnUpdate(ids::ID_EDIT_CELL_CANCEL, update(ids::ID_EDIT_CELL_CANCEL));
    map.On(
        ids::ID_BOOKMARK_ADD, [this] { OnToggleBookmark(); }, update(ids::ID_BOOKMARK_ADD));
    map.On(
        ids::ID_BOOKMARK_REMOVE, [this] { OnRemoveCurrentBookmark(); }, update(ids::ID_BOOKMARK_REMOVE));
    map.On(
        ids::ID_BOOKMARKS_NEXT, [this] { OnJumpToBookmark(true); }, update(ids::ID_BOOKMARKS_NEXT));
    map.On(
        ids::ID_BOOKMARKS_PREVIOUS, [this] { OnJumpToBookmark(false); }, update(ids::ID_BOOKMARKS_PREVIOUS));
    map.OnUpdate(ids::ID_BOOKMARK_REMOVE_ENABLE, update(ids::ID_BOOKMARK_REMOVE_ENABLE));
    // Remove All Bookmarks runs on the document; the view decides its state.
    map.OnUpdate(ids::ID_BOOKMARKS_CLEAR, update(ids::ID_BOOKMARKS_CLEAR));
    map.On(
        ids::ID_EDIT_CUT,
        [this] {
            if (QPlainTextEdit* pane = FocusedPaneEditor()) {
                pane->cut();
            } else {
                CutOrCopySelection(0);
            }
        },
        update(ids::ID_EDIT_CUT));
    map.On(
        ids::ID_EDIT_COPY,
        [this] {
            if (QPlainTextEdit* pane = FocusedPaneEditor()) {
                pane->copy();
            } else {
                CutOrCopySelection(1);
            }
        },
        update(ids::ID_EDIT_COPY));
    map.OnUpdate(ids::ID_EDIT_COPY_ENABLE, update(ids::ID_EDIT_COPY_ENABLE));
    for (const int id : kHookedCommands) {
        map.On(id, hook(id), update(id));
    }
    map.OnUpdate(ids::ID_EDIT_FIND_PREVIOUS, update(ids::ID_EDIT_FIND_PREVIOUS));
    map.On(
        ids::ID_VIEW_RESETCOLUMNWIDTH, [this] { OnResetColumnWidth(); }, update(ids::ID_VIEW_RESETCOLUMNWIDTH));
    map.On(
        ids::ID_VIEW_RESETROWHEIGHT, [this] { OnResetRowHeight(); }, update(ids::ID_VIEW_RESETROWHEIGHT));
    map.On(
        ids::ID_VIEW_RESETCOLUMNWIDTHS, [this] { OnResetAllSizes(true, false); },
        update(ids::ID_VIEW_RESETCOLUMNWIDTHS));
    map.On(
        ids::ID_VIEW_RESETROWHEIGHTS, [this] { OnResetAllSizes(false, true); }, update(ids::ID_VIEW_RESETROWHEIGHTS));
    map.On(
        ids::ID_VIEW_RESETALLSIZES, [this] { OnResetAllSizes(true, true); }, update(ids::ID_VIEW_RESETALLSIZES));
    map.OnUpdate(ids::ID_VIEW_RESETROW_ENABLE, update(ids::ID_VIEW_RESETROW_ENABLE));
    map.OnUpdate(ids::ID_VIEW_RESETCOLUM_ENABLE, update(ids::ID_VIEW_RESETCOLUM_ENABLE));
    map.On(
        ids::ID_VIEW_AUTO_RESIZE_ALL_COLS,
        [this] { AutoResizeColumns(true, QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier)); },
        update(ids::ID_VIEW_AUTO_RESIZE_ALL_COLS));
    map.On(
        ids::ID_VIEW_AUTO_RESIZE_COL, [this] { OnAutoResizeColumn(); }, update(ids::ID_VIEW_AUTO_RESIZE_COL));
    const auto counted = [this](CommandUI& ui) { ui.Enable(source_ != nullptr && snapshot_.rowCount > 0); };
    map.On(
        ids::ID_VIEW_GOTO, [this] { OnGoToCell(); }, counted);
    map.On(
        ids::ID_VIEW_GOTO_TL,
        [this] {
            GoToCell({1, 1});
        },
        counted);
    map.On(
        ids::ID_VIEW_GOTO_TR,
        [this] {
            GoToCell({snapshot_.columnCount, 1});
        },
        counted);
    map.On(
        ids::ID_VIEW_GOTO_BL,
        [this] {
            GoToCell({1, snapshot_.rowCount});
        },
        counted);
    map.On(
        ids::ID_VIEW_GOTO_BR,
        [this] {
            GoToCell({snapshot_.columnCount, snapshot_.rowCount});
        },
        counted);
    for (const int id : {ids::ID_EXTRACTCOLS_SHOW, ids::ID_EXTRACTCOLS_SELENABLE, ids::ID_EXTRACTCOLS_SELALL,
                         ids::ID_EXTRACTCOLS_INVERT, ids::ID_EXTRACTCOLS_CLEARALL}) {
        map.OnUpdate(id, update(id));
    }
}

void CVantrelView::OnEditCell()
{
    if (ViewCommandState(ids::ID_EDIT_CELL_CONTENT).enabled) {
        EditCurrentCellInPane();
    }
}

void CVantrelView::OnToggleBookmark()
{
    CVantrelDoc* doc = EngineDocument();
    const GridCellArea s = source_ != nullptr ? source_->Selection() : GridCellArea{};
    if (doc == nullptr || !s.IsSingleCell() || s.left <= 0 || s.top <= 0) {
        return;
    }
    if (doc->HasBookmarkAt(s.left, s.top)) {
        OnRemoveCurrentBookmark();
        return;
    }
    if (!doc->overlay.AddBookmark(s.top, s.left)) {
        return;
    }
    BookmarkChanged(*doc, s.left, s.top);
}

void CVantrelView::OnRemoveCurrentBookmark()
{
    CVantrelDoc* doc = EngineDocument();
    const GridCellArea s = source_ != nullptr ? source_->Selection() : GridCellArea{};
    if (doc == nullptr || !s.IsSingleCell() || s.left <= 0 || s.top <= 0) {
        return;
    }
    if (!doc->overlay.RemoveBookmark(s.left, s.top)) {
        return;
    }
    BookmarkChanged(*doc, s.left, s.top);
}

void CVantrelView::OnJumpToBookmark(bool next)
{
    CVantrelDoc* doc = EngineDocument();
    if (doc == nullptr) {
        return;
    }
    const GridCellArea s = source_->Selection();
    GridCellRef reference{FirstVisibleColumn(), FirstVisibleRow()};
    if (!s.IsNone() && s.IsSingleCell()) {
        reference = {s.left, s.top};
    }
    const auto target = doc->overlay.NeighbourBookmark(reference.column, reference.row, next);
    if (target.has_value()) {
        GoToCell({target->first, target->second});
    }
}

bool CVantrelView::CutOrCopySelection(int kind)
{
    CVantrelDoc* doc = EngineDocument();
    CCopyInfo* record = doc != nullptr ? CutCopyRecordOf(*doc) : nullptr;
    if (record == nullptr || doc->viewState.selection.IsEmpty()) {
        return false;
    }
    const CGridSelection area = doc->viewState.selection.Normalized();
    const bool single = area.left == area.right && area.top == area.bottom;
    // The record (and, for one cell, the clipboard copy) is the engine's; the view adds what it shows.
    if (!::CutOrCopySelection(*doc, kind == 0 ? kCutKind : kCopyKind)) {
        return false;
    }
    FlashRect(GetSelectionRect(source_->Selection()));
    if (host_ != nullptr) {
        host_->ShowSelectionStatus(source_);
    }
    if (!single && TheApp() != nullptr) {
        TheApp()->ShowUsageTip(2);
    }
    return true;
}

void CVantrelView::FlashRect(const GridRect& rect)
{
    if (source_ == nullptr || rect.IsEmpty()) {
        return;
    }
    flashRect_ = rect.Deflated(1);
    if (flashTimer_ == nullptr) {
        flashTimer_ = new QTimer(this);
        flashTimer_->setSingleShot(true);
        flashTimer_->setInterval(kFlashInterval);
        connect(flashTimer_, &QTimer::timeout, this, [this] {
            flashRect_ = {};
            update();
            emit documentViewsChanged(0);
        });
    }
    flashTimer_->start();
    repaint();
}

bool CVantrelView::Flashing() const
{
    return flashTimer_ != nullptr && flashTimer_->isActive();
}

void CVantrelView::PaintFlash(QPainter& painter)
{
    if (flashRect_.IsEmpty() || !Flashing()) {
        return;
    }
    painter.save();
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.fillRect(QRect(flashRect_.left, flashRect_.top, flashRect_.right - flashRect_.left,
                           flashRect_.bottom - flashRect_.top),
                     Qt::white);
    painter.restore();
}

void CVantrelView::OnResetColumnWidth()
{
    CVantrelDoc* doc = EngineDocument();
    if (doc == nullptr || doc->viewState.selection.IsEmpty()) {
        return;
    }
    const CGridSelection s = doc->viewState.selection.Normalized();
    // Walks the stored widths, not the selected columns.
    if (doc->overlay.EraseColumnWidthsIn(s.left, s.right) > 0 && doc->Settings().ContextSaveColumnWidths != 0) {
        doc->context.SetChanged();
    }
    update();
    doc->UpdateAllViews(nullptr, 0);
}

void CVantrelView::OnResetRowHeight()
{
    CVantrelDoc* doc = EngineDocument();
    if (doc == nullptr || doc->viewState.selection.IsEmpty()) {
        return;
    }
    const CGridSelection s = doc->viewState.selection.Normalized();
    // Row 0 (the column-number strip) never sets the changed flag; selections start at row 1.
    const int32_t first = std::max(s.top, 1);
    if (doc->overlay.EraseRowHeightsIn(first, s.bottom) > 0 && doc->Settings().ContextSaveRowHeights != 0) {
        doc->context.SetChanged();
    }
    update();
    doc->UpdateAllViews(nullptr, 0);
}

void CVantrelView::OnResetAllSizes(bool columns, bool rows)
{
    CVantrelDoc* doc = EngineDocument();
    if (doc == nullptr) {
        return;
    }
    const char* question = columns && rows ? "Reset all rows and columns to default size?"
                           : columns       ? "Reset all columns to default width?"
                                           : "Reset all rows to default height?";
    if (platform::MessageBox(question, platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES) {
        if (columns) {
            doc->ResetAllColumnWidths();
        }
        if (rows) {
            doc->ResetAllRowHeights();
        }
    }
    update();
    doc->UpdateAllViews(nullptr, 0);
}

void CVantrelView::OnAutoResizeColumn()
{
    CVantrelDoc* doc = EngineDocument();
    if (doc == nullptr || doc->viewState.selection.IsEmpty()) {
        return;
    }
    borderColumn = doc->viewState.selection.Normalized().right;
    AutoResizeColumns(false, QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier));
    borderColumn = -1;
}

bool CVantrelView::AutoResizeRange(bool all, const CGridSelection& selection, int32_t& firstColumn,
                                   int32_t& lastColumn) const
{
    if (all) {
        firstColumn = 1;
        lastColumn = snapshot_.columnCount;
        return true;
    }
    if (borderColumn < 1 || borderColumn > snapshot_.columnCount) {
        return false;
    }
    firstColumn = lastColumn = borderColumn;
    const CGridSelection s = selection.Normalized();
    if (!s.IsEmpty() && s.top == 1 && s.bottom == snapshot_.rowCount && s.left != s.right && borderColumn >= s.left &&
        borderColumn <= s.right) {
        firstColumn = s.left;
        lastColumn = s.right;
    }
    return true;
}

bool CVantrelView::MeasureVisibleColumns(const GridCellArea& area, int32_t limit, std::vector<int32_t>& widths)
{
    const CellTextWidths measurer(style_.gridFont, source_->IsUtf8());
    // A cell wider than the limit is capped, so no more of its text than could fit is copied.
    CellTextBound bound;
    bound.maxLines = 1;
    bound.maxBytesPerLine = std::max(limit, 1);
    std::vector<char> buffer(bound.Capacity());
    const auto measure = [&](int32_t row, bool frozenSlot) {
        for (int32_t c = area.left; c <= area.right; ++c) {
            int32_t& w = widths[static_cast<size_t>(c - area.left)];
            if (w >= limit) {
                continue;  // already as wide as a column may be made
            }
            const CellTextResult cell = source_->GetCellText(c, row, frozenSlot, bound, buffer.data(), buffer.size());
            if (!cell.exists || cell.length == 0 ||
                static_cast<int64_t>(cell.length) * measurer.Widest() + kAutoSizeMargin <= w) {
                continue;  // cannot be wider than what the column has already
            }
            w = std::max(w, std::min(measurer.Of(buffer.data(), cell.length) + kAutoSizeMargin, limit));
        }
    };
    // The visible rows, read for exactly the columns being fitted: one tokenizer pass per row.
    int32_t row = area.top;
    bool first = true;
    while (row <= area.bottom) {
        int32_t lastRow = 0;
        if (!source_->LoadRowsForView(area, row, lastRow) || lastRow < row) {
            return !first;
        }
        if (first && source_->FreezeFirstRow() && area.top > 1) {
            measure(1, true);
        }
        first = false;
        for (int32_t r = row; r <= lastRow; ++r) {
            measure(r, false);
        }
        row = lastRow + 1;
    }
    return true;
}

bool CVantrelView::AutoResizeColumns(bool all, bool widenOnly)
{
    CVantrelDoc* doc = EngineDocument();
    if (doc == nullptr || source_ == nullptr) {
        return false;
    }
    const GridLayout layout = ComputeLayout();
    const int32_t limit = width() - layout.RowHeaderWidth() - kAutoSizeSlack;
    int32_t firstColumn = 0;
    int32_t lastColumn = -1;
    if (!AutoResizeRange(all, doc->viewState.selection, firstColumn, lastColumn) || lastColumn < firstColumn ||
        !layout.HasVisibleRows()) {
        return false;
    }
    std::vector<int32_t> widths(static_cast<size_t>(lastColumn - firstColumn + 1), 0);
    for (int32_t c = firstColumn; c <= lastColumn; ++c) {
        widths[static_cast<size_t>(c - firstColumn)] = widenOnly ? source_->GetColumnWidth(c) : kAutoSizeMinimum;
    }
    const GridCellArea area{firstColumn, layout.visibleRange.top, lastColumn, layout.visibleRange.bottom};
    if (!MeasureVisibleColumns(area, limit, widths)) {
        return false;
    }
    bool changed = false;
    for (int32_t c = firstColumn; c <= lastColumn; ++c) {
        const int32_t w = widths[static_cast<size_t>(c - firstColumn)];
        if (w != source_->GetColumnWidth(c)) {
            doc->SetColumnWidth(c, w);
            changed = true;
        }
    }
    if (changed) {
        update();
        emit documentViewsChanged(0);
    }
    return changed;
}

void CVantrelView::OnGoToCell()
{
    if (source_ == nullptr) {
        return;
    }
    const CVantrelDoc* doc = EngineDocument();
    const int coordinates = doc != nullptr ? doc->Settings().RowColCoordinates : 1;
    // F1 and the dialog's fields open their topics of the user guide through the application.
    CGotoDlg dialog(coordinates != 0 ? IDD_GOTO_ROW_FIRST : IDD_GOTO_COLUMN_FIRST, platform::CurrentMessageBoxService(),
                    TheApp(), this);
    dialog.column = 1;
    dialog.row = 1;
    dialog.columnMax = snapshot_.columnCount;
    dialog.rowMax = snapshot_.rowCount;
    if (dialog.DoModal() == QDialog::Accepted) {
        GoToCell({dialog.column, dialog.row});
    }
}

void CVantrelView::OnUpdateHint(int hint, const GridCellRef* cell)
{
    if (source_ == nullptr) {
        return;
    }
    switch (hint) {
    case ids::HINT_DOC_RELOADED:
    case ids::HINT_RESULT_RELOADED: {
        // The view keeps its place in the reloaded file (a new rule, a rewritten result, a file read again),
        // clamped to the new counts by the next layout; the selection is cut back to them (the status bar is
        // told below). While the scan has yet to count the rows where the view stood, it goes back there as
        // they come.
        const GridCellRef stood{FirstVisibleColumn(), FirstVisibleRow()};
        SnapshotDocumentState();
        paintDeferred_ = false;
        fillDeferral_ = false;
        UpdateScrollBars(stood.column, stood.row, false);
        reloadedPlace_.reset();
        if (!snapshot_.scanComplete && FirstVisibleRow() < stood.row) {
            reloadedPlace_ = ReloadedPlace{stood, FirstVisibleRow()};
        }
        KeepSelectionInFile();
        break;
    }
    case ids::HINT_GRID_SETTINGS_CHANGED:
        SnapshotDocumentState();
        paintDeferred_ = false;
        break;
    case ids::HINT_CELL_CHANGED:
        if (cell != nullptr && cell->column >= 0 && cell->row >= 0 && IsCellVisible(*cell, false)) {
            const GridRect r = GetCellRect(cell->column, cell->row);
            update(QRect(r.left - 1, r.top - 1, r.right - r.left + 2, r.bottom - r.top + 2));
        }
        return;
    case ids::HINT_FREEZE_CHANGED: {
        SnapshotDocumentState();
        int32_t r = FirstVisibleRow();
        const GridCellArea s = source_->Selection().Normalized();
        if (source_->FreezeFirstRow() && r > 1 && !s.IsNone() && s.top == r) {
            --r;  // the selected row would otherwise disappear under the frozen row
        }
        paintDeferred_ = false;
        UpdateScrollBars(FirstVisibleColumn(), r, false);
        break;
    }
    case ids::HINT_EDITS_UNDONE:
        SnapshotDocumentState();
        UpdateScrollBars(1, 1, false);
        break;
    case ids::HINT_ROWS_INSERTED:
    case ids::HINT_ROWS_DELETED:
    case ids::HINT_COLUMNS_INSERTED:
    case ids::HINT_COLUMNS_DELETED:
        SnapshotDocumentState();
        UpdateScrollBars(FirstVisibleColumn(), FirstVisibleRow(), false);
        break;
    default:
        SnapshotDocumentState();
        break;
    }
    // An undo, a deleted row or column or a new rule may have dropped the selection: the status bar
    // must not keep describing it.
    if (host_ != nullptr && IsActiveView()) {
        host_->ShowSelectionStatus(source_);
    }
    update();
}
