// The parsing-rule dialog through its widgets, and the Settings dialog's Add and Edit through the real
// dialog run modally.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "dialogs/file_scan_settings_dlg.h"
#include "dialogs/my_list_ctrl.h"
#include "dialogs/parsing_rule_dlg.h"
#include "engine/settings/app_settings.h"
#include "platform/message_box.h"
#include "shell/parsing_rule_commands.h"

namespace {

// Drives a parsing-rule dialog through its own controls without running it modally: OnInitDialog
// is called directly and accept() is pressed by hand.
class RuleDialog : public ::testing::Test {
protected:
    // Each helper looks up a dialog control by its id as the given widget type.
    QCheckBox* Box(int id) { return dlg.Control<QCheckBox>(id); }
    QComboBox* Combo(int id) { return dlg.Control<QComboBox>(id); }
    QLineEdit* Edit(int id) { return dlg.Control<QLineEdit>(id); }
    QLabel* Label(int id) { return dlg.Control<QLabel>(id); }

    platform::ScriptedMessageBox boxes;
    // `boxes` is declared before `dlg`, so it is already constructed when the dialog receives it;
    // swapping the two members would hand over an unbuilt object.
    CParsingRuleDlg dlg{boxes, nullptr};
};

TEST_F(RuleDialog, NewRuleOpensEmptyAndNeedsADelimiter)
{
    dlg.SetMode(kRuleDlgNewRule);
    // SetMode and any SetRule must come before OnInitDialog, which fills the controls from them.
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("New Delimitation Rule"));
    EXPECT_EQ(Combo(kRuleCtlKind)->currentText(), QStringLiteral("Character delimited"));
    for (const int id : {kRuleCtlTab, kRuleCtlComma, kRuleCtlSpace, kRuleCtlOther}) {
        EXPECT_FALSE(Box(id)->isChecked()) << id;
    }
    EXPECT_EQ(Combo(kRuleCtlQualifier)->currentText(), QStringLiteral("{none}"));
    EXPECT_EQ(dlg.Control<QSpinBox>(kRuleCtlSkipTop)->value(), 0);
    EXPECT_EQ(Edit(kRuleCtlFileMask)->text(), QString());

    // A refused OK shows its reason through `boxes` and leaves the result unaccepted, so the same
    // dialog can be fixed and accepted again.
    dlg.accept();
    EXPECT_EQ(boxes.LastText(), "Delimiter not specified.");
    EXPECT_NE(dlg.result(), QDialog::Accepted);

    // Other clears nothing it need not; Tab then clears Other and empties its edit.
    Box(kRuleCtlOther)->click();
    EXPECT_TRUE(Edit(kRuleCtlOtherChar)->isEnabled());
    Edit(kRuleCtlOtherChar)->setText(QStringLiteral(";"));
    Box(kRuleCtlTab)->click();
    EXPECT_FALSE(Box(kRuleCtlOther)->isChecked());
    EXPECT_FALSE(Edit(kRuleCtlOtherChar)->isEnabled());
    EXPECT_EQ(Edit(kRuleCtlOtherChar)->text(), QString());
    // Blanks around the mask are trimmed: " *.tsv " is stored as "*.tsv", and the Tab box is
    // stored as the separator "<tab>".
    Edit(kRuleCtlFileMask)->setText(QStringLiteral(" *.tsv "));
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.Fields().separator, "<tab>");
    EXPECT_EQ(dlg.Fields().fileMask, "*.tsv");
}

