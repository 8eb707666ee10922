// Command icons from the icon theme and from the program's own compiled-in SVG icons.
#include "shell/command_icons.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <unordered_map>

#include "platform/ids.h"
#include "shell/command_actions.h"

// Resources of a static library are registered by hand, once, outside any namespace.
static void InitIconResources()
{
    // Registers the resource file named icons so that ":/icons/..." paths resolve. ApplicationIcon
    // and ThemedCommandIcon each call this once, from their own one-time initializers, before they
    // build any path-based icon.
    Q_INIT_RESOURCE(icons);
}

namespace {

// Maps a command id to its freedesktop theme name and the program's own icon name. An empty theme
// name sends ThemedCommandIcon straight to the program's own SVG, e.g. ID_FILE_CONVERT gives
// ":/icons/convert.svg". Ids missing here get two empty names from CommandIconNamesOf.
const std::unordered_map<int, CommandIconNames>& IconTable()
{
    using namespace ids;
    // A function-local static, so the map is built on the first call only; the language makes that
    // first initialization thread-safe. Several ids share one icon, e.g. the three join commands
    // all use "join-files".
    static const std::unordered_map<int, CommandIconNames> table = {
        {ID_FILE_NEW, {"document-new", "document"}},
        {ID_FILE_OPEN, {"document-open", "folder"}},
        {ID_FILE_CLOSE, {"window-close", "window"}},
        {ID_FILE_SAVE, {"document-save", "disk"}},
        {ID_FILE_SAVE_AS, {"document-save-as", "disk"}},
        {ID_EDIT_CUT, {"edit-cut", "scissors"}},
        {ID_EDIT_COPY, {"edit-copy", "pages"}},
        {ID_EDIT_PASTE, {"edit-paste", "clipboard"}},
        {ID_EDIT_FIND, {"edit-find", "magnifier"}},
        {ID_EDIT_FIND_REPLACE, {"edit-find-replace", "magnifier"}},
        {ID_EDIT_FIND_REPLACE_ALL, {"", "replace-all"}},
        {ID_EDIT_FIND_NEXT, {"go-down", "arrow-down"}},
        {ID_EDIT_FIND_PREVIOUS, {"go-up", "arrow-up"}},
        {ID_EDIT_DELETE, {"edit-clear", "delete"}},
        {ID_EDIT_CELL_CANCEL, {"edit-undo", "undo"}},
        {ID_EDIT_CELL_CANCEL_ENABLE, {"edit-undo", "undo"}},
        {ID_EDIT_CELL_CANCEL_ALL, {"document-revert", "undo"}},
        {ID_EDIT_COPY_ENABLE, {"edit-copy", "pages"}},
        {ID_EDIT_COPY_TO_CLIPB, {"edit-copy", "pages"}},
        {ID_EDIT_COPY_TO_FILE, {"document-save-as", "pages"}},
        {ID_EDIT_CELL_CONTENT, {"accessories-text-editor", "document"}},
        {ID_VIEW_GOTO, {"go-jump", "magnifier"}},
        {ID_VIEW_GOTO_TL, {"", "goto-tl"}},
        {ID_VIEW_GOTO_TR, {"", "goto-tr"}},
        {ID_VIEW_GOTO_BL, {"", "goto-bl"}},
        {ID_VIEW_GOTO_BR, {"", "goto-br"}},
        {ID_FILE_SORT, {"view-sort-ascending", "sort"}},
        {ID_FILE_SCAN_PAUSE, {"media-playback-pause", "pause"}},
        {ID_FILE_SCAN_RESCAN, {"view-refresh", "refresh"}},
        {ID_FILE_SCAN_SETTINGS, {"preferences-system", "gear"}},
        {ID_VIEW_SETTINGS_GRID, {"preferences-desktop", "gear"}},
        {ID_IMPEXP_SETTINGS, {"document-properties", "gear"}},
        {ID_FILE_SCAN_SET_RULE, {"", "delimiter"}},
        {ID_SHOW_FCWS, {"", "delimiter"}},
        {ID_FILE_CONVERT, {"", "convert"}},
        {ID_FILE_SPLIT, {"", "split-file"}},
        {ID_FILE_SPLIT_ON_VALUE, {"", "split-file"}},
        {ID_FILE_JOIN, {"", "join-files"}},
        {ID_FILE_JOIN_OPENED, {"", "join-files"}},
        {ID_FILE_JOIN_INNER, {"", "join-files"}},
        {ID_FILE_EXTRACT, {"", "filter"}},
        {ID_FILE_EXTRACT_USING_FILE, {"", "filter"}},
        {ID_FILE_EXTRACT_EVERY_NTH, {"", "filter"}},
        {ID_FILE_EXTRACT_N_RANDOM, {"", "shuffle"}},
        {ID_FILE_RANDOMIZE_ROWS, {"", "shuffle"}},
        {ID_FILE_DEDUP, {"", "dedup"}},
        {ID_FILE_DEDUP_USING_FILE, {"", "dedup"}},
        {ID_EXTRACTCOLS_SHOW, {"", "columns"}},
        {ID_EXTRACTCOLS_SELENABLE, {"", "columns"}},
        {ID_EXTRACTCOLS_REORDER, {"", "columns"}},
        {ID_EDIT_INSDEL_ROW, {"", "rows"}},
        {ID_EDIT_ADDROW, {"", "rows"}},
        {ID_EDIT_INSERT_ROW, {"", "rows"}},
        {ID_EDIT_REMOVEROW, {"", "delete"}},
        {ID_EDIT_INSDEL_COL, {"", "columns"}},
        {ID_EDIT_ADDCOLUMN, {"", "columns"}},
        {ID_EDIT_INSERT_COL, {"", "columns"}},
        {ID_EDIT_REMOVECOL, {"", "delete"}},
        {ID_SPLIT_COLUMN, {"", "columns"}},
        {ID_JOIN_COLUMNS, {"", "columns"}},
        {ID_CUSTOM_TRANSFORMATIONS, {"", "transform"}},
        {ID_CUSTOM_ADD_RECORD_ID, {"", "record-id"}},
        {ID_WINDOW_FREEZE_1ST_ROW, {"", "freeze"}},
        {ID_VIEW_WRAPTEXT, {"format-justify-fill", "wrap"}},
        {ID_VIEW_EXPANDTABS, {"format-indent-more", "tabs"}},
        {ID_VIEW_RESETROW_ENABLE, {"", "rows"}},
        {ID_VIEW_RESETCOLUM_ENABLE, {"", "columns"}},
        {ID_BOOKMARK_ADD, {"bookmark-new", "bookmark"}},
        {ID_BOOKMARKS_NEXT, {"go-down", "arrow-down"}},
        {ID_BOOKMARKS_PREVIOUS, {"go-up", "arrow-up"}},
        {ID_BOOKMARK_REMOVE_ENABLE, {"", "bookmark"}},
        {ID_BOOKMARK_REMOVE, {"", "bookmark"}},
        {ID_BOOKMARKS_CLEAR, {"", "bookmark"}},
        {ID_WINDOW_NEW, {"window-new", "window"}},
        {ID_WINDOW_SPLIT, {"", "window-split"}},
        {ID_VIEW_STATUS_BAR, {"", "status-bar"}},
        {ID_VIEW_CONTINUE, {"", "continue"}},
        {ID_WINDOW_MANAGER, {"", "window"}},
        {ID_WINDOW_CLOSEALL, {"window-close", "window"}},
        {ID_APP_ABOUT, {"help-about", "question"}},
        {ID_SHOW_MAIN_HELP, {"help-contents", "question"}},
        {ID_SHOW_FAQ, {"help-faq", "question"}},
        {ID_SHOW_HOWTO_VIDS, {"video-x-generic", "question"}},
        {ID_CONTACT_SUPPORT, {"mail-send", "question"}},
        {ID_CHECK_FOR_UPDATES, {"system-software-update", "update"}},
        {ID_APP_EXIT, {"application-exit", "exit"}},
    };
    // The reference stays valid for the whole program run. The names are pointers to string
    // literals, so copies of an entry never dangle.
    return table;
}

}  // namespace

