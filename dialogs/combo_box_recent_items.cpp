// The recent-item combo box: moves texts between its list and the stored most-recently-used list.
#include "dialogs/combo_box_recent_items.h"

#include "dialogs/editable_combo.h"
#include "dialogs/recent_items.h"

#include <QLineEdit>

#include <vector>

namespace {

// The room a remembered text asks for; a longer one scrolls in the field and is cut short in the list.
constexpr int kRecentItemCharacters = 30;

}  // namespace

CComboBoxRecentItems::CComboBoxRecentItems(std::string section, int mode, platform::SettingsStore& store,
                                           QWidget* parent)
    : QComboBox(parent), profileSection(std::move(section)), listMode(mode), store_(store)
{
    // The history is offered in the drop-down list only: completing inline would turn a typed "a" into
    // a listed "aa", selected, and the run would then use the longer text.
    MakeEditableWithoutCompletion(this);
    FitComboToDialog(this, kRecentItemCharacters, mode == kRecentFolders ? Qt::ElideMiddle : Qt::ElideRight);
}

bool CComboBoxRecentItems::LoadItems()
{
    if (profileSection.empty()) {
        return false;
    }
    lineEdit()->setMaxLength(1000);
    const QString typed = currentText();
    for (const std::string& item : LoadRecentItems(store_, profileSection, listMode)) {
        addItem(QString::fromStdString(item));
    }
    setEditText(typed);
    return count() > 0;
}

bool CComboBoxRecentItems::SaveItems()
{
    if (profileSection.empty()) {
        return false;
    }
    const std::string current = currentText().toStdString();
    std::vector<std::string> entries;
    entries.reserve(static_cast<size_t>(count()));
    for (int i = 0; i < count(); ++i) {
        entries.push_back(itemText(i).toStdString());
    }
    clear();
    return SaveRecentItems(store_, profileSection, listMode, current, entries) > 0;
}
