// The grid view's command enabling over a snapshot of the document and the view.
#include "engine/document/view_command_state.h"

#include <algorithm>

#include "engine/document/vantrel_doc.h"
#include "platform/ids.h"

namespace {

// Decides which grid-view commands are enabled or checked, working from a snapshot rather than
// from the live document. TakeViewCommandFacts reads the document's command facts and asks the
// overlay about bookmarks, edits, sizes and the case list at the normalised selection.
// GetViewCommandState then answers one command id at a time from that snapshot alone, without
// touching the overlay. Ids outside kViewCommands come back unhandled. The two limits bound the
// row and column counts that Open accepts.
constexpr int64_t kRowLimit = 2000000000;
constexpr int64_t kColumnLimit = 2000000;

// The ids this file answers; IsViewCommand scans the list linearly, so their order carries no
// meaning.
const std::vector<int> kViewCommands = {
    ids::ID_EDIT_CELL_CONTENT,
    ids::ID_EDIT_CELL_CANCEL,
    ids::ID_BOOKMARK_ADD,
    ids::ID_BOOKMARKS_NEXT,
    ids::ID_BOOKMARKS_PREVIOUS,
    ids::ID_BOOKMARK_REMOVE_ENABLE,
    ids::ID_BOOKMARK_REMOVE,
    ids::ID_BOOKMARKS_CLEAR,
    ids::ID_EDIT_COPY_TO_CLIPB,
    ids::ID_EDIT_COPY_TO_FILE,
    ids::ID_EDIT_COPY_TO_CLIPB_WHEADER,
    ids::ID_EDIT_COPY_TO_FILE_WHEADER,
    ids::ID_EDIT_CUT,
    ids::ID_EDIT_COPY,
    ids::ID_EDIT_COPY_ENABLE,
    ids::ID_EDIT_PASTE,
    ids::ID_VIEW_RESETCOLUM_ENABLE,
    ids::ID_VIEW_RESETCOLUMNWIDTH,
    ids::ID_VIEW_RESETCOLUMNWIDTHS,
    ids::ID_VIEW_RESETROWHEIGHT,
    ids::ID_VIEW_RESETROWHEIGHTS,
    ids::ID_VIEW_RESETROW_ENABLE,
    ids::ID_VIEW_RESETALLSIZES,
    ids::ID_VIEW_AUTO_RESIZE_ALL_COLS,
    ids::ID_VIEW_AUTO_RESIZE_COL,
    ids::ID_EDIT_FIND,
    ids::ID_EDIT_FIND_NEXT,
    ids::ID_EDIT_FIND_PREVIOUS,
    ids::ID_EDIT_FIND_REPLACE,
    ids::ID_EDIT_FIND_REPLACE_ALL,
    ids::ID_EXTRACTCOLS_SHOW,
    ids::ID_EXTRACTCOLS_SELENABLE,
    ids::ID_EXTRACTCOLS_SELALL,
    ids::ID_EXTRACTCOLS_INVERT,
    ids::ID_EXTRACTCOLS_CLEARALL,
};

}  // namespace

// Needs at least one row and one column within the limits, editing allowed and no preview file;
// for example, 2,000,001 columns makes it false.
bool ViewCommandFacts::Open() const
{
    return doc.rowCount >= 1 && doc.rowCount <= kRowLimit && doc.columnCount >= 1 && doc.columnCount <= kColumnLimit &&
           !doc.editingDisabled && !doc.isPreviewFile;
}

bool ViewCommandFacts::VisibleSingleCell() const
{
    const CGridSelection& s = doc.selection;
    // Only a one-cell selection at a non-negative position counts; an empty or wider selection is
    // rejected before the visible range is checked.
    if (s.left != s.right || s.top != s.bottom || s.IsEmpty() || s.left < 0 || s.top < 0) {
        return false;
    }
    if (s.left < firstVisibleColumn || s.left > lastVisibleColumn || s.top > lastVisibleRow) {
        return false;
    }
    // With the first row frozen, row 1 stays painted at the top and counts as visible, while the
    // row at firstVisibleRow is treated as hidden under it. For example, with firstVisibleRow 5,
    // rows 1 and 6 onward pass but row 5 does not.
    if (frozenFirstRow) {
        return s.top == 1 || s.top > firstVisibleRow;
    }
    return s.top >= firstVisibleRow;
}

