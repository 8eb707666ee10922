// The Join Files dialog.
#include "dialogs/file_join_dlg.h"

#include <sys/stat.h>

#include <algorithm>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "dialogs/combo_box_recent_items.h"
#include "dialogs/recent_items.h"
#include "dialogs/result_file_names.h"
#include "engine/common/string_utils.h"
#include "operations/join_files/join_files.h"
#include "platform/message_box.h"
#include "platform/settings_store.h"

namespace {

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

std::string Trimmed(const QLineEdit* edit)
{
    return TrimString(edit->text().toStdString());
}

constexpr const char* kRowsOfEachFile = "row(s) of each file (optional)";
constexpr const char* kColumnsOfEachFile = "column(s) of each file (optional)";
constexpr const char* kNotDelimitedWarning =
    "Warning!\nWhen joining files horizontally (side by side), if you set Delimitation rule to 'Not delimited', "
    "then no delimiter will be inserted between the rows of each file. This may result in an incorrect join if "
    "the files being joined are in fact delimited.\n\nContinue and join the files with Delimitation rule as 'Not "
    "delimited'?";

}  // namespace

// Builds every control first and then fills one of two forms. The normal form has "Select files"
// and "Locate files" tabs. The opened-files form has a single "Selected files" tab, pre-listed
// paths and a fixed rule. Which form is used is decided once, here, and kept in openedForm_.
CFileJoinDlg::CFileJoinDlg(JoinFilesInfo& request, platform::SettingsStore* store,
                           platform::MessageBoxService& messages, HelpService* help, QWidget* parent)
    : CBaseDlg(messages, help, parent), request_(request)
{
    bareFileName = false;
    // Without a store, the recent-folder combo gets a private in-memory store held by ownStore_.
    // Its items then last only as long as this dialog.
    if (store == nullptr) {
        ownStore_ = std::make_unique<platform::MemorySettingsStore>();
        store = ownStore_.get();
    }
    const int32_t mode = request.mode;
    // The opened form needs both a non-empty file list and one of the three join modes. An empty
    // list or any other mode value falls back to the normal form.
    openedForm_ = !request.files.empty() &&
                  (mode == kJoinBothDirections || mode == kJoinVertically || mode == kJoinHorizontally);
    // Tags a widget with its control id (the ids HelpTopics maps to help pages) and hands the
    // widget back, so it can be added to a layout in the same expression.
    const auto add = [](QWidget* widget, int id) {
        SetControlId(widget, id);
        return widget;
    };
    auto* outer = new QVBoxLayout(this);
    auto* direction = new QHBoxLayout;
    direction->addWidget(new QLabel(QStringLiteral("Join files:"), this));
    verticalRadio = new QRadioButton(QStringLiteral("&Vertically  (one on top of the other)"), this);
    horizontalRadio = new QRadioButton(QStringLiteral("&Horizontally  (side by side)"), this);
    direction->addWidget(add(verticalRadio, kJoinFilesVertical));
    direction->addWidget(add(horizontalRadio, kJoinFilesHorizontal));
    direction->addStretch(1);
    outer->addLayout(direction);

    tabs = new QTabBar(this);
    outer->addWidget(add(tabs, kJoinFilesTabs));
    verifyLabel = new QLabel(QStringLiteral("Verify file order below and adjust if necessary"), this);
    verifyLabel->setVisible(false);
    outer->addWidget(add(verifyLabel, kJoinFilesVerifyOrder));
    auto* pages = new QGridLayout;
    fileList = new QTreeWidget(this);
    fileList->setColumnCount(1);
    fileList->setHeaderLabels({QStringLiteral("Files to join (in order as listed)")});
    fileList->setRootIsDecorated(false);
    fileList->setSelectionMode(QAbstractItemView::SingleSelection);
    fileList->header()->resizeSection(0, 515);
    // The list spans grid rows 0 to 5 of column 0. The buttons and the total label take rows 0 to
    // 4 of column 1.
    pages->addWidget(add(fileList, kJoinFilesList), 0, 0, 6, 1);
    selectButton = new QPushButton(QStringLiteral("Select"), this);
    removeButton = new QPushButton(QStringLiteral("Remove"), this);
    auto* upButton = new QPushButton(QStringLiteral("Move Up"), this);
    auto* downButton = new QPushButton(QStringLiteral("Move Down"), this);
    totalLabel = new QLabel(this);
    pages->addWidget(add(selectButton, kJoinFilesSelect), 0, 1);
    pages->addWidget(add(removeButton, kJoinFilesRemove), 1, 1);
    pages->addWidget(add(upButton, kJoinFilesMoveUp), 2, 1);
    pages->addWidget(add(downButton, kJoinFilesMoveDown), 3, 1);
    pages->addWidget(add(totalLabel, kJoinFilesTotal), 4, 1);
    // These widgets are shown only while tab 0 is current, which is also the only tab of the
    // opened form. The Select button is left out because it also serves tab 1, where it browses
    // for the folder.
    listPage_ = {fileList, removeButton, upButton, downButton, totalLabel};

    auto* locate = new QGridLayout;
    auto* folderLabel = new QLabel(QStringLiteral("File location:"), this);
    // Recent folders are read from and saved to the store under this section name. Only the normal
    // form loads them (below) and saves them (in accept).
    folderCombo = new CComboBoxRecentItems(std::string(kRecentItemSectionPrefix) + "JWFDIR1", 1, *store, this);
    auto* maskLabel = new QLabel(QStringLiteral(
                                     "File mask: (use %PN as placeholder for file part number, example: part%PN.txt )"),
                                 this);
    maskEdit = new QLineEdit(this);
    maskEdit->setMaxLength(1000);
    auto* startLabel = new QLabel(QStringLiteral("Start from:"), this);
    // Start, end and digits all begin at 1. This means that a mask used unchanged names a single
    // part whose %PN is one digit.
    startEdit = new QLineEdit(QStringLiteral("1"), this);
    auto* endLabel = new QLabel(QStringLiteral("End with:"), this);
    endEdit = new QLineEdit(QStringLiteral("1"), this);
    auto* digitsLabel = new QLabel(QStringLiteral("No. of Digits in %PN:"), this);
    digitsEdit = new QLineEdit(QStringLiteral("1"), this);
    locate->addWidget(add(folderLabel, 1151), 0, 0);
    locate->addWidget(add(folderCombo, kJoinFilesFolder), 0, 1, 1, 5);
    locate->addWidget(add(maskLabel, 1153), 1, 0, 1, 6);
    locate->addWidget(add(maskEdit, kJoinFilesMask), 2, 0, 1, 6);
    locate->addWidget(add(startLabel, 1155), 3, 0);
    locate->addWidget(add(startEdit, kJoinFilesStart), 3, 1);
    locate->addWidget(add(endLabel, 1157), 3, 2);
    locate->addWidget(add(endEdit, kJoinFilesEnd), 3, 3);
    locate->addWidget(add(digitsLabel, 1159), 3, 4);
    locate->addWidget(add(digitsEdit, kJoinFilesDigits), 3, 5);
    // Under the Select button, over the list rows it hides: no empty rows between them on its page.
    pages->addLayout(locate, 1, 0, 5, 2);
    locatePage_ = {folderLabel, folderCombo, maskLabel, maskEdit,    startLabel,
                   startEdit,   endLabel,    endEdit,   digitsLabel, digitsEdit};
    outer->addLayout(pages);

    auto* leaveOut = new QHBoxLayout;
    leaveOut->addWidget(new QLabel(QStringLiteral("Do &not join first:"), this));
    leaveOutEdit = new QLineEdit(this);
    leaveOutLabel = new QLabel(QString::fromUtf8(kRowsOfEachFile), this);
    exceptFirstBox = new QCheckBox(QStringLiteral("Except for the first file"), this);
    // Stays disabled until the leave-out field has text; OnLeaveOutChanged enables it then.
    exceptFirstBox->setEnabled(false);
    leaveOut->addWidget(add(leaveOutEdit, kJoinFilesLeaveOut));
    leaveOut->addWidget(add(leaveOutLabel, kJoinFilesLeaveOutLabel));
    leaveOut->addWidget(add(exceptFirstBox, kJoinFilesExceptFirst));
    outer->addLayout(leaveOut);
    namesBox = new QCheckBox(QStringLiteral("&Include source file names"), this);
    outer->addWidget(add(namesBox, kJoinFilesNames));
    auto* ruleRow = new QHBoxLayout;
    ruleRow->addWidget(new QLabel(QStringLiteral("Delimitation rule:"), this));
    ruleEdit = new QLineEdit(this);
    // Read-only: only the rule dialog behind ruleButton changes the rule, and OnChooseRule then
    // rewrites this text.
    ruleEdit->setReadOnly(true);
    ruleButton = new QPushButton(QStringLiteral("..."), this);
    ruleButton->setAutoDefault(false);
    ruleRow->addWidget(add(ruleEdit, kJoinFilesRule), 1);
    ruleRow->addWidget(add(ruleButton, kJoinFilesChooseRule));
    outer->addLayout(ruleRow);
    outer->addWidget(new QLabel(QStringLiteral("&Result file name  (double-click to init):"), this));
    auto* outputRow = new QHBoxLayout;
    outputEdit = new QLineEdit(this);
    outputEdit->setMaxLength(1000);
    outputEdit->setMinimumWidth(420);
    auto* browse = new QPushButton(QStringLiteral("..."), this);
    browse->setAutoDefault(false);
    outputRow->addWidget(add(outputEdit, kJoinFilesOutput), 1);
    outputRow->addWidget(add(browse, kJoinFilesBrowse));
    outer->addLayout(outputRow);
    auto* buttons = new QDialogButtonBox(this);
    okButton = buttons->addButton(QStringLiteral("Join"), QDialogButtonBox::AcceptRole);
    // Id 1 ties the Join button to the "FileJoinDlg_Join" help topic; the Cancel button gets id 2.
    SetControlId(okButton, 1);
    okButton->setDefault(true);
    SetControlId(buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole), 2);
    outer->addWidget(buttons);
    // With autoDefault off on every other button, Enter pressed in a field reaches the Join
    // button.
    for (QPushButton* b : {selectButton, removeButton, upButton, downButton}) {
        b->setAutoDefault(false);
    }

    if (!openedForm_) {
        setWindowTitle(QStringLiteral("Join Files"));
        tabs->addTab(QStringLiteral("Select files"));
        tabs->addTab(QStringLiteral("Locate files"));
        verticalRadio->setChecked(true);
        OnVertically();
        folderCombo->LoadItems();
    } else {
        setWindowTitle(QStringLiteral("Join Files Currently Opened"));
        tabs->addTab(QStringLiteral("Selected files"));
        // On the opened form the mode limits the direction. Horizontal mode locks it to
        // horizontal. Vertical mode disables the horizontal choice. Both-directions mode starts
        // vertical with both choices enabled.
        if (mode == kJoinHorizontally) {
            horizontalRadio->setChecked(true);
            OnHorizontally();
            verticalRadio->setEnabled(false);
        } else {
            verticalRadio->setChecked(true);
            OnVertically();
            horizontalRadio->setEnabled(mode != kJoinVertically);
        }
        // The files of the opened form are fixed, so Select and the rule chooser are disabled;
        // only the order and removal can change.
        selectButton->setEnabled(false);
        ruleButton->setEnabled(false);
        verifyLabel->setVisible(true);
        // Entries with an empty path are skipped, so the list can be shorter than request.files.
        for (const auto& file : request.files) {
            if (!file->path.empty()) {
                AddListedPath(file->path);
            }
        }
        // The rule text is shown only when some file was listed and the rule is a delimited one;
        // otherwise the field stays empty.
        if (fileList->topLevelItemCount() > 0 && request.rule.type != kRuleNotDelimited) {
            ShowTextFromStart(ruleEdit, request.rule.GetDescription());
        }
    }
    // Hides the Locate widgets, which share grid cells with the list, before the first show.
    ShowPage(0);
    UpdateTotal();
    // Seeds the result name from the first listed file, or clears it when the list is empty.
    UpdateDefaultResultName();

    connect(verticalRadio, &QRadioButton::clicked, this, &CFileJoinDlg::OnVertically);
    connect(horizontalRadio, &QRadioButton::clicked, this, &CFileJoinDlg::OnHorizontally);
    // textEdited fires only for the user's typing, so setText calls elsewhere do not reset the
    // check box.
    connect(leaveOutEdit, &QLineEdit::textEdited, this, &CFileJoinDlg::OnLeaveOutChanged);
    // A tab switch swaps the visible page and derives the default result name again from the new
    // tab's source: the list or folder plus mask.
    connect(tabs, &QTabBar::currentChanged, this, [this](int tab) {
        ShowPage(tab);
        selectButton->setFocus(Qt::OtherFocusReason);
        UpdateDefaultResultName();
    });
    connect(folderCombo, &QComboBox::currentTextChanged, this, [this] { UpdateDefaultResultName(); });
    connect(maskEdit, &QLineEdit::textChanged, this, &CFileJoinDlg::UpdateDefaultResultName);
    connect(selectButton, &QPushButton::clicked, this, &CFileJoinDlg::OnSelect);
    connect(removeButton, &QPushButton::clicked, this, &CFileJoinDlg::OnRemove);
    connect(upButton, &QPushButton::clicked, this, [this] { OnMove(true); });
    connect(downButton, &QPushButton::clicked, this, [this] { OnMove(false); });
    connect(ruleButton, &QPushButton::clicked, this, &CFileJoinDlg::OnChooseRule);
    connect(browse, &QPushButton::clicked, this, &CFileJoinDlg::OnBrowseOutput);
    // accept can return without closing the dialog when a check fails; QDialog::accept runs only
    // at its end.
    connect(buttons, &QDialogButtonBox::accepted, this, &CFileJoinDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CFileJoinDlg::reject);
}

