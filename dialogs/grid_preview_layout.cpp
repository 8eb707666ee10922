// The Grid Settings preview: a 13 x 4 sample grid with headers, multi-line, edited and virtual cells,
// two bookmarks and a selected row.
#include "dialogs/grid_preview_layout.h"

namespace {

PreviewRect Shrink(const PreviewRect& r, int dx, int dy)
{
    return {r.left + dx, r.top + dy, r.right - dx, r.bottom - dy};
}

PreviewItem FillItem(const PreviewRect& rect, PreviewColor color)
{
    PreviewItem item;
    item.kind = PreviewItem::Fill;
    item.rect = rect;
    item.color = color;
    return item;
}

PreviewItem OutlineItem(const PreviewRect& rect, PreviewColor color)
{
    PreviewItem item = FillItem(rect, color);
    item.kind = PreviewItem::Outline;
    return item;
}

// FillItem stores the background in `color`, so a text item carries its opaque background there
// and its text colour in `textColor`.
PreviewItem TextItem(const PreviewRect& rect, std::string text, PreviewColor textColor, PreviewColor background,
                     bool alignRight = false)
{
    PreviewItem item = FillItem(rect, background);
    item.kind = PreviewItem::Text;
    item.text = std::move(text);
    item.textColor = textColor;
    item.alignRight = alignRight;
    return item;
}

// Row and column indices count the header as 0, so the virtual cells are (5,2), (5,3) and (6,3).
bool IsVirtual(int r, int c)
{
    return (r == 5 && (c == 2 || c == 3)) || (r == 6 && c == 3);
}

}  // namespace

PreviewRect PreviewInnerArea(const PreviewRect& area)
{
    return Shrink(area, 2, 2);
}

// The order is the paint order, so later items cover earlier ones: background, header row band,
// header column band, body background, then each cell's outline and content, then bookmarks, and
// the selection last.
std::vector<PreviewItem> LayoutGridPreview(const PreviewRect& area, int cellWidth, int cellHeight)
{
    const PreviewRect inner = PreviewInnerArea(area);
    const int w = cellWidth;
    const int h = cellHeight;
    const int left = inner.left;
    const int top = inner.top;
    std::vector<PreviewItem> items;
    items.push_back(FillItem(inner, PreviewColor::Background));
    items.push_back(FillItem({left, top, left + kPreviewColumns * w, top + h}, PreviewColor::GridHeaders));
    items.push_back(FillItem({left, top, left + w, top + kPreviewRows * h}, PreviewColor::GridHeaders));
    items.push_back(FillItem({left + w, top + h, left + kPreviewColumns * w, top + kPreviewRows * h},
                             PreviewColor::CellTextBackground));

    // Indexed by column. Entry 0 is never read, because column 0 always takes the header branch.
    static const char* const kSamples[] = {"", "Abcdef", "Ghijklm", "Nopqrst"};
    for (int r = 0; r < kPreviewRows; ++r) {
        for (int c = 0; c < kPreviewColumns; ++c) {
            // Right and bottom reach one pixel past the next cell's edge, so neighbouring outlines
            // share one line. Example with w = 64: cell c = 1 spans x from left+64 through
            // left+128 inclusive.
            const PreviewRect cell{left + c * w, top + r * h, left + (c + 1) * w + 1, top + (r + 1) * h + 1};
            items.push_back(OutlineItem(cell, PreviewColor::GridLines));
            // The corner cell gets only its outline.
            if (r == 0 && c == 0) {
                continue;
            }
            // The header row shows the column numbers 1 to 3. The header column shows the row
            // numbers 1 to 12, right aligned.
            if (r == 0) {
                items.push_back(
                    TextItem(Shrink(cell, 3, 1), std::to_string(c), PreviewColor::CellText, PreviewColor::GridHeaders));
            } else if (c == 0) {
                items.push_back(TextItem(Shrink(cell, 3, 1), std::to_string(r), PreviewColor::CellText,
                                         PreviewColor::GridHeaders, true));
            } else if (IsVirtual(r, c)) {
                items.push_back(FillItem(Shrink(cell, 2, 2), PreviewColor::VirtualCells));
            } else if ((r == 2 || r == 3) && c == 1) {
                items.push_back(TextItem(Shrink(cell, 3, 1), "Multiline\nMultiline", PreviewColor::CellTextMultiline,
                                         PreviewColor::CellTextBackground));
            } else if ((r == 9 || r == 10) && (c == 1 || c == 2)) {
                // The fill is inset by 1 so the grid lines stay visible. The text is then drawn on
                // the same edited background.
                items.push_back(FillItem(Shrink(cell, 1, 1), PreviewColor::EditedCellBackground));
                items.push_back(
                    TextItem(Shrink(cell, 3, 1), "Edited", PreviewColor::CellText, PreviewColor::EditedCellBackground));
            } else {
                items.push_back(TextItem(Shrink(cell, 3, 1), kSamples[c], PreviewColor::CellText,
                                         PreviewColor::CellTextBackground));
            }
        }
    }
    // Bookmarks outline column 2 in rows 2 and 7, drawn over the grid lines of those cells.
    for (int r : {2, 7}) {
        items.push_back(
            OutlineItem({left + 2 * w, top + r * h, left + 3 * w + 1, top + (r + 1) * h + 1}, PreviewColor::Bookmarks));
    }
    // Row 4 across all four columns, header included. The top is moved down 1 and the bottom is
    // exclusive at the next row line, so the outline sits inside the grid lines. Example with h =
    // 18: it spans y from top+73 through top+89.
    items.push_back(
        OutlineItem({left, top + 4 * h + 1, left + kPreviewColumns * w, top + 5 * h}, PreviewColor::CellSelections));
    return items;
}
