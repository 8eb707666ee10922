// A combo box whose most recent texts are kept in the settings store between runs.
#pragma once

#include <QComboBox>

#include <string>

namespace platform {
class SettingsStore;
}

class CComboBoxRecentItems : public QComboBox {
    Q_OBJECT

public:
    // `section` is kRecentItemSectionPrefix + the list's key; `store` must outlive the combo.
    CComboBoxRecentItems(std::string section, int mode, platform::SettingsStore& store, QWidget* parent = nullptr);

    // Fills the drop-down list from the store (the edit text is kept); true when it holds an item.
    bool LoadItems();
    // Writes the list back, the current text first; empties the drop-down list (the dialog is closing).
    // True when anything was written.
    bool SaveItems();

    std::string profileSection;
    int listMode;

private:
    platform::SettingsStore& store_;
};
