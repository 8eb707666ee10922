// The Windows dialog of the View tab: the open windows in a list, to activate, save or close.
#pragma once

#include <QDialog>
#include <functional>

class QListWidget;
class QMdiArea;
class QMdiSubWindow;
class QPushButton;

// Lists the windows of `area` in their tab order, the active one selected. Activate (or a double-click)
// activates the one selected window and closes the dialog; Save saves the documents of the selected
// windows; Close Window(s) closes the selected windows as their close buttons do, and the list follows.
// UI thread only.
class WindowsDialog : public QDialog {
    Q_OBJECT

public:
    using SaveWindow = std::function<void(QMdiSubWindow*)>;
    WindowsDialog(QMdiArea* area, SaveWindow save, QWidget* parent);

    QListWidget* List() const { return list_; }
    QPushButton* ActivateButton() const { return activate_; }
    QPushButton* SaveButton() const { return save_; }
    QPushButton* CloseButton() const { return close_; }

    // Fills the list again from the area's windows, keeping the selected ones that are still open.
    void Refill();

private:
    QList<QMdiSubWindow*> Selected() const;
    void UpdateButtons();
    void Activate();
    void SaveSelected();
    void CloseSelected();

    QMdiArea* area_;
    SaveWindow saveWindow_;
    QListWidget* list_ = nullptr;
    QPushButton* activate_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* close_ = nullptr;
};
