// The Settings dialog: four tab pages over a copy of the settings; the rule list mirrors RuleListModel.
#include "dialogs/file_scan_settings_dlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include "dialogs/list_columns.h"
#include "dialogs/my_list_ctrl.h"
#include "dialogs/settings_checks.h"
#include "engine/settings/app_settings.h"

namespace {

// Every button made here has autoDefault off, so Enter on any page reaches the OK button of the
// button box.
QPushButton* MakeButton(const char* text, int id, QWidget* parent)
{
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    SetControlId(button, id);
    button->setAutoDefault(false);
    return button;
}

QLabel* WrappedLabel(const char* text, QWidget* parent)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setWordWrap(true);
    return label;
}

// Insert adds and Delete removes, as the buttons do.
class RuleKeyFilter : public QObject {
public:
    // Parented to the dialog, so it is deleted with the dialog.
    RuleKeyFilter(CFileScanSettingsDlg* dialog) : QObject(dialog), dialog_(dialog) {}

protected:
    // Returning true consumes Insert and Delete, so the list does not act on them as well; every
    // other event goes on to the base filter.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Insert) {
                dialog_->OnAdd();
                return true;
            }
            if (key == Qt::Key_Delete) {
                dialog_->OnDelete();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    CFileScanSettingsDlg* dialog_;
};

}  // namespace

// Changes reach `settings` only in accept. The one exception is the memory amount, which the list
// handler below writes as soon as the user picks it.
CFileScanSettingsDlg::CFileScanSettingsDlg(AppSettings& settings, std::vector<std::string> memoryChoices,
                                           platform::MessageBoxService& messages, HelpService* help, QWidget* parent)
    : CBaseDlg(messages, help, parent), settings_(settings), memoryChoices_(std::move(memoryChoices)), model_(messages)
{
    setWindowTitle(QStringLiteral("Settings"));
    auto* outer = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    SetControlId(tabs_, 1259);
    // The tab order fixes the page indexes 0 to 3; accept relies on Scan Settings being index 1.
    tabs_->addTab(BuildRulePage(), QStringLiteral("File Delimitation Rules"));
    tabs_->addTab(BuildScanPage(), QStringLiteral("Scan Settings"));
    tabs_->addTab(BuildMemoryPage(), QStringLiteral("Memory Usage"));
    tabs_->addTab(BuildOtherPage(), QStringLiteral("Other Settings"));
    outer->addWidget(tabs_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CFileScanSettingsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CFileScanSettingsDlg::reject);
    outer->addWidget(buttons);
    LoadFields();
    // Connected once the fields are loaded, so that only the user's pick (mouse or keyboard) is stored.
    connect(amounts_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        const std::string text = item != nullptr ? item->text().toStdString() : std::string();
        // "Error" stands for a machine without choices: it is no limit text.
        if (!text.empty() && !memoryChoices_.empty()) {
            settings_.SetMemoryUsageLimit(text);
        }
    });
    ShowTabPage(0);
    resize(640, 420);
}

CFileScanSettingsDlg::~CFileScanSettingsDlg() = default;

