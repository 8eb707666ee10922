// The Convert dialog: another parsing rule, another line ending or both for a copy of the whole file.
#pragma once

#include <functional>
#include <string>

#include "dialogs/base_dlg.h"
#include "dialogs/convert_dlg_checks.h"
#include "engine/open_scan/parsing_rule.h"

class CFileExtractInfo;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class CFileConvertDlg : public CBaseDlg {
    Q_OBJECT

public:
    using Browser = std::function<bool(std::string& path, const std::string& filter)>;

    // `currentLineEnding` is the source's line-ending name ("Windows (CRLF)" ... "Mixed"). The request's
    // output rule starts as `currentRule`.
    CFileConvertDlg(CParsingRule currentRule, const std::string& currentLineEnding, CFileExtractInfo& request,
                    platform::MessageBoxService& messages, HelpService* help, QWidget* parent = nullptr);

    void SetBrowser(Browser browser) { browse_ = std::move(browser); }

    void OnChangeRule();
    void OnChangeLineEnding() const;
    // Button 1093: the parsing-rule dialog in its convert mode, filled from the request's output rule and
    // offering the source's qualifier; its OK makes the new output rule.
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
    Browser browse_;
};
