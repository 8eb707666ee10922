// The Extract Rows Using a Filter dialog: columns, rows, row filter, header and result file, with saved
// settings (named entries and the last run's) and a Preview into the preview file.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dialogs/extract_dlg_checks.h"
#include "dialogs/file_base_dlg.h"

class AppSettings;
class CFileExtractInfo;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QVBoxLayout;

class CFileExtractDlg : public CFileBaseDlg {
    Q_OBJECT

public:
    // The "..." button's save dialog: `path` in and out, with the file-dialog filter; true when confirmed.
    using Browser = std::function<bool(std::string& path, const std::string& filter)>;

    // `headerNames` and `headerCells` (the first row's names, by name and in column order) belong to the
    // launcher; `settings` holds the saved entries, the filter font size and the last preview's source,
    // and is changed by the dialog; `resolver` (may be null) finds the documents the filter references.
    // An empty initial text keeps "*".
    CFileExtractDlg(const ColumnNameMap* headerNames, const std::vector<std::string>* headerCells, int32_t columns,
                    int32_t rows, bool columnSizesDefault, bool headerDefault, CFileExtractInfo& request,
                    const std::string& columnsText, const std::string& rowsText, AppSettings& settings,
                    ReferencedDocumentResolver* resolver, platform::MessageBoxService& messages, HelpService* help,
                    QWidget* parent = nullptr);

    void SetBrowser(Browser browser) { browse_ = std::move(browser); }
    // Where a preview is written; the default is the user's private preview file.
    void SetPreviewPathSource(std::function<std::string()> source) { previewPath_ = std::move(source); }
    // The documents the row filter referenced (after OK), the source first.
    const std::vector<std::string>& SourcePaths() const { return sourcePaths_; }

    // Extract (false) and Preview (true): the validation, then the dialog closes with OK.
    void OnClose(bool preview);
    void accept() override { OnClose(false); }
    void OnSelectSaved(int index);
    void OnDelete();
    void OnLastUsed();
    void OnReset();
    void OnBrowse();
    void OnFontSize(int position) const;

    QComboBox* savedList = nullptr;
    QPushButton* deleteButton = nullptr;
    QPushButton* lastUsedButton = nullptr;
    QPushButton* resetButton = nullptr;
    QLineEdit* columnsEdit = nullptr;
    QCheckBox* columnSizesBox = nullptr;
    QLineEdit* rowsEdit = nullptr;
    QCheckBox* emptyRowsBox = nullptr;
    QPlainTextEdit* filterEdit = nullptr;
    QSlider* fontSlider = nullptr;
    QCheckBox* headerBox = nullptr;
    QLineEdit* resultEdit = nullptr;
    QLineEdit* settingsNameEdit = nullptr;
    QPushButton* previewButton = nullptr;
    QPushButton* extractButton = nullptr;

protected:
    std::string HelpName() const override { return "FileExtractDlg"; }
    std::map<int, std::string> HelpTopics() const override;

private:
    // The parts of the dialog, top to bottom: the saved-settings list with Delete; in the settings group
    // the columns, rows and filter fields and the result name (its "..." button returned); the settings
    // name with the Preview, Extract and Cancel buttons.
    void AddLoadRow(QVBoxLayout* outer);
    void AddRangeAndFilterFields(QVBoxLayout* group, const std::string& columnsText, const std::string& rowsText,
                                 bool columnSizesDefault);
    QPushButton* AddResultRow(QVBoxLayout* group);
    void AddSaveAndCloseRows(QVBoxLayout* outer);
    void ConnectControls(QPushButton* browse);
    void FillSavedList() const;
    void Apply(const std::vector<std::string>& fields) const;
    void LimitFilterText();

    CFileExtractInfo& request_;
    AppSettings& settings_;
    const std::vector<std::string>* headerCells_;
    ReferencedDocumentResolver* resolver_;
    std::vector<std::string> sourcePaths_;
    // "Settings:": Last Used, Reset and every field a saved setting holds, up to the result name.
    QGroupBox* settingsGroup_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    bool lastColumnSizes_ = false;
    Browser browse_;
    std::function<std::string()> previewPath_;
};
