// The parsing-rule dialog's form.
#include "dialogs/parsing_rule_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Tags the widget with a control id and hands back the same pointer with its own type, so each
// control is created, tagged and stored in one expression.
template <typename W>
W* WithId(W* widget, int id)
{
    SetControlId(widget, id);
    return widget;
}

// Qt's fromStdString reads the bytes as UTF-8.
QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

}  // namespace

// Builds every control once, each parented to the dialog so Qt deletes it with the dialog, and
// places them all in the grid whatever the mode. Which controls actually show is decided later by
// OnSelchangeKind. The values are loaded later by OnInitDialog, not here.
CParsingRuleDlg::CParsingRuleDlg(platform::MessageBoxService& messages, HelpService* help, QWidget* parent)
    : CBaseDlg(messages, help, parent)
{
    // Placeholder only; OnInitDialog replaces it with the caption worked out from the fields.
    setWindowTitle(QStringLiteral("Delimitation Rule Properties"));
    auto* outer = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    outer->addLayout(grid);

    typeLabel_ = WithId(new QLabel(QStringLiteral("&Type:"), this), kRuleCtlTypeLabel);
    kind_ = WithId(new QComboBox(this), kRuleCtlKind);
    // The buddy makes the "&Type:" mnemonic move focus to the kind list; the label's text is
    // replaced per kind later.
    typeLabel_->setBuddy(kind_);
    description_ = WithId(new QLabel(this), kRuleCtlDescription);
    description_->setWordWrap(true);
    // The description is word-wrapped and spans columns 1 and 2; the minimum width keeps it from
    // wrapping into a tall, narrow column.
    description_->setMinimumWidth(360);
    grid->addWidget(typeLabel_, 0, 0);
    grid->addWidget(kind_, 0, 1);
    grid->addWidget(description_, 1, 1, 1, 2);

    delimiterLabel_ = WithId(new QLabel(QStringLiteral("&Delimiter:"), this), kRuleCtlDelimiterLabel);
    comma_ = WithId(new QCheckBox(QStringLiteral("Comma"), this), kRuleCtlComma);
    tab_ = WithId(new QCheckBox(QStringLiteral("Tab"), this), kRuleCtlTab);
    space_ = WithId(new QCheckBox(QStringLiteral("Space"), this), kRuleCtlSpace);
    other_ = WithId(new QCheckBox(QStringLiteral("Other:"), this), kRuleCtlOther);
    otherChar_ = WithId(new QLineEdit(this), kRuleCtlOtherChar);
    // "Other" is a single extra delimiter character, so the edit takes one character.
    otherChar_->setMaxLength(1);
    otherChar_->setMaximumWidth(40);
    auto* boxes = new QWidget(this);
    auto* boxRow = new QHBoxLayout(boxes);
    boxRow->setContentsMargins(0, 0, 0, 0);
    for (QWidget* widget : std::initializer_list<QWidget*>{comma_, tab_, space_, other_, otherChar_}) {
        boxRow->addWidget(widget);
    }
    boxRow->addStretch(1);
    // The row container and each box are listed together so ShowGroup can hide or show the whole
    // character-box row in one call.
    boxGroup_ = {boxes, comma_, tab_, space_, other_, otherChar_};
    separator_ = WithId(new QLineEdit(this), kRuleCtlSeparatorText);
    separator_->setMaxLength(kRuleSeparatorLimit);
    delimiterLabel_->setBuddy(separator_);
    // The boxes (character kinds) and the separator edit (the others) are never shown together: they
    // share the row of their label.
    grid->addWidget(delimiterLabel_, 2, 0);
    grid->addWidget(boxes, 2, 1, 1, 2);
    grid->addWidget(separator_, 2, 1, 1, 2);

    widthHint_ = WithId(new QLabel(this), kRuleCtlWidthHint);
    totalColumns_ = WithId(new QLabel(QStringLiteral("Total columns specified:"), this), kRuleCtlTotalColumns);
    grid->addWidget(widthHint_, 4, 1, 1, 2);
    grid->addWidget(totalColumns_, 5, 1, 1, 2);

    consecutive_ = WithId(new QCheckBox(QStringLiteral("Tr&eat consecutive delimiters as one"), this),
                          kRuleCtlConsecutive);
    grid->addWidget(consecutive_, 6, 1, 1, 2);
    auto* qualifierLabel = WithId(new QLabel(QStringLiteral("Text &qualifier:"), this), 1019);
    qualifier_ = WithId(new QComboBox(this), kRuleCtlQualifier);
    qualifierLabel->setBuddy(qualifier_);
    grid->addWidget(qualifierLabel, 7, 0);
    grid->addWidget(qualifier_, 7, 1);
    // Label and list are grouped so the qualifier row hides as a unit when the kind has no
    // qualifier.
    qualifierGroup_ = {qualifierLabel, qualifier_};

    auto* skipLabel = WithId(new QLabel(QStringLiteral("Rows to &skip:"), this), 1203);
    skipTop_ = WithId(new QSpinBox(this), kRuleCtlSkipTop);
    skipBottom_ = WithId(new QSpinBox(this), kRuleCtlSkipBottom);
    for (QSpinBox* spin : {skipTop_, skipBottom_}) {
        // Both counts allow 0 to kRuleSkipMax, the same bounds OnInitDialog clamps loaded values
        // to.
        spin->setRange(0, kRuleSkipMax);
    }
    skipLabel->setBuddy(skipTop_);
    auto* topText = WithId(new QLabel(QStringLiteral("at the top of the file"), this), 1204);
    auto* bottomText = WithId(new QLabel(QStringLiteral("at the bottom of the file"), this), 1205);
    grid->addWidget(skipLabel, 8, 0);
    grid->addWidget(skipTop_, 8, 1);
    grid->addWidget(topText, 8, 2);
    grid->addWidget(skipBottom_, 9, 1);
    grid->addWidget(bottomText, 9, 2);
    skipGroup_ = {skipLabel, skipTop_, topText, skipBottom_, bottomText};

    auto* maskLabel = WithId(new QLabel(QStringLiteral("File &mask:"), this), 1201);
    mask_ = WithId(new QLineEdit(this), kRuleCtlFileMask);
    mask_->setMaxLength(kRuleMaskLimit);
    maskLabel->setBuddy(mask_);
    auto* maskHint = WithId(new QLabel(QStringLiteral("(Use wildcards to limit the files to which this rule applies)"),
                                       this),
                            1202);
    grid->addWidget(maskLabel, 10, 0);
    grid->addWidget(mask_, 10, 1);
    grid->addWidget(maskHint, 11, 1, 1, 2);
    maskGroup_ = {maskLabel, mask_, maskHint};

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    outer->addWidget(buttons);
    // OK goes through the overridden accept, which validates the fields and keeps the dialog open
    // on failure; Cancel closes it directly.
    connect(buttons, &QDialogButtonBox::accepted, this, &CParsingRuleDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CParsingRuleDlg::reject);
    // A kind change relays out the form; OnInitDialog blocks this signal while it fills the list
    // and then calls the handler itself.
    connect(kind_, &QComboBox::currentIndexChanged, this, [this] { OnSelchangeKind(); });
    // Also fires on programmatic changes such as clear(), so the column total follows every edit
    // of a width list.
    connect(separator_, &QLineEdit::textChanged, this, [this] { UpdateTotalColumnsLabel(); });
    for (QCheckBox* box : {comma_, tab_, space_, other_}) {
        // clicked is emitted only on user interaction, not by setChecked, so the setChecked calls
        // in OnSeparatorBox and OnInitDialog never re-enter this handler. The box is captured by
        // value to tell the handler which one was clicked.
        connect(box, &QCheckBox::clicked, this, [this, box] { OnSeparatorBox(ControlId(box)); });
    }
}

