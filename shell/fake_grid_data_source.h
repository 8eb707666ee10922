// A data source that computes its cells, for the grid's tests and benchmarks: any size, no file behind it.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>

#include "shell/grid_data_source.h"

// Cell (c, r) reads "r<row>c<column>" unless a text was set for it (a set text exists even beyond the
// row's last column). Rows whose number is a multiple of
// shortRowEvery (when above 0) end one column early, so their last column is a virtual cell. Counts
// and scan fields are plain members that a test changes between paints to play a running scan.
class FakeGridDataSource : public GridDataSource {
public:
    FakeGridDataSource(int32_t rows, int32_t columns);

    GridDocSnapshot snapshot;
    int32_t defaultCellWidth = 64;
    int32_t defaultCellHeight = 18;
    std::map<int32_t, int32_t> rowHeights;
    std::map<int32_t, int32_t> columnWidths;
    bool freezeFirstRow = false;
    bool wrapText = false;
    bool expandTabs = false;
    int ruleKind = kRuleCharacter;
    bool ruleAssigned = true;
    char qualifier = 0;
    bool modified = false;
    bool previewFile = false;
    bool showHeaderTexts = true;
    int32_t shortRowEvery = 0;
    GridCellArea selection;
    GridCellArea cutCopy;
    GridCellRef topLeft{1, 1};
    std::set<std::pair<int32_t, int32_t>> bookmarks;           // (row, column)
    std::map<std::pair<int32_t, int32_t>, std::string> texts;  // (row, column) -> stored text
    std::map<std::pair<int32_t, int32_t>, std::string> edits;  // (row, column) -> edited text
    int32_t failFromRow = 0;                                   // when above 0, rows from here cannot be read
    std::vector<int32_t> selectorOrder;                        // picked columns in pick order
    int scanStarts = 0;
    int attachedViews = 0;
    std::vector<std::string> scanReports;

    // Reading statistics, for tests that check what a paint reads.
    size_t largestCapacityAsked = 0;
    int64_t cellsRead = 0;
    int64_t rowLoads = 0;

    GridDocSnapshot Snapshot() override { return snapshot; }
    int32_t GetRowHeight(int32_t row) const override;
    int32_t GetColumnWidth(int32_t column) const override;
    bool FreezeFirstRow() const override { return freezeFirstRow; }
    bool WrapText() const override { return wrapText; }
    bool ExpandTabs() const override { return expandTabs; }
    int RuleKind() const override { return ruleKind; }
    bool RuleAssigned() const override { return ruleAssigned; }
    char DisplayQualifier() const override { return qualifier; }
    bool IsModified() const override { return modified; }
    bool IsPreviewFile() const override { return previewFile; }
    bool ShowsColumnHeaderTexts() const override { return showHeaderTexts; }
    bool LoadRowsForView(const GridCellArea& visible, int32_t firstRow, int32_t& lastRow) override;
    CellTextResult GetCellText(int32_t column, int32_t row, bool frozenSlot, const CellTextBound& bound, char* out,
                               size_t capacity) override;
    // The entry of `edits`, in rows that cannot be read.
    CellTextResult GetUnreadCellEdit(int32_t column, int32_t row, const CellTextBound& bound, char* out,
                                     size_t capacity) override;
    void CollectBookmarks(const GridCellArea& area, std::vector<GridCellRef>& out) const override;
    GridCellArea Selection() const override { return selection; }
    void SetSelection(const GridCellArea& area) override { selection = area; }
    bool CutCopyArea(GridCellArea& area) const override;
    GridCellRef TopLeftCell() const override { return topLeft; }
    void SetTopLeftCell(const GridCellRef& cell) override { topLeft = cell; }
    int32_t ColumnSelectorPosition(int32_t column) const override;
    void ClearColumnSelectorOrder() override { selectorOrder.clear(); }
    void AttachView(CVantrelView* /*view*/) override { ++attachedViews; }
    void DetachView(CVantrelView* /*view*/) override { --attachedViews; }
    void StartScan() override;
    std::vector<std::string> TakeScanReports() override;

    // The number of columns of row r.
    int32_t ColumnsOfRow(int32_t row) const;

private:
    std::string scratch_;
};