CFileJoinDlg::~CFileJoinDlg() = default;

std::map<int, std::string> CFileJoinDlg::HelpTopics() const
{
    return {{kJoinFilesVertical, "FileJoinDlg_Vertically"},
            {kJoinFilesHorizontal, "FileJoinDlg_Horizontally"},
            {kJoinFilesTabs, "FileJoinDlg_Method"},
            {kJoinFilesList, "FileJoinDlg"},
            {kJoinFilesSelect, "FileJoinDlg_Select"},
            {kJoinFilesRemove, "FileJoinDlg_Remove"},
            {kJoinFilesMoveUp, "FileJoinDlg_Move_up"},
            {kJoinFilesMoveDown, "FileJoinDlg_Move_down"},
            {kJoinFilesTotal, "FileJoinDlg_Total_files"},
            {kJoinFilesFolder, "FileJoinDlg_File_location"},
            {kJoinFilesMask, "FileJoinDlg_File_mask"},
            {kJoinFilesStart, "FileJoinDlg_Start_from"},
            {kJoinFilesEnd, "FileJoinDlg_End_with"},
            {kJoinFilesDigits, "FileJoinDlg_Number_of_digits"},
            {kJoinFilesLeaveOut, "FileJoinDlg_Do_not_joint_first"},
            {kJoinFilesExceptFirst, "FileJoinDlg_Except_for_first_file"},
            {kJoinFilesNames, "FileJoinDlg_Include_src_file_names"},
            {kJoinFilesRule, "FileJoinDlg_Delimitation_rule"},
            {kJoinFilesChooseRule, "FileJoinDlg_Select_rule"},
            {kJoinFilesOutput, "FileJoinDlg_Result_file_name"},
            {kJoinFilesBrowse, "FileJoinDlg_Select_file"},
            {1, "FileJoinDlg_Join"}};
}

