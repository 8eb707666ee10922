// The ribbon widget, built from the ribbon layout and the shared command actions.
#include "shell/ribbon_bar.h"

#include <QCursor>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>

#include "platform/ids.h"
#include "shell/command_table.h"
#include "shell/ribbon_key_tips.h"

namespace {

// Icon sizes in pixels for large buttons and for small or image-only buttons; kSmallRows is how
// many small buttons stack in one column of a panel.
constexpr int kLargeIcon = 32;
constexpr int kSmallIcon = 16;
constexpr int kSmallRows = 3;

// Builds the rich-text tooltip: a bold title with '&' markers removed, the shortcut in native
// form, the status tip on a new line and the key tip in italics. For example, "&Open" with Ctrl+O
// gives "<b>Open</b> (Ctrl+O)". All text is HTML-escaped so that characters such as '<' show
// literally.
QString ToolTipFor(QAction* action, const QString& label, const QString& keyTip)
{
    QString title = label.isEmpty() ? action->text() : label;
    title.remove('&');
    QString tip = "<b>" + title.toHtmlEscaped() + "</b>";
    if (!action->shortcut().isEmpty()) {
        tip += " (" + action->shortcut().toString(QKeySequence::NativeText) + ")";
    }
    if (!action->statusTip().isEmpty()) {
        tip += "<br>" + action->statusTip().toHtmlEscaped();
    }
    if (!keyTip.isEmpty()) {
        tip += "<br><i>Key tip: " + keyTip.toHtmlEscaped() + "</i>";
    }
    return tip;
}

// A large button's label of several words goes on two lines, broken at the blank nearest its middle.
QString TwoLineLabel(const QString& label)
{
    // Picks the blank closest to the middle, and on a tie keeps the earlier one. For example, in
    // "Go To Cell" (size 10, middle 5) the blanks at 2 and 5 are 3 and 0 away, giving "Go
    // To\nCell". A label with no blank is returned unchanged.
    int best = -1;
    for (int i = 0; i < label.size(); ++i) {
        if (label[i] == ' ' && (best < 0 || std::abs(i - label.size() / 2) < std::abs(best - label.size() / 2))) {
            best = i;
        }
    }
    if (best < 0) {
        return label;
    }
    // Skips any run of blanks, so the second line never starts with one.
    int end = best;
    while (end < label.size() && label[end] == ' ') {
        ++end;
    }
    return label.left(best) + '\n' + label.mid(end);
}

// A button whose click opened a menu or a modal dialog never hears that the pointer left it meanwhile,
// and would stay drawn as hovered: once the menu or the command is done, it looks where the pointer is.
void DropStaleHover(QToolButton* button)
{
    // A button still flagged as under the mouse while the pointer is outside its rect has the flag
    // cleared and is repainted.
    if (button->testAttribute(Qt::WA_UnderMouse) && !button->rect().contains(button->mapFromGlobal(QCursor::pos()))) {
        button->setAttribute(Qt::WA_UnderMouse, false);
        button->update();
    }
}

void WatchMenuHover(QToolButton* button)
{
    // A button without a menu needs no watching.
    if (QMenu* menu = button->menu()) {
        // Queued: the menu's own mouse grab ends after aboutToHide.
        QObject::connect(menu, &QMenu::aboutToHide, button,
                         [button] { QTimer::singleShot(0, button, [button] { DropStaleHover(button); }); });
    }
}

// A ribbon tab's page: its panels side by side. When the page is narrower than all of them at full
// size, panels collapse from the right into one drop-down button each (their commands in its menu), as
// many as it takes to fit; they open out again as the page widens.
class RibbonPage : public QWidget {
public:
    explicit RibbonPage(QWidget* parent) : QWidget(parent), layout_(new QHBoxLayout(this))
    {
        setObjectName("RibbonPage");
        setAttribute(Qt::WA_StyledBackground, true);
        layout_->setContentsMargins(2, 2, 2, 2);
        layout_->setSpacing(2);
        // The page decides its own narrowest width (every panel collapsed), not the layout.
        layout_->setSizeConstraint(QLayout::SetNoConstraint);
    }