// Only fields_ changes; the controls see these values when OnInitDialog first runs. After that, a
// later SetRule no longer reaches the form.
void CParsingRuleDlg::SetRule(const CParsingRule& rule, std::string_view sourceQualifier)
{
    SetRuleFields(fields_, rule, sourceQualifier);
}

void CParsingRuleDlg::OnInitDialog()
{
    // OnInitDialog is reached from DoModal, showEvent and accept. Only the first call loads the
    // controls; a second load would overwrite what the user typed with the stored fields.
    if (initialised_) {
        return;
    }
    initialised_ = true;
    // Loading: a character separator is taken apart into the boxes first.
    fields_.boxes = SeparatorBoxesFor(fields_.kindName, fields_.separator);
    // Kept apart from the edit so OnSelchangeKind judges the separator as loaded, even after the
    // user has edited or cleared the edit.
    loadedSeparator_ = fields_.separator;
    separator_->setText(Q(fields_.separator));
    mask_->setText(Q(fields_.fileMask));
    consecutive_->setChecked(fields_.consecutive != 0);
    tab_->setChecked(fields_.boxes.tab);
    comma_->setChecked(fields_.boxes.comma);
    space_->setChecked(fields_.boxes.space);
    other_->setChecked(fields_.boxes.other);
    otherChar_->setText(Q(fields_.boxes.otherChar));
    // Out-of-range stored counts are pulled into range, for example -3 loads as 0.
    skipTop_->setValue(std::clamp(fields_.skipTop, 0, kRuleSkipMax));
    skipBottom_->setValue(std::clamp(fields_.skipBottom, 0, kRuleSkipMax));

    // The caption, the kind and qualifier lists, their selections, and whether the kind can be
    // changed all come from the fields (mode included).
    const RuleDlgOpening opening = RuleDlgOpeningFor(fields_);
    setWindowTitle(Q(opening.caption));
    {
        // clear, addItem and setCurrentIndex all emit currentIndexChanged; blocking keeps
        // OnSelchangeKind from running on a half-filled list. It runs once, explicitly, at the
        // end.
        const QSignalBlocker blocker(kind_);
        kind_->clear();
        for (const std::string& entry : opening.kinds) {
            kind_->addItem(Q(entry));
        }
        kind_->setCurrentIndex(SelectListEntry(opening.kinds, opening.kindToSelect));
    }
    kind_->setEnabled(opening.kindListEnabled);
    // No handler is connected to the qualifier list, so it is filled without a blocker.
    qualifier_->clear();
    for (const std::string& entry : opening.qualifiers) {
        qualifier_->addItem(Q(entry));
    }
    qualifier_->setCurrentIndex(SelectListEntry(opening.qualifiers, opening.qualifierToSelect));
    // When Other is unchecked, this also clears the character loaded just above, so a hidden
    // leftover character is never read back.
    SetOtherCharEnabled(other_->isChecked());
    // Called explicitly because the kind list's signal was blocked while it was filled.
    OnSelchangeKind();
}