ViewCommandFacts TakeViewCommandFacts(const CVantrelDoc& doc)
{
    ViewCommandFacts facts;
    facts.doc = TakeCommandFacts(doc);
    // The overlay is queried with the normalised selection; the stored one stays in facts.doc for
    // commands that care which way it was dragged.
    const CGridSelection s = facts.doc.selection.Normalized();
    const bool single = !s.IsEmpty() && s.left == s.right && s.top == s.bottom;
    facts.bookmarkCount = doc.overlay.BookmarkCount();
    // The per-cell questions are asked only for a single cell; for any other selection those facts
    // keep their defaults.
    if (single) {
        facts.bookmarkAtSelectedCell = doc.overlay.HasBookmarkAt(s.left, s.top);
        facts.selectedCellEdited = doc.overlay.HasEditAt(s.left, s.top);
    }
    {
        // The record id column and the case list are both read through one Reader, whose scope
        // ends right after.
        const EditOverlay::Reader read = doc.overlay.Read();
        facts.recordIdColumn = read.RecordIdColumn().columnId != 0;
        facts.selectedColumnInCaseList = !s.IsEmpty() && s.left == s.right &&
                                         read.CaseColumns().IsCaseTransformedColumn(s.left);
    }
    facts.anyColumnWidths = doc.overlay.HasColumnWidths();
    facts.anyRowHeights = doc.overlay.HasRowHeights();
    if (!s.IsEmpty()) {
        // Each range question is asked only when the overlay holds any widths, or any heights, at
        // all.
        facts.columnWidthInSelection = facts.anyColumnWidths && doc.overlay.HasColumnWidthIn(s.left, s.right);
        facts.rowHeightInSelection = facts.anyRowHeights && doc.overlay.HasRowHeightIn(s.top, s.bottom);
    }
    return facts;
}

const std::vector<int>& ViewCommandIds()
{
    return kViewCommands;
}

bool IsViewCommand(int commandId)
{
    return std::ranges::any_of(kViewCommands, [commandId](int id) { return id == commandId; });
}