// Reads column 0 of each row from top to bottom, which is the join order; an empty list gives an
// empty vector.
std::vector<std::string> CFileJoinDlg::ListedPaths() const
{
    std::vector<std::string> paths;
    paths.reserve(static_cast<size_t>(fileList->topLevelItemCount()));
    for (int i = 0; i < fileList->topLevelItemCount(); ++i) {
        paths.push_back(fileList->topLevelItem(i)->text(0).toStdString());
    }
    return paths;
}

void CFileJoinDlg::AddListedPath(const std::string& path)
{
    // The count label and the default result name are refreshed after each single addition.
    fileList->addTopLevelItem(new QTreeWidgetItem(QStringList{Q(path)}));
    UpdateTotal();
    UpdateDefaultResultName();
}

int CFileJoinDlg::CurrentTab() const
{
    return tabs->currentIndex();
}

void CFileJoinDlg::SetCurrentTab(int tab)
{
    tabs->setCurrentIndex(tab);
    // ShowPage is called directly as well, because setCurrentIndex emits currentChanged (and so
    // reaches the connected lambda) only when the index actually changes.
    ShowPage(tab);
}

// Tab 1 shows the Locate widgets; every other index, -1 included, shows the list page.
void CFileJoinDlg::ShowPage(int tab)
{
    for (QWidget* w : locatePage_) {
        w->setVisible(tab == 1);
    }
    for (QWidget* w : listPage_) {
        w->setVisible(tab != 1);
    }
    // The height of the other page would be handed to the labels as empty bands: the dialog takes the
    // height of the page shown.
    if (isVisible()) {
        // activate makes the layout recompute sizeHint for the widgets now visible before the
        // height is taken from it; the width is kept.
        layout()->activate();
        resize(width(), sizeHint().height());
    }
}

