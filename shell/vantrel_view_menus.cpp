// The grid view's context menus: the region under the pointer picks the menu, the cut/copy record and the
// selection rename or grey the insert items, and every command's state is asked before the menu shows.
#include <QContextMenuEvent>
#include <QMenu>

#include "engine/common/string_utils.h"
#include "engine/document/vantrel_doc.h"
#include "engine/in_grid/op_records.h"
#include "shell/command_actions.h"
#include "shell/document_manager.h"
#include "shell/main_frame.h"
#include "shell/ribbon_layout.h"
#include "shell/vantrel_view.h"
#include "shell/vantrel_view_menus.h"

// Picks the menu from where the point lies against the visible cells' rectangle, then words the
// insert items. A point above the data and between its left and right edges opens the
// column-header menu, whose insert popups sit at positions 6 and 7. A point left of the data and
// not below it opens the row-header menu, with its popups at 4 and 5.
ContextMenuChoice ChooseContextMenu(const ContextMenuFacts& f)
{
    ContextMenuChoice choice;
    // Right and bottom are exclusive, so a point with x equal to dataArea.right already counts as
    // right of the data.
    const bool above = f.y < f.dataArea.top;
    const bool left = f.x < f.dataArea.left;
    const bool right = f.x >= f.dataArea.right;
    const bool below = f.y >= f.dataArea.bottom;
    if (above && !left && !right) {
        choice.menu = MenuResource::ColumnHeader;
        choice.cutPosition = 6;
        choice.emptyPosition = 7;
        choice.unitOne = "Column";
        choice.unitMany = "Columns";
    } else if (above && left) {
        choice.menu = MenuResource::Corner;
    } else if (left && !below) {
        const CGridSelection& s = f.selection;
        // A selection of exactly row 1 across every column gets the first-row menu, which has no
        // insert popups, so cutPosition stays -1.
        if (s.top == 1 && s.bottom == 1 && s.left == 1 && s.right == f.columnCount) {
            choice.menu = MenuResource::RowHeaderFirstRow;
        } else {
            choice.menu = MenuResource::RowHeader;
            choice.cutPosition = 4;
            choice.emptyPosition = 5;
            choice.unitOne = "Row";
            choice.unitMany = "Rows";
        }
    } else if (!above && !left && !right && !below) {
        choice.menu = MenuResource::CellEdit;
    } else {
        // A point right of or below the data leaves show false and opens no menu.
        return choice;
    }
    choice.show = true;
    // The corner, first-row and cell menus end here, with no insert labels to reword.
    if (choice.cutPosition < 0) {
        return choice;
    }
    const bool columnHeader = choice.menu == MenuResource::ColumnHeader;
    if (f.recordHasSource) {
        const CGridSelection r = f.recordArea.Normalized();
        // The record counts only as whole columns when it covers rows 1 to the source's row count,
        // or as whole rows when it covers columns 1 to its column count. Any other record greys
        // the cut item instead of renaming it.
        const bool spans = columnHeader ? (r.top == 1 && r.bottom == f.recordSourceRows)
                                        : (r.left == 1 && r.right == f.recordSourceColumns);
        if (spans) {
            const int64_t count = columnHeader ? r.ColumnCount() : r.RowCount();
            choice.cutLabel = std::string(f.recordIsCut ? "Insert &Cut " : "Insert &Copied ") +
                              (count == 1 ? choice.unitOne : choice.unitMany);
        } else {
            choice.cutGreyed = true;
        }
    }
    if (!f.selection.IsEmpty()) {
        const CGridSelection s = f.selection.Normalized();
        const int64_t count = columnHeader ? s.ColumnCount() : s.RowCount();
        // A single row or column keeps the menu's own label. A count of 3 rows, for example, gives
        // "Insert (3) &Empty Rows".
        if (count > 1) {
            choice.emptyLabel = "Insert (" + FormatWithThousands(count) + ") &Empty " + choice.unitMany;
        }
    }
    return choice;
}

namespace {

// The engine document the cut/copy record came from, or null when it has closed.
CVantrelDoc* RecordSource(CVantrelDoc& doc, DocumentId id)
{
    // The usual case is a record taken from this document. Otherwise the document manager looks
    // the source up by id, and a failed cast or lookup yields null.
    if (doc.DocumentId() == id) {
        return &doc;
    }
    auto* manager = dynamic_cast<VantrelDocumentManager*>(doc.Shell());
    auto* open = manager != nullptr ? dynamic_cast<OpenDocument*>(manager->FindById(id)) : nullptr;
    return open != nullptr ? &open->Doc() : nullptr;
}

// The route a command of the menu takes: the main frame's when there is one, else this view and its
// document.
std::vector<CommandTarget*> MenuRoute(CVantrelView& view)
{
    if (CMainFrame* frame = MainFrame()) {
        std::vector<CommandTarget*> route = frame->CommandRoute();
        // When the frame's route does not already start with this view, the view and then its
        // document go in front, so the right-clicked view is asked first.
        if (route.empty() || route.front() != &view) {
            route.insert(route.begin(), &view);  // the view under the pointer comes first
            if (DocumentRef* document = view.GetDocument()) {
                route.insert(route.begin() + 1, document);
            }
        }
        return route;
    }
    std::vector<CommandTarget*> route{&view};
    if (DocumentRef* document = view.GetDocument()) {
        route.push_back(document);
    }
    return route;
}

// Each leaf item's enabled and checked state is asked along the route now, while the menu is
// built, so the menu shows the state at the moment of the click. A nonzero check makes the item
// checkable and checked.
void FillMenu(QMenu* menu, const std::vector<MenuItemDef>& items, CVantrelView& view,
              const std::vector<CommandTarget*>& route)
{
    for (const MenuItemDef& item : items) {
        if (item.IsSeparator()) {
            menu->addSeparator();
            continue;
        }
        if (!item.children.empty()) {
            auto* sub = new QMenu(MenuLabelFor(item), menu);
            FillMenu(sub, item.children, view, route);
            menu->addMenu(sub);
            continue;
        }
        const CommandUI ui = RouteUpdate(route, item.id);
        QAction* action = menu->addAction(MenuLabelFor(item));
        action->setData(item.id);
        action->setEnabled(ui.enabled);
        if (ui.check != 0) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        const int id = item.id;
        // With &view as the context object, Qt drops this connection when the view is destroyed.
        // At trigger time the command goes through the frame's actions only if the frame's route
        // still starts with this view; otherwise it follows a freshly built route.
        QObject::connect(action, &QAction::triggered, &view, [&view, id] {
            if (CMainFrame* frame = MainFrame(); frame != nullptr && frame->Actions() != nullptr &&
                                                 !frame->CommandRoute().empty() &&
                                                 frame->CommandRoute().front() == &view) {
                frame->Actions()->Execute(id);
            } else {
                RouteCommand(MenuRoute(view), id);
            }
        });
    }
}

}  // namespace