    // Each panel's full form and its collapsed button sit next to each other in the layout, and
    // the collapsed one starts hidden. panels_ keeps layout order, so collapsing from the right
    // means collapsing from the end of panels_.
    void AddPanel(QWidget* full, QToolButton* collapsed)
    {
        layout_->addWidget(full);
        layout_->addWidget(collapsed);
        collapsed->hide();
        panels_.push_back({full, collapsed});
    }

    // The trailing stretch keeps panels packed to the left when the page is wider than they need.
    void Finish() { layout_->addStretch(1); }

    // The preferred width has every panel expanded and the minimum width has every panel
    // collapsed; the page's scroll area only scrolls below that minimum.
    QSize sizeHint() const override { return {Width(panels_.size()), FullHeight()}; }
    QSize minimumSizeHint() const override { return {Width(0), FullHeight()}; }

protected:
    // Counts down from all panels expanded until the width fits. For example, on a page 600 wide
    // with Width(3)=700 and Width(2)=580, only the third panel collapses. If even Width(0) is too
    // wide, expanded stays 0 and the scroll area takes over.
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        size_t expanded = panels_.size();
        while (expanded > 0 && Width(expanded) > width()) {
            --expanded;
        }
        for (size_t i = 0; i < panels_.size(); ++i) {
            const bool full = i < expanded;
            // Checks visibility relative to the page, not whether the window is shown, and toggles
            // only panels whose state changes, so an unchanged page does not re-layout.
            if (panels_[i].full->isVisibleTo(this) != full) {
                panels_[i].full->setVisible(full);
                panels_[i].collapsed->setVisible(!full);
            }
        }
    }

private:
    struct Panel {
        QWidget* full;
        QToolButton* collapsed;
    };

    // The page's width with its first `expanded` panels at full size and the others collapsed.
    int Width(size_t expanded) const
    {
        // Adds one spacing per panel: the hidden member of each pair takes no room in the box
        // layout.
        const QMargins margins = layout_->contentsMargins();
        int width = margins.left() + margins.right();
        for (size_t i = 0; i < panels_.size(); ++i) {
            width += (i < expanded ? panels_[i].full : panels_[i].collapsed)->sizeHint().width() + layout_->spacing();
        }
        return width;
    }

    // The height comes from the full panels only, so collapsing never changes the page height that
    // the scroll area is fixed to.
    int FullHeight() const
    {
        const QMargins margins = layout_->contentsMargins();
        int height = 0;
        for (const Panel& panel : panels_) {
            height = std::max(height, panel.full->sizeHint().height());
        }
        return height + margins.top() + margins.bottom();
    }

    QHBoxLayout* layout_;
    std::vector<Panel> panels_;
};

QFrame* VerticalLine(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setObjectName("RibbonSeparator");
    return line;
}

// The drop-down a panel becomes on a narrow page: the panel's caption under the icon of its first command,
// and a menu of the panel's commands (a button's own drop-down as a sub-menu).
QToolButton* CollapsedPanelButton(const RibbonPanelDef& panel, CommandActions* actions, QWidget* parent)
{
    // Separators become menu separators, but never at the start and never two in a row. The icon
    // comes from the first element that has an action.
    std::vector<MenuItemDef> items;
    QIcon icon;
    for (const RibbonElementDef& element : panel.elements) {
        if (element.size == RibbonElementSize::Separator) {
            if (!items.empty() && !items.back().IsSeparator()) {
                items.push_back(MenuItemDef{});
            }
            continue;
        }
        MenuItemDef item;
        item.id = element.id;
        item.label = element.label;
        item.keyTip = element.keyTip;
        item.children = element.menu;
        items.push_back(std::move(item));
        if (QAction* action = actions->Action(element.id); action != nullptr && icon.isNull()) {
            icon = action->icon();
        }
    }
    auto* button = new QToolButton(parent);
    button->setObjectName("RibbonCollapsedPanel");
    button->setProperty("keyTip", QString::fromStdString(panel.keyTip));
    button->setAutoRaise(true);
    button->setText(QString::fromStdString(panel.label));
    button->setToolTip(QString::fromStdString(panel.label));
    button->setIcon(icon);
    button->setIconSize(QSize(kLargeIcon, kLargeIcon));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    button->setPopupMode(QToolButton::InstantPopup);
    QMenu* menu = actions->BuildMenu(items, button);
    button->setMenu(menu);
    WatchMenuHover(button);
    // Greyed while nothing of the panel can run, as a drop-down of disabled items is.
    const auto sync = [button, menu] { button->setEnabled(AnyItemEnabled(menu)); };
    // Every real item's change re-runs sync, and sync runs once now so the button starts in the
    // right state.
    for (QAction* item : menu->actions()) {
        if (!item->isSeparator()) {
            QObject::connect(item, &QAction::changed, button, sync);
        }
    }
    sync();
    return button;
}

}  // namespace

