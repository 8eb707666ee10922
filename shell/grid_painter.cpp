// Drawing of a grid pane: header strips, grid lines, row and column numbers, cells, bookmarks,
// the cut/copy marking, the selection frame and the dotted tail of a file still being scanned.
#include "shell/grid_painter.h"

#include <QFontMetrics>
#include <QTextOption>
#include <algorithm>

#include "engine/common/string_utils.h"
#include "shell/grid_text.h"

QRect ToQRect(const GridRect& rect)
{
    return QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

void FillGridRect(QPainter& p, const GridRect& rect, const QColor& color)
{
    if (!rect.IsEmpty()) {
        p.fillRect(ToQRect(rect), color);
    }
}

void FrameGridRect(QPainter& p, const GridRect& rect, const QColor& color)
{
    if (rect.IsEmpty()) {
        return;
    }
    FillGridRect(p, {rect.left, rect.top, rect.right, rect.top + 1}, color);
    FillGridRect(p, {rect.left, rect.bottom - 1, rect.right, rect.bottom}, color);
    FillGridRect(p, {rect.left, rect.top, rect.left + 1, rect.bottom}, color);
    FillGridRect(p, {rect.right - 1, rect.top, rect.right, rect.bottom}, color);
}

namespace {

constexpr int kFreezeIconSize = 14;
constexpr int32_t kSelectorBoxSize = 15;

// A check box of the column selectors, kSelectorBoxSize wide and `height` high (cut at the bottom).
void DrawSelectorBox(QPainter& p, int32_t x, int32_t y, int32_t height, bool checked)
{
    p.save();
    p.setClipRect(QRect(x, y, kSelectorBoxSize, height), Qt::IntersectClip);
    const QRect box(x + 1, y + 1, 12, 12);
    p.fillRect(box, Qt::white);
    p.setPen(QPen(QColor(96, 96, 96), 0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(box);
    if (checked) {
        p.setPen(QPen(QColor(0, 0, 0), 2));
        p.drawLine(x + 3, y + 7, x + 6, y + 10);
        p.drawLine(x + 6, y + 10, x + 11, y + 3);
    }
    p.restore();
}

// Lines with the end point left out, as the grid's coordinates are meant.
void HLine(QPainter& p, int32_t x0, int32_t x1, int32_t y)
{
    if (x1 > x0) {
        p.drawLine(x0, y, x1 - 1, y);
    }
}

void VLine(QPainter& p, int32_t x, int32_t y0, int32_t y1)
{
    if (y1 > y0) {
        p.drawLine(x, y0, x, y1 - 1);
    }
}

GridRect Inset(const GridRect& r, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    return {r.left + left, r.top + top, r.right - right, r.bottom - bottom};
}

void DrawFreezeIcon(QPainter& p, int32_t x, int32_t y, bool frozen)
{
    // A padlock-like square: dark and filled while the first row is frozen, light and open otherwise.
    const QColor ink = frozen ? QColor(64, 64, 64) : QColor(170, 170, 170);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(ink, 0));
    if (frozen) {
        p.fillRect(QRect(x + 2, y + 6, 10, 8), ink);
    } else {
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(x + 2, y + 6, 9, 7));
    }
    p.drawLine(x + 4, y + 6, x + 4, y + 2);
    p.drawLine(x + 4, y + 1, x + 9, y + 1);
    if (frozen) {
        p.drawLine(x + 9, y + 2, x + 9, y + 6);
    }
    p.restore();
}

// The banner: a pale note with a warning mark, inviting a click for the details.
void DrawBanner(QPainter& p, const GridRect& r)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF box(r.left + 0.5, r.top + 0.5, r.right - r.left - 1.0, r.bottom - r.top - 1.0);
    p.setPen(QPen(QColor(0xc8, 0x9b, 0x2a), 1));
    p.setBrush(QColor(0xff, 0xf4, 0xc8));
    p.drawRoundedRect(box, 3, 3);
    p.setPen(QColor(0xb0, 0x6a, 0x00));
    p.setBrush(QColor(0xf0, 0xa0, 0x20));
    const QPointF triangle[] = {{r.left + 8.0, r.top + 2.5},
                                {r.left + 14.0, r.bottom - 2.5},
                                {r.left + 2.0, r.bottom - 2.5}};
    p.drawPolygon(triangle, 3);
    QFont font = p.font();
    font.setPixelSize(10);
    p.setFont(font);
    p.setPen(QColor(0x40, 0x30, 0x00));
    p.drawText(QRectF(r.left + 18, r.top, r.right - r.left - 20, r.bottom - r.top), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("The delimitation rule could not be determined, or the file is not delimited. "
                              "Click here for details."));
    p.restore();
}

// The note over rows that could not be read, from the first of them across the cells: the rows are not
// shown rather than shown from bytes that are not the ones the document read.
GridRect DrawUnreadRowsNote(QPainter& p, const GridLayout& layout, int32_t row)
{
    const GridRect first = GetCellRect(layout, layout.visibleRange.left, row);
    const int32_t left = std::max(GetCellRect(layout, 0, row).right, 0) + 4;
    const int32_t right = layout.input.clientWidth - 4;
    const GridRect r{left, first.top + 1, right, first.bottom - 1};
    if (r.IsEmpty()) {
        return {};
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor(0xc8, 0x9b, 0x2a), 1));
    p.setBrush(QColor(0xff, 0xf4, 0xc8));
    p.drawRoundedRect(QRectF(r.left + 0.5, r.top + 0.5, r.right - r.left - 1.0, r.bottom - r.top - 1.0), 3, 3);
    p.setPen(QColor(0x40, 0x30, 0x00));
    p.drawText(QRectF(r.left + 6, r.top, r.right - r.left - 12, r.bottom - r.top), Qt::AlignVCenter | Qt::AlignLeft,
               QString::fromUtf8(kUnreadRowsNote));
    p.restore();
    return r;
}

}  // namespace

