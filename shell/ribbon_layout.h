// The layout of the ribbon, the application menu and the program's menus, in terms of command ids.
#pragma once

#include <string>
#include <vector>

// One item of a drop-down or context menu: a command, a separator (id 0, no children) or a sub-menu
// (children present; id is the sub-menu's own command, 0 when it has none).
struct MenuItemDef {
    int id = 0;
    std::string label;   // "" takes the command's caption
    std::string keyTip;  // "" for none
    std::vector<MenuItemDef> children;

    bool IsSeparator() const { return id == 0 && children.empty(); }
};

enum class RibbonElementSize { Large, Small, ImageOnly, Separator };

struct RibbonElementDef {
    RibbonElementSize size = RibbonElementSize::Large;
    int id = 0;
    std::string label;
    std::string keyTip;
    std::vector<MenuItemDef> menu;  // drop-down items, empty for a plain button
};

struct RibbonPanelDef {
    std::string label;
    std::string keyTip;
    std::vector<RibbonElementDef> elements;
};

struct RibbonCategoryDef {
    std::string label;
    std::string keyTip;
    std::vector<RibbonPanelDef> panels;
};

struct RibbonLayout {
    std::string applicationLabel;  // the application button
    std::string applicationKeyTip;
    std::vector<MenuItemDef> applicationMenu;        // the application button's drop-down
    std::vector<MenuItemDef> applicationMenuBottom;  // the drop-down's bottom bar (Exit)
    std::string recentLabel;                         // caption of the recent-file list in that drop-down
    std::vector<int> quickAccess;                    // commands of the quick-access bar
    RibbonElementDef styleMenu;                      // the "Style" menu at the right of the tab row
    RibbonElementDef helpButton;                     // the image button at the far right of the tab row
    std::vector<RibbonCategoryDef> categories;
};

const RibbonLayout& MainRibbonLayout();

// Menus outside the ribbon (each a popup), by their resource numbers.
enum class MenuResource {
    CellEdit = 119,  // over the cells
    ColumnHeader = 336,
    RowHeader = 337,
    RowHeaderFirstRow = 338,
    Corner = 368,
    TabContext = 345,
    TabDropped = 346,
};
const std::vector<MenuItemDef>& MenuLayout(MenuResource menu);

// Every command id the ribbon, its menus and the application menu name, in layout order.
std::vector<int> RibbonCommandIds();

// The label with an "&" in front of the key tip's first letter, unless the label has a mnemonic already
// or does not contain that letter.
std::string LabelWithMnemonic(const std::string& label, const std::string& keyTip);
