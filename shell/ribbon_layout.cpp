// The ribbon's tabs, panels and buttons, the application menu and the context and tab menus.
#include "shell/ribbon_layout.h"

#include <cctype>

#include "platform/ids.h"

namespace {

using namespace ids;
using S = RibbonElementSize;

// Gives an entry with an id and an optional label and tip, and no children. When the tip is empty,
// LabelWithMnemonic returns the label unchanged.
MenuItemDef Item(int id, std::string label = "", std::string keyTip = "")
{
    return MenuItemDef{id, std::move(label), std::move(keyTip), {}};
}

// Gives a submenu heading that holds its children. It has no key tip, and here its id is often 0.
MenuItemDef Sub(int id, std::string label, std::vector<MenuItemDef> children)
{
    return MenuItemDef{id, std::move(label), "", std::move(children)};
}

// Gives an entry with every field at its default. It is placed between groups of items throughout
// this file.
MenuItemDef Sep()
{
    return MenuItemDef{};
}

// Builds one ribbon element. A non-empty menu gives it a drop-down, as for Undo or Copy.
RibbonElementDef El(S size, int id, std::string label, std::string keyTip, std::vector<MenuItemDef> menu = {})
{
    return RibbonElementDef{size, id, std::move(label), std::move(keyTip), std::move(menu)};
}

// The id is 0, so RibbonCommandIds skips it. The label and tip are empty, so AddTabBadges gives it
// no badge.
RibbonElementDef Separator()
{
    return RibbonElementDef{S::Separator, 0, "", "", {}};
}

// The record-ID column and the three case forms, offered on the Home tab (with a separator after the
// record-ID item) and over column headers.
std::vector<MenuItemDef> CustomTransformationItems(bool separated = true)
{
    // With separated set, the list is Record ID, separator, Proper, UPPER, lower, five entries in
    // all. Without it there are four, as used in the column-header submenu.
    std::vector<MenuItemDef> items{Item(ID_CUSTOM_ADD_RECORD_ID, "Add &Record ID Column", "R"),
                                   Item(ID_CUSTOM_PROPER_CASE, "&Proper Case", "P"),
                                   Item(ID_CUSTOM_UPPER_CASE, "&UPPER CASE", "U"),
                                   Item(ID_CUSTOM_LOWER_CASE, "&lower case", "L")};
    if (separated) {
        items.insert(items.begin() + 1, Sep());
    }
    return items;
}

RibbonLayout BuildRibbon()
{
    RibbonLayout r;
    r.applicationLabel = "File";
    // The first-level tips are F here, H, V and E on the tabs, S on Style and A on help. All six
    // differ, which matters because RunTop acts on the first match.
    r.applicationKeyTip = "F";
    r.applicationMenu = {Item(ID_FILE_OPEN, "&Open..."), Item(ID_FILE_SAVE, "&Save"),
                         Item(ID_FILE_SAVE_AS, "Save &As..."), Sep(), Item(ID_FILE_CLOSE, "&Close")};
    r.applicationMenuBottom = {Item(ID_APP_EXIT, "E&xit")};
    r.recentLabel = "Recent Documents";
    // These are ids only, and both are also in the application menu, so RibbonCommandIds lists
    // each of them twice.
    r.quickAccess = {ID_FILE_SAVE, ID_FILE_SAVE_AS};
    // The Style element has id 0 and no command of its own. Only its four items' ids are
    // collected.
    r.styleMenu = El(S::Small, 0, "Style", "S",
                     {Item(ID_VIEW_APPLOOK_OFF_2007_BLUE, "Office &Blue"),
                      Item(ID_VIEW_APPLOOK_OFF_2007_BLACK, "Office B&lack"),
                      Item(ID_VIEW_APPLOOK_OFF_2007_SILVER, "Office &Silver"),
                      Item(ID_VIEW_APPLOOK_OFF_2007_AQUA, "Office &Aqua")});
    // This image-only button's tip A is reached on the first level. Its id is also the Help tab's
    // User Guide.
    r.helpButton = El(S::ImageOnly, ID_SHOW_MAIN_HELP, "", "A");

    RibbonCategoryDef home{"Home", "H", {}};
    // On Home, Settings is S while SD, SP, SC and SO also start with S. Typing S therefore narrows
    // the badges and waits: Enter or Space presses Settings, and a second letter picks a longer
    // tip.
    home.panels.push_back(
        {"File",
         "S",
         {El(S::Large, ID_FILE_OPEN, "Open", "O"), El(S::Large, ID_FILE_SCAN_SETTINGS, "Settings", "S"),
          El(S::Small, ID_FILE_SCAN_PAUSE, "Pause Scan", "P"), El(S::Small, ID_FILE_SCAN_RESCAN, "Rescan", "R"),
          El(S::Small, ID_FILE_SCAN_SET_RULE, "Set Delimiter", "SD"), El(S::Large, ID_FILE_CONVERT, "Convert", "CV")}});
    home.panels.push_back(
        {"Edit",
         "E",
         {El(S::Large, ID_EDIT_CELL_CONTENT, "Edit", "EE"),
          El(S::Large, ID_EDIT_CELL_CANCEL_ENABLE, "Undo", "EU",
             {Item(ID_EDIT_CELL_CANCEL, "Undo Edit", "U"), Item(ID_EDIT_CELL_CANCEL_ALL, "Undo All Editing", "A")}),
          Separator(), El(S::Small, ID_EDIT_CUT, "Cut", "X"),
          El(S::Small, ID_EDIT_COPY_ENABLE, "Copy", "C",
             {Item(ID_EDIT_COPY, "Copy"), Sep(), Item(ID_EDIT_COPY_TO_CLIPB, "Copy to Clipboard"),
              Item(ID_EDIT_COPY_TO_CLIPB_WHEADER, "Copy to Clipboard with Headers"), Sep(),
              Item(ID_EDIT_COPY_TO_FILE, "Copy to File"),
              Item(ID_EDIT_COPY_TO_FILE_WHEADER, "Copy to File with Headers")}),
          El(S::Small, ID_EDIT_PASTE, "Paste", "V"), Separator(),
          El(S::Small, ID_EDIT_INSDEL_COL, "Column", "IC",
             {Sub(ID_EDIT_INSERT_COL, "Insert Cut/Copied Column",
                  {Item(ID_EDIT_INSERTCOL_LEFT, "Left"), Item(ID_EDIT_INSERTCOL_RIGHT, "Right")}),
              Sub(ID_EDIT_ADDCOLUMN, "Insert Empty Column",
                  {Item(ID_EDIT_ADDCOLUMN_LEFT, "Left"), Item(ID_EDIT_ADDCOLUMN_RIGHT, "Right")}),
              Sep(), Item(ID_EDIT_REMOVECOL, "Delete Column"), Item(ID_EDIT_DELETE, "Clear Contents"), Sep(),
              Item(ID_SPLIT_COLUMN, "Split Column"), Item(ID_JOIN_COLUMNS, "Join Columns")}),
          El(S::Small, ID_EDIT_INSDEL_ROW, "Row", "IR",
             {Sub(ID_EDIT_INSERT_ROW, "Insert Cut/Copied Row",
                  {Item(ID_EDIT_INSERTROW_ABOVE, "Above"), Item(ID_EDIT_INSERTROW_BELOW, "Below")}),
              Sub(ID_EDIT_ADDROW, "Insert Empty Row",
                  {Item(ID_EDIT_ADDROW_ABOVE, "Above"), Item(ID_EDIT_ADDROW_BELOW, "Below")}),
              Sep(), Item(ID_EDIT_REMOVEROW, "Delete Row"), Item(ID_EDIT_DELETE, "Clear Contents")}),
          Separator(), El(S::Large, ID_EDIT_FIND, "Find  Replace", "F"), El(S::Small, ID_EDIT_FIND_NEXT, "Next", "FN"),
          El(S::Small, ID_EDIT_FIND_REPLACE, "Replace", "RP"),
          El(S::Small, ID_EDIT_FIND_REPLACE_ALL, "Replace All", "RA")}});
    // Split's element id is also its first item's id, so that id reaches RibbonCommandIds twice.
    home.panels.push_back(
        {"Transform",
         "T",
         {El(S::Large, ID_FILE_SPLIT, "Split", "SP",
             {Item(ID_FILE_SPLIT, "Split File &Equally", "SE"),
              Item(ID_FILE_SPLIT_ON_VALUE, "Split File on Column &Values", "SV")}),
          El(S::Large, ID_FILE_JOIN, "Join", "JN",
             {Item(ID_FILE_JOIN, "Join Files"), Item(ID_FILE_JOIN_OPENED, "Join Files Currently Open"), Sep(),
              Item(ID_FILE_JOIN_INNER, "Join Matching Rows of Two Files")}),
          El(S::Large, ID_CUSTOM_TRANSFORMATIONS, "Custom Transformations", "CT", CustomTransformationItems())}});
    // SC and RC here also start with letters that Settings and Rescan name whole, which is part of
    // why S and R wait on Home.
    home.panels.push_back(
        {"Organize",
         "X",
         {El(S::Large, ID_EXTRACTCOLS_SHOW, "Column Selectors", "CS"),
          El(S::Small, ID_EXTRACTCOLS_SELENABLE, "Select Columns", "SC",
             {Item(ID_EXTRACTCOLS_SELALL, "Select All", "A"), Item(ID_EXTRACTCOLS_CLEARALL, "Select None", "N"),
              Item(ID_EXTRACTCOLS_INVERT, "Invert Selecttion", "I")}),
          El(S::Small, ID_EXTRACTCOLS_REORDER, "Reorder Columns", "RC"), Separator(),
          El(S::Large, ID_FILE_EXTRACT, "Extract", "EX",
             {Item(ID_FILE_EXTRACT, "&Extract Rows Using a Filter", "ER"),
              Item(ID_FILE_EXTRACT_USING_FILE, "E&xtract Rows Based on Another File"), Sep(),
              Item(ID_FILE_EXTRACT_EVERY_NTH, "Extract Every &Nth Row", "EN"),
              Item(ID_FILE_EXTRACT_N_RANDOM, "Extract N &Random Rows", "ER")}),
          El(S::Large, ID_FILE_SORT, "Sort", "SO",
             {Item(ID_FILE_SORT, "&Sort All Rows", "S"), Sep(),
              Item(ID_FILE_RANDOMIZE_ROWS, "&Randomize/Shuffle All Rows", "R")}),
          El(S::Large, ID_FILE_DEDUP, "Deduplicate", "DD",
             {Item(ID_FILE_DEDUP, "Deduplicate Based on &Column Data"),
              Item(ID_FILE_DEDUP_USING_FILE, "Deduplicate Based on Another &File")})}});
    // Four image-only buttons take the digits 1 to 4, which TipLetter accepts. They are stored in
    // the order listed, not in digit order.
    home.panels.push_back({"Go To",
                           "G",
                           {El(S::ImageOnly, ID_VIEW_GOTO_TL, "", "1"), El(S::ImageOnly, ID_VIEW_GOTO_BL, "", "3"),
                            El(S::Large, ID_VIEW_GOTO, "Cell", "G"), El(S::ImageOnly, ID_VIEW_GOTO_TR, "", "2"),
                            El(S::ImageOnly, ID_VIEW_GOTO_BR, "", "4")}});
    // B names Toggle whole while BN, BP and BR start with it, so B waits for Enter or Space.
    home.panels.push_back(
        {"Bookmark",
         "B",
         {El(S::Large, ID_BOOKMARK_ADD, "Toggle", "B"), El(S::Small, ID_BOOKMARKS_NEXT, "Next", "BN"),
          El(S::Small, ID_BOOKMARKS_PREVIOUS, "Previous", "BP"),
          El(S::Small, ID_BOOKMARK_REMOVE_ENABLE, "Remove", "BR",
             {Item(ID_BOOKMARK_REMOVE, "Remove Current", "R"), Item(ID_BOOKMARKS_CLEAR, "Remove All", "A")})}});
    // Categories are appended in the order Home, View, Help.
    r.categories.push_back(std::move(home));

    // On View, Split Window's S and Show Fixed Col. Widths' SF share S. This is the case the key
    // tips resolve with Enter, Space or a second letter.
    RibbonCategoryDef view{"View", "V", {}};
    view.panels.push_back(
        {"Window",
         "W",
         {El(S::Large, ID_WINDOW_MANAGER, "Windows", "W",
             {Item(ID_WINDOW_NEW, "&New Window", "N"), Sep(), Item(ID_WINDOW_CLOSEALL, "Close All Windows", "A"),
              Item(ID_WINDOW_CLOSEALLEXCEPTACTIVE, "Close All Except Active", "X")}),
          El(S::Large, ID_WINDOW_SPLIT, "Split Window", "S"), El(S::Small, ID_VIEW_STATUS_BAR, "Show Status Bar", "B"),
          El(S::Small, ID_VIEW_CONTINUE, "Continue Where I Left Off", "C")}});
    // Content and Grid have empty panel tips.
    view.panels.push_back(
        {"Content",
         "",
         {El(S::Small, ID_WINDOW_FREEZE_1ST_ROW, "Freeze 1st Row", "F"),
          El(S::Small, ID_VIEW_WRAPTEXT, "Wrap Text", "T"), El(S::Small, ID_VIEW_EXPANDTABS, "Expand Tabs", "E")}});
    view.panels.push_back({"Grid",
                           "",
                           {El(S::Small, ID_SHOW_FCWS, "Show Fixed Col. Widths", "SF"),
                            El(S::Small, ID_VIEW_RESETCOLUM_ENABLE, "Resize Columns", "RC",
                               {Item(ID_VIEW_AUTO_RESIZE_COL, "Auto Resize Column"),
                                Item(ID_VIEW_AUTO_RESIZE_ALL_COLS, "Auto Resize All Columns"), Sep(),
                                Item(ID_VIEW_RESETCOLUMNWIDTH, "Reset Column Width"),
                                Item(ID_VIEW_RESETCOLUMNWIDTHS, "Reset All Column Widths", "A")}),
                            El(S::Small, ID_VIEW_RESETROW_ENABLE, "Resize Rows", "RR",
                               {Item(ID_VIEW_RESETROWHEIGHT, "Reset Row Height", "R"),
                                Item(ID_VIEW_RESETROWHEIGHTS, "Reset All Row Heigths", "A")}),
                            Separator(), El(S::Large, ID_VIEW_SETTINGS_GRID, "Grid Settings", "G")}});
    r.categories.push_back(std::move(view));

    // The Help tab's tip is E, because H already belongs to Home.
    RibbonCategoryDef help{"Help", "E", {}};
    help.panels.push_back(
        {"Resources",
         "",
         {El(S::Large, ID_SHOW_MAIN_HELP, "User Guide", "G"), El(S::Large, ID_SHOW_FAQ, "FAQs", "F"),
          El(S::Large, ID_SHOW_HOWTO_VIDS, "How Tos", "V"), El(S::Large, ID_CONTACT_SUPPORT, "Contact Support", "C"),
          Separator(), El(S::Large, ID_IMPEXP_SETTINGS, "Imp/Exp Settings", "I"), Separator(),
          El(S::Large, ID_CHECK_FOR_UPDATES, "Check for Updates", "U"), El(S::Large, ID_APP_ABOUT, "About", "A")}});
    r.categories.push_back(std::move(help));
    return r;
}

std::vector<MenuItemDef> CopyToPopups()
{
    // Both submenus have id 0. The text after each tab names the item's shortcut.
    return {Sub(0, "Copy to C&lipboard",
                {Item(ID_EDIT_COPY_TO_CLIPB, "&Selection\tCtrl+Shift+C"),
                 Item(ID_EDIT_COPY_TO_CLIPB_WHEADER, "Selection with &Headers")}),
            Sub(0, "Copy to &File",
                {Item(ID_EDIT_COPY_TO_FILE, "&Selection"),
                 Item(ID_EDIT_COPY_TO_FILE_WHEADER, "Selection with &Headers")})};
}

std::vector<MenuItemDef> CutCopyPaste()
{
    // Cut, copy and paste are shared by the cell, column-header and row-header menus.
    return {Item(ID_EDIT_CUT, "Cu&t\tCtrl+X"), Item(ID_EDIT_COPY, "&Copy\tCtrl+C"),
            Item(ID_EDIT_PASTE, "&Paste\tCtrl+V")};
}

// Appends the parts in the given order, copying their items into one flat list.
std::vector<MenuItemDef> Concat(std::initializer_list<std::vector<MenuItemDef>> parts)
{
    std::vector<MenuItemDef> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

std::vector<MenuItemDef> RowHeaderMenu()
{
    return Concat(
        {CutCopyPaste(),
         {Sep(),
          Sub(0, "Insert &Cut/Copied Row",
              {Item(ID_EDIT_INSERTROW_ABOVE, "&Above"), Item(ID_EDIT_INSERTROW_BELOW, "&Below")}),
          Sub(0, "Insert &Empty Row", {Item(ID_EDIT_ADDROW_ABOVE, "&Above"), Item(ID_EDIT_ADDROW_BELOW, "&Below")}),
          Item(ID_EDIT_REMOVEROW, "&Delete Row"), Sep()},
         CopyToPopups(),
         {Sep(), Item(ID_VIEW_RESETROWHEIGHT, "Reset &Height")}});
}

// Walks the tree depth first, parent before children. Entries with id 0 add nothing themselves,
// but their children are still walked, and duplicates are kept.
void CollectIds(const std::vector<MenuItemDef>& items, std::vector<int>& out)
{
    for (const auto& item : items) {
        if (item.id != 0) {
            out.push_back(item.id);
        }
        CollectIds(item.children, out);
    }
}

}  // namespace

const RibbonLayout& MainRibbonLayout()
{
    // As a function-local static, the layout is built on the first call with thread-safe
    // initialisation and lives until exit, so the returned reference stays valid.
    static const RibbonLayout layout = BuildRibbon();
    return layout;
}

const std::vector<MenuItemDef>& MenuLayout(MenuResource menu)
{
    // All seven statics are initialised on the first call, whichever menu is asked for, and later
    // calls return the same objects.
    static const std::vector<MenuItemDef> cellEdit = Concat(
        {{Item(ID_EDIT_CELL_CONTENT, "&Edit"), Item(ID_EDIT_CELL_CANCEL, "&Undo Edit"), Sep()},
         CutCopyPaste(),
         {Sep(), Item(ID_EDIT_DELETE, "&Clear Contents"), Sep()},
         CopyToPopups(),
         {Sep(), Item(ID_BOOKMARK_ADD, "&Toggle Bookmark")}});
    static const std::vector<MenuItemDef> columnHeader = Concat(
        {{Item(ID_VIEW_AUTO_RESIZE_COL, "&Auto Resize"), Sep()},
         CutCopyPaste(),
         {Sep(),
          Sub(0, "Insert &Cut/Copied Column",
              {Item(ID_EDIT_INSERTCOL_LEFT, "&Left"), Item(ID_EDIT_INSERTCOL_RIGHT, "&Right")}),
          Sub(0, "Insert &Empty Column",
              {Item(ID_EDIT_ADDCOLUMN_LEFT, "&Left"), Item(ID_EDIT_ADDCOLUMN_RIGHT, "&Right")}),
          Item(ID_EDIT_REMOVECOL, "&Delete Column"), Sep(), Item(ID_SPLIT_COLUMN, "&Split Column"),
          Item(ID_JOIN_COLUMNS, "&Join Columns"), Sep(),
          Sub(ID_CUSTOM_TRANSFORMATIONS, "Custom &Transformations", CustomTransformationItems(false)), Sep()},
         CopyToPopups(),
         {Sep(), Item(ID_VIEW_RESETCOLUMNWIDTH, "Reset &Width")}});
    static const std::vector<MenuItemDef> rowHeader = RowHeaderMenu();
    // This is the row-header menu with Freeze Row and a separator in front.
    static const std::vector<MenuItemDef> rowHeaderFirst = Concat(
        {{Item(ID_WINDOW_FREEZE_1ST_ROW, "Freeze Row"), Sep()}, RowHeaderMenu()});
    static const std::vector<MenuItemDef> corner = {Item(ID_VIEW_AUTO_RESIZE_ALL_COLS, "&Auto Resize All Columns"),
                                                    Sep(),
                                                    Item(ID_VIEW_RESETCOLUMNWIDTHS, "Reset All &Column Widths"),
                                                    Item(ID_VIEW_RESETROWHEIGHTS, "Reset All &Row Heights"),
                                                    Item(ID_VIEW_RESETALLSIZES, "&Reset All Column and Row Sizes"),
                                                    Sep(),
                                                    Item(ID_SHOW_FCWS, "Show &Fixed Column Widths")};
    static const std::vector<MenuItemDef> tabContext = {Item(ID_FILE_SAVE, "&Save"),
                                                        Item(ID_FILE_SAVE_AS, "Save &As"),
                                                        Item(ID_FILE_CLOSE, "&Close"),
                                                        Sep(),
                                                        Item(ID_TABGROUP_NEW_HORIZONTAL, "New &Horizontal Tab Group"),
                                                        Item(ID_TABGROUP_NEW_VERTICAL, "New &Vertical Tab Group"),
                                                        Item(ID_TABGROUP_MOVE_NEXT, "Move to Ne&xt Tab Group"),
                                                        Item(ID_TABGROUP_MOVE_PREVIOUS, "Move to P&revious Tab Group")};
    static const std::vector<MenuItemDef> tabDropped = {Item(ID_TABGROUP_NEW_HORIZONTAL, "New &Horizontal Tab Group"),
                                                        Item(ID_TABGROUP_NEW_VERTICAL, "New &Vertical Tab Group"),
                                                        Item(ID_TABGROUP_MOVE_NEXT, "Move to Ne&xt Tab Group"),
                                                        Item(ID_TABGROUP_MOVE_PREVIOUS, "Move to P&revious Tab Group"),
                                                        Sep(),
                                                        Item(ID_TABGROUP_CANCEL, "&Cancel")};
    switch (menu) {
    case MenuResource::CellEdit:
        return cellEdit;
    case MenuResource::ColumnHeader:
        return columnHeader;
    case MenuResource::RowHeader:
        return rowHeader;
    case MenuResource::RowHeaderFirstRow:
        return rowHeaderFirst;
    case MenuResource::Corner:
        return corner;
    case MenuResource::TabContext:
        return tabContext;
    case MenuResource::TabDropped:
        return tabDropped;
    }
    // Reached only for a value outside the listed enumerators, and then it falls back to the cell
    // menu.
    return cellEdit;
}

std::vector<int> RibbonCommandIds()
{
    // The order is application menu, bottom items, quick access, Style items, help, then each
    // tab's elements with their drop-downs.
    const RibbonLayout& layout = MainRibbonLayout();
    std::vector<int> out;
    CollectIds(layout.applicationMenu, out);
    CollectIds(layout.applicationMenuBottom, out);
    out.insert(out.end(), layout.quickAccess.begin(), layout.quickAccess.end());
    CollectIds(layout.styleMenu.menu, out);
    // The help id is added without the zero check that elements get.
    out.push_back(layout.helpButton.id);
    for (const auto& category : layout.categories) {
        for (const auto& panel : category.panels) {
            for (const auto& element : panel.elements) {
                if (element.id != 0) {
                    out.push_back(element.id);
                }
                CollectIds(element.menu, out);
            }
        }
    }
    // The list can hold an id more than once, for example ID_FILE_OPEN from the application menu
    // and from Home.
    return out;
}

std::string LabelWithMnemonic(const std::string& label, const std::string& keyTip)
{
    // A label that already marks a mnemonic, such as "&Open...", stays as it is, and so does any
    // label when the tip is empty.
    if (keyTip.empty() || label.find('&') != std::string::npos) {
        return label;
    }
    // Only the tip's first character is used, so "SD" looks for s.
    const char wanted = static_cast<char>(std::tolower(static_cast<unsigned char>(keyTip[0])));
    // The first case-insensitive match gets the ampersand: "Settings" with S gives "&Settings",
    // and "Wrap Text" with T gives "Wrap &Text".
    for (std::size_t i = 0; i < label.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(label[i])) == wanted) {
            return label.substr(0, i) + "&" + label.substr(i);
        }
    }
    // With no matching character the label is returned unchanged: "Column" with IC has no i and
    // stays "Column".
    return label;
}
