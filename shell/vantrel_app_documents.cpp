// The application's document commands: File Open, opening several files, the recent-file list, the
// file browse of the dialogs and the usage tips.
#include <QFileDialog>
#include <QMenu>

#include "dialogs/usage_tip_dlg.h"
#include "engine/common/string_utils.h"
#include "platform/ids.h"
#include "platform/message_box.h"
#include "platform/path.h"
#include "platform/temp_folder.h"
#include "shell/ribbon_bar.h"
#include "shell/vantrel_app.h"

namespace {

// Implements the application's document commands. File Open and dropped files reach OpenFiles,
// which hands each path to OpenDocumentFile. The recent-file list lives in recentFiles_, is
// mirrored to one section of the settings store and is rebuilt into the ribbon's recent menu after
// every change. Dialog filters written as "label|patterns||" become Qt's form through
// QtFileDialogFilter before a file dialog opens. Tests replace the dialogs through chooseFiles and
// showUsageTip.
constexpr const char* kRecentSection = "Recent File List";

// AddToRecentFileList compares against this path, so the preview file never enters the list.
std::string PreviewFilePath()
{
    return platform::Combine(platform::PrivateTempFolderPath(), "preview.tmp");
}

// Only bits 2 and 4 have text; any other value, including several bits combined, yields null,
// which ShowUsageTip treats as nothing to show.
const char* UsageTipText(int bit)
{
    switch (bit) {
    case 2:
        return "Did you know, the standard Cut/Copy/Paste commands are all internal to Vantrel (except for single "
               "cell operations)? This is due to performance and data formatting reasons.\n\nIf you need to copy "
               "content of multiple cells from Vantrel to other applications, use one of the following:\n\n-  "
               "\"Copy to Clipboard\"  menu or popup menu item\n-  \"Ctrl+Shift+C\"  keyboard combination.";
    case 4:
        return "Did you know, you can control whether or not selected columns and/or selected rows will be used to "
               "initialize corresponding values in operations such as Find/Replace, Extract and Sort?\n\nGo to: "
               "'Settings > Other Settings' to adjust.";
    default:
        return nullptr;
    }
}

}  // namespace

// Example: "CSV (*.csv)|*.csv|All (*.*)|*.*||" gives "CSV (*.csv);;All (*)": the label's own "
// (...)" is cut at its last " (" and rebuilt from the patterns.
QString QtFileDialogFilter(const std::string& filter)
{
    std::vector<std::string> pieces;
    SplitString(filter, "|", pieces, kSplitKeepAll);
    QStringList entries;
    // A trailing label with no pattern piece after it fails the i + 1 test and is dropped.
    for (size_t i = 0; i + 1 < pieces.size(); i += 2) {
        if (pieces[i].empty()) {
            break;  // the "||" that ends the list
        }
        std::string label = pieces[i];
        const size_t open = label.rfind(" (");
        if (open != std::string::npos && label.back() == ')') {
            label.erase(open);
        }
        std::vector<std::string> patterns;
        // Blank patterns are dropped, so "*.txt;;*.tsv" yields two patterns.
        SplitString(pieces[i + 1], ";", patterns, kSplitDropBlank);
        QStringList qtPatterns;
        for (const std::string& pattern : patterns) {
            qtPatterns << (pattern == "*.*" ? QStringLiteral("*") : QString::fromStdString(pattern));
        }
        entries << QString::fromStdString(label) + QStringLiteral(" (") + qtPatterns.join(QLatin1Char(' ')) +
                       QLatin1Char(')');
    }
    return entries.join(QStringLiteral(";;"));
}

void CVantrelApp::RegisterDocumentCommands()
{
    using namespace ids;
    CommandMap& map = Commands();
    // File Open is enabled only while the document manager says documents can be opened.
    map.On(
        ID_FILE_OPEN, [this] { OnFileOpen(); },
        [this](CommandUI& ui) { ui.Enable(services_.documents->CanOpenDocuments()); });
}

bool CVantrelApp::OpenFiles(const std::vector<std::string>& paths)
{
    if (paths.empty()) {
        return false;
    }
    // More than 100 paths opens none of them; the check comes before anything is opened.
    if (paths.size() > static_cast<size_t>(kMaxFilesOpenedAtOnce)) {
        platform::MessageBox(FormatStd("Unable to open more than %d files at the same time.", kMaxFilesOpenedAtOnce),
                             platform::MB_OK);
        return false;
    }
    // Files opened together wait for the user before they are scanned.
    const int autoStart = settings.AutoStartFileScan;
    // A single file keeps the user's auto-scan setting; the saved value is restored after the loop
    // in both cases.
    if (paths.size() > 1) {
        settings.AutoStartFileScan = 0;
    }
    for (const std::string& path : paths) {
        // The result is ignored, so a file that fails does not stop the rest, and OpenFiles still
        // returns true.
        OpenDocumentFile(path);
    }
    settings.AutoStartFileScan = autoStart;
    return true;
}

void CVantrelApp::OnFileOpen()
{
    std::vector<std::string> chosen;
    bool tooMany = false;
    bool confirmed = false;
    // Only the test hook can report tooMany; the Qt dialog leaves it false and treats an empty
    // selection as a cancel.
    if (chooseFiles) {
        confirmed = chooseFiles(settings.CurrentDir, chosen, tooMany);
    } else {
        const QStringList files = QFileDialog::getOpenFileNames(mainFrame_.get(), QString(),
                                                                QString::fromStdString(settings.CurrentDir),
                                                                QtFileDialogFilter(kFileOpenFilter));
        for (const QString& file : files) {
            chosen.push_back(file.toStdString());
        }
        confirmed = !chosen.empty();
    }
    if (!confirmed) {
        if (tooMany) {
            platform::MessageBox("Too many files selected. Please select fewer files to open at the same time.",
                                 platform::MB_OK | platform::MB_ICONERROR);
        }
        return;
    }
    // OpenFilesState stays -1 while the chosen files open and is reset to 0 afterwards, even when
    // OpenFiles refused the selection.
    settings.OpenFilesState = -1;
    OpenFiles(chosen);
    settings.OpenFilesState = 0;
}