// The command id is read from the action's data as an int; FindButton and the commandId property
// both use it.
RibbonButton::RibbonButton(QAction* action, const QString& label, const QString& keyTip, RibbonElementSize size,
                           QWidget* parent)
    : QToolButton(parent), action_(action), commandId_(action->data().toInt()), keyTip_(keyTip)
{
    setAutoRaise(true);
    setProperty("keyTip", keyTip);
    setProperty("commandId", commandId_);
    setObjectName(action->objectName());
    setIcon(action->icon());
    QString shown = QString::fromStdString(LabelWithMnemonic(label.toStdString(), keyTip.toStdString()));
    setText(size == RibbonElementSize::Large ? TwoLineLabel(shown) : shown);
    // The underlined letter is the button's key tip within its tab (RibbonKeyTips), not a window-wide
    // Alt shortcut: "Find Replace" must not take Alt+F from the File menu.
    setShortcut(QKeySequence());
    setToolTip(ToolTipFor(action, label, keyTip));
    setStatusTip(action->statusTip());
    // Large buttons grow to the panel's height with text under the icon, small ones sit beside a
    // fixed-height icon, and any other size shows its icon alone.
    switch (size) {
    case RibbonElementSize::Large:
        setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        setIconSize(QSize(kLargeIcon, kLargeIcon));
        setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
        break;
    case RibbonElementSize::Small:
        setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        setIconSize(QSize(kSmallIcon, kSmallIcon));
        setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        break;
    default:
        setToolButtonStyle(Qt::ToolButtonIconOnly);
        setIconSize(QSize(kSmallIcon, kSmallIcon));
        break;
    }
    const CommandInfo* info = FindCommand(commandId_);
    setCheckable(action->isCheckable());
    connect(action, &QAction::changed, this, &RibbonButton::SyncFromAction);
    // For a DropDown command a click does not trigger the action; only the menu runs commands.
    if (info == nullptr || info->kind != CommandKind::DropDown) {
        connect(this, &QToolButton::clicked, action, [this] {
            // The command run by trigger may delete this button; the guarded pointer then turns
            // null and the hover check is skipped.
            const QPointer<RibbonButton> self(this);
            action_->trigger();
            if (self != nullptr) {
                DropStaleHover(this);
            }
        });
    }
    SyncFromAction();
}

// A drop-only button opens its menu from anywhere on it, and its enabled state also follows the
// menu items. Otherwise it is a split button whose main part triggers the action and whose arrow
// opens the menu.
void RibbonButton::SetDropDown(QMenu* menu, bool dropOnly)
{
    setMenu(menu);
    setPopupMode(dropOnly ? QToolButton::InstantPopup : QToolButton::MenuButtonPopup);
    WatchMenuHover(this);
    followsItems_ = dropOnly;
    if (dropOnly) {
        for (QAction* item : menu->actions()) {
            if (!item->isSeparator()) {
                connect(item, &QAction::changed, this, &RibbonButton::SyncFromAction);
            }
        }
    }
    SyncFromAction();
}