QWidget* CFileScanSettingsDlg::BuildRulePage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* note = WrappedLabel("This setting controls which delimitation rules to check, upon opening a file, to "
                              "automatically determine how the file is delimited. Only those enabled will be "
                              "assessed, in the order listed.",
                              page);
    SetControlId(note, 1344);
    layout->addWidget(note);
    auto* row = new QHBoxLayout;
    list_ = new CMyListCtrl(page);
    SetControlId(list_, 1023);
    list_->resize(460, 240);
    // When the column resource cannot be set up, the model's own column titles are used instead.
    if (!list_->SetupColumns(IDS_RULE_LIST_COLUMNS)) {
        QStringList titles;
        for (const std::string& title : RuleListModel::ColumnTitles()) {
            titles << QString::fromStdString(title);
        }
        list_->setHeaderLabels(titles);
    }
    // Wide enough for every column at its own width, the file mask included.
    int columnsWidth = 0;
    for (int i = 0; i < list_->columnCount(); ++i) {
        columnsWidth += list_->columnWidth(i);
    }
    // The sum of the column widths plus both frame edges plus one vertical scroll bar.
    list_->setMinimumWidth(columnsWidth + 2 * list_->frameWidth() +
                           list_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list_));
    list_->installEventFilter(new RuleKeyFilter(this));
    // The model calls back with the row it wants shown as selected after its own changes.
    model_.SetSelectionShower([this](int shown) { list_->SelectRow(shown); });
    row->addWidget(list_, 1);
    auto* column = new QVBoxLayout;
    addButton_ = MakeButton("&Add", 1024, page);
    editButton_ = MakeButton("&Edit", 1025, page);
    QPushButton* deleteButton = MakeButton("&Delete", 1026, page);
    QPushButton* upButton = MakeButton("Move &Up", 1027, page);
    QPushButton* downButton = MakeButton("Move Dow&n", 1028, page);
    QPushButton* enableButton = MakeButton("Ena&ble All", 1029, page);
    QPushButton* disableButton = MakeButton("Di&sable All", 1030, page);
    QPushButton* resetButton = MakeButton("&Reset", 1230, page);
    for (QPushButton* button :
         {addButton_, editButton_, deleteButton, upButton, downButton, enableButton, disableButton}) {
        column->addWidget(button);
    }
    column->addStretch(1);
    // Reset sits apart at the bottom, below the stretch.
    column->addWidget(resetButton);
    row->addLayout(column);
    layout->addLayout(row, 1);

    connect(addButton_, &QPushButton::clicked, this, &CFileScanSettingsDlg::OnAdd);
    connect(editButton_, &QPushButton::clicked, this, &CFileScanSettingsDlg::OnEdit);
    connect(deleteButton, &QPushButton::clicked, this, &CFileScanSettingsDlg::OnDelete);
    connect(upButton, &QPushButton::clicked, this, &CFileScanSettingsDlg::OnMoveUp);
    connect(downButton, &QPushButton::clicked, this, &CFileScanSettingsDlg::OnMoveDown);
    connect(enableButton, &QPushButton::clicked, this, &CFileScanSettingsDlg::OnEnableAll);
    connect(disableButton, &QPushButton::clicked, this, &CFileScanSettingsDlg::OnDisableAll);
    connect(resetButton, &QPushButton::clicked, this, &CFileScanSettingsDlg::OnReset);
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { OnEdit(); });
    // filling_ is true while RefreshRuleList rebuilds the list, so the selection and check signals
    // fired by clear and insert are not fed back into the model.
    connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (!filling_) {
            model_.Select(list_->GetFirstSelectedRow());
        }
    });
    connect(list_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int changedColumn) {
        // Only column 0 carries the check box; changes to other columns are ignored.
        if (filling_ || changedColumn != 0) {
            return;
        }
        model_.SetChecked(list_->indexOfTopLevelItem(item), item->checkState(0) == Qt::Checked);
    });
    return page;
}

QWidget* CFileScanSettingsDlg::BuildScanPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    fullScan_ = new QCheckBox(QStringLiteral("Run a &full scan when opening files for the first time (recommended)"),
                              page);
    SetControlId(fullScan_, 1231);
    uniform_ = new QCheckBox(QStringLiteral("Quick scan files by assuming they are &uniform (recommended)"), page);
    SetControlId(uniform_, 1253);
    layout->addWidget(fullScan_);
    layout->addWidget(uniform_);
    auto* group = new QGroupBox(QStringLiteral("If unsupported non-displayable characters (like NULL characters) "
                                               "are found, replace them with:"),
                                page);
    SetControlId(group, 1255);
    auto* groupLayout = new QGridLayout(group);
    // Texts, ids and radios share the index, and the index is also the group id that OnNullChoice
    // receives; 2 is "Other".
    static const char* const kTexts[] = {"Space characters", "Escape characters", "Other:"};
    static const int kIds[] = {1256, 1257, 1258};
    auto* buttons = new QButtonGroup(group);
    for (int i = 0; i < 3; ++i) {
        nullRadios_[i] = new QRadioButton(QString::fromUtf8(kTexts[i]), group);
        SetControlId(nullRadios_[i], kIds[i]);
        buttons->addButton(nullRadios_[i], i);
        groupLayout->addWidget(nullRadios_[i], i, 0);
    }
    other_ = new QLineEdit(group);
    SetControlId(other_, 1240);
    // The "Other" field takes one character.
    other_->setMaxLength(1);
    other_->setMaximumWidth(40);
    groupLayout->addWidget(other_, 2, 1, Qt::AlignLeft);
    groupLayout->setColumnStretch(2, 1);
    connect(buttons, &QButtonGroup::idClicked, this, &CFileScanSettingsDlg::OnNullChoice);
    layout->addWidget(group);
    layout->addStretch(1);
    return page;
}

