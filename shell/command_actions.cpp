// The shared command actions, menus built from layouts, and the generated command icons.
#include "shell/command_actions.h"
#include "shell/command_icons.h"

#include <QActionGroup>
#include <QKeySequence>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRegularExpression>
#include <algorithm>

#include "platform/ids.h"
#include "shell/command_table.h"

namespace {

QString FromView(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QList<QKeySequence> Shortcuts(const CommandInfo& info)
{
    QList<QKeySequence> keys;
    for (const QString& part : FromView(info.shortcuts).split(';', Qt::SkipEmptyParts)) {
        keys.append(QKeySequence(part, QKeySequence::PortableText));
    }
    return keys;
}

// The first line of a status text is the description, the part after the line feed the short title.
QString Description(const CommandInfo& info)
{
    return FromView(info.statusText).section('\n', 0, 0);
}

// The short name after the line feed of a status text, else the caption.
QString ShortName(const CommandInfo& info)
{
    const QString name = FromView(info.statusText).section('\n', 1, 1);
    return name.isEmpty() ? FromView(info.caption) : name;
}

void Mirror(QAction* source, QAction* proxy)
{
    proxy->setEnabled(source->isEnabled());
    proxy->setCheckable(source->isCheckable());
    proxy->setChecked(source->isChecked());
}

}  // namespace

CommandActions::CommandActions(Router router, QObject* parent) : QObject(parent), router_(std::move(router))
{
    // The radio commands are one choice among several (the looks): exclusive, drawn with radio marks.
    auto* radios = new QActionGroup(this);
    radios->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    for (const CommandInfo& info : CommandTable()) {
        auto* action = new QAction(FromView(info.caption), this);
        action->setData(info.id);
        action->setObjectName(FromView(info.name));
        action->setShortcuts(Shortcuts(info));
        action->setStatusTip(Description(info));
        action->setToolTip(ShortName(info));
        action->setIcon(ThemedCommandIcon(info.id));
        action->setIconVisibleInMenu(false);
        action->setCheckable(info.kind == CommandKind::Check || info.kind == CommandKind::Radio);
        action->setEnabled(false);
        if (info.kind == CommandKind::Radio) {
            action->setActionGroup(radios);
        }
        const int id = info.id;
        connect(action, &QAction::triggered, this, [this, id, action](bool) {
            // A triggered check button flips its own state; the command's update handler owns it.
            if (action->isCheckable()) {
                Update(id);
            }
            Execute(id);
        });
        actions_[id] = action;
    }
}

QAction* CommandActions::Action(int id) const
{
    auto it = actions_.find(id);
    return it == actions_.end() ? nullptr : it->second;
}

bool CommandActions::Execute(int id)
{
    const bool handled = RouteCommand(router_(), id);
    if (handled) {
        emit CommandExecuted(id);
    }
    UpdateAll();
    return handled;
}

void CommandActions::Update(int id)
{
    QAction* action = Action(id);
    if (action == nullptr) {
        return;
    }
    const CommandUI ui = RouteUpdate(router_(), id);
    texts_[id] = QString::fromStdString(ui.text);
    if (action->isEnabled() != ui.enabled) {
        action->setEnabled(ui.enabled);
    }
    if (action->isCheckable() && action->isChecked() != (ui.check != 0)) {
        action->setChecked(ui.check != 0);
    }
}

void CommandActions::UpdateAll()
{
    for (const auto& [id, action] : actions_) {
        Update(id);
    }
}

QString CommandActions::UpdatedText(int id) const
{
    const auto it = texts_.find(id);
    return it == texts_.end() ? QString() : it->second;
}

QString MenuLabelFor(const MenuItemDef& item)
{
    if (!item.label.empty()) {
        return QString::fromStdString(LabelWithMnemonic(item.label, item.keyTip));
    }
    const CommandInfo* info = FindCommand(item.id);
    return info != nullptr ? FromView(info->caption) : QString();
}

QMenu* CommandActions::BuildMenu(const std::vector<MenuItemDef>& items, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    QActionGroup* radios = nullptr;
    for (const MenuItemDef& item : items) {
        if (item.IsSeparator()) {
            menu->addSeparator();
            continue;
        }
        if (!item.children.empty()) {
            QMenu* sub = BuildMenu(item.children, menu);
            sub->setTitle(MenuLabelFor(item));
            QAction* subAction = menu->addMenu(sub);
            subAction->setData(item.id);
            subAction->setProperty("layoutLabel", sub->title());
            FollowItems(subAction, sub, Action(item.id));
            continue;
        }
        QAction* source = Action(item.id);
        if (source == nullptr) {
            continue;
        }
        QAction* proxy = MakeProxyAction(source, MenuLabelFor(item), menu);
        if (source->actionGroup() != nullptr) {
            // The menu's items of one exclusive choice form a group of their own, for their radio marks.
            if (radios == nullptr) {
                radios = new QActionGroup(menu);
                radios->setExclusionPolicy(source->actionGroup()->exclusionPolicy());
            }
            proxy->setActionGroup(radios);
        }
        menu->addAction(proxy);
    }
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        // The items of the sub-menus too: their states decide whether a sub-menu's entry is enabled.
        UpdateItems(menu);
        for (QAction* action : menu->actions()) {
            bool ok = false;
            const int id = action->data().toInt(&ok);
            if (ok && id != 0) {
                // An item shows the label its command's state gives ("Delete Columns"), else its own.
                const QString text = UpdatedText(id);
                action->setText(text.isEmpty() ? action->property("layoutLabel").toString() : text);
            }
        }
    });
    return menu;
}

