// The Sort dialog: up to three key columns with their data types and orders, the header flag and the
// result file; and the Split on Column Values dialog, which shares its column list and name map.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <functional>
#include <string>
#include <vector>

#include "dialogs/base_dlg.h"
#include "dialogs/combo_box_recent_items.h"
#include "dialogs/sort_key_checks.h"

class CFileSortInfo;

namespace platform {
class SettingsStore;
}

// Opens a file dialog on `path` with the filter list of a parsing rule; true with the chosen name.
using BrowseForFileFn = std::function<bool(std::string& path, const std::string& filter)>;
// Opens a folder chooser starting at `folder`; true with the chosen folder.
using BrowseForFolderFn = std::function<bool(std::string& folder)>;

// Texts of the file's first two rows, one text per column each (the launcher's sample rows).
using SampleRows = std::vector<std::vector<std::string>>;

class CFileSortDlg : public CBaseDlg {
    Q_OBJECT

public:
    // `request` is filled on OK; `protectedPaths` are the open documents the result may not replace.
    // Every argument must outlive the dialog.
    CFileSortDlg(CFileSortInfo& request, const SampleRows& sampleRows, bool header, std::vector<int32_t> preselected,
                 std::vector<std::string> protectedPaths, platform::MessageBoxService& messages, HelpService* help,
                 QWidget* parent = nullptr);

    void FillColumnCombos();
    // Resolves key k's column (0-based key) and presets its data type and order.
    void SetupSortKey(int k);
    void OnKeyColumnSelChange(int k);

    QCheckBox* headerCheck;
    QLabel* duplicateLabel;
    QComboBox* columnCombos[3];
    QComboBox* typeCombos[3];
    QComboBox* orderCombos[3];
    QCheckBox* thenByChecks[2];  // 1214 (key 2), 1220 (key 3)
    QLineEdit* resultEdit;
    QPushButton* browseButton;
    QPushButton* okButton;
    BrowseForFileFn browseForFile;

    void accept() override;

protected:
    std::string HelpName() const override { return "FileSortDlg"; }
    std::map<int, std::string> HelpTopics() const override;

private:
    void OnHeaderClicked();
    void OnThenBy(int which);
    void ClearKey(int k, bool enable);
    std::string SampleCell(size_t row, int32_t column) const;

    CFileSortInfo& request_;
    const SampleRows& sampleRows_;
    std::vector<std::string> protectedPaths_;
    SortColumnChoices choices_;
};

class CFileSplitOnValueDlg : public CBaseDlg {
    Q_OBJECT

public:
    // `store` keeps the recent folders; every argument must outlive the dialog.
    CFileSplitOnValueDlg(CFileSortInfo& request, const SampleRows& sampleRows, bool header, int32_t preselected,
                         platform::SettingsStore& store, platform::MessageBoxService& messages, HelpService* help,
                         QWidget* parent = nullptr);

    void FillColumnCombo();

    QCheckBox* headerCheck;
    QLabel* duplicateLabel;
    QComboBox* columnCombo;
    CComboBoxRecentItems* folderCombo;
    QPushButton* folderButton;
    QLineEdit* nameEdit;
    QPushButton* okButton;
    BrowseForFolderFn browseForFolder;

    void accept() override;

protected:
    std::string HelpName() const override { return "FileSplitOnColValDlg"; }
    std::map<int, std::string> HelpTopics() const override;

private:
    CFileSortInfo& request_;
    const SampleRows& sampleRows_;
    SortColumnChoices choices_;
};
