// The ribbon widget, built from the ribbon layout and the shared command actions.
#include "shell/ribbon_bar.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cstdlib>

#include "platform/ids.h"
#include "shell/command_table.h"

namespace {

constexpr int kLargeIcon = 32;
constexpr int kSmallIcon = 16;
constexpr int kSmallRows = 3;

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
    int best = -1;
    for (int i = 0; i < label.size(); ++i) {
        if (label[i] == ' ' && (best < 0 || std::abs(i - label.size() / 2) < std::abs(best - label.size() / 2))) {
            best = i;
        }
    }
    if (best < 0) {
        return label;
    }
    int end = best;
    while (end < label.size() && label[end] == ' ') {
        ++end;
    }
    return label.left(best) + '\n' + label.mid(end);
}

QFrame* VerticalLine(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setObjectName("RibbonSeparator");
    return line;
}

}  // namespace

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
    setToolTip(ToolTipFor(action, label, keyTip));
    setStatusTip(action->statusTip());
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
    if (info == nullptr || info->kind != CommandKind::DropDown) {
        connect(this, &QToolButton::clicked, action, [this] { action_->trigger(); });
    }
    SyncFromAction();
}

void RibbonButton::SyncFromAction()
{
    setEnabled(action_->isEnabled());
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
    tabLayout->addWidget(applicationButton_);

    tabs_ = new QTabBar(tabRow);
    tabs_->setObjectName("RibbonTabs");
    tabs_->setDrawBase(false);
    tabs_->setExpanding(false);
    for (const RibbonCategoryDef& category : layout.categories) {
        const int index =
            tabs_->addTab(QString::fromStdString(LabelWithMnemonic(category.label, category.keyTip)));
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
    for (const RibbonCategoryDef& category : layout.categories) {
        auto* page = new QWidget(pages_);
        page->setObjectName("RibbonPage");
        page->setAttribute(Qt::WA_StyledBackground, true);
        auto* pageLayout = new QHBoxLayout(page);
        pageLayout->setContentsMargins(2, 2, 2, 2);
        pageLayout->setSpacing(2);
        for (const RibbonPanelDef& panel : category.panels) {
            pageLayout->addWidget(BuildPanel(panel));
        }
        pageLayout->addStretch(1);
        // A window narrower than the panels scrolls them instead of squeezing the buttons' labels.
        auto* scroller = new QScrollArea(pages_);
        scroller->setObjectName("RibbonPageScroller");
        scroller->setFrameShape(QFrame::NoFrame);
        scroller->setWidgetResizable(true);
        scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        scroller->setWidget(page);
        scroller->setFixedHeight(page->sizeHint().height() + scroller->horizontalScrollBar()->sizeHint().height());
        pages_->addWidget(scroller);
    }
    outer->addWidget(pages_);
    connect(tabs_, &QTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);
    setFixedHeight(sizeHint().height());
}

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
        button->setMenu(actions_->BuildMenu(element.menu, button));
        button->setPopupMode(dropOnly ? QToolButton::InstantPopup : QToolButton::MenuButtonPopup);
    }
    buttons_.push_back(button);
    return button;
}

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
    closeStack();

    auto* caption = new QLabel(QString::fromStdString(panel.label), frame);
    caption->setObjectName("RibbonPanelCaption");
    caption->setAlignment(Qt::AlignCenter);
    column->addWidget(caption);
    return frame;
}

RibbonButton* RibbonBar::FindButton(int id) const
{
    for (RibbonButton* button : buttons_) {
        if (button->CommandId() == id) {
            return button;
        }
    }
    return nullptr;
}

void RibbonBar::SetAccentColors(const QColor& tabRow, const QColor& panel, const QColor& text)
{
    const QString sheet = QStringLiteral(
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