GridRect BannerRectIn(const GridRect& label)
{
    const int32_t x = std::max(label.left + 20, (label.left + label.right) / 2 - kBannerWidth / 2);
    return {x, label.top, x + kBannerWidth, label.top + kBannerHeight};
}

bool ColumnSelectorsFit(const GridLayout& layout, const QFont& font)
{
    // As the paint places the box: the label starts 1 below the header's top, the box 2 below the text.
    const int32_t header = layout.ColumnHeaderHeight();
    const int32_t y0 = 1 + 2 + QFontMetrics(font).height();
    return y0 + 4 < header - 2;
}

GridPaintResult GridPainter::Paint(QPainter& p, const GridLayout& layout, GridDataSource& source,
                                   const GridPaintStyle& style, const GridPaintContext& context)
{
    GridPaintResult result;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.fillRect(QRect(0, 0, layout.input.clientWidth, layout.input.clientHeight), style.cellBackgroundColor);
    p.setFont(style.gridFont);
    DrawHeadersAndLines(p, layout, source, style, context, result);
    DrawBookmarks(p, layout, source, style);
    DrawCells(p, layout, source, style, context, result);
    DrawMarks(p, layout, source, style);
    if (result.unreadFromRow > 0) {
        result.unreadNoteRect = DrawUnreadRowsNote(p, layout, result.unreadNoteRow);
    }
    p.restore();
    return result;
}

