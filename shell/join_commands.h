// The join commands: Join Files and Join Files Currently Open (application commands that create the
// output as a placeholder document whose view then runs the join: shell/vantrel_view_join.h), and Join
// Matching Rows of Two Files (a document command that runs on the first file's document). UI thread.
#pragma once

#include <memory>
#include <vector>

#include "dialogs/file_inner_join_dlg.h"

struct FileInnerJoinInfo;
struct JoinFilesInfo;
struct JoinOpenedDocument;
class CVantrelApp;
class CommandMap;
class OpenDocument;
class VantrelDocumentManager;

// The dialogs of the join commands; true after OK with the record filled. The program shows the Qt
// dialogs modally; tests put in their own.
class JoinDialogs {
public:
    virtual ~JoinDialogs() = default;
    virtual bool EditJoinFiles(JoinFilesInfo& request) = 0;
    // `fileA` and `fileB`: the offers chosen, as indexes.
    virtual bool EditJoinRows(const std::vector<JoinRowsOffer>& offers, FileInnerJoinInfo& request, int& fileA,
                              int& fileB) = 0;
};

// Puts `dialogs` in place of the program's for the lifetime of the scope (tests).
class ScopedJoinDialogs {
public:
    explicit ScopedJoinDialogs(JoinDialogs* dialogs);
    ~ScopedJoinDialogs();
    ScopedJoinDialogs(const ScopedJoinDialogs&) = delete;
    ScopedJoinDialogs& operator=(const ScopedJoinDialogs&) = delete;

private:
    JoinDialogs* previous_;
};

// Registers ID_FILE_JOIN and ID_FILE_JOIN_OPENED on the application (always enabled).
void RegisterJoinFilesCommands(CVantrelApp& app, CommandMap& map);

// Shows the Join Files dialog on `request` and, when confirmed, refuses an output that is open in the
// program or is one of the inputs, writes the placeholder, parks the request in the settings record's
// PendingJoin and opens the output (its view starts the join). `opened`: the inputs of Join Files
// Currently Open, whose fixed widths are put one after another when the files go side by side.
void CreateJoinFile(CVantrelApp& app, const std::shared_ptr<JoinFilesInfo>& request,
                    const std::vector<JoinOpenedDocument>* opened = nullptr);

// Registers ID_FILE_JOIN_INNER on the document (enabled as the document command state says).
void RegisterJoinRowsCommand(OpenDocument& document, VantrelDocumentManager& documents);
