// Numeric ids shared by the core and the GUI: private window messages, view update hints and commands.
#pragma once

#include <cstdint>

namespace ids {

// The first value Windows leaves to a window class's private messages; every message here is an
// offset from it, so none collides with the system's own.
constexpr uint32_t WM_USER = 0x0400;

// Progress reports: wParam the percent (-1 for the document's stored percent), payload the document id.
constexpr uint32_t WM_REFRESH_PROGRESS = WM_USER + 99;
// Most progress messages sit just below their completion (scan 101/102, extract 107/108, sort
// 116/117, dedup 130/131), and a new one needs offsets unused by every group in this file.
constexpr uint32_t WM_SCAN_PROGRESS = WM_USER + 101;
constexpr uint32_t WM_FIND_PROGRESS = WM_USER + 103;
constexpr uint32_t WM_SAVE_PROGRESS = WM_USER + 105;
constexpr uint32_t WM_EXTRACT_PROGRESS = WM_USER + 107;
constexpr uint32_t WM_SPLIT_PROGRESS = WM_USER + 109;
// Join has one progress value, 112, while WM_JOIN_FILES_DONE and WM_JOIN_ROWS_DONE are 114 and
// 115.
constexpr uint32_t WM_JOIN_PROGRESS = WM_USER + 112;
constexpr uint32_t WM_SORT_PROGRESS = WM_USER + 116;
// WM_COPY_PROGRESS is 120, one below WM_CLIPBOARD_DONE and two below WM_COPY_TO_FILE_DONE.
constexpr uint32_t WM_COPY_PROGRESS = WM_USER + 120;
constexpr uint32_t WM_SHUFFLE_PROGRESS = WM_USER + 124;
constexpr uint32_t WM_FILL_PROGRESS = WM_USER + 126;
constexpr uint32_t WM_EDIT_PROGRESS = WM_USER + 128;
constexpr uint32_t WM_DEDUP_PROGRESS = WM_USER + 130;
constexpr uint32_t WM_COLUMN_OP_PROGRESS = WM_USER + 132;

// Completions: wParam 1 on success, 0 on failure or cancel; the payload belongs to the receiver.
constexpr uint32_t WM_EXTRACT_DONE = WM_USER + 108;
constexpr uint32_t WM_SPLIT_DONE = WM_USER + 110;
constexpr uint32_t WM_JOIN_FILES_DONE = WM_USER + 114;
constexpr uint32_t WM_JOIN_ROWS_DONE = WM_USER + 115;
constexpr uint32_t WM_SORT_DONE = WM_USER + 117;
constexpr uint32_t WM_CLIPBOARD_DONE = WM_USER + 121;
constexpr uint32_t WM_COPY_TO_FILE_DONE = WM_USER + 122;
constexpr uint32_t WM_SHUFFLE_DONE = WM_USER + 125;
constexpr uint32_t WM_FILL_DONE = WM_USER + 127;
// WM_PASTE_DONE takes the value right after WM_EDIT_PROGRESS; no separate paste progress message
// is defined here.
constexpr uint32_t WM_PASTE_DONE = WM_USER + 129;
constexpr uint32_t WM_DEDUP_DONE = WM_USER + 131;
constexpr uint32_t WM_COLUMN_OP_DONE = WM_USER + 133;

// Messages to a view, and the update-check result to the main frame. The ends of find, save and Join
// Files (an OperationCompletion) go to the main frame, which hands them to their document and its views.
constexpr uint32_t WM_SHOW_LIMIT_WARNINGS = WM_USER + 98;
// These view messages interleave with the progress and completion values (98, 100, 102, 104, 106,
// 111, 118), so no offset may be reused across groups: a handler tells them apart by value alone.
constexpr uint32_t WM_START_SCAN = WM_USER + 100;
// WM_SCAN_DONE, WM_FIND_DONE and WM_SAVE_DONE are listed here rather than with the completions
// above, so the wParam rule stated there is not declared for them.
constexpr uint32_t WM_SCAN_DONE = WM_USER + 102;
constexpr uint32_t WM_FIND_DONE = WM_USER + 104;
constexpr uint32_t WM_SAVE_DONE = WM_USER + 106;
constexpr uint32_t WM_START_JOIN_FILES = WM_USER + 111;
constexpr uint32_t WM_UPDATE_CHECK_RESULT = WM_USER + 118;
// 150 and 151 stand apart from the 98 to 133 run used by the other messages.
constexpr uint32_t WM_SHOW_SELECTED_CELL = WM_USER + 150;
constexpr uint32_t WM_REINDEX_FILE = WM_USER + 151;

// View update hints.
constexpr int HINT_DOC_RELOADED = 1224;
// Hint values run from 1224 to 1243 with gaps (1226, 1233, 1235 to 1238); each is distinct, and a
// new hint must not reuse one of them.
constexpr int HINT_GRID_SETTINGS_CHANGED = 1225;
constexpr int HINT_SELECTION_CHANGED = 1227;
constexpr int HINT_SELECTION_CLEARED = 1228;
constexpr int HINT_CELL_CHANGED = 1229;
constexpr int HINT_BOOKMARKS_CLEARED = 1230;
constexpr int HINT_FREEZE_CHANGED = 1231;
constexpr int HINT_SAVED = 1232;
constexpr int HINT_EDITS_UNDONE = 1234;
// Insert and delete hints come as row and column pairs, 1239 to 1242, so rows and columns are told
// apart by value.
constexpr int HINT_ROWS_INSERTED = 1239;
constexpr int HINT_ROWS_DELETED = 1240;
constexpr int HINT_COLUMNS_INSERTED = 1241;
constexpr int HINT_COLUMNS_DELETED = 1242;
constexpr int HINT_RESULT_RELOADED = 1243;

// Command ids (ID_...) keep their given values; the command table in shell/ describes each one.
constexpr int ID_WINDOW_MANAGER = 131;
// The look ids are not contiguous: 205 to 210, then 215 to 219, with 211 to 214 unused here.
constexpr int ID_VIEW_APPLOOK_WINDOWS_2000 = 205;
constexpr int ID_VIEW_APPLOOK_OFFICE_XP = 206;
constexpr int ID_VIEW_APPLOOK_WINDOWS_XP = 207;
constexpr int ID_VIEW_APPLOOK_OFFICE_2003 = 208;
constexpr int ID_VIEW_APPLOOK_VISUAL_STUDIO_2005 = 209;
constexpr int ID_VIEW_APPLOOK_VISUAL_STUDIO_2008 = 210;
constexpr int ID_VIEW_APPLOOK_OFF_2007_BLUE = 215;
constexpr int ID_VIEW_APPLOOK_OFF_2007_BLACK = 216;
constexpr int ID_VIEW_APPLOOK_OFF_2007_SILVER = 217;
constexpr int ID_VIEW_APPLOOK_OFF_2007_AQUA = 218;
constexpr int ID_VIEW_APPLOOK_WINDOWS_7 = 219;
// The command ids below are listed in ascending value and each is distinct; a new command must
// take a value not used here.
constexpr int ID_FILE_SCAN_PAUSE = 32771;
constexpr int ID_FILE_SCAN_RESCAN = 32773;
constexpr int ID_EDIT_FIND_NEXT = 32775;
constexpr int ID_EDIT_FIND_PREVIOUS = 32776;
constexpr int ID_EDIT_CELL_NEXT = 32781;
constexpr int ID_EDIT_CELL_PREVIOUS = 32782;
constexpr int ID_EDIT_CELL_CANCEL_ALL = 32784;
constexpr int ID_FILE_CONVERT = 32785;
constexpr int ID_FILE_SPLIT = 32786;
constexpr int ID_FILE_JOIN = 32787;
constexpr int ID_FILE_EXTRACT = 32788;
constexpr int ID_EXTRACTCOLS_SHOW = 32789;
constexpr int ID_EXTRACTCOLS_SELALL = 32791;
constexpr int ID_EXTRACTCOLS_CLEARALL = 32793;
constexpr int ID_FILE_SORT = 32794;
constexpr int ID_VIEW_GOTO = 32795;
constexpr int ID_BOOKMARK_ADD = 32798;
constexpr int ID_BOOKMARKS_NEXT = 32799;
constexpr int ID_BOOKMARKS_PREVIOUS = 32800;
constexpr int ID_BOOKMARK_REMOVE = 32801;
constexpr int ID_BOOKMARKS_CLEAR = 32802;
constexpr int ID_WINDOW_CLOSEALL = 32804;
constexpr int ID_WINDOW_CLOSEALLEXCEPTACTIVE = 32805;
constexpr int ID_WINDOW_FREEZE_1ST_ROW = 32807;
constexpr int ID_VIEW_EXPANDTABS = 32809;
constexpr int ID_VIEW_WRAPTEXT = 32810;
constexpr int ID_VIEW_RESETROWHEIGHT = 32812;
constexpr int ID_VIEW_RESETROWHEIGHTS = 32813;
constexpr int ID_VIEW_RESETCOLUMNWIDTH = 32814;
constexpr int ID_VIEW_RESETCOLUMNWIDTHS = 32815;
constexpr int ID_FILE_SCAN_SETTINGS = 32819;
constexpr int ID_VIEW_SETTINGS_GRID = 32820;
constexpr int ID_EDIT_CELL_CANCEL = 32822;
constexpr int ID_EXTRACTCOLS_SELENABLE = 32823;
// The _ENABLE ids have values of their own, apart from the commands they are named after:
// ID_EDIT_CELL_CANCEL is 32822, ID_EDIT_CELL_CANCEL_ENABLE 32824.
constexpr int ID_EDIT_CELL_CANCEL_ENABLE = 32824;
constexpr int ID_BOOKMARK_REMOVE_ENABLE = 32825;
constexpr int ID_VIEW_RESETROW_ENABLE = 32826;
constexpr int ID_VIEW_RESETCOLUM_ENABLE = 32827;
constexpr int ID_EDIT_CELL_CONTENT = 32830;
// The four corner go-to ids are consecutive, 32831 to 32834.
constexpr int ID_VIEW_GOTO_TR = 32831;
constexpr int ID_VIEW_GOTO_TL = 32832;
constexpr int ID_VIEW_GOTO_BL = 32833;
constexpr int ID_VIEW_GOTO_BR = 32834;
constexpr int ID_SHOW_MAIN_HELP = 32848;
constexpr int ID_CONTACT_SUPPORT = 32869;
constexpr int ID_FILE_DEDUP = 32870;
constexpr int ID_EDIT_FIND_REPLACE = 32875;
constexpr int ID_EDIT_FIND_REPLACE_ALL = 32876;
constexpr int ID_EDIT_COPY_TO_FILE = 32890;
constexpr int ID_CHECK_FOR_UPDATES = 32891;
constexpr int ID_EDIT_COPY_TO_FILE_WHEADER = 32892;
constexpr int ID_EDIT_COPY_ENABLE = 32897;
constexpr int ID_FILE_EXTRACT_N_RANDOM = 32899;
constexpr int ID_TABGROUP_CANCEL = 32902;
constexpr int ID_TABGROUP_NEW_HORIZONTAL = 32903;
constexpr int ID_TABGROUP_NEW_VERTICAL = 32904;
constexpr int ID_TABGROUP_MOVE_NEXT = 32905;
constexpr int ID_TABGROUP_MOVE_PREVIOUS = 32906;
constexpr int ID_FILE_SPLIT_ON_VALUE = 32916;
constexpr int ID_FILE_RANDOMIZE_ROWS = 32919;
constexpr int ID_FILE_EXTRACT_EVERY_NTH = 32920;
constexpr int ID_EDIT_ADDROW_ABOVE = 32924;
constexpr int ID_EDIT_ADDROW_BELOW = 32926;
constexpr int ID_EDIT_REMOVEROW = 32931;
constexpr int ID_EDIT_ADDCOLUMN_LEFT = 32934;
constexpr int ID_EDIT_ADDCOLUMN_RIGHT = 32936;
constexpr int ID_EDIT_DELETE = 32938;
constexpr int ID_EDIT_REMOVECOL = 32939;
constexpr int ID_VIEW_CONTINUE = 32940;
constexpr int ID_FILE_JOIN_INNER = 32953;
constexpr int ID_IMPEXP_SETTINGS = 32954;
constexpr int ID_CUSTOM_TRANSFORMATIONS = 32955;
constexpr int ID_CUSTOM_ADD_RECORD_ID = 32956;
constexpr int ID_CUSTOM_PROPER_CASE = 32957;
constexpr int ID_CUSTOM_UPPER_CASE = 32958;
constexpr int ID_CUSTOM_LOWER_CASE = 32959;
constexpr int ID_VIEW_RESETALLSIZES = 32982;
constexpr int ID_EDIT_COPY_TO_CLIPB = 32984;
constexpr int ID_EDIT_COPY_TO_CLIPB_WHEADER = 32987;
constexpr int ID_FILE_SCAN_SET_RULE = 32988;
constexpr int ID_EDIT_INSERT_ROW = 32994;
constexpr int ID_EDIT_INSERT_COL = 32996;
constexpr int ID_SHOW_FCWS = 32999;
// ID_EDIT_INSDEL_COL comes before ID_EDIT_INSDEL_ROW in value, the reverse of the row-then-column
// order of ID_EDIT_INSERT_ROW and ID_EDIT_INSERT_COL.
constexpr int ID_EDIT_INSDEL_COL = 33001;
constexpr int ID_EDIT_INSDEL_ROW = 33002;
constexpr int ID_FILE_JOIN_OPENED = 33014;
constexpr int ID_EDIT_ADDROW = 33018;
constexpr int ID_EDIT_ADDCOLUMN = 33019;
constexpr int ID_EXTRACTCOLS_INVERT = 33023;
constexpr int ID_EXTRACTCOLS_REORDER = 33025;
constexpr int ID_VIEW_AUTO_RESIZE_ALL_COLS = 33027;
constexpr int ID_VIEW_AUTO_RESIZE_COL = 33028;
constexpr int ID_SHOW_HOWTO_VIDS = 33029;
constexpr int ID_FILE_DEDUP_USING_FILE = 33030;
constexpr int ID_FILE_EXTRACT_USING_FILE = 33032;
constexpr int ID_SHOW_FAQ = 33033;
constexpr int ID_SPLIT_COLUMN = 33035;
constexpr int ID_JOIN_COLUMNS = 33037;
constexpr int ID_EDIT_INSERTROW_ABOVE = 33040;
constexpr int ID_EDIT_INSERTROW_BELOW = 33042;
constexpr int ID_EDIT_INSERTCOL_LEFT = 33049;
constexpr int ID_EDIT_INSERTCOL_RIGHT = 33050;
// From here the ids jump to 57600 and up, a block far above the 32771 to 33050 run.
constexpr int ID_FILE_NEW = 57600;
constexpr int ID_FILE_OPEN = 57601;
constexpr int ID_FILE_CLOSE = 57602;
constexpr int ID_FILE_SAVE = 57603;
constexpr int ID_FILE_SAVE_AS = 57604;
constexpr int ID_EDIT_COPY = 57634;
constexpr int ID_EDIT_CUT = 57635;
constexpr int ID_EDIT_FIND = 57636;
constexpr int ID_EDIT_PASTE = 57637;
constexpr int ID_WINDOW_NEW = 57648;
constexpr int ID_WINDOW_SPLIT = 57653;
constexpr int ID_APP_ABOUT = 57664;
constexpr int ID_APP_EXIT = 57665;
// 59393 is the largest command id in this file.
constexpr int ID_VIEW_STATUS_BAR = 59393;

}  // namespace ids