void CFileJoinDlg::OnVertically() const
{
    leaveOutLabel->setText(QString::fromUtf8(kRowsOfEachFile));
    namesBox->setEnabled(true);
    // Choosing a direction always clears the source-names box, whichever direction was set before.
    namesBox->setChecked(false);
}

void CFileJoinDlg::OnHorizontally() const
{
    leaveOutLabel->setText(QString::fromUtf8(kColumnsOfEachFile));
    // The box is unchecked before it is disabled, so a horizontal join always stores addFileName
    // as false.
    namesBox->setChecked(false);
    namesBox->setEnabled(false);
}

void CFileJoinDlg::OnLeaveOutChanged() const
{
    // Any text, even spaces, enables and checks the box; clearing the field disables and unchecks
    // it. Each keystroke re-checks it, overriding an earlier uncheck by the user.
    const bool empty = leaveOutEdit->text().isEmpty();
    exceptFirstBox->setEnabled(!empty);
    exceptFirstBox->setChecked(!empty);
}

void CFileJoinDlg::UpdateTotal() const
{
    totalLabel->setText(Q(FormatStd("Total: %d", fileList->topLevelItemCount())));
}

// On tab 1 the base name is folder plus mask with %PN removed; on tab 0 it is the first listed
// path. Either base goes to RegisterFileNameEdit with the "-joined" suffix. With no usable base,
// an empty base and a null suffix are registered.
void CFileJoinDlg::UpdateDefaultResultName()
{
    if (CurrentTab() == 1) {
        const std::string folder = TrimString(folderCombo->currentText().toStdString());
        // The mask is trimmed, has %PN removed and is trimmed again, so a mask of just " %PN"
        // counts as empty.
        const std::string mask = TrimString(ReplaceAll(Trimmed(maskEdit), "%PN", ""));
        if (!folder.empty() && !mask.empty()) {
            // Example: folder "/data" and mask "part%PN.txt" give "/data/part.txt". A folder that
            // already ends in '/' gets no second slash.
            RegisterFileNameEdit(outputEdit, folder + (folder.back() == '/' ? "" : "/") + mask, "-joined");
            return;
        }
    } else if (fileList->topLevelItemCount() > 0) {
        RegisterFileNameEdit(outputEdit, fileList->topLevelItem(0)->text(0).toStdString(), "-joined");
        return;
    }
    RegisterFileNameEdit(outputEdit, std::string(), nullptr);
}

