// The splitter of a child frame: up to 2 x 2 grid views with shared scroll bars, split boxes and split bars.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "shell/grid_data_source.h"

#include "shell/grid_scroll_model.h"

class CVantrelView;
class QScrollBar;

// Panes are laid out in up to two rows and two columns. Each pane row has one vertical scroll bar at the
// right, each pane column one horizontal scroll bar at the bottom; all panes of a row (column) share its
// position through one GridScrollModel. A split box above the vertical bar and one left of the
// horizontal bar split the window when dragged; a split bar dragged to within kMinPaneSize of an edge
// removes the pane row or column it squeezes. While the document's scan runs (splitAllowed false) the
// boxes and bars refuse the drag and show the "no" cursor.
// The split positions are the user's: only a split, a drag of a bar or Split Window sets them. A layout
// fits them to the size the splitter has at that moment (no pane smaller than kMinPaneSize while the area
// has room for two) and keeps them, so a window briefly made small, as a tab switch or an open does,
// comes back as the user left it.
class CSplitOverride : public QWidget {
    Q_OBJECT
public:
    // Creates the view of a new pane (the caller's document and settings); the splitter places it.
    using ViewFactory = std::function<CVantrelView*(QWidget* parent)>;

    static constexpr int kMinPaneSize = 10;
    static constexpr int kSplitBarSize = 6;
    static constexpr int kSplitBoxSize = 7;

    enum class Hit { None, RowSplitBox, ColumnSplitBox, RowSplitBar, ColumnSplitBar };

    explicit CSplitOverride(ViewFactory factory, QWidget* parent = nullptr);
    ~CSplitOverride() override;

    GridScrollModel& ScrollModel() { return model_; }
    int RowCount() const { return rows_; }
    int ColumnCount() const { return columns_; }
    CVantrelView* Pane(int row, int column) const { return panes_[row][column]; }
    // The pane that last took the focus (the first pane until one did).
    CVantrelView* ActivePane() const;
    void SetActivePane(CVantrelView* pane) { activePane_ = pane; }
    QScrollBar* VerticalBar(int paneRow) const { return verticalBars_[paneRow]; }
    QScrollBar* HorizontalBar(int paneColumn) const { return horizontalBars_[paneColumn]; }

    // Set by each view at every snapshot of its document: false while the background scan runs.
    void SetSplitAllowed(bool allowed);
    bool SplitAllowed() const { return splitAllowed_; }
    bool BlockedHit() const { return blockedHit_; }

    // What lies at a point of the splitter (client coordinates).
    Hit HitTest(QPoint point) const;
    // Splits into two pane rows, the first `height` pixels high (two pane columns, `width` wide);
    // false when either pane would be smaller than kMinPaneSize or the splitter is already split so.
    bool SplitRow(int height);
    bool SplitColumn(int width);
    // Removes a pane row (column): keep says which one stays (0 or 1).
    void UnsplitRow(int keep);
    void UnsplitColumn(int keep);
    // Height of pane row 0 and width of pane column 0 as the user set them (0 while not split).
    int SplitRowPosition() const { return splitY_; }
    int SplitColumnPosition() const { return splitX_; }
    // The same fitted to the current pane area: where the split bars are drawn and the panes end.
    int ShownRowPosition() const;
    int ShownColumnPosition() const;
    // The area the panes share (without the scroll bars).
    QRect PaneArea() const;

    // Creates the first pane (row 0, column 0) and gives it its first update.
    CVantrelView* CreateFirstPane();
    // Repaints every pane (an update of all views of the document).
    void UpdateAllPanes();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    CVantrelView* MakePane(int row, int column, std::optional<GridCellRef> start);
    QScrollBar* MakeBar(Qt::Orientation orientation, int axis);
    void LayoutChildren();
    void UpdateCursor(Hit hit);
    QRect RowSplitBoxRect() const;
    QRect ColumnSplitBoxRect() const;
    QRect RowSplitBarRect() const;
    QRect ColumnSplitBarRect() const;
    void SyncBar(int axis);

    ViewFactory factory_;
    GridScrollModel model_;
    int rows_ = 1;
    int columns_ = 1;
    int splitY_ = 0;  // the user's split positions, never changed by a layout
    int splitX_ = 0;
    CVantrelView* panes_[2][2] = {{nullptr, nullptr}, {nullptr, nullptr}};
    QScrollBar* verticalBars_[2] = {nullptr, nullptr};
    QScrollBar* horizontalBars_[2] = {nullptr, nullptr};
    CVantrelView* activePane_ = nullptr;
    bool splitAllowed_ = false;
    bool blockedHit_ = false;
    Hit tracking_ = Hit::None;
    int trackPosition_ = 0;
};
