// The dialog of rows based on another file: extract (mode 0) or deduplicate (mode 1) the rows of file A
// by the values of columns of file B. Files are listed by title and told apart by their full paths.
#pragma once

#include <vector>

#include "dialogs/two_file_dlg.h"
#include "dialogs/using_file_checks.h"

class CFileExtractInfo;
class QComboBox;

// An open document offered by the command.
using UsingFileOffer = TwoFileOffer<UsingFileDocument>;

class CFileExtractUsingFileDlg : public CTwoFileDlg {
    Q_OBJECT

public:
    CFileExtractUsingFileDlg(int mode, std::vector<UsingFileOffer> offers, CFileExtractInfo& request,
                             platform::MessageBoxService& messages, HelpService* help, QWidget* parent = nullptr);

    const std::vector<UsingFileOffer>& Offers() const { return offers_; }

    void accept() override;

    QComboBox* comparisonList = nullptr;

private:
    int mode_;
    std::vector<UsingFileOffer> offers_;
    CFileExtractInfo& request_;
};
