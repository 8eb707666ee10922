// The Windows dialog: a list of the open windows with Activate, OK, Save and Close Window(s).
#include "shell/windows_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kWindowRole = Qt::UserRole + 1;

// The item keeps only its window's address: the window may be gone, or being destroyed, when the list is
// read, so it is looked up among the open windows rather than cast.
QMdiSubWindow* WindowOf(const QListWidgetItem* item, const QList<QMdiSubWindow*>& open)
{
    const auto address = item->data(kWindowRole).value<quintptr>();
    for (QMdiSubWindow* window : open) {
        if (reinterpret_cast<quintptr>(window) == address) {
            return window;
        }
    }
    return nullptr;
}

}  // namespace

WindowsDialog::WindowsDialog(QMdiArea* area, SaveWindow save, QWidget* parent)
    : QDialog(parent), area_(area), saveWindow_(std::move(save))
{
    setWindowTitle(QStringLiteral("Windows"));
    setObjectName(QStringLiteral("WindowsDialog"));
    auto* outer = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* label = new QLabel(QStringLiteral("&Select window:"), this);
    left->addWidget(label);
    list_ = new QListWidget(this);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    label->setBuddy(list_);
    left->addWidget(list_, 1);
    outer->addLayout(left, 1);

    auto* buttons = new QVBoxLayout;
    activate_ = new QPushButton(QStringLiteral("&Activate"), this);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    save_ = new QPushButton(QStringLiteral("&Save"), this);
    close_ = new QPushButton(QStringLiteral("&Close Window(s)"), this);
    for (QPushButton* button : {activate_, ok, save_, close_}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    activate_->setDefault(true);
    buttons->addStretch(1);
    outer->addLayout(buttons);

    connect(activate_, &QPushButton::clicked, this, &WindowsDialog::Activate);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(save_, &QPushButton::clicked, this, &WindowsDialog::SaveSelected);
    connect(close_, &QPushButton::clicked, this, &WindowsDialog::CloseSelected);
    connect(list_, &QListWidget::itemSelectionChanged, this, &WindowsDialog::UpdateButtons);
    connect(list_, &QListWidget::itemDoubleClicked, this, &WindowsDialog::Activate);
    // A window that goes while the dialog is open (closed from here or by its document) leaves the list. The
    // area tells of it while the window is being destroyed: the list is built again once that is over.
    connect(area_, &QMdiArea::subWindowActivated, this, &WindowsDialog::Refill, Qt::QueuedConnection);
    Refill();
    resize(440, 260);
}

void WindowsDialog::Refill()
{
    QList<QMdiSubWindow*> keep = Selected();
    if (list_->count() == 0 && area_->activeSubWindow() != nullptr) {
        keep = {area_->activeSubWindow()};
    }
    list_->clear();
    for (QMdiSubWindow* window : area_->subWindowList()) {
        auto* item = new QListWidgetItem(window->windowTitle(), list_);
        item->setData(kWindowRole, QVariant::fromValue(reinterpret_cast<quintptr>(window)));
        if (keep.contains(window)) {
            item->setSelected(true);
            list_->setCurrentItem(item, QItemSelectionModel::Select);
        }
    }
    UpdateButtons();
}

QList<QMdiSubWindow*> WindowsDialog::Selected() const
{
    QList<QMdiSubWindow*> windows;
    const QList<QMdiSubWindow*> open = area_->subWindowList();
    for (int i = 0; i < list_->count(); ++i) {
        QListWidgetItem* item = list_->item(i);
        QMdiSubWindow* window = WindowOf(item, open);
        if (item->isSelected() && window != nullptr) {
            windows.push_back(window);
        }
    }
    return windows;
}

void WindowsDialog::UpdateButtons()
{
    const int selected = static_cast<int>(Selected().size());
    activate_->setEnabled(selected == 1);
    save_->setEnabled(selected > 0);
    close_->setEnabled(selected > 0);
}

void WindowsDialog::Activate()
{
    const QList<QMdiSubWindow*> windows = Selected();
    if (windows.size() != 1) {
        return;
    }
    area_->setActiveSubWindow(windows.front());
    accept();
}

void WindowsDialog::SaveSelected()
{
    QList<QPointer<QMdiSubWindow>> windows;
    for (QMdiSubWindow* window : Selected()) {
        windows.push_back(window);
    }
    for (const QPointer<QMdiSubWindow>& window : windows) {
        // A save may run the event loop (its questions): the window may be gone by the next one.
        if (window != nullptr && saveWindow_) {
            saveWindow_(window);
        }
    }
    Refill();
}

void WindowsDialog::CloseSelected()
{
    QList<QPointer<QMdiSubWindow>> windows;
    for (QMdiSubWindow* window : Selected()) {
        windows.push_back(window);
    }
    for (const QPointer<QMdiSubWindow>& window : windows) {
        if (window != nullptr) {
            window->close();
        }
    }
    // The last window of a document goes with its document, just after this event.
    Refill();
    QTimer::singleShot(0, this, &WindowsDialog::Refill);
}