int CParsingRuleDlg::DoModal()
{
    // Loads the controls before exec; the showEvent that exec triggers then finds initialised_ set
    // and changes nothing.
    OnInitDialog();
    return exec();
}

void CParsingRuleDlg::showEvent(QShowEvent* event)
{
    // Covers opening through show() rather than DoModal, so the form is loaded before it first
    // appears.
    OnInitDialog();
    CBaseDlg::showEvent(event);
}

void CParsingRuleDlg::ShowGroup(const std::vector<QWidget*>& group, bool shown)
{
    for (QWidget* widget : group) {
        widget->setVisible(shown);
    }
}

// Does nothing when no kind is selected or when the mode and kind text give no known layout; the
// previous layout then stays as it is.
void CParsingRuleDlg::OnSelchangeKind()
{
    if (kind_->currentIndex() < 0) {
        return;
    }
    const RuleKindLayout layout = RuleKindLayoutFor(fields_.mode, kind_->currentText().toStdString());
    if (!layout.known) {
        return;
    }
    description_->setText(Q(layout.description));
    typeLabel_->setText(Q(layout.typeLabel));
    // When the layout has no delimiter label, the label is hidden and keeps its old text.
    delimiterLabel_->setVisible(!layout.delimiterLabel.empty());
    if (!layout.delimiterLabel.empty()) {
        delimiterLabel_->setText(Q(layout.delimiterLabel));
    }
    // The boxes and the separator edit occupy the same grid cell, so the layout flags decide which
    // of the two is seen.
    ShowGroup(boxGroup_, layout.separatorBoxes);
    separator_->setVisible(layout.separatorEdit);
    widthHint_->setVisible(layout.widthHint);
    widthHint_->setText(Q(layout.widthHintText));
    totalColumns_->setVisible(layout.widthHint);
    consecutive_->setVisible(layout.consecutive);
    ShowGroup(qualifierGroup_, layout.qualifier);
    ShowGroup(skipGroup_, layout.rowsToSkip);
    ShowGroup(maskGroup_, layout.fileMask);
    if (layout.widths) {
        // If the loaded separator is not a valid width list (for example a character delimiter
        // from another kind), the edit is emptied so a width kind does not start with it. The test
        // reads loadedSeparator_, so later kind changes leave the user's typing alone.
        if (!IsValidWidthList(loadedSeparator_).has_value()) {
            separator_->clear();
        }
        // clear() already refreshes the total through textChanged; this call covers the case where
        // the text did not change.
        UpdateTotalColumnsLabel();
    }
    // Other controls show now, and the description wraps to another number of lines: the dialog takes
    // the size they need, so that nothing is cut off at its edges.
    if (QLayout* outer = this->layout()) {
        // Invalidating and then activating makes the layout recompute its size hint with the new
        // visibility before adjustSize reads it.
        outer->invalidate();
        outer->activate();
    }
    adjustSize();
}