void GridPainter::DrawHeadersAndLines(QPainter& p, const GridLayout& layout, GridDataSource& source,
                                      const GridPaintStyle& style, const GridPaintContext& context,
                                      GridPaintResult& result)
{
    const GridLayoutInput& in = layout.input;
    const GridCellArea& v = layout.visibleRange;
    const GridBorderMaps& rows = layout.rowBorders;
    const GridBorderMaps& cols = layout.columnBorders;
    const bool topPane = rows.HasHeader();
    const bool leftPane = cols.HasHeader();
    // Right border of the last visible column and lower border of the last visible row (the header's
    // border, or 0, when none shows).
    const int32_t gridRight = cols.EdgeOf(v.right).value_or(cols.EdgeOf(0).value_or(0));
    const int32_t gridBottom = rows.EdgeOf(v.bottom).value_or(rows.EdgeOf(0).value_or(0));

    if (topPane) {
        FillGridRect(p, {0, 0, gridRight, *rows.EdgeOf(0)}, style.headerColor);
    }
    if (leftPane) {
        FillGridRect(p, {0, 0, *cols.EdgeOf(0), gridBottom}, style.headerColor);
    }
    if (style.backgroundColor != style.cellBackgroundColor) {
        FillGridRect(p, {gridRight, 0, in.clientWidth, in.clientHeight}, style.backgroundColor);
        FillGridRect(p, {0, gridBottom, in.clientWidth, in.clientHeight}, style.backgroundColor);
    }

    p.setPen(style.gridPen);
    const QFontMetrics metrics(style.gridFont);
    const QTextOption rowNumberOption(Qt::AlignRight | Qt::AlignTop);
    QTextOption labelOption(Qt::AlignLeft | Qt::AlignTop);
    labelOption.setWrapMode(QTextOption::NoWrap);

    // Row lines and row numbers.
    if (topPane) {
        HLine(p, 0, gridRight, *rows.EdgeOf(0));
    }
    std::string label;
    for (int32_t r = v.top; r <= v.bottom; ++r) {
        HLine(p, 0, gridRight, *rows.EdgeOf(r));
        if (!leftPane) {
            continue;
        }
        const bool frozenSlot = in.freezeFirstRow && r == v.top;
        const int32_t shown = frozenSlot ? 1 : r;
        FormatWithThousands(label, shown);
        const GridRect rect = Inset(GetCellRect(layout, 0, r), 1, 1, 3, 1);
        p.setPen(style.textColor);
        p.save();
        p.setClipRect(ToQRect(rect));
        p.drawText(QRectF(ToQRect(rect)), QString::fromStdString(label), rowNumberOption);
        p.restore();
        if (shown == 1) {
            const int32_t ix = rect.left + 5;
            const int32_t iy = rect.top + 2;
            DrawFreezeIcon(p, ix, iy, in.freezeFirstRow);
            result.freezeIconRect = {ix, iy, ix + kFreezeIconSize, iy + kFreezeIconSize};
        }
        p.setPen(style.gridPen);
    }

    // Column lines, column numbers and the dotted tail.
    const bool moreRowsMayFollow = v.bottom == context.snapshot.rowCount &&
                                   (!context.snapshot.scanComplete || source.IsPreviewFile());
    const bool headerTexts = topPane && source.ShowsColumnHeaderTexts();
    auto columnLine = [&](int32_t x) {
        VLine(p, x, 0, gridBottom);
        if (moreRowsMayFollow) {
            p.save();
            p.setPen(style.gridDotPen);
            p.setBackgroundMode(Qt::OpaqueMode);
            p.setBackground(style.backgroundColor);
            VLine(p, x, gridBottom, in.clientHeight);
            p.restore();
            result.tailLinesDrawn = true;
        }
    };
    if (leftPane) {
        columnLine(*cols.EdgeOf(0));
    }
    for (int32_t c = v.left; c <= v.right; ++c) {
        columnLine(*cols.EdgeOf(c));
        if (!headerTexts) {
            continue;
        }
        const GridRect header = GetCellRect(layout, c, 0);
        const GridRect rect = Inset(header, 3, 1, 1, 1);
        p.setPen(style.textColor);
        p.save();
        p.setClipRect(ToQRect(rect));
        p.drawText(QRectF(ToQRect(rect)), QString::fromStdString(source.ColumnHeaderText(c)), labelOption);

        // A file that could not be split shows, in its one column's header, why and where to click.
        if (context.snapshot.columnCount == 1 && source.RuleKind() == GridDataSource::kRuleNotSplit &&
            !source.RuleAssigned()) {
            result.bannerRect = BannerRectIn(rect);
            p.setClipping(false);
            DrawBanner(p, result.bannerRect);
            p.setClipRect(ToQRect(rect));
        }

        // Column selectors: a check box below the number when the header is tall enough for one.
        const int32_t y0 = rect.top + 2 + metrics.height();
        const int32_t limit = header.bottom - 2;
        if (y0 + 4 < limit) {
            const int32_t boxHeight = std::min(kSelectorBoxSize, limit - y0);
            const int32_t place = source.ColumnSelectorPosition(c);
            if (place >= 0) {
                FormatWithThousands(label, int64_t{place} + 1);
                const GridRect order{rect.left + 4 + kSelectorBoxSize, y0 - 1, rect.right, rect.bottom};
                p.drawText(QRectF(ToQRect(order)), "(" + QString::fromStdString(label) + ")", labelOption);
            }
            DrawSelectorBox(p, rect.left, y0, boxHeight, place >= 0);
            result.selectorBoxRect = {0, y0, kSelectorBoxSize, y0 + boxHeight};
        } else if (c == v.left) {
            result.selectorBoxRect = {};
            result.selectorsHidden = true;
        }
        p.restore();
        p.setPen(style.gridPen);
    }
}