void CFileJoinDlg::SelectRow(int row) const
{
    fileList->clearSelection();
    // A row out of range, such as -1 after the only row is removed, leaves nothing selected.
    if (QTreeWidgetItem* item = fileList->topLevelItem(row)) {
        item->setSelected(true);
        fileList->setCurrentItem(item);
    }
}

// Tab 1 uses the folder browser and writes the chosen folder into the combo. Tab 0 appends the
// chosen files at the end. Duplicates are allowed here and only questioned in accept.
void CFileJoinDlg::OnSelect()
{
    fileList->clearSelection();
    if (CurrentTab() == 1) {
        std::string folder = folderCombo->currentText().toStdString();
        // An unset hook makes Select do nothing.
        if (browseForFolder && browseForFolder(folder)) {
            folderCombo->setEditText(Q(folder));
            UpdateDefaultResultName();
        }
        return;
    }
    std::vector<std::string> chosen;
    bool tooMany = false;
    if (!chooseFiles || !chooseFiles(chosen, tooMany)) {
        // The "too many" message appears only when the chooser also failed; a plain cancel stays
        // silent.
        if (tooMany) {
            messageService.MessageBox("Too many files selected at once. Please select fewer files at a time.",
                                      platform::MB_OK | platform::MB_ICONERROR);
        }
        return;
    }
    for (const std::string& path : chosen) {
        // Items are appended directly rather than through AddListedPath, so the total and the
        // default name are updated once for the whole batch.
        fileList->addTopLevelItem(new QTreeWidgetItem(QStringList{Q(path)}));
    }
    UpdateTotal();
    UpdateDefaultResultName();
}