QWidget* CFileScanSettingsDlg::BuildMemoryPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* group = new QGroupBox(QStringLiteral("Memory Usage"), page);
    SetControlId(group, 1278);
    auto* groupLayout = new QVBoxLayout(group);
    limitRadio_ = new QRadioButton(QStringLiteral("&Limit to:"), group);
    SetControlId(limitRadio_, 1274);
    auto* limitText = WrappedLabel("Specify the maximum amount of memory Vantrel is allowed to use when performing "
                                   "memory demanding operations:",
                                   group);
    SetControlId(limitText, 1275);
    amounts_ = new QListWidget(group);
    SetControlId(amounts_, 1279);
    amounts_->setMaximumWidth(120);
    noLimitRadio_ = new QRadioButton(QStringLiteral("&Do not limit (Caution !!!)"), group);
    SetControlId(noLimitRadio_, 1276);
    auto* noLimitText = WrappedLabel(
        "By selecting this option you are granting Vantrel access to all available system memory, including "
        "virtual memory. Note that significant memory swapping may occur when performing memory demanding "
        "operations on very large files. In some cases this setting may cause your system to stall or become "
        "unresponsive. Use with extreme caution.",
        group);
    SetControlId(noLimitText, 1277);
    // Each choice's text and list sit indented under its radio button.
    for (QWidget* indented : {static_cast<QWidget*>(limitText), static_cast<QWidget*>(noLimitText)}) {
        indented->setContentsMargins(22, 0, 0, 0);
    }
    auto* amountRow = new QHBoxLayout;
    amountRow->addSpacing(22);
    amountRow->addWidget(amounts_);
    amountRow->addStretch(1);
    amounts_->setMaximumHeight(110);
    groupLayout->addWidget(limitRadio_);
    groupLayout->addWidget(limitText);
    groupLayout->addLayout(amountRow);
    groupLayout->addSpacing(8);
    groupLayout->addWidget(noLimitRadio_);
    groupLayout->addWidget(noLimitText);
    layout->addWidget(group);
    layout->addStretch(1);
    // clicked fires only for the user, so LoadFields' setChecked calls do not reach
    // OnMemoryChoice.
    connect(limitRadio_, &QRadioButton::clicked, this, [this] { OnMemoryChoice(true); });
    connect(noLimitRadio_, &QRadioButton::clicked, this, [this] { OnMemoryChoice(false); });
    return page;
}

QWidget* CFileScanSettingsDlg::BuildOtherPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* group = new QGroupBox(QStringLiteral("Initialization of column/row values in dialogs"), page);
    SetControlId(group, 1280);
    auto* groupLayout = new QVBoxLayout(group);
    auto* text = WrappedLabel("Choose whether the selected columns (column selectors) and/or the selected cells "
                              "fill in the column and row values of operation dialogs such as Find/Replace, "
                              "Extract and Sort:",
                              group);
    SetControlId(text, 1399);
    initialization_ = new QListWidget(group);
    SetControlId(initialization_, 1400);
    // A row's index is the value stored in ColRowInitialization.
    initialization_->addItems({QStringLiteral("Do not initialize"), QStringLiteral("Cell Selection only"),
                               QStringLiteral("Column Selectors only"),
                               QStringLiteral("Column Selectors and Cell Selection (if both are set then Column "
                                              "Selectors)")});
    groupLayout->addWidget(text);
    groupLayout->addWidget(initialization_);
    layout->addWidget(group);
    layout->addStretch(1);
    return page;
}