void GridPainter::DrawBookmarks(QPainter& p, const GridLayout& layout, GridDataSource& source,
                                const GridPaintStyle& style)
{
    const GridCellArea& v = layout.visibleRange;
    if (!layout.HasVisibleRows() || !layout.HasVisibleColumns()) {
        return;
    }
    const bool frozen = layout.input.freezeFirstRow;
    bookmarks_.clear();
    source.CollectBookmarks(v, bookmarks_);
    if (frozen && v.top != 1) {
        // The frozen slot shows row 1, not its own row: drop that row's marks and bring row 1's.
        std::erase_if(bookmarks_, [&](const GridCellRef& b) { return b.row == v.top; });
        source.CollectBookmarks({v.left, 1, v.right, 1}, bookmarks_);
    }
    for (const GridCellRef& b : bookmarks_) {
        const GridRect rect = GetCellRect(layout, b.column, b.row);
        FillGridRect(p, rect.Deflated(1), Qt::white);
        FrameGridRect(p, rect, style.bookmarkColor);
    }
}

// What every cell of one paint shares: where it is drawn from, and how its text is read and laid out.
struct GridPainter::CellPass {
    CellPass(QPainter& painter, const GridLayout& gridLayout, GridDataSource& data, const GridPaintStyle& paintStyle,
             const GridPaintContext& paintContext)
        : p(painter), layout(gridLayout), source(data), style(paintStyle), context(paintContext)
    {
        const int ruleKind = source.RuleKind();
        wrap = source.WrapText() || ruleKind == GridDataSource::kRuleNotSplit;
        expandTabs = source.ExpandTabs();
        utf8 = source.IsUtf8();
        qualifier = (ruleKind == GridDataSource::kRuleCharacter || ruleKind == GridDataSource::kRuleText)
                        ? source.DisplayQualifier()
                        : '\0';
        selection = source.Selection();
        singleSelection = !selection.IsNone() && selection.IsSingleCell();
        fixedOverflow = ruleKind == GridDataSource::kRuleFixedWidths && !source.IsModified();
        const QFontMetrics metrics(style.gridFont);
        lineSpacing = metrics.lineSpacing();
        ascent = metrics.ascent();
        narrowest = NarrowestAdvance(metrics);
        option = QTextOption(Qt::AlignLeft | Qt::AlignTop);
        option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
        if (expandTabs) {
            option.setTabStopDistance(8.0 * metrics.averageCharWidth());
        }
    }

    QPainter& p;
    const GridLayout& layout;
    GridDataSource& source;
    const GridPaintStyle& style;
    const GridPaintContext& context;
    bool wrap = false;
    bool expandTabs = false;
    bool utf8 = false;
    char qualifier = '\0';
    GridCellArea selection;
    bool singleSelection = false;
    bool fixedOverflow = false;
    int32_t lineSpacing = 0;
    int32_t ascent = 0;
    int32_t narrowest = 0;
    QTextOption option;
};

CellTextResult GridPainter::ReadCell(const CellPass& pass, int32_t column, int32_t dataRow, bool frozenSlot,
                                     const GridRect& rect)
{
    const CellTextBound bound = CellTextBoundFor(rect.right - rect.left, rect.bottom - rect.top, pass.lineSpacing,
                                                 pass.narrowest, pass.wrap, pass.utf8);
    buffer_.resize(std::max(buffer_.size(), bound.Capacity()));
    return ReadInto(pass, column, dataRow, frozenSlot, bound, buffer_.data(), bound.Capacity());
}

CellTextResult GridPainter::ReadInto(const CellPass& pass, int32_t column, int32_t dataRow, bool frozenSlot,
                                     const CellTextBound& bound, char* out, size_t capacity) const
{
    if (!unreadRows_) {
        return pass.source.GetCellText(column, dataRow, frozenSlot, bound, out, capacity);
    }
    // A row that could not be read (the frozen first row may still have been): the edit made in the cell.
    if (frozenSlot) {
        const CellTextResult header = pass.source.GetCellText(column, dataRow, true, bound, out, capacity);
        if (header.exists) {
            return header;
        }
    }
    return pass.source.GetUnreadCellEdit(column, dataRow, bound, out, capacity);
}