TEST_F(RuleDialog, EditOpensTheRuleWithItsKindFixed)
{
    dlg.SetMode(kRuleDlgEditRule);
    // An edit of a rule whose separator is ";" and whose mask is "*". The kind cannot be changed,
    // and ";" shows as Other with its character.
    dlg.SetRule(CParsingRule(true, "Character delimited", ";", "*", 1, "\"", 3, 0), "");
    dlg.OnInitDialog();
    EXPECT_FALSE(Combo(kRuleCtlKind)->isEnabled());
    EXPECT_TRUE(Box(kRuleCtlOther)->isChecked());
    EXPECT_FALSE(Box(kRuleCtlTab)->isChecked());
    EXPECT_EQ(Edit(kRuleCtlOtherChar)->text(), QStringLiteral(";"));
    EXPECT_TRUE(Box(kRuleCtlConsecutive)->isChecked());
    EXPECT_EQ(Combo(kRuleCtlQualifier)->currentText(), QStringLiteral("\""));
    EXPECT_EQ(dlg.Control<QSpinBox>(kRuleCtlSkipTop)->value(), 3);
    EXPECT_EQ(Edit(kRuleCtlFileMask)->text(), QString()) << "a mask of any file shows empty";
    // A blank inside the mask is refused with the colon-or-blanks message.
    Edit(kRuleCtlFileMask)->setText(QStringLiteral("a b"));
    dlg.accept();
    EXPECT_EQ(boxes.LastText(), "The file mask cannot contain a colon (:) or blanks.");
    EXPECT_NE(dlg.result(), QDialog::Accepted);
}

TEST_F(RuleDialog, TabRuleOpensWithOnlyTabSet)
{
    dlg.SetMode(kRuleDlgSetDelimiter);
    // The stored "<tab>" maps back to the Tab box alone, so Other stays unchecked and its edit is
    // empty and disabled.
    dlg.SetRule(CParsingRule(true, "Character delimited", "<tab>", "*", 0, "{none}", 0, 0), "");
    dlg.OnInitDialog();
    EXPECT_TRUE(Box(kRuleCtlTab)->isChecked());
    EXPECT_FALSE(Box(kRuleCtlOther)->isChecked());
    EXPECT_FALSE(Edit(kRuleCtlOtherChar)->isEnabled());
    EXPECT_EQ(Edit(kRuleCtlOtherChar)->text(), QString());
    EXPECT_TRUE(Edit(kRuleCtlFileMask)->isHidden()) << "Set Delimiter has no mask";
    EXPECT_FALSE(dlg.Control<QSpinBox>(kRuleCtlSkipTop)->isHidden());
}

TEST_F(RuleDialog, NotSplitDocumentHidesEverySeparatorControl)
{
    dlg.SetMode(kRuleDlgSetDelimiter);
    dlg.SetRule(CParsingRule(std::string_view()), "");
    dlg.OnInitDialog();
    // The kind combo shows the not-delimited kind, its description replaces the separator
    // controls, and all thirteen ids listed below are hidden.
    EXPECT_EQ(Combo(kRuleCtlKind)->currentText(), QStringLiteral("Not delimited (show file as is)"));
    EXPECT_EQ(Label(kRuleCtlDescription)->text(),
              QStringLiteral("(Do not attempt to parse the file into columns, show it as is)"));
    for (const int id : {kRuleCtlDelimiterLabel, kRuleCtlTab, kRuleCtlComma, kRuleCtlSpace, kRuleCtlOther,
                         kRuleCtlOtherChar, kRuleCtlSeparatorText, kRuleCtlConsecutive, kRuleCtlQualifier,
                         kRuleCtlSkipTop, kRuleCtlSkipBottom, kRuleCtlFileMask, kRuleCtlTotalColumns}) {
        EXPECT_TRUE(dlg.ControlById(id)->isHidden()) << id;
    }
    // Choosing a split kind shows its controls again.
    Combo(kRuleCtlKind)->setCurrentIndex(2);
    EXPECT_EQ(Label(kRuleCtlDelimiterLabel)->text(), QStringLiteral("Widths:"));
    EXPECT_FALSE(Edit(kRuleCtlSeparatorText)->isHidden());
    EXPECT_TRUE(Box(kRuleCtlComma)->isHidden());
    // "10, 5,20" holds three widths, so the label counts 3.
    Edit(kRuleCtlSeparatorText)->setText(QStringLiteral("10, 5,20"));
    EXPECT_EQ(Label(kRuleCtlTotalColumns)->text(), QStringLiteral("Total columns specified:  3"));
    // "10, 5,x" does not parse, so the label keeps its last count of 3.
    Edit(kRuleCtlSeparatorText)->setText(QStringLiteral("10, 5,x"));
    EXPECT_EQ(Label(kRuleCtlTotalColumns)->text(), QStringLiteral("Total columns specified:  3"))
        << "an invalid list keeps the label";
}

