// Shows an open CVantrelDoc through the grid's data-source interface, and links its grid views to it.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/document/vantrel_doc.h"
#include "shell/grid_data_source.h"

struct JoinFilesInfo;

// One per document, owned by whoever owns the document's window: it must not outlive the document,
// and the document's grid views (which detach themselves when destroyed) must not outlive it.
// UI thread only. Rows are read through the document's views' row source into row views this source
// reuses, so painting never copies a cell except the bounded part it draws.
class DocumentGridSource : public GridDataSource {
public:
    explicit DocumentGridSource(CVantrelDoc& doc);
    ~DocumentGridSource() override;
    DocumentGridSource(const DocumentGridSource&) = delete;
    DocumentGridSource& operator=(const DocumentGridSource&) = delete;

    CVantrelDoc& Document() const { return doc_; }

    GridDocSnapshot Snapshot() override;
    int32_t GetRowHeight(int32_t row) const override { return doc_.GetRowHeight(row); }
    int32_t GetColumnWidth(int32_t column) const override { return doc_.GetColumnWidth(column); }
    bool FreezeFirstRow() const override { return doc_.viewState.freezeFirstRow; }
    bool WrapText() const override { return doc_.viewState.wrapText; }
    bool ExpandTabs() const override { return doc_.viewState.expandTabs; }
    int RuleKind() const override { return doc_.rule.type; }
    bool RuleAssigned() const override { return doc_.ruleAssigned; }
    char DisplayQualifier() const override;
    bool KeepsSeveralColumns() const override;
    bool IsModified() const override;
    bool IsPreviewFile() const override { return doc_.isPreviewFile; }
    bool IsUtf8() const override { return utf8_ != 0; }
    bool ShowsColumnHeaderTexts() const override;
    std::string ColumnHeaderText(int32_t column) const override;
    int32_t ColumnSelectorPosition(int32_t column) const override;
    void ClearColumnSelectorOrder() override { doc_.viewState.columnSelectorOrder.clear(); }

    bool LoadRowsForView(const GridCellArea& visible, int32_t firstRow, int32_t& lastRow) override;
    CellTextResult GetUnreadCellEdit(int32_t column, int32_t row, const CellTextBound& bound, char* out,
                                     size_t capacity) override;
    CellTextResult GetCellText(int32_t column, int32_t row, bool frozenSlot, const CellTextBound& bound, char* out,
                               size_t capacity) override;

    void CollectBookmarks(const GridCellArea& area, std::vector<GridCellRef>& out) const override;
    GridCellArea Selection() const override;
    void SetSelection(const GridCellArea& selection) override;
    GridCellRef TopLeftCell() const override;
    void SetTopLeftCell(const GridCellRef& cell) override;
    bool CutCopyArea(GridCellArea& area) const override;
    bool DropCutCopyArea() override;

    void AttachView(CVantrelView* view) override;
    void DetachView(CVantrelView* view) override;
    void StartScan() override;
    // Shows what the scan met (its messages, then the question about replaced characters) through the
    // document, once; nothing is left for the view to show.
    std::vector<std::string> TakeScanReports() override;
    bool IndexMismatchFound() const override { return doc_.indexMismatchFound.load(); }
    void ReindexAfterIndexMismatch() override;
    bool RowLimitReached() const override { return doc_.fileIndex.RowLimitReached(); }
    bool ColumnLimitReached() const override { return doc_.fileIndex.ColumnLimitReached(); }
    uint64_t DocumentId() const override { return doc_.DocumentId(); }
    bool CanStartCellEdit() const override;
    std::string EditRefusal() const override;
    bool RefuseEditWhileBusy() override { return doc_.RefuseWhileBusy(); }
    bool CommitCellText(int32_t column, int32_t row, const std::string& text) override;
    bool StopOperation() override { return doc_.StopOperation(); }
    void ToggleColumnSelector(int32_t column, bool shift) override;
    void ToggleFreezeFirstRow() override { doc_.OnToggleFreezeFirstRow(); }
    void SetRowHeights(int32_t first, int32_t last, int32_t height) override;
    void SetColumnWidths(int32_t first, int32_t last, int32_t width) override;
    bool CheckFileOnDisk(const std::function<void()>& beforeAsking) override;

    // The end of a run launched on the document, whichever of its windows started it (the main window
    // hands it on): WM_SAVE_DONE is taken by the document (OnSaveDone); WM_FIND_DONE and
    // WM_JOIN_FILES_DONE go to the view that started the run when it is still open, else to the
    // document's active view or its first one.
    void TakeRunCompletion(uint32_t message, int64_t wParam, std::unique_ptr<platform::MessagePayload> payload);
    // WM_SAVE_DONE: the document takes the written file, or the user is told the save failed.
    void OnSaveDone(std::unique_ptr<platform::MessagePayload> payload);
    // Called after a save completed and the document took the written file (its path may be new).
    std::function<void(bool saved)> onSaved;

    // The Join Files request whose join runs with this document as its output, kept from the launch to
    // the completion for a completion that brings no report (a cancel that landed before the worker began
    // the join). Held here, not by the view that started it, so that any window of the document left at
    // the end can finish the join.
    void SetStartedJoin(std::shared_ptr<JoinFilesInfo> request) { startedJoin_ = std::move(request); }
    std::shared_ptr<JoinFilesInfo> TakeStartedJoin() { return std::exchange(startedJoin_, nullptr); }
    // The size of the output the running join last reported; 0 when none runs.
    int64_t JoinOutputBytes() const;

private:
    class ViewLink;

    CVantrelDoc& doc_;
    // The rows of the last LoadRowsForView (from rowsFirst_ on, rowsCount_ of them) and the frozen header.
    std::vector<RowView> rows_;
    int32_t rowsFirst_ = 0;
    int32_t rowsCount_ = 0;
    RowView header_;
    bool headerRead_ = false;
    std::vector<std::unique_ptr<ViewLink>> links_;
    std::shared_ptr<JoinFilesInfo> startedJoin_;
    // -1 until the first rows are read; then 1 when the document's bytes are shown as UTF-8 (a UTF-8
    // byte-order mark, or the first rows read are valid UTF-8), 0 for Windows-1252.
    int utf8_ = -1;
};

// Whether bytes are valid UTF-8; a sequence cut at the very end counts as valid (the text goes on).
bool LooksLikeUtf8(std::string_view bytes);