QString GridPainter::DrawCellText(const CellPass& pass, const GridRect& rect, const QColor& color,
                                  const CellTextResult& text)
{
    const size_t length = UndoubleQualifier(buffer_.data(), text.length, pass.qualifier);
    QString shown = DecodeCellBytes(buffer_.data(), length, pass.utf8, text.truncated);
    if (!pass.expandTabs) {
        shown.replace(QLatin1Char('\t'), QLatin1Char(' '));
    }
    if (shown.isEmpty() || rect.IsEmpty()) {
        return shown;
    }
    QPainter& p = pass.p;
    p.setPen(color);
    p.setClipRect(ToQRect(rect));
    if (!pass.wrap && !text.multiline && !shown.contains(QLatin1Char('\t'))) {
        // One unwrapped line, the common cell: drawn at its baseline without a line layout.
        p.drawText(QPointF(rect.left, rect.top + pass.ascent), shown);
    } else {
        p.drawText(QRectF(ToQRect(rect)), shown, pass.option);
    }
    p.setClipping(false);
    return shown;
}

void GridPainter::DrawFixedOverflow(const CellPass& pass, const GridRect& textRect, int32_t column, int32_t dataRow,
                                    bool frozenSlot)
{
    // Text beyond the last fixed column shows in red right of the grid.
    const GridRect beyond{textRect.right + 6, textRect.top, pass.layout.input.clientWidth - 2, textRect.bottom};
    if (beyond.IsEmpty()) {
        return;
    }
    const CellTextResult over = ReadCell(pass, column + 1, dataRow, frozenSlot, beyond);
    if (over.exists) {
        FillGridRect(pass.p, beyond, pass.style.backgroundColor);
        DrawCellText(pass, beyond, QColor(255, 0, 0), over);
    }
}

QString GridPainter::ReadPaneText(const CellPass& pass, int32_t column, int32_t dataRow, bool frozenSlot, bool& cut)
{
    // Most cells are short: start small and grow the buffer until the whole cell, or the limit, fits.
    constexpr size_t kFirstRead = size_t{64} * 1024;
    const size_t limit = pass.context.paneTextLimit;
    size_t want = std::min(limit, std::max(kFirstRead, paneBuffer_.size()));
    CellTextResult text;
    for (;;) {
        CellTextBound bound;
        bound.wrap = true;
        bound.maxLines = 1;
        bound.maxBytesPerLine = static_cast<int32_t>(std::min<size_t>(want, 0x7FFFFFFE));
        if (paneBuffer_.size() < bound.Capacity()) {
            paneBuffer_.resize(bound.Capacity());
        }
        text = ReadInto(pass, column, dataRow, frozenSlot, bound, paneBuffer_.data(), paneBuffer_.size());
        if (!text.exists || !text.truncated || want >= limit) {
            break;
        }
        want = std::min(limit, want * 4);
    }
    cut = text.exists && text.truncated;
    if (!text.exists) {
        return {};
    }
    size_t length = UndoubleQualifier(paneBuffer_.data(), text.length, pass.qualifier);
    if (cut) {
        length = std::min(length, pass.context.paneStartLength);
    }
    QString result = DecodeCellBytes(paneBuffer_.data(), length, pass.utf8, cut);
    if (paneBuffer_.size() > kFirstRead * 4 && text.length < paneBuffer_.size() / 16) {
        std::vector<char>().swap(paneBuffer_);  // a long cell was left: give its memory back
    }
    return result;
}

void GridPainter::DrawCell(const CellPass& pass, int32_t column, int32_t row, GridPaintResult& result)
{
    const GridCellArea& v = pass.layout.visibleRange;
    const GridPaintStyle& style = pass.style;
    const GridPaintContext& context = pass.context;
    const bool frozenSlot = pass.layout.input.freezeFirstRow && row == v.top;
    const int32_t dataRow = frozenSlot ? 1 : row;
    const GridRect cellRect = GetCellRect(pass.layout, column, row);
    const GridRect textRect = Inset(cellRect, 3, 1, 1, 1);
    const CellTextResult text = ReadCell(pass, column, dataRow, frozenSlot, textRect);
    ++result.cellsDrawn;
    const bool current = context.activeDocument && pass.singleSelection && pass.selection.left == column &&
                         pass.selection.top == dataRow;
    if (current) {
        result.currentCellSeen = true;
    }
    if (!text.exists) {
        // A cell past a row's end; in a row that could not be read nothing is known of its cells.
        if (context.snapshot.columnCount > 1 && !unreadRows_) {
            FillGridRect(pass.p, cellRect.Deflated(2), style.virtualCellColor);
        }
        return;
    }
    if (text.edited) {
        FillGridRect(pass.p, cellRect.Deflated(1), style.editedCellColor);
    }
    ++result.textsDrawn;
    const QString shown = DrawCellText(pass, textRect, text.multiline ? style.multilineTextColor : style.textColor,
                                       text);
    if (current) {
        result.currentCellDrawn = true;
        result.currentCellText = shown;
        if (context.paneTextLimit > 0) {
            result.currentCellPaneText = ReadPaneText(pass, column, dataRow, frozenSlot, result.paneTextCut);
        }
    }
    if (pass.fixedOverflow && column == context.snapshot.columnCount && !unreadRows_) {
        DrawFixedOverflow(pass, textRect, column, dataRow, frozenSlot);
    }
}