QMenu* CVantrelView::BuildContextMenu(QPoint point)
{
    CVantrelDoc* doc = EngineDocument();
    if (source_ == nullptr || doc == nullptr) {
        return nullptr;
    }
    const GridLayout layout = ComputeLayout();
    const GridRect first = GetCellRect(layout.visibleRange.left, layout.visibleRange.top);
    const GridRect last = GetCellRect(layout.visibleRange.right, layout.visibleRange.bottom);
    ContextMenuFacts facts;
    facts.x = point.x();
    facts.y = point.y();
    // The data area runs from the first visible cell's rectangle to the last one's.
    facts.dataArea = first.United(last);
    facts.selection = doc->viewState.selection;
    facts.columnCount = snapshot_.columnCount;
    if (doc->Shell() != nullptr) {
        const CCopyInfo& record = doc->Shell()->CutCopyRecord();
        facts.recordHasSource = record.HasSource();
        facts.recordArea = record.sourceArea;
        facts.recordIsCut = record.cut;
        if (facts.recordHasSource) {
            // When the source document has closed, its row and column counts stay 0.
            if (CVantrelDoc* source = RecordSource(*doc, record.sourceDocument)) {
                const DocumentIndex::SnapshotPtr index = source->fileIndex.Snap();
                facts.recordSourceRows = index->rowCount;
                facts.recordSourceColumns = index->columnCount;
            }
        }
    }
    const ContextMenuChoice choice = ChooseContextMenu(facts);
    if (!choice.show) {
        return nullptr;
    }
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("ContextMenu%1").arg(static_cast<int>(choice.menu)));
    FillMenu(menu, MenuLayout(choice.menu), *this, MenuRoute(*this));
    // The list is taken after filling, so separators and submenus each hold a position, which
    // matches the positions stored in ContextMenuChoice.
    const QList<QAction*> actions = menu->actions();
    // A label is replaced only where the menu still shows the label it stands for.
    const auto replace = [&](int position, const std::string& label, const char* marker, bool grey) {
        if (position < 0 || position >= actions.size()) {
            return;
        }
        QAction* action = actions[position];
        if (!action->text().contains(QString::fromUtf8(marker))) {
            return;
        }
        if (!label.empty()) {
            action->setText(QString::fromStdString(label));
        }
        if (grey) {
            action->setEnabled(false);
        }
    };
    // An empty cutLabel with cutGreyed set leaves the text as it is but still disables the item.
    replace(choice.cutPosition, choice.cutLabel, "Insert &Cut", choice.cutGreyed);
    replace(choice.emptyPosition, choice.emptyLabel, "Insert &Empty", false);
    return menu;
}

void CVantrelView::contextMenuEvent(QContextMenuEvent* event)
{
    if (source_ == nullptr) {
        return;
    }
    // A right click outside the selection first selects what lies under the pointer.
    const GridCellRef hit = HitTestCell(event->pos());
    const GridCellArea s = source_->Selection();
    if (hit.column >= 0 && hit.row >= 0) {
        // The min and max checks make the test hold whichever corner the selection was started
        // from.
        const bool inside = !s.IsNone() && hit.column >= std::min(s.left, s.right) &&
                            hit.column <= std::max(s.left, s.right) && hit.row >= std::min(s.top, s.bottom) &&
                            hit.row <= std::max(s.top, s.bottom);
        // A click on a header stays within the selection when that selection covers whole rows or
        // whole columns. For example, with rows 3 to 5 selected across every column, a right click
        // on row 4's header keeps the selection.
        const bool wholeInside = (hit.column == 0 || hit.row == 0) && !s.IsNone() &&
                                 ((hit.column == 0 && std::min(s.left, s.right) == 1 &&
                                   std::max(s.left, s.right) == snapshot_.columnCount &&
                                   hit.row >= std::min(s.top, s.bottom) && hit.row <= std::max(s.top, s.bottom)) ||
                                  (hit.row == 0 && std::min(s.top, s.bottom) == 1 &&
                                   std::max(s.top, s.bottom) == snapshot_.rowCount &&
                                   hit.column >= std::min(s.left, s.right) && hit.column <= std::max(s.left, s.right)));
        if (!inside && !wholeInside) {
            // The new selection is in place before BuildContextMenu reads the document's selection
            // for its labels.
            SelectAtPoint(event->pos());
        }
    }
    QMenu* menu = BuildContextMenu(event->pos());
    if (menu == nullptr) {
        return;
    }
    // popup returns at once, and the menu is deleted once it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
