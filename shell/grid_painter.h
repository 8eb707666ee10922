// Painting of one grid pane from its layout: headers, grid lines, cell texts and the marks laid over them.
#pragma once

#include <QPainter>
#include <QString>
#include <vector>

#include "shell/grid_data_source.h"
#include "shell/grid_layout.h"
#include "shell/grid_style.h"

struct GridPaintContext {
    GridDocSnapshot snapshot;
    // This document is the document of the active view of the active child frame (the current cell
    // feeds the Edit Cell Content pane).
    bool activeDocument = true;
    // When above 0, the current cell's text is also read for the Edit Cell Content pane: whole when it
    // has at most this many bytes, else its first paneStartLength bytes.
    size_t paneTextLimit = 0;
    size_t paneStartLength = 0;
};

// Drawn over the visible rows from the first one that could not be read.
inline constexpr const char* kUnreadRowsNote =
    "These rows could not be read: the file has changed on disk since it was read, or cannot be read.";

// What the paint drew that the view's other code reads back.
struct GridPaintResult {
    bool tailLinesDrawn = false;    // dotted lines below the last row: more rows may follow
    GridRect freezeIconRect;        // where the freeze icon of row 1 was drawn (empty when not)
    GridRect selectorBoxRect;       // check box of the column selectors, relative to its header cell
    bool selectorsHidden = false;   // the column header is too short for the selectors
    GridRect bannerRect;            // the banner of a file that could not be split (empty when not drawn)
    bool currentCellDrawn = false;  // the single selected cell was drawn
    QString currentCellText;        // its text as drawn (bounded to what fits the cell)
    bool currentCellSeen = false;   // the single selected cell lies in the painted rows (text or virtual)
    QString currentCellPaneText;    // its text for the pane (see paneTextLimit)
    bool paneTextCut = false;       // the cell is longer than paneTextLimit: the pane text is its start
    bool currentRowUnread = false;  // the single selected cell lies in visible rows that could not be read
    int32_t unreadFromRow = 0;      // the first visible row that could not be read (0: every row was read)
    int32_t unreadNoteRow = 0;      // the row the note over those rows lies on: the first holding no edit shown
    GridRect unreadNoteRect;        // where the note over those rows was drawn (empty when not)
    int64_t cellsDrawn = 0;
    int64_t textsDrawn = 0;  // cells whose text was drawn (the rest are empty or past their row's end)
};

// Draws a pane into any paint device: the widget, or a QImage in tests. Only reads: every position
// comes from the layout, every text from the data source's prepared rows. Keeps one scratch buffer
// for cell texts between paints.
class GridPainter {
public:
    GridPaintResult Paint(QPainter& painter, const GridLayout& layout, GridDataSource& source,
                          const GridPaintStyle& style, const GridPaintContext& context);

private:
    static void DrawHeadersAndLines(QPainter& p, const GridLayout& layout, GridDataSource& source,
                                    const GridPaintStyle& style, const GridPaintContext& context,
                                    GridPaintResult& result);
    void DrawBookmarks(QPainter& p, const GridLayout& layout, GridDataSource& source, const GridPaintStyle& style);
    void DrawCells(QPainter& p, const GridLayout& layout, GridDataSource& source, const GridPaintStyle& style,
                   const GridPaintContext& context, GridPaintResult& result);
    static void DrawMarks(QPainter& p, const GridLayout& layout, GridDataSource& source, const GridPaintStyle& style);

    struct CellPass;
    // One cell of the visible area: its fill, its text and, for the current cell, what the result reports.
    void DrawCell(const CellPass& pass, int32_t column, int32_t row, GridPaintResult& result);
    // The visible rows from `first` on, which could not be read: the edits made in their cells.
    void DrawUnreadRows(const CellPass& pass, int32_t first, GridPaintResult& result);
    // A cell's text into `out`: the source's, or in rows that could not be read the edit made in the cell.
    CellTextResult ReadInto(const CellPass& pass, int32_t column, int32_t dataRow, bool frozenSlot,
                            const CellTextBound& bound, char* out, size_t capacity) const;
    // Reads a cell's text, as much as `rect` shows, into the buffer.
    CellTextResult ReadCell(const CellPass& pass, int32_t column, int32_t dataRow, bool frozenSlot,
                            const GridRect& rect);
    // Draws the text just read into `rect`; returns it as shown.
    QString DrawCellText(const CellPass& pass, const GridRect& rect, const QColor& color, const CellTextResult& text);
    // The text past the last column of a fixed-width file, right of the grid.
    void DrawFixedOverflow(const CellPass& pass, const GridRect& textRect, int32_t column, int32_t dataRow,
                           bool frozenSlot);

    // The single selected cell is shown in grid rows `first` to `last` (1-based, visible).
    static bool CurrentCellInRows(const CellPass& pass, int32_t first, int32_t last);
    // The cell's text for the pane; `cut`: the cell is longer than the context's limit and the text is
    // its start.
    QString ReadPaneText(const CellPass& pass, int32_t column, int32_t dataRow, bool frozenSlot, bool& cut);

    std::vector<char> buffer_;
    std::vector<char> paneBuffer_;
    // The cells being drawn lie in rows that could not be read: only the edits made in them show.
    bool unreadRows_ = false;
    std::vector<GridCellRef> bookmarks_;
};

// The banner over the single column of a file whose rule was neither found nor assigned.
inline constexpr int32_t kBannerWidth = 469;
inline constexpr int32_t kBannerHeight = 15;
// The banner's rectangle in a column header label rectangle: centred, but at least 20 pixels from its left.
GridRect BannerRectIn(const GridRect& label);

// Whether a pane's column header is tall enough for the column selectors' check boxes under the column
// numbers drawn in `font`. Asked in the view's layout step: a header made too short drops the picked
// columns before anything is drawn.
bool ColumnSelectorsFit(const GridLayout& layout, const QFont& font);

// Pixel helpers with the grid's conventions (right and bottom exclusive).
void FillGridRect(QPainter& p, const GridRect& rect, const QColor& color);
void FrameGridRect(QPainter& p, const GridRect& rect, const QColor& color);
QRect ToQRect(const GridRect& rect);