void GridPainter::DrawUnreadRows(const CellPass& pass, int32_t first, GridPaintResult& result)
{
    // The cells edited here are the user's own text: they still show (and go to the pane, to be copied by
    // hand) where the file's rows cannot be read. The note goes on the first of these rows without one.
    const GridCellArea& v = pass.layout.visibleRange;
    unreadRows_ = true;
    result.unreadNoteRow = 0;
    for (int32_t row = first; row <= v.bottom; ++row) {
        const int64_t drawnBefore = result.textsDrawn;
        for (int32_t c = v.left; c <= v.right; ++c) {
            DrawCell(pass, c, row, result);
        }
        if (result.unreadNoteRow == 0 && result.textsDrawn == drawnBefore) {
            result.unreadNoteRow = row;
        }
    }
    unreadRows_ = false;
    if (result.unreadNoteRow == 0) {
        result.unreadNoteRow = first;
    }
}

bool GridPainter::CurrentCellInRows(const CellPass& pass, int32_t first, int32_t last)
{
    const GridCellArea& v = pass.layout.visibleRange;
    const GridCellArea& s = pass.selection;
    if (!pass.singleSelection || s.left < v.left || s.left > v.right) {
        return false;
    }
    // With the first row frozen, the top visible row shows row 1 in place of its own.
    const bool frozenTop = pass.layout.input.freezeFirstRow;
    for (int32_t row = first; row <= last; ++row) {
        if (s.top == (frozenTop && row == v.top ? 1 : row)) {
            return true;
        }
    }
    return false;
}

void GridPainter::DrawCells(QPainter& p, const GridLayout& layout, GridDataSource& source, const GridPaintStyle& style,
                            const GridPaintContext& context, GridPaintResult& result)
{
    const GridCellArea& v = layout.visibleRange;
    if (!layout.HasVisibleRows() || !layout.HasVisibleColumns()) {
        return;
    }
    const CellPass pass(p, layout, source, style, context);
    int32_t r = v.top;
    while (r <= v.bottom) {
        int32_t last = 0;
        if (!source.LoadRowsForView(v, r, last) || last == 0) {
            result.unreadFromRow = r;
            // Rows that cannot be read show no text of the file; headers and marks are still drawn. A current
            // cell among them has no file text to give the pane, which must not go on showing another cell's.
            if (context.activeDocument && CurrentCellInRows(pass, r, v.bottom)) {
                result.currentCellSeen = true;
                result.currentRowUnread = true;
            }
            DrawUnreadRows(pass, r, result);
            break;
        }
        last = std::min(last, v.bottom);
        for (int32_t row = r; row <= last; ++row) {
            for (int32_t c = v.left; c <= v.right; ++c) {
                DrawCell(pass, c, row, result);
            }
        }
        r = last + 1;
    }
}

void GridPainter::DrawMarks(QPainter& p, const GridLayout& layout, GridDataSource& source, const GridPaintStyle& style)
{
    GridCellArea cutCopy;
    if (source.CutCopyArea(cutCopy)) {
        const GridRect r = GetSelectionRect(layout, cutCopy);
        if (!r.IsEmpty()) {
            const int32_t left = r.left;
            const int32_t top = r.top + 1;
            const int32_t right = r.right - 1;
            const int32_t bottom = r.bottom - 2;
            p.save();
            p.setPen(style.cutCopyPen);
            for (int k = 0; k < 2; ++k) {
                HLine(p, left, right + 1, top - k);
                VLine(p, right - k, top, bottom + 1);
                HLine(p, left, right + 1, bottom + k);
                VLine(p, left + k, top, bottom + 1);
            }
            p.restore();
        }
    }
    const GridCellArea selection = source.Selection();
    if (!selection.IsNone()) {
        FrameGridRect(p, GetSelectionRect(layout, selection), style.selectionColor);
    }
}