void RibbonButton::SyncFromAction()
{
    // For example, a drop-only button whose menu items are all disabled is disabled even while its
    // own action is enabled.
    setEnabled(action_->isEnabled() && (!followsItems_ || AnyItemEnabled(menu())));
    if (isCheckable()) {
        setChecked(action_->isChecked());
    }
}

RibbonBar::RibbonBar(const RibbonLayout& layout, CommandActions* actions, QWidget* parent)
    : QWidget(parent), actions_(actions)
{
    setObjectName("RibbonBar");
    setAttribute(Qt::WA_StyledBackground, true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Quick-access bar above the tab row.
    auto* quick = new QWidget(this);
    quick->setObjectName("RibbonQuickAccess");
    auto* quickLayout = new QHBoxLayout(quick);
    quickLayout->setContentsMargins(4, 2, 4, 2);
    quickLayout->setSpacing(2);
    // Ids without an action are skipped; quick-access buttons carry no label and no key tip.
    for (int id : layout.quickAccess) {
        if (QAction* action = actions->Action(id)) {
            auto* button = new RibbonButton(action, QString(), QString(), RibbonElementSize::ImageOnly, quick);
            quickLayout->addWidget(button);
            buttons_.push_back(button);
        }
    }
    quickLayout->addStretch(1);
    outer->addWidget(quick);

    // Tab row: application button, tabs, Style menu, help button.
    auto* tabRow = new QWidget(this);
    tabRow->setObjectName("RibbonTabRow");
    tabRow->setAttribute(Qt::WA_StyledBackground, true);
    auto* tabLayout = new QHBoxLayout(tabRow);
    tabLayout->setContentsMargins(2, 2, 4, 0);
    tabLayout->setSpacing(4);
    applicationButton_ = new QToolButton(tabRow);
    applicationButton_->setObjectName("RibbonApplicationButton");
    applicationButton_->setText(
        QString::fromStdString(LabelWithMnemonic(layout.applicationLabel, layout.applicationKeyTip)));
    applicationButton_->setProperty("keyTip", QString::fromStdString(layout.applicationKeyTip));
    applicationButton_->setPopupMode(QToolButton::InstantPopup);
    // The application menu is laid out as: layout items, separator, the recent-documents submenu
    // kept in recentMenu_, separator, then proxy actions for the bottom items.
    applicationMenu_ = actions->BuildMenu(layout.applicationMenu, applicationButton_);
    applicationMenu_->addSeparator();
    recentMenu_ = applicationMenu_->addMenu(QString::fromStdString(layout.recentLabel));
    recentMenu_->setObjectName("RecentDocuments");
    recentMenu_->setMinimumWidth(300);
    applicationMenu_->addSeparator();
    for (const MenuItemDef& item : layout.applicationMenuBottom) {
        if (QAction* source = actions->Action(item.id)) {
            applicationMenu_->addAction(MakeProxyAction(source, MenuLabelFor(item), applicationMenu_));
        }
    }
    applicationButton_->setMenu(applicationMenu_);
    WatchMenuHover(applicationButton_);
    tabLayout->addWidget(applicationButton_);

    tabs_ = new QTabBar(tabRow);
    tabs_->setObjectName("RibbonTabs");
    tabs_->setDrawBase(false);
    tabs_->setExpanding(false);
    for (const RibbonCategoryDef& category : layout.categories) {
        const int index = tabs_->addTab(QString::fromStdString(LabelWithMnemonic(category.label, category.keyTip)));
        // Each tab's data holds its key tip, found by tab index.
        tabs_->setTabData(index, QString::fromStdString(category.keyTip));
    }
    tabLayout->addWidget(tabs_);
    tabLayout->addStretch(1);

    styleButton_ = new QToolButton(tabRow);
    styleButton_->setObjectName("RibbonStyleButton");
    styleButton_->setText(QString::fromStdString(LabelWithMnemonic(layout.styleMenu.label, layout.styleMenu.keyTip)));
    styleButton_->setProperty("keyTip", QString::fromStdString(layout.styleMenu.keyTip));
    styleButton_->setAutoRaise(true);
    styleButton_->setPopupMode(QToolButton::InstantPopup);
    styleButton_->setMenu(actions->BuildMenu(layout.styleMenu.menu, styleButton_));
    WatchMenuHover(styleButton_);
    tabLayout->addWidget(styleButton_);
    if (QAction* help = actions->Action(layout.helpButton.id)) {
        auto* button = new RibbonButton(help, QString(), QString::fromStdString(layout.helpButton.keyTip),
                                        RibbonElementSize::ImageOnly, tabRow);
        tabLayout->addWidget(button);
        buttons_.push_back(button);
    }
    outer->addWidget(tabRow);

    pages_ = new QStackedWidget(this);
    pages_->setObjectName("RibbonPages");
    // Pages are added in category order, so each page's index in the stack equals its tab's index,
    // and currentChanged can switch pages directly.
    for (const RibbonCategoryDef& category : layout.categories) {
        auto* page = new RibbonPage(pages_);
        for (const RibbonPanelDef& panel : category.panels) {
            page->AddPanel(BuildPanel(panel), CollapsedPanelButton(panel, actions_, page));
        }
        page->Finish();
        // Only a window too narrow even for every panel collapsed scrolls them.
        auto* scroller = new QScrollArea(pages_);
        scroller->setObjectName("RibbonPageScroller");
        scroller->setFrameShape(QFrame::NoFrame);
        scroller->setWidgetResizable(true);
        scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        scroller->setWidget(page);
        // Each scroller is fixed to its page's full height because the vertical scroll bar is
        // always off.
        scroller->setFixedHeight(page->sizeHint().height());
        pages_->addWidget(scroller);
    }
    outer->addWidget(pages_);
    connect(tabs_, &QTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);
    // A click anywhere on the ribbon leaves the keyboard where it was (the grid): a click on a button
    // would otherwise hand it to the page's scroll area, and keys and Esc would stop reaching the grid.
    for (QWidget* child : findChildren<QWidget*>()) {
        // Menus keep their own focus policy; every other widget in the ribbon takes none.
        if (qobject_cast<QMenu*>(child) == nullptr) {
            child->setFocusPolicy(Qt::NoFocus);
        }
    }
    setFocusPolicy(Qt::NoFocus);
    // The bar's height is fixed from the finished layout, so the ribbon never grows or shrinks
    // vertically.
    setFixedHeight(sizeHint().height());
    keyTips_ = new RibbonKeyTips(this);
}

// Returns null when the element's command has no action, and the caller skips that element. A menu
// on a DropDown command makes the button drop-only.
RibbonButton* RibbonBar::MakeButton(const RibbonElementDef& element, QWidget* parent)
{
    QAction* action = actions_->Action(element.id);
    if (action == nullptr) {
        return nullptr;
    }
    QString label = QString::fromStdString(element.label);
    auto* button = new RibbonButton(action, label, QString::fromStdString(element.keyTip), element.size, parent);
    if (!element.menu.empty()) {
        const CommandInfo* info = FindCommand(element.id);
        const bool dropOnly = info != nullptr && info->kind == CommandKind::DropDown;
        button->SetDropDown(actions_->BuildMenu(element.menu, button), dropOnly);
    }
    buttons_.push_back(button);
    return button;
}

// Large buttons go straight into the row. Small and image-only buttons fill columns of up to
// kSmallRows and 2 respectively. For example, Large A, Small B–E and ImageOnly F give: A; a column
// of B, C and D; a column of E; a column of F, since a change of limit always starts a new column.
QWidget* RibbonBar::BuildPanel(const RibbonPanelDef& panel)
{
    auto* frame = new QFrame(this);
    frame->setObjectName("RibbonPanel");
    frame->setProperty("keyTip", QString::fromStdString(panel.keyTip));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(3, 2, 3, 1);
    column->setSpacing(0);
    auto* row = new QHBoxLayout();
    row->setSpacing(1);
    column->addLayout(row, 1);

    // Small and image-only buttons stack in columns next to the large ones.
    QVBoxLayout* stack = nullptr;
    int stacked = 0;
    int stackLimit = kSmallRows;
    auto closeStack = [&] {
        if (stack != nullptr) {
            stack->addStretch(1);
        }
        stack = nullptr;
        stacked = 0;
    };
    for (const RibbonElementDef& element : panel.elements) {
        if (element.size == RibbonElementSize::Separator) {
            closeStack();
            row->addWidget(VerticalLine(frame));
            continue;
        }
        RibbonButton* button = MakeButton(element, frame);
        if (button == nullptr) {
            continue;
        }
        if (element.size == RibbonElementSize::Large) {
            closeStack();
            row->addWidget(button);
            continue;
        }
        const int limit = element.size == RibbonElementSize::ImageOnly ? 2 : kSmallRows;
        if (stack == nullptr || stacked >= stackLimit || limit != stackLimit) {
            closeStack();
            stack = new QVBoxLayout();
            stack->setSpacing(1);
            row->addLayout(stack);
            stackLimit = limit;
        }
        stack->addWidget(button);
        ++stacked;
    }
    // Closes the last column so its stretch pushes its buttons to the top.
    closeStack();

    auto* caption = new QLabel(QString::fromStdString(panel.label), frame);
    caption->setObjectName("RibbonPanelCaption");
    caption->setAlignment(Qt::AlignCenter);
    column->addWidget(caption);
    return frame;
}

// A linear search that returns the first match or null. buttons_ holds quick-access buttons first,
// then the help button, then panel buttons, so for a repeated id the earliest one wins.
RibbonButton* RibbonBar::FindButton(int id) const
{
    for (RibbonButton* button : buttons_) {
        if (button->CommandId() == id) {
            return button;
        }
    }
    return nullptr;
}

// Derived colours: %4 is the panel colour darkened by 125 and used for borders. %5 is tab text,
// white when the tab row's lightness is below 110. %6 is the disabled text colour, a grey halfway
// between the text and panel lightness; for example, lightness 0 and 240 give 120. %7 is a fixed
// highlight for hover and checked buttons. popupMode 1 is MenuButtonPopup, which gets room for its
// arrow.
void RibbonBar::SetAccentColors(const QColor& tabRow, const QColor& panel, const QColor& text)
{
    const QString sheet =
        QStringLiteral(
            "#RibbonBar { background: %1; }"
            "#RibbonTabRow { background: %1; }"
            "#RibbonQuickAccess { background: %1; }"
            "#RibbonPage { background: %2; border-top: 1px solid %4; border-bottom: 1px solid %4; }"
            "#RibbonPanel { background: %2; border-right: 1px solid %4; }"
            "#RibbonPanelCaption { color: %3; font-size: 8pt; padding-top: 1px; }"
            "#RibbonTabs::tab { padding: 3px 12px; color: %5; background: transparent; border: 1px solid transparent; }"
            "#RibbonTabs::tab:selected { background: %2; color: %3; border: 1px solid %4; border-bottom-color: %2; }"
            "#RibbonApplicationButton { background: #2b5797; color: white; font-weight: bold; padding: 3px 14px;"
            " border-radius: 3px; }"
            "#RibbonApplicationButton::menu-indicator { image: none; }"
            "#RibbonStyleButton { color: %5; }"
            "QToolButton { color: %3; padding: 1px; border: 1px solid transparent; border-radius: 3px; }"
            "QToolButton:hover { background: %7; border-color: %4; }"
            "QToolButton:checked { background: %7; border-color: %4; }"
            "QToolButton[popupMode=\"1\"] { padding-right: 10px; }"
            "QToolButton::menu-button { width: 10px; border: none; }"
            "QToolButton:disabled { color: %6; }")
            .arg(tabRow.name(), panel.name(), text.name(), panel.darker(125).name(),
                 (tabRow.lightness() < 110 ? QColor(Qt::white) : text).name(),
                 QColor::fromHsl(text.hslHue(), 0, (text.lightness() + panel.lightness()) / 2).name(),
                 QColor(0xff, 0xe0, 0x8a).name());
    setStyleSheet(sheet);
}
