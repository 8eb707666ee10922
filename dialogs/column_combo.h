// The drop-down of a file's columns in the dialogs that list them (Sort, Split on Column Values and the
// dialogs on two open files): a field for a short name whose list shows every name whole.
#pragma once

#include <QComboBox>

class CColumnCombo : public QComboBox {
    Q_OBJECT

public:
    // Editable without completion (MakeEditableWithoutCompletion), asking the dialog for room for a
    // short column name only (FitComboToDialog): a long header name never widens the dialog.
    explicit CColumnCombo(QWidget* parent = nullptr);

    // Opens the list as wide as its widest item, within the combo's screen, so that a long header name
    // and "... list too long, enter column name instead" are read whole; an item wider than the screen
    // is cut short at its end.
    void showPopup() override;

private:
    // The width the list's view needs to show every item whole, bounded by the screen.
    int ListWidth() const;
};