CommandIconNames CommandIconNamesOf(int id)
{
    const auto& table = IconTable();
    const auto it = table.find(id);
    // A default-built CommandIconNames holds "" in both fields rather than null pointers, so
    // callers can test the first character without a null check.
    return it != table.end() ? it->second : CommandIconNames{};
}

void EnsureIconTheme()
{
    // An empty name, or "hicolor", means the platform chose no real theme. "hicolor" is the
    // freedesktop base theme and holds few of the action names in the table, so either case falls
    // through to a search.
    const QString current = QIcon::themeName();
    if (!current.isEmpty() && current != QLatin1String("hicolor")) {
        return;
    }
    // Themes form the outer loop and folders the inner one, so Adwaita in any search folder beats
    // breeze in the first folder; gnome is tried last.
    for (const char* theme : {"Adwaita", "breeze", "Tango", "gnome"}) {
        for (const QString& folder : QIcon::themeSearchPaths()) {
            // A theme counts as installed when its index.theme exists, e.g. folder
            // "/usr/share/icons" and "Adwaita" give "/usr/share/icons/Adwaita/index.theme".
            if (QFile::exists(QDir(folder).filePath(QString::fromLatin1(theme) + "/index.theme"))) {
                // Setting the theme name changes every later QIcon::fromTheme lookup in the
                // process. When no candidate is found, the theme is left as it was and icons come
                // from hicolor or the program's own set.
                QIcon::setThemeName(QString::fromLatin1(theme));
                return;
            }
        }
    }
}

QIcon ApplicationIcon()
{
    // The lambda runs once, on the first call, so the resource is registered before the icon below
    // is built. `ready` exists only to trigger that run; the cast silences the unused-variable
    // warning.
    static const bool ready = [] {
        InitIconResources();
        return true;
    }();
    (void)ready;
    return QIcon(QStringLiteral(":/icons/vantrel.svg"));
}

QIcon ThemedCommandIcon(int id)
{
    // The first icon request registers the resources and fixes the theme before any lookup. Later
    // calls skip both steps.
    static const bool ready = [] {
        InitIconResources();
        EnsureIconTheme();
        return true;
    }();
    (void)ready;
    const CommandIconNames names = CommandIconNamesOf(id);
    // The empty name is never passed to the theme. hasThemeIcon checks the current theme and the
    // themes it inherits from, e.g. ID_EDIT_CUT uses the theme's "edit-cut" when one is there.
    if (names.themeName[0] != '\0' && QIcon::hasThemeIcon(QString::fromLatin1(names.themeName))) {
        return QIcon::fromTheme(QString::fromLatin1(names.themeName));
    }
    // The own name is reached both when the table gives no theme name and when the theme lacks
    // that name, e.g. ID_FILE_SAVE falls back to ":/icons/disk.svg".
    if (names.ownName[0] != '\0') {
        const QString path = QStringLiteral(":/icons/%1.svg").arg(QString::fromLatin1(names.ownName));
        // For a ":/" path, QFile::exists looks inside the compiled-in resources. A table name with
        // no SVG of that name falls through to the last step.
        if (QFile::exists(path)) {
            return QIcon(path);
        }
    }
    // The last fallback, from command_actions.h. Ids with no table entry always end up here.
    return CommandIcon(id);
}