TEST_F(RuleDialog, SplitColumnTakesTwoWidthsAndNamesTheKind)
{
    dlg.SetMode(kRuleDlgSplitColumn);
    dlg.OnInitDialog();
    EXPECT_EQ(Label(kRuleCtlTypeLabel)->text(), QStringLiteral("Split on:"));
    Combo(kRuleCtlKind)->setCurrentIndex(2);
    // One width is refused because a split yields two columns. "10, 20" is then accepted and
    // stored without its blank as "10,20".
    Edit(kRuleCtlSeparatorText)->setText(QStringLiteral("10"));
    dlg.accept();
    EXPECT_EQ(boxes.LastText(),
              "Split column splits the selected column into two columns, therefore please enter two column widths.");
    Edit(kRuleCtlSeparatorText)->setText(QStringLiteral("10, 20"));
    dlg.accept();
    ASSERT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.Fields().kindName, "Fixed column widths");
    EXPECT_EQ(dlg.Fields().separator, "10,20");
}

// Answers the next modal parsing-rule dialog once it runs: ticks the box `boxId` and presses OK.
void AnswerNextRuleDialog(int boxId, const QString& mask)
{
    // The lambda is queued, so it runs only once the next modal loop has started and the rule
    // dialog is the active modal widget.
    QTimer::singleShot(0, [boxId, mask] {
        auto* dialog = qobject_cast<CParsingRuleDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // A `boxId` of 0 clicks no box, and a null `mask` leaves the mask as the dialog opened it.
        if (boxId != 0) {
            dialog->Control<QCheckBox>(boxId)->click();
        }
        if (!mask.isNull()) {
            dialog->Control<QLineEdit>(kRuleCtlFileMask)->setText(mask);
        }
        dialog->accept();
        if (dialog->isVisible()) {
            dialog->reject();  // a refused OK must not leave the test waiting
        }
    });
}

// Picking another kind while the dialog is shown lays the dialog out again: every control it then shows
// lies wholly inside the dialog and every wrapped label has the height of its text, for every mode and
// every pair of kinds it opens with and picks.
TEST(RuleDialogLayout, EveryShownControlStaysInsideTheDialogWhenTheKindChanges)
{
    // Every dialog mode is checked, each against the kinds it offers.
    const int modes[] = {kRuleDlgNewRule,      kRuleDlgSplitColumn, kRuleDlgJoinColumns,
                         kRuleDlgSetDelimiter, kRuleDlgJoinFiles,   kRuleDlgConvert};
    for (const int mode : modes) {
        ParsingRuleFields opening;
        opening.mode = mode;
        // Every ordered pair of kinds is tried, the same kind twice included, so a mode with n
        // kinds builds n×n dialogs.
        const std::vector<std::string> kinds = RuleDlgOpeningFor(opening).kinds;
        for (const std::string& from : kinds) {
            for (const std::string& picked : kinds) {
                SCOPED_TRACE("mode " + std::to_string(mode) + ": " + from + " to " += picked);
                platform::ScriptedMessageBox messages;
                CParsingRuleDlg dialog(messages, nullptr);
                dialog.SetMode(mode);
                // The opening kind is set before OnInitDialog reads it. The "," separator gives
                // character kinds something to show.
                dialog.MutableFields().kindName = from;
                dialog.MutableFields().separator = ",";
                dialog.OnInitDialog();  // as DoModal runs it, before the dialog takes its size
                dialog.show();
                QApplication::processEvents();
                QComboBox* kind = dialog.Control<QComboBox>(kRuleCtlKind);
                kind->setCurrentIndex(kind->findText(QString::fromStdString(picked)));
                // The kind change can post layout work, so events are processed a few times before
                // positions are read.
                for (int i = 0; i < 3; ++i) {
                    QApplication::processEvents();
                }
                const QRect inside = dialog.rect();
                for (QWidget* control : dialog.findChildren<QWidget*>()) {
                    // Only visible controls that carry a dialog id are checked; widgets with id 0
                    // are skipped.
                    if (!control->isVisible() || ControlId(control) == 0) {
                        continue;
                    }
                    const QRect shown(control->mapTo(&dialog, QPoint(0, 0)), control->size());
                    EXPECT_TRUE(inside.contains(shown))
                        << "control " << ControlId(control) << " at " << shown.x() << "," << shown.y() << " "
                        << shown.width() << "x" << shown.height() << " outside " << inside.width() << "x"
                        << inside.height();
                    // A wrapped label shorter than its height for its width would clip its text.
                    if (auto* label = qobject_cast<QLabel*>(control); label != nullptr && label->wordWrap()) {
                        EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                            << "label " << ControlId(control);
                    }
                }
                // Each pair gets a fresh dialog, which is closed here and destroyed at the end of
                // its scope.
                dialog.reject();
            }
        }
    }
}