DocCommandState GetViewCommandState(int commandId, const ViewCommandFacts& f)
{
    DocCommandState state;
    if (!IsViewCommand(commandId)) {
        return state;
    }
    state.handled = true;
    const CGridSelection& stored = f.doc.selection;
    const CGridSelection s = stored.Normalized();
    const bool hasSelection = !stored.IsEmpty();
    // ready needs the document open, idle and fully scanned; editable adds that no transformation
    // is shown.
    const bool ready = f.Open() && f.Idle() && f.doc.scanComplete;
    const bool editable = ready && !f.doc.transformationShown;
    // The selection spans every view row, for example rows 1 to viewRowCount; wholeRows is the
    // same test for columns.
    const bool wholeColumns = hasSelection && s.top == 1 && s.bottom == f.viewRowCount;
    const bool wholeRows = hasSelection && s.left == 1 && s.right == f.viewColumnCount;
    bool& on = state.enabled;
    switch (commandId) {
    case ids::ID_EDIT_CELL_CONTENT:
        on = editable && f.VisibleSingleCell();
        break;
    case ids::ID_EDIT_CELL_CANCEL:
        if (!f.Open() || !f.Idle()) {
            break;
        }
        // While a transformation is shown, cancel applies to one whole column: column 1 when a
        // record id column exists, or a column in the case list.
        if (f.doc.transformationShown) {
            on = hasSelection && s.left == s.right && wholeColumns &&
                 ((s.left == 1 && f.recordIdColumn) || f.selectedColumnInCaseList);
        } else if (hasSelection && s.left == s.right && s.top == s.bottom) {
            on = f.VisibleSingleCell() && f.selectedCellEdited;
        } else {
            // A selection of several cells can cancel whenever the document is modified.
            on = hasSelection && f.doc.modified;
        }
        break;
    case ids::ID_BOOKMARK_ADD:
        on = f.Open() && f.VisibleSingleCell();
        break;
    case ids::ID_BOOKMARKS_NEXT:
    case ids::ID_BOOKMARKS_PREVIOUS:
    case ids::ID_BOOKMARK_REMOVE_ENABLE:
    case ids::ID_BOOKMARKS_CLEAR:
        on = f.Open() && f.bookmarkCount > 0;
        break;
    case ids::ID_BOOKMARK_REMOVE:
        on = f.Open() && f.VisibleSingleCell() && f.bookmarkAtSelectedCell;
        break;
    case ids::ID_EDIT_COPY_TO_CLIPB:
    case ids::ID_EDIT_COPY_TO_FILE:
    case ids::ID_EDIT_COPY_TO_CLIPB_WHEADER:
    case ids::ID_EDIT_COPY_TO_FILE_WHEADER: {
        // Copying out is also allowed for a preview file, which Open alone would reject.
        on = f.doc.scanComplete && (f.Open() || f.doc.isPreviewFile) && f.Idle() && hasSelection;
        const bool withHeaders = commandId == ids::ID_EDIT_COPY_TO_CLIPB_WHEADER ||
                                 commandId == ids::ID_EDIT_COPY_TO_FILE_WHEADER;
        // With headers, a selection whose stored top or bottom is row 1 is refused.
        if (withHeaders && (stored.top == 1 || stored.bottom == 1)) {
            on = false;
        }
        break;
    }
    case ids::ID_EDIT_CUT:
    case ids::ID_EDIT_COPY:
    case ids::ID_EDIT_COPY_ENABLE:
        on = editable && hasSelection;
        break;
    case ids::ID_EDIT_PASTE:
        // Paste needs either a pending cut or copy, or clipboard text together with one visible
        // cell.
        on = editable && (f.cutCopyPending || (f.VisibleSingleCell() && f.clipboardHasText));
        break;
    case ids::ID_VIEW_RESETCOLUM_ENABLE:
    case ids::ID_VIEW_AUTO_RESIZE_ALL_COLS:
        on = ready && f.viewColumnCount > 0;
        break;
    case ids::ID_VIEW_RESETCOLUMNWIDTH:
        // Needs whole columns that hold a stored width; unlike most commands here, it does not
        // also require ready.
        on = wholeColumns && f.columnWidthInSelection;
        break;
    case ids::ID_VIEW_RESETCOLUMNWIDTHS:
        on = f.anyColumnWidths;
        break;
    case ids::ID_VIEW_RESETROWHEIGHT:
        on = wholeRows && f.rowHeightInSelection;
        break;
    case ids::ID_VIEW_RESETROWHEIGHTS:
    case ids::ID_VIEW_RESETROW_ENABLE:
        on = f.anyRowHeights;
        break;
    case ids::ID_VIEW_RESETALLSIZES:
        on = f.anyRowHeights || f.anyColumnWidths;
        break;
    case ids::ID_VIEW_AUTO_RESIZE_COL:
        // The stored selection as dragged: whole columns dragged upwards do not count.
        on = ready && hasSelection && stored.top == 1 && stored.bottom == f.viewRowCount;
        break;
    case ids::ID_EDIT_FIND:
        on = ready && !f.doc.customised;
        break;
    case ids::ID_EDIT_FIND_NEXT:
        on = ready && f.findFound;
        break;
    case ids::ID_EDIT_FIND_PREVIOUS:
        break;
    case ids::ID_EDIT_FIND_REPLACE:
    case ids::ID_EDIT_FIND_REPLACE_ALL:
        on = ready && f.findFound && (!f.replaceTextEmpty || f.replaceWithBlank);
        break;
    case ids::ID_EXTRACTCOLS_SHOW:
        on = f.Open() && f.doc.scanComplete && f.Idle();
        // The strip toggle shows as checked only while it is also enabled.
        state.checked = on && f.selectorStripShown;
        break;
    case ids::ID_EXTRACTCOLS_SELENABLE:
        on = f.selectorStripShown;
        break;
    case ids::ID_EXTRACTCOLS_SELALL:
        // On while fewer columns are picked than the view has; for example, 3 picked of 3 columns
        // turns it off.
        on = f.Open() && f.selectorStripShown && f.doc.pickedColumns < f.viewColumnCount;
        break;
    case ids::ID_EXTRACTCOLS_INVERT:
        on = f.Open() && f.selectorStripShown;
        break;
    case ids::ID_EXTRACTCOLS_CLEARALL:
        on = f.Open() && f.selectorStripShown && f.doc.pickedColumns > 0;
        break;
    default:
        break;
    }
    return state;
}
