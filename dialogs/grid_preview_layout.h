// Where the Grid Settings dialog's preview puts each of its fills, outlines and texts: a pure
// function of the preview area and the default cell size, so that the drawing is tested without
// painting.
#pragma once

#include <string>
#include <vector>

// A rectangle in pixels; right and bottom are exclusive.
struct PreviewRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    friend bool operator==(const PreviewRect&, const PreviewRect&) = default;
};

// The settings colour an item is drawn in.
enum class PreviewColor {
    Background,
    Bookmarks,
    CellText,
    CellTextMultiline,
    CellTextBackground,
    EditedCellBackground,
    CellSelections,
    GridHeaders,
    GridLines,
    VirtualCells,
};

struct PreviewItem {
    enum Kind { Fill, Outline, Text };
    Kind kind = Fill;
    PreviewRect rect;
    // Fill and outline colour; for a text, its opaque background.
    PreviewColor color = PreviewColor::Background;
    // Texts only: the text colour, the text ("\n" breaks lines) and its alignment.
    PreviewColor textColor = PreviewColor::CellText;
    std::string text;
    bool alignRight = false;
};

// Rows and columns the preview shows, its header row and column included.
inline constexpr int kPreviewRows = 13;
inline constexpr int kPreviewColumns = 4;

// The items in drawing order for the preview control's rectangle `area` (its sunken frame takes the
// outer 2 pixels, which the items never touch) and the default cell size `cellWidth` x `cellHeight`.
std::vector<PreviewItem> LayoutGridPreview(const PreviewRect& area, int cellWidth, int cellHeight);

// The area inside the preview's frame: `area` shrunk by 2 pixels on every side. Painting is clipped to it.
PreviewRect PreviewInnerArea(const PreviewRect& area);