void CFileScanSettingsDlg::LoadFields()
{
    model_.Fill(settings_.VantrelRules);
    RefreshRuleList();
    fullScan_->setChecked(settings_.AutoStartFileScan != 0);
    uniform_->setChecked(settings_.AssumeFilesAreUniform != 0);
    // 32 selects radio 0 (Space characters) and 27 radio 1 (Escape characters). Any other value
    // selects radio 2 (Other) and shows its character.
    const int nullChoice = settings_.ReplaceNullsWith == 32 ? 0 : (settings_.ReplaceNullsWith == 27 ? 1 : 2);
    nullRadios_[nullChoice]->setChecked(true);
    other_->setEnabled(nullChoice == 2);
    if (nullChoice == 2) {
        const char32_t character = NullReplacementCharacter(settings_.ReplaceNullsWith);
        // A zero character leaves the field empty.
        other_->setText(character != 0 ? QString::fromUcs4(&character, 1) : QString());
    }

    if (memoryChoices_.empty()) {
        // Without choices, a lone "Error" row is shown; the constructor's handler refuses to store
        // it.
        amounts_->addItem(QStringLiteral("Error"));
        amounts_->setCurrentRow(0);
    } else {
        for (const std::string& choice : memoryChoices_) {
            amounts_->addItem(QString::fromStdString(choice));
        }
    }
    // "OFF" means no limit: the amount list is left with no current row, cleared and disabled.
    const bool unlimited = settings_.MemUsageLimit == "OFF";
    limitRadio_->setChecked(!unlimited);
    noLimitRadio_->setChecked(unlimited);
    if (unlimited) {
        amounts_->setCurrentRow(-1);
        amounts_->clearSelection();
        amounts_->setEnabled(false);
    } else if (!memoryChoices_.empty()) {
        SelectCurrentAmount();
        if (amounts_->currentRow() < 0) {
            // The default choice: the entry at n * 0.5 + 0.5, truncated, which is (n + 1) / 2.
            const int n = static_cast<int>(memoryChoices_.size());
            // Example: n = 4 gives min(3, 2) = 2, and n = 1 gives min(0, 1) = 0. This pick happens
            // before the handler is connected, so it is not stored unless the user picks it.
            amounts_->setCurrentRow(std::min(n - 1, (n + 1) / 2));
        }
    }
    // A value outside 0 to 3 leaves no current row, which accept then stores as 0.
    initialization_->setCurrentRow(settings_.ColRowInitialization);
}

void CFileScanSettingsDlg::SelectCurrentAmount()
{
    const QList<QListWidgetItem*> found = amounts_->findItems(QString::fromStdString(settings_.MemUsageLimit),
                                                              Qt::MatchExactly);
    // With no exact match the current row is left as it was.
    if (!found.isEmpty()) {
        amounts_->setCurrentItem(found.front());
    }
}

// Add and Edit are enabled only while an editor is set; setting an empty function disables them.
void CFileScanSettingsDlg::SetRuleEditor(RuleEditor editor)
{
    ruleEditor_ = std::move(editor);
    UpdateRuleButtons();
}

void CFileScanSettingsDlg::UpdateRuleButtons()
{
    addButton_->setEnabled(static_cast<bool>(ruleEditor_));
    editButton_->setEnabled(static_cast<bool>(ruleEditor_));
}

void CFileScanSettingsDlg::ShowTabPage(int page)
{
    tabs_->setCurrentIndex(page);
}

int CFileScanSettingsDlg::CurrentPage() const
{
    return tabs_->currentIndex();
}

// The model is the source of truth: every change rebuilds the whole list from it and then restores
// the model's selection.
void CFileScanSettingsDlg::RefreshRuleList()
{
    filling_ = true;
    list_->clear();
    for (int i = 0; i < model_.Count(); ++i) {
        const RuleListModel::Row& row = model_.At(i);
        list_->InsertRow(-1, RuleListModel::RowTexts(row.rule), nullptr);
        QTreeWidgetItem* item = list_->topLevelItem(i);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, row.checked ? Qt::Checked : Qt::Unchecked);
    }
    list_->resizeColumnToContents(0);
    if (model_.Selected() >= 0) {
        // Restores the model's selection; with none, the list is scrolled to the top.
        list_->SelectRow(model_.Selected());
    } else if (list_->topLevelItemCount() > 0) {
        list_->scrollToTop();
    }
    filling_ = false;
    UpdateRuleButtons();
}

void CFileScanSettingsDlg::OnAdd()
{
    if (!ruleEditor_) {
        return;
    }
    RuleListModel::RuleFields fields;
    // true marks a new rule; the editor starts from default fields.
    if (ruleEditor_(fields, true)) {
        model_.Add(fields);
        RefreshRuleList();
    }
}

void CFileScanSettingsDlg::OnEdit()
{
    // Works on the model's selection, which the itemSelectionChanged handler keeps in step with
    // the list.
    const int row = model_.Selected();
    if (!ruleEditor_ || row < 0) {
        return;
    }
    const CParsingRule& rule = model_.At(row).rule;
    RuleListModel::RuleFields fields{rule.typeName,  rule.delimiter, rule.fileMask,  rule.consecutive,
                                     rule.qualifier, rule.skipTop,   rule.skipBottom};
    if (ruleEditor_(fields, false)) {
        model_.EditSelected(fields);
        RefreshRuleList();
    }
}

void CFileScanSettingsDlg::OnDelete()
{
    // The list is rebuilt only when the model reports a change.
    if (model_.DeleteSelected()) {
        RefreshRuleList();
    }
}