void CFileJoinDlg::OnRemove()
{
    const int count = fileList->topLevelItemCount();
    // On the opened form removal is refused at exactly two rows, so the list never drops below
    // two. The message shows even when no row is selected.
    if (openedForm_ && count == 2) {
        messageService.MessageBox("A minimum of two files is required by this operation.", platform::MB_OK);
        return;
    }
    QTreeWidgetItem* current = fileList->currentItem();
    // A current item that is not selected counts as no choice; OnSelect clears the selection, so a
    // row must be clicked again after a Select.
    if (current == nullptr || !current->isSelected()) {
        return;
    }
    const int row = fileList->indexOfTopLevelItem(current);
    delete fileList->takeTopLevelItem(row);
    // Selects the row that moved into the removed one's place, or the new last row. Example:
    // removing row 4 of 5 selects the new row 3.
    SelectRow(std::min(row, fileList->topLevelItemCount() - 1));
    UpdateTotal();
    UpdateDefaultResultName();
}

void CFileJoinDlg::OnMove(bool up)
{
    QTreeWidgetItem* current = fileList->currentItem();
    if (current == nullptr || !current->isSelected()) {
        return;
    }
    const int row = fileList->indexOfTopLevelItem(current);
    // Example: moving row 0 up gives -1, and moving the last row down gives the count; both are
    // rejected unchanged.
    const int to = up ? row - 1 : row + 1;
    if (to < 0 || to >= fileList->topLevelItemCount()) {
        return;
    }
    // Taking and reinserting the item moves it without deleting it; the count is unchanged, so
    // only the default name needs updating.
    QTreeWidgetItem* item = fileList->takeTopLevelItem(row);
    fileList->insertTopLevelItem(to, item);
    SelectRow(to);
    UpdateDefaultResultName();
}

void CFileJoinDlg::OnChooseRule()
{
    // The chooser works on a copy; request_.rule is replaced only when it returns true.
    CParsingRule rule = request_.rule;
    if (chooseRule && chooseRule(rule)) {
        request_.rule = rule;
        ShowTextFromStart(ruleEdit, request_.rule.GetDescription());
    }
}

void CFileJoinDlg::OnBrowseOutput() const
{
    std::string path = outputEdit->text().toStdString();
    // The file filter comes from the current rule. A cancel, or an empty path returned, leaves the
    // edit as it was.
    if (browseForFile && browseForFile(path, request_.rule.GetFileDialogFilter(1)) && !path.empty()) {
        outputEdit->setText(Q(path));
    }
}

bool CFileJoinDlg::AddFileToJoin(const std::string& path)
{
    struct stat status {};
    // stat must succeed and the path must not be a directory. Its size is added to totalBytes,
    // which accept resets before each collection.
    if (::stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode)) {
        auto file = std::make_unique<CFileToJoinInfo>();
        file->path = path;
        file->size = static_cast<int64_t>(status.st_size);
        request_.totalBytes += file->size;
        request_.files.push_back(std::move(file));
        return true;
    }
    std::string message = FormatStd("Unable to find: %s", path.c_str());
    // On the Locate tab the missing name came from folder, mask and numbers, hence the hint to
    // check those settings.
    if (CurrentTab() == 1) {
        message += "\n\nCheck your settings.";
    }
    messageService.MessageBox(message, platform::MB_OK);
    return false;
}

bool CFileJoinDlg::ReadNumber(QLineEdit* edit, int32_t& value, int32_t empty)
{
    if (ParseJoinNumber(Trimmed(edit), value, empty)) {
        return true;
    }
    // FailField reports the message against the edit, and its result is what ReadNumber returns.
    return FailField(edit, "Enter an integer.");
}