TEST(SettingsRuleEditor, AddAndEditGoThroughTheRuleDialog)
{
    // The Settings dialog edits this copy, which starts from the default rules.
    AppSettings copy;
    copy.SetDefaultParsingRules();
    platform::ScriptedMessageBox boxes;
    platform::ScopedMessageBoxService scope(&boxes);
    CFileScanSettingsDlg dialog(copy, {"1.00  GB"}, boxes, nullptr);
    // This editor makes Add and Edit open the parsing-rule dialog modally, which is why each call
    // below is preceded by a queued answer.
    dialog.SetRuleEditor(MakeRuleListEditor(nullptr));
    const int before = dialog.Rules().Count();

    // Add a semicolon rule for *.ssv files: a new last row, selected.
    QTimer::singleShot(0, [] {
        auto* rule = qobject_cast<CParsingRuleDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(rule, nullptr);
        EXPECT_EQ(rule->windowTitle(), QStringLiteral("New Delimitation Rule"));
        rule->Control<QCheckBox>(kRuleCtlOther)->click();
        rule->Control<QLineEdit>(kRuleCtlOtherChar)->setText(QStringLiteral(";"));
        rule->Control<QLineEdit>(kRuleCtlFileMask)->setText(QStringLiteral("*.ssv"));
        rule->accept();
    });
    dialog.OnAdd();
    ASSERT_EQ(dialog.Rules().Count(), before + 1);
    // The added rule becomes the last row, index `before`, and is selected, which is why OnEdit
    // below works on it without selecting anything.
    EXPECT_EQ(dialog.Rules().Selected(), before);
    const CParsingRule& added = dialog.Rules().At(before).rule;
    EXPECT_EQ(added.delimiter, ";");
    EXPECT_EQ(added.fileMask, "*.ssv");
    EXPECT_TRUE(added.enabled);
    // The tree widget shows one row per rule, so its count rises with the list.
    EXPECT_EQ(dialog.RuleList()->topLevelItemCount(), before + 1);

    // Edit it: Tab instead, for *.tsv files.
    AnswerNextRuleDialog(kRuleCtlTab, QStringLiteral("*.tsv"));
    dialog.OnEdit();
    EXPECT_EQ(dialog.Rules().At(before).rule.delimiter, "<tab>");
    EXPECT_EQ(dialog.Rules().At(before).rule.fileMask, "*.tsv");
    EXPECT_EQ(boxes.CallCount(), 0u) << boxes.LastText();

    // Cancel changes nothing.
    QTimer::singleShot(0, [] {
        if (auto* rule = qobject_cast<CParsingRuleDlg*>(QApplication::activeModalWidget())) {
            rule->reject();
        }
    });
    dialog.OnAdd();
    EXPECT_EQ(dialog.Rules().Count(), before + 1);
    SetParsingRuleDialogRunner({});
}

}  // namespace
