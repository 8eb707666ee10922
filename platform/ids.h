// Numeric ids shared by the core and the GUI: private window messages, view update hints and commands.
#pragma once

#include <cstdint>

namespace ids {

constexpr uint32_t WM_USER = 0x0400;

// Progress reports: wParam the percent (-1 for the document's stored percent), payload the document id.
constexpr uint32_t WM_REFRESH_PROGRESS = WM_USER + 99;
constexpr uint32_t WM_SCAN_PROGRESS = WM_USER + 101;
constexpr uint32_t WM_FIND_PROGRESS = WM_USER + 103;
constexpr uint32_t WM_SAVE_PROGRESS = WM_USER + 105;
constexpr uint32_t WM_EXTRACT_PROGRESS = WM_USER + 107;
constexpr uint32_t WM_SPLIT_PROGRESS = WM_USER + 109;
constexpr uint32_t WM_JOIN_PROGRESS = WM_USER + 112;
constexpr uint32_t WM_SORT_PROGRESS = WM_USER + 116;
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
constexpr uint32_t WM_PASTE_DONE = WM_USER + 129;
constexpr uint32_t WM_DEDUP_DONE = WM_USER + 131;
constexpr uint32_t WM_COLUMN_OP_DONE = WM_USER + 133;

// Messages to a view, and the update-check result to the main frame.
constexpr uint32_t WM_SHOW_LIMIT_WARNINGS = WM_USER + 98;
constexpr uint32_t WM_START_SCAN = WM_USER + 100;
constexpr uint32_t WM_SCAN_DONE = WM_USER + 102;
constexpr uint32_t WM_FIND_DONE = WM_USER + 104;
constexpr uint32_t WM_SAVE_DONE = WM_USER + 106;
constexpr uint32_t WM_START_JOIN_FILES = WM_USER + 111;
constexpr uint32_t WM_UPDATE_CHECK_RESULT = WM_USER + 118;
constexpr uint32_t WM_SHOW_SELECTED_CELL = WM_USER + 150;

// View update hints.
constexpr int HINT_DOC_RELOADED = 1224;
constexpr int HINT_GRID_SETTINGS_CHANGED = 1225;
constexpr int HINT_SELECTION_CHANGED = 1227;
constexpr int HINT_SELECTION_CLEARED = 1228;
constexpr int HINT_CELL_CHANGED = 1229;
constexpr int HINT_BOOKMARKS_CLEARED = 1230;
constexpr int HINT_FREEZE_CHANGED = 1231;
constexpr int HINT_SAVED = 1232;
constexpr int HINT_EDITS_UNDONE = 1234;
constexpr int HINT_ROWS_INSERTED = 1239;
constexpr int HINT_ROWS_DELETED = 1240;
constexpr int HINT_COLUMNS_INSERTED = 1241;
constexpr int HINT_COLUMNS_DELETED = 1242;
constexpr int HINT_RESULT_RELOADED = 1243;

// Command ids (ID_...) are added below by the command table's owner, with their given values.

}  // namespace ids
