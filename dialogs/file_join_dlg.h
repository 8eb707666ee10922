// The Join Files dialog: which files to join and in which order, vertically or horizontally, the rows or
// columns left out of each, the source file names, the parsing rule and the output. A thin form over
// dialogs/join_files_checks.h. Join Files Currently Open uses it with the open files already listed.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/base_dlg.h"
#include "dialogs/join_files_checks.h"

struct JoinFilesInfo;
class CComboBoxRecentItems;
class CParsingRule;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabBar;
class QTreeWidget;

namespace platform {
class SettingsStore;
}

// Control ids of the dialog.
inline constexpr int kJoinFilesVertical = 1161;
inline constexpr int kJoinFilesHorizontal = 1162;
inline constexpr int kJoinFilesTabs = 1145;
inline constexpr int kJoinFilesList = 1146;
inline constexpr int kJoinFilesSelect = 1147;
inline constexpr int kJoinFilesRemove = 1148;
inline constexpr int kJoinFilesMoveUp = 1149;
inline constexpr int kJoinFilesMoveDown = 1150;
inline constexpr int kJoinFilesTotal = 1171;
inline constexpr int kJoinFilesFolder = 1355;
inline constexpr int kJoinFilesMask = 1154;
inline constexpr int kJoinFilesStart = 1156;
inline constexpr int kJoinFilesEnd = 1158;
inline constexpr int kJoinFilesDigits = 1160;
inline constexpr int kJoinFilesLeaveOut = 1163;
inline constexpr int kJoinFilesLeaveOutLabel = 1164;
inline constexpr int kJoinFilesExceptFirst = 1165;
inline constexpr int kJoinFilesNames = 1343;
inline constexpr int kJoinFilesRule = 1166;
inline constexpr int kJoinFilesChooseRule = 1167;
inline constexpr int kJoinFilesOutput = 1168;
inline constexpr int kJoinFilesBrowse = 1169;
inline constexpr int kJoinFilesVerifyOrder = 1366;

class CFileJoinDlg : public CBaseDlg {
    Q_OBJECT

public:
    // `request` is filled on OK; `store` keeps the recent folders (null: a private one for this run).
    CFileJoinDlg(JoinFilesInfo& request, platform::SettingsStore* store, platform::MessageBoxService& messages,
                 HelpService* help, QWidget* parent = nullptr);
    ~CFileJoinDlg() override;

    // Replaceable services (tests put in their own): the File Open dialog of Select (true with the chosen
    // paths; `tooMany` when the selection could not be taken), the folder browser, the output browser and
    // the parsing-rule dialog (true after OK with the rule to use).
    std::function<bool(std::vector<std::string>& chosen, bool& tooMany)> chooseFiles;
    std::function<bool(std::string& folder)> browseForFolder;
    std::function<bool(std::string& path, const std::string& filter)> browseForFile;
    std::function<bool(CParsingRule& rule)> chooseRule;
    // Remember the last file's folder: called on OK with the last listed file, once the output is known
    // to be none of the inputs (the program makes that folder the start of its file dialogs).
    std::function<void(const std::string& path)> rememberFileFolder;

    bool OpenedForm() const { return openedForm_; }
    // The listed paths in order.
    std::vector<std::string> ListedPaths() const;
    void AddListedPath(const std::string& path);
    int CurrentTab() const;
    void SetCurrentTab(int tab);

    void OnVertically() const;
    void OnHorizontally() const;
    void OnLeaveOutChanged() const;
    void OnSelect();
    void OnRemove();
    void OnMove(bool up);
    void OnChooseRule();
    void OnBrowseOutput() const;
    void UpdateDefaultResultName();
    void accept() override;

    QRadioButton* verticalRadio = nullptr;
    QRadioButton* horizontalRadio = nullptr;
    QTabBar* tabs = nullptr;
    QTreeWidget* fileList = nullptr;
    QPushButton* selectButton = nullptr;
    QPushButton* removeButton = nullptr;
    QLabel* totalLabel = nullptr;
    CComboBoxRecentItems* folderCombo = nullptr;
    QLineEdit* maskEdit = nullptr;
    QLineEdit* startEdit = nullptr;
    QLineEdit* endEdit = nullptr;
    QLineEdit* digitsEdit = nullptr;
    QLineEdit* leaveOutEdit = nullptr;
    QLabel* leaveOutLabel = nullptr;
    QCheckBox* exceptFirstBox = nullptr;
    QCheckBox* namesBox = nullptr;
    QLineEdit* ruleEdit = nullptr;
    QPushButton* ruleButton = nullptr;
    QLineEdit* outputEdit = nullptr;
    QPushButton* okButton = nullptr;
    QLabel* verifyLabel = nullptr;  // shown by the opened-files form only

protected:
    std::string HelpName() const override { return "FileJoinDlg"; }
    std::map<int, std::string> HelpTopics() const override;

private:
    void ShowPage(int tab);
    void UpdateTotal() const;
    void SelectRow(int row) const;
    // Appends the file to the request when it exists; otherwise says so and returns false.
    bool AddFileToJoin(const std::string& path);
    // The files of the current tab into the request; false after a message.
    bool CollectFiles(std::vector<std::string>& paths);
    bool ReadNumber(QLineEdit* edit, int32_t& value, int32_t empty);

    JoinFilesInfo& request_;
    std::unique_ptr<platform::SettingsStore> ownStore_;
    bool openedForm_ = false;
    std::vector<QWidget*> listPage_;
    std::vector<QWidget*> locatePage_;
};