void CVantrelApp::AddToRecentFileList(const std::string& path)
{
    if (path.empty() || path == PreviewFilePath()) {
        return;
    }
    // Falls back to the path as given when AbsolutePath yields nothing.
    const std::string fullPath = platform::AbsolutePath(path).empty() ? path : platform::AbsolutePath(path);
    // Removing any earlier copy before inserting keeps the list free of duplicates and newest
    // first; the resize then trims it to 10 entries.
    std::erase(recentFiles_, fullPath);
    recentFiles_.insert(recentFiles_.begin(), fullPath);
    if (recentFiles_.size() > static_cast<size_t>(kRecentFileCount)) {
        recentFiles_.resize(kRecentFileCount);
    }
    SaveRecentFileList();
    FillRecentMenu();
}

void CVantrelApp::LoadRecentFileList()
{
    recentFiles_.clear();
    for (int i = 1; i <= kRecentFileCount; ++i) {
        // Keys File1 to File10 are read; empty slots and repeated paths are skipped, so a stored
        // list with gaps comes back compacted.
        const std::string path = services_.store->GetString(kRecentSection, FormatStd("File%d", i));
        if (!path.empty() && std::find(recentFiles_.begin(), recentFiles_.end(), path) == recentFiles_.end()) {
            recentFiles_.push_back(path);
        }
    }
    FillRecentMenu();
}

void CVantrelApp::SaveRecentFileList()
{
    // Until the start has succeeded nothing is written: a start that fails leaves the stored list alone.
    if (!settings.SettingsMayBeSaved) {
        return;
    }
    platform::SettingsStore& store = *services_.store;
    // Clearing the section first removes keys beyond the new count, e.g. File5 after the list
    // shrinks from 5 entries to 4.
    store.DeleteSection(kRecentSection);
    for (size_t i = 0; i < recentFiles_.size(); ++i) {
        store.WriteString(kRecentSection, FormatStd("File%d", static_cast<int>(i + 1)), recentFiles_[i]);
    }
}

void CVantrelApp::FillRecentMenu()
{
    // Without a main frame or ribbon, the menu is left alone, but the list itself is still kept
    // and saved.
    QMenu* menu = mainFrame_ && mainFrame_->Ribbon() != nullptr ? mainFrame_->Ribbon()->RecentMenu() : nullptr;
    if (menu == nullptr) {
        return;
    }
    menu->clear();
    for (size_t i = 0; i < recentFiles_.size(); ++i) {
        const std::string path = recentFiles_[i];
        // "&1 name" for the first nine entries, "1&0" for the tenth; the tooltip holds the whole path.
        const QString number = i < 9 ? QStringLiteral("&%1").arg(i + 1) : QStringLiteral("1&0");
        QString name = QString::fromStdString(path);
        // Doubling "&" keeps ampersands in paths from being read as mnemonics.
        name.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* action = menu->addAction(number + QLatin1Char(' ') + name);
        action->setObjectName(QStringLiteral("RecentFile%1").arg(i + 1));
        action->setToolTip(QString::fromStdString(path));
        // The path is captured by value because the list can change before the action fires.
        QObject::connect(action, &QAction::triggered, menu, [this, path] {
            // An entry is dropped only when opening fails and the file no longer exists; a file
            // that exists but fails to open stays listed.
            if (OpenDocumentFile(path) == nullptr && !platform::Exists(path)) {
                // A file that is gone leaves the list.
                std::erase(recentFiles_, path);
                SaveRecentFileList();
                FillRecentMenu();
            }
        });
    }
    menu->setEnabled(!recentFiles_.empty());
}

bool CVantrelApp::BrowseForFile(std::string& path, const std::string& filter, bool open)
{
    const QString qtFilter = QtFileDialogFilter(filter);
    const QString start = QString::fromStdString(path);
    const QString title = QStringLiteral("Select/Enter File Name");
    const QString chosen = open ? QFileDialog::getOpenFileName(mainFrame_.get(), title, start, qtFilter)
                                : QFileDialog::getSaveFileName(mainFrame_.get(), title, start, qtFilter);
    // An empty result means the dialog was cancelled; path keeps its start value.
    if (chosen.isEmpty()) {
        return false;
    }
    path = chosen.toStdString();
    return true;
}

void CVantrelApp::ShowUsageTip(int bit)
{
    const char* tip = UsageTipText(bit);
    // A tip shows only when it has text and its bit is still set in UsageTipsMask.
    if (tip == nullptr || (settings.UsageTipsMask & bit) == 0) {
        return;
    }
    bool dontShowAgain = false;
    if (showUsageTip) {
        dontShowAgain = showUsageTip(tip);
    } else {
        CUsageTipDlg dialog(mainFrame_.get());
        dialog.SetTipText(QString::fromUtf8(tip));
        dialog.exec();
        dontShowAgain = dialog.DontShowAgain() != 0;
    }
    if (dontShowAgain) {
        // Clearing the bit makes later calls for this tip return at once; the mask itself is not
        // written to storage here.
        settings.UsageTipsMask &= ~bit;
    }
}