void CParsingRuleDlg::UpdateTotalColumnsLabel()
{
    // When TotalColumnsText gives no value, the label keeps its previous text.
    if (const std::optional<std::string> text = TotalColumnsText(separator_->text().toStdString())) {
        totalColumns_->setText(Q(*text));
    }
}

void CParsingRuleDlg::SetOtherCharEnabled(bool enabled)
{
    // A disabled edit is emptied so ReadControls never picks up a stale character.
    if (!enabled) {
        otherChar_->clear();
    }
    otherChar_->setEnabled(enabled);
}

void CParsingRuleDlg::OnSeparatorBox(int controlId)
{
    // SeparatorBoxes is filled in field order tab, comma, space, other, character, which differs
    // from the on-screen order (comma, tab, space); ReadControls uses the same order.
    SeparatorBoxes boxes{tab_->isChecked(), comma_->isChecked(), space_->isChecked(), other_->isChecked(),
                         otherChar_->text().toStdString()};
    // ClickSeparatorBox applies the box rules for the clicked id to the copy, possibly changing
    // other boxes, and returns whether the Other character may be typed. The results are written
    // back to the check boxes.
    const bool otherEnabled = ClickSeparatorBox(boxes, controlId);
    tab_->setChecked(boxes.tab);
    comma_->setChecked(boxes.comma);
    space_->setChecked(boxes.space);
    other_->setChecked(boxes.other);
    SetOtherCharEnabled(otherEnabled);
}

void CParsingRuleDlg::ReadControls()
{
    // Every control is read, including hidden ones; a combo with nothing selected gives the empty
    // text.
    fields_.kindName = kind_->currentIndex() >= 0 ? kind_->currentText().toStdString() : std::string();
    fields_.separator = separator_->text().toStdString();
    fields_.boxes = SeparatorBoxes{tab_->isChecked(), comma_->isChecked(), space_->isChecked(), other_->isChecked(),
                                   otherChar_->text().toStdString()};
    // The consecutive flag is stored as 1 or 0.
    fields_.consecutive = consecutive_->isChecked() ? 1 : 0;
    fields_.qualifier = qualifier_->currentIndex() >= 0 ? qualifier_->currentText().toStdString() : std::string();
    fields_.skipTop = skipTop_->value();
    fields_.skipBottom = skipBottom_->value();
    fields_.fileMask = mask_->text().toStdString();
}

void CParsingRuleDlg::accept()
{
    // Loads the controls first if the dialog was never shown (as in tests). Otherwise ReadControls
    // would overwrite fields_ with the blank values of unloaded widgets.
    OnInitDialog();
    ReadControls();
    int focusId = 0;
    // Checks run only after the save step succeeds. Either step can name the control at fault
    // through focusId; on failure the dialog stays open.
    if (!SaveRuleFields(fields_, messageService, focusId) || !CheckRuleFields(fields_, messageService, focusId)) {
        // When the id matches no control, focus stays where it is.
        if (QWidget* field = ControlById(focusId)) {
            field->setFocus();
        }
        return;
    }
    // Closes the dialog with QDialog::Accepted; the caller then reads Fields().
    QDialog::accept();
}
