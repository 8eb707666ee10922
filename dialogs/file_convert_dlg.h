// The Convert dialog: another parsing rule, another line ending or both for a copy of the whole file.
#pragma once

#include <functional>
#include <string>

#include "dialogs/base_dlg.h"
#include "dialogs/convert_dlg_checks.h"
#include "engine/parsing_rule.h"

class CFileExtractInfo;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

// What the rule chooser answers: the parts of the new rule.
struct ConvertRuleChoice {
    std::string typeName;
    std::string delimiter;
    int32_t consecutive = 0;
    std::string qualifier = kNoQualifier;
};

class CFileConvertDlg : public CBaseDlg {
    Q_OBJECT

public:
    // Chooses the new rule starting from `rule`, offering `sourceQualifier`; true with the choice on OK.
    using RuleChooser = std::function<bool(const CParsingRule& rule, const std::string& sourceQualifier,
                                           ConvertRuleChoice& choice)>;
    using Browser = std::function<bool(std::string& path, const std::string& filter)>;

    // `currentLineEnding` is the source's line-ending name ("Windows (CRLF)" ... "Mixed"). The request's
    // output rule starts as `currentRule`.
    CFileConvertDlg(CParsingRule currentRule, std::string currentLineEnding, CFileExtractInfo& request,
                    platform::MessageBoxService& messages, HelpService* help, QWidget* parent = nullptr);

    // Without a chooser the dialog offers a small form of its own.
    void SetRuleChooser(RuleChooser chooser) { chooseRule_ = std::move(chooser); }
    void SetBrowser(Browser browser) { browse_ = std::move(browser); }

    void OnChangeRule();
    void OnChangeLineEnding();
    void OnChooseRule();
    void OnBrowse();
    void accept() override;

    QLineEdit* currentRuleEdit = nullptr;
    QCheckBox* changeRuleBox = nullptr;
    QLineEdit* newRuleEdit = nullptr;
    QPushButton* chooseRuleButton = nullptr;
    QLineEdit* currentLineEndingEdit = nullptr;
    QCheckBox* changeLineEndingBox = nullptr;
    QComboBox* lineEndingList = nullptr;
    QLineEdit* resultEdit = nullptr;

protected:
    std::string HelpName() const override { return "FileConvertDlg"; }
    std::map<int, std::string> HelpTopics() const override;

private:
    CParsingRule currentRule_;
    CFileExtractInfo& request_;
    RuleChooser chooseRule_;
    Browser browse_;
};

// The dialog's own small rule form (type, delimiter or widths, qualifier, consecutive separators).
bool ChooseConvertRule(QWidget* parent, const CParsingRule& rule, const std::string& sourceQualifier,
                       ConvertRuleChoice& choice);