void CommandActions::UpdateItems(QMenu* menu)
{
    for (QAction* action : menu->actions()) {
        bool ok = false;
        const int id = action->data().toInt(&ok);
        if (ok && id != 0) {
            Update(id);
        }
        if (action->menu() != nullptr) {
            UpdateItems(action->menu());
        }
    }
}

bool AnyItemEnabled(const QMenu* menu)
{
    const QList<QAction*> actions = menu->actions();
    return std::any_of(actions.begin(), actions.end(),
                       [](const QAction* action) { return !action->isSeparator() && action->isEnabled(); });
}

void FollowItems(QAction* entry, QMenu* sub, QAction* own)
{
    const auto sync = [entry, sub, own] {
        const bool enabled = (own == nullptr || own->isEnabled()) && AnyItemEnabled(sub);
        if (entry->isEnabled() != enabled) {
            entry->setEnabled(enabled);
        }
    };
    if (own != nullptr) {
        QObject::connect(own, &QAction::changed, entry, sync);
    }
    for (QAction* item : sub->actions()) {
        if (!item->isSeparator()) {
            QObject::connect(item, &QAction::changed, entry, sync);
        }
    }
    // Qt enables or disables the entry itself whenever the sub-menu's widget is, as it is with the widget
    // that owns the menu (a ribbon button greyed and back): every change of the entry is checked again.
    QObject::connect(entry, &QAction::changed, entry, sync);
    sync();
}

QAction* MakeProxyAction(QAction* source, const QString& label, QObject* parent)
{
    auto* proxy = new QAction(label, parent);
    // The label a menu's show handler puts back when the command's state gives no text of its own.
    proxy->setProperty("layoutLabel", label);
    proxy->setData(source->data());
    proxy->setStatusTip(source->statusTip());
    proxy->setToolTip(source->toolTip());
    Mirror(source, proxy);
    QObject::connect(source, &QAction::changed, proxy, [source, proxy] { Mirror(source, proxy); });
    QObject::connect(proxy, &QAction::triggered, source, [source] { source->trigger(); });
    return proxy;
}

QIcon CommandIcon(int id)
{
    const CommandInfo* info = FindCommand(id);
    QString caption = info != nullptr ? FromView(info->caption) : QStringLiteral("?");
    QString glyph;
    for (const QString& word : caption.split(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), Qt::SkipEmptyParts)) {
        if (glyph.size() < 2 && word[0].isLetterOrNumber()) {
            glyph += word[0].toUpper();
        }
    }
    if (glyph.isEmpty()) {
        glyph = QStringLiteral("?");
    }
    // The hue follows the command's group, so the buttons of one panel share a colour family.
    static const QColor hues[] = {QColor(0x2b, 0x6c, 0xb0), QColor(0x2e, 0x8b, 0x57), QColor(0xc0, 0x6c, 0x1c),
                                  QColor(0x8e, 0x44, 0xad), QColor(0xb0, 0x3a, 0x2e), QColor(0x16, 0x7f, 0x8c)};
    const QColor base = hues[(id / 7) % 6];
    QIcon icon;
    for (int size : {16, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient gradient(0, 0, 0, size);
        gradient.setColorAt(0, base.lighter(135));
        gradient.setColorAt(1, base);
        QPainterPath path;
        const qreal radius = size / 5.0;
        path.addRoundedRect(QRectF(0.5, 0.5, size - 1.0, size - 1.0), radius, radius);
        painter.fillPath(path, gradient);
        painter.setPen(base.darker(130));
        painter.drawPath(path);
        QFont font = painter.font();
        font.setBold(true);
        font.setPixelSize(glyph.size() > 1 ? size * 9 / 20 : size * 6 / 10);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, glyph);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