void CFileScanSettingsDlg::OnMoveUp()
{
    if (model_.MoveUp()) {
        RefreshRuleList();
    }
}

void CFileScanSettingsDlg::OnMoveDown()
{
    if (model_.MoveDown()) {
        RefreshRuleList();
    }
}

void CFileScanSettingsDlg::OnEnableAll()
{
    model_.SetAllChecked(true);
    RefreshRuleList();
}

void CFileScanSettingsDlg::OnDisableAll()
{
    model_.SetAllChecked(false);
    RefreshRuleList();
}

void CFileScanSettingsDlg::OnReset()
{
    // The list is rebuilt only when the model reports that it reset.
    if (model_.Reset(settings_)) {
        RefreshRuleList();
    }
}

void CFileScanSettingsDlg::OnNullChoice(int choice)
{
    // Any switch clears the character, so returning to Other means typing it again.
    other_->clear();
    other_->setEnabled(choice == 2);
}

void CFileScanSettingsDlg::OnMemoryChoice(bool limited)
{
    if (limited) {
        amounts_->setEnabled(true);
        // If the stored limit matches no entry, for instance "OFF", no row becomes current until
        // the user picks one.
        SelectCurrentAmount();
    } else {
        // With no current row the handler sees a null item and stores nothing.
        amounts_->setCurrentRow(-1);
        amounts_->clearSelection();
        amounts_->setEnabled(false);
    }
}

void CFileScanSettingsDlg::accept()
{
    // Starts from the value that LoadFields maps to the first radio (Space characters).
    int nullValue = 32;
    if (nullRadios_[1]->isChecked()) {
        nullValue = 27;
    } else if (nullRadios_[2]->isChecked()) {
        const QList<uint> characters = other_->text().toUcs4();
        // An empty field passes 0, and CheckNullReplacement decides whether that is allowed.
        const char32_t character = characters.isEmpty() ? 0 : static_cast<char32_t>(characters.front());
        // A refusal is told on the page that holds the character.
        const int page = CurrentPage();
        // On a refusal the dialog stays on the Scan page with focus in the field; on success the
        // previous page comes back.
        ShowTabPage(1);
        if (!CheckNullReplacement(character, nullValue, messageService)) {
            other_->setFocus();
            return;
        }
        ShowTabPage(page);
    }
    settings_.AutoStartFileScan = fullScan_->isChecked() ? 1 : 0;
    settings_.AssumeFilesAreUniform = uniform_->isChecked() ? 1 : 0;
    model_.StoreInto(settings_);
    settings_.ReplaceNullsWith = nullValue;
    // A chosen amount was already stored by the list handler, so only "OFF" is written here.
    if (noLimitRadio_->isChecked()) {
        settings_.SetMemoryUsageLimit("OFF");
    }
    // No current row (-1) is stored as 0.
    settings_.ColRowInitialization = std::max(0, initialization_->currentRow());
    QDialog::accept();
}

std::map<int, std::string> CFileScanSettingsDlg::HelpTopics() const
{
    // The group box, its three radios and the "Other" field all share one help topic.
    return {{1023, "FileScanSettingsDlg_Rule_list"},
            {1024, "FileScanSettingsDlg_Add_rule"},
            {1025, "FileScanSettingsDlg_Edit_rule"},
            {1026, "FileScanSettingsDlg_Delete_rule"},
            {1027, "FileScanSettingsDlg_Move_up_rule"},
            {1028, "FileScanSettingsDlg_Move_down_rule"},
            {1029, "FileScanSettingsDlg_Enable_all_rules"},
            {1030, "FileScanSettingsDlg_Disable_all_rules"},
            {1230, "FileScanSettingsDlg_Reset"},
            {1231, "FileScanSettingsDlg_Run_full_scan"},
            {1253, "FileScanSettingsDlg_Assume_uniform"},
            {1255, "FileScanSettingsDlg_Replace_nulls"},
            {1256, "FileScanSettingsDlg_Replace_nulls"},
            {1257, "FileScanSettingsDlg_Replace_nulls"},
            {1258, "FileScanSettingsDlg_Replace_nulls"},
            {1240, "FileScanSettingsDlg_Replace_nulls"},
            {1274, "FileScanSettingsDlg_Limit_to"},
            {1279, "FileScanSettingsDlg_Limit_to_amount"},
            {1276, "FileScanSettingsDlg_Do_not_limit"},
            {1400, "FileScanSettingsDlg_InitColRow"}};
}
