// The Join Matching Rows of Two Files dialog: file A's rows joined with the rows of file B that hold the
// same values in the paired match columns. A thin form over dialogs/join_rows_checks.h.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "dialogs/join_rows_checks.h"
#include "dialogs/two_file_dlg.h"

struct FileInnerJoinInfo;
class QCheckBox;

// An open document offered by the command.
using JoinRowsOffer = TwoFileOffer<JoinRowsDocument>;

class CFileInnerJoinDlg : public CTwoFileDlg {
    Q_OBJECT

public:
    CFileInnerJoinDlg(std::vector<JoinRowsOffer> offers, FileInnerJoinInfo& request,
                      platform::MessageBoxService& messages, HelpService* help, QWidget* parent = nullptr);

    const std::vector<JoinRowsOffer>& Offers() const { return offers_; }

    void accept() override;

    QCheckBox* unmatchedABox = nullptr;
    QCheckBox* unmatchedBBox = nullptr;

protected:
    std::string HelpName() const override { return "FileJoinRowsDlg"; }
    std::map<int, std::string> HelpTopics() const override;

private:
    // The column of the picked item while the combo still shows its text; 0 for typed text.
    static int32_t PickedColumn(const QComboBox* combo);

    std::vector<JoinRowsOffer> offers_;
    FileInnerJoinInfo& request_;
};
