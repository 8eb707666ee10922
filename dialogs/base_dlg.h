// Base of the operation dialogs: suggested result names on double-click, help topics per control
// (F1 and "?" buttons), and the OK protocol that stops at the first bad field.
#pragma once

#include <QDialog>

#include <map>
#include <string>
#include <vector>

class QAbstractButton;
class QLineEdit;
class HelpService;

namespace platform {
class MessageBoxService;
}

// Every widget of a dialog carries the control id its tables and checks refer to.
void SetControlId(QWidget* widget, int id);
// The widget's control id, 0 when it has none.
int ControlId(const QWidget* widget);
// Sets the text of a read-only field that describes something (a parsing rule) and shows its start: a
// text wider than the field is cut at its end, never scrolled to it.
void ShowTextFromStart(QLineEdit* edit, const std::string& text);

// Whether a label's text has a mnemonic: an "&" before a character other than "&" ("&&" shows one "&").
bool HasMnemonic(const QString& text);
// Gives every label of `dialog` whose text has a mnemonic and that has no buddy yet the control it names:
// the field beside it in its form or grid row, else the next control after it in its layout, else the
// next control in the focus chain. A label without a buddy would show its "&" instead of underlining.
void SetLabelBuddies(QWidget* dialog);

// Context types of a help request.
inline constexpr int HELPINFO_WINDOW = 1;
inline constexpr int HELPINFO_MENUITEM = 2;

struct HelpInfo {
    int contextType = HELPINFO_WINDOW;
    int controlId = 0;
};

class CBaseDlg : public QDialog {
    Q_OBJECT

public:
    // `help` may be null (no help offered); both services must outlive the dialog.
    CBaseDlg(platform::MessageBoxService& messages, HelpService* help, QWidget* parent = nullptr);
    ~CBaseDlg() override;

    // Registers a result-name edit with its suggestion (`suffix` inserted before the extension; null for
    // none). Registering the most recently registered edit again replaces its suggestion.
    void RegisterFileNameEdit(QLineEdit* edit, std::string name, const char* suffix);

    // Opens the topic of the request's control (the dialog's help name for a control without an entry).
    // A request that is not for a window opens nothing.
    virtual bool OnHelpInfo(const HelpInfo& info);

    // Makes a "?" button ask for the topic of the field `fieldId` (not of the button).
    void AddHelpButton(QAbstractButton* button, int fieldId);

    // The first child carrying `id`, or null.
    QWidget* ControlById(int id) const;

    // The OK protocol: shows `message` (OK button unless `flags` says otherwise), moves the focus to the
    // field at fault and returns false, so that an OK handler can `return FailField(...)`.
    bool FailField(QWidget* field, const std::string& message, unsigned flags = 0);

    // The width that shows the dialog's title whole beside the title bar's icon and buttons, measured in
    // the bold form of the dialog's font, as title bars commonly draw it.
    int TitleWidth() const;
    // The widest the dialog may be: its screen's available width less the window frame.
    int ScreenWidthLimit() const;
    // The width the dialog is given for its title: TitleWidth, at most ScreenWidthLimit. A title that would
    // not fit is first elided in its middle (the operation's name and the file's extension stay), so that
    // a long file name cannot push the dialog's buttons off the screen.
    int FitTitleToScreen();

    bool bareFileName = true;               // suggestions without their folder
    std::vector<QLineEdit*> fileNameEdits;  // not owned, in order of registration
    std::vector<std::string> suggestedNames;

protected:
    // The dialog's help name ("FileConvertDlg"); empty for a dialog without help.
    virtual std::string HelpName() const { return {}; }
    // Control id to topic ("FileConvertDlg_Result_file_name").
    virtual std::map<int, std::string> HelpTopics() const { return {}; }

    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Watches every control for F1 before the control's own key handling can take it, and widens the
    // dialog to its title's width (FitTitleToScreen).
    void showEvent(QShowEvent* event) override;

    platform::MessageBoxService& messageService;
    HelpService* helpService;

private:
    bool FillSuggestion(QLineEdit* edit);
    // Asks for the topic of `focus` or of its nearest parent inside the dialog that carries an id.
    void HelpForWidget(QWidget* focus);
};