bool CFileJoinDlg::CollectFiles(std::vector<std::string>& paths)
{
    // On tab 0 each listed path is checked in order, stopping at the first one missing. Only when
    // all exist are duplicates counted, and the user may still go ahead.
    if (CurrentTab() == 0) {
        paths = ListedPaths();
        for (const std::string& path : paths) {
            if (!AddFileToJoin(path)) {
                return false;
            }
        }
        return CountDuplicatePaths(paths) == 0 ||
               messageService.MessageBox("Duplicate file entries found in the list.\nJoin anyway?",
                                         platform::MB_YESNO | platform::MB_ICONWARNING) == platform::IDYES;
    }
    // Any tab other than 0 or 1 is refused outright.
    if (CurrentTab() != 1) {
        messageService.MessageBox("Error with specifying files to join.", platform::MB_OK | platform::MB_ICONERROR);
        return false;
    }
    int32_t start = 1;
    int32_t end = 1;
    int32_t digits = 1;
    if (!ReadNumber(startEdit, start, 0) || !ReadNumber(endEdit, end, 0) || !ReadNumber(digitsEdit, digits, 0)) {
        return false;
    }
    JoinFilesRefusal refusal;
    if (!LocateJoinFiles(TrimString(folderCombo->currentText().toStdString()), Trimmed(maskEdit), start, end, digits,
                         paths, refusal)) {
        // Picks the widget to report the refusal against. Any field other than folder, mask or
        // start falls to the digits edit.
        QWidget* field = refusal.field == JoinFilesField::kFolder  ? static_cast<QWidget*>(folderCombo)
                         : refusal.field == JoinFilesField::kMask  ? maskEdit
                         : refusal.field == JoinFilesField::kStart ? startEdit
                                                                   : digitsEdit;
        // The warning icon is used only when a typed folder is refused; an empty folder gets a
        // plain message.
        const bool missingFolder = refusal.field == JoinFilesField::kFolder && !folderCombo->currentText().isEmpty();
        return FailField(field, refusal.message, missingFolder ? platform::MB_OK | platform::MB_ICONWARNING : 0);
    }
    // all_of stops at the first missing file; the files before it stay appended to request_.
    return std::all_of(paths.begin(), paths.end(), [this](const std::string& path) { return AddFileToJoin(path); });
}

// Steps run in order: trim the fields, read the leave-out count, collect and check the files,
// store the options, warn about a horizontal not-delimited join, check again with the output, then
// check the result name. Any failure returns with the dialog still open.
void CFileJoinDlg::accept()
{
    maskEdit->setText(Q(Trimmed(maskEdit)));
    std::string output = Trimmed(outputEdit);
    outputEdit->setText(Q(output));
    int32_t leaveOut = 0;
    if (!ReadNumber(leaveOutEdit, leaveOut, 0)) {
        return;
    }
    // Cleared before collecting, so a retry after a refusal starts from no files and zero bytes.
    request_.files.clear();
    request_.totalBytes = 0;
    std::vector<std::string> paths;
    if (!CollectFiles(paths)) {
        return;
    }
    const bool horizontal = horizontalRadio->isChecked();
    // The mode is written before the later checks, so it is already set when a later step fails.
    request_.mode = horizontal ? kJoinHorizontally : kJoinVertically;
    JoinFilesRefusal refusal;
    // The first check passes an empty output, so only the files are judged here. A refusal is
    // reported at the end edit on the Locate tab, otherwise at the Select button.
    if (!CheckJoinFiles(paths, horizontal, std::string(), refusal)) {
        FailField(CurrentTab() == 1 ? static_cast<QWidget*>(endEdit) : selectButton, refusal.message,
                  platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    request_.skipLeading = leaveOut;
    request_.keepFirstLeading = exceptFirstBox->isChecked();
    request_.addFileName = namesBox->isChecked();
    // The warning appears only for a horizontal join under the not-delimited rule.
    if (horizontal && request_.rule.type == kRuleNotDelimited &&
        messageService.MessageBox(kNotDelimitedWarning, platform::MB_YESNO | platform::MB_ICONWARNING) !=
            platform::IDYES) {
        ruleEdit->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The second check includes the output name, so the folder is remembered below only after it
    // passes.
    if (!CheckJoinFiles(paths, horizontal, output, refusal)) {
        FailField(outputEdit, refusal.message, platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    if (rememberFileFolder && !paths.empty()) {
        rememberFileFolder(paths.back());
    }
    // The edit is rewritten with output on both outcomes of this check, failure and success.
    if (!CheckResultFileName(output, std::string(), messageService)) {
        outputEdit->setText(Q(output));
        outputEdit->setFocus(Qt::OtherFocusReason);
        return;
    }
    outputEdit->setText(Q(output));
    request_.targetPath = output;
    // The folders are Join Files' own: the form of the open files neither shows nor loads them, and
    // writing its empty list back would wipe them.
    if (!openedForm_) {
        folderCombo->SaveItems();
    }
    QDialog::accept();
}
