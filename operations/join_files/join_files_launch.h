// Join Files inside its output's document: the plan of Join Files Currently Open, the checks made before
// the placeholder output is written, the start of the join on the output document's worker and the
// UI-thread end that puts the joined file under the document.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/document/operation_launcher.h"
#include "engine/document/operation_results.h"
#include "operations/join_files/join_files.h"
#include "platform/messaging.h"

class CVantrelDoc;

// The one line the output holds from its creation until the join replaces it.
inline constexpr const char* kJoinInProgressText = "Join in progress ...";
inline constexpr const char* kJoinFailedPrefix = "Failed to join files.\n";

// One open document as Join Files Currently Open sees it.
struct JoinOpenedDocument {
    std::string path;
    bool modified = false;
    JoinRuleInput input;  // rule and counts
};

// What Join Files Currently Open does with the open documents: either a refusal (`message`, shown
// without an icon) or the files in order, the directions the dialog may offer (`mode`: -1 either,
// 1 vertical only, 2 horizontal only) and the first document's rule.
struct JoinOpenedPlan {
    bool ok = false;
    std::string message;
    int32_t mode = kJoinBothDirections;
    std::vector<std::string> paths;
    std::vector<JoinRuleInput> inputs;  // in the order of `paths`; JoinedRule of them once a mode is chosen
    CParsingRule rule;
};
JoinOpenedPlan PlanJoinOpenedFiles(const std::vector<JoinOpenedDocument>& documents);

// The checks made after the dialog, before anything is written: the output is none of the inputs (the
// same file under any spelling or link) and no document open in the program. "" when it may be written;
// otherwise the message for the user.
std::string CheckJoinOutput(const JoinFilesInfo& request, const std::vector<std::string>& openPaths);

// Writes the placeholder text to the output, replacing what is there. False with the message for the
// user ("Unable to create join file: ...").
bool WriteJoinPlaceholder(const std::string& path, std::string* message);

// What a Join Files run hands back to the output document's view with WM_JOIN_FILES_DONE.
struct JoinFilesReport : OperationReport {
    std::shared_ptr<JoinFilesInfo> request;
};

// UI thread: starts the join of `request` on the output document's worker slot (OP_JOIN_FILES). The
// completion (WM_JOIN_FILES_DONE, wParam 1 after a success) goes to `completionWindow` and carries a
// JoinFilesReport with the request. The run never touches the document: it writes its own temporary
// file and its counts go back in the request. False when nothing started.
bool LaunchJoinFiles(CVantrelDoc& output, const std::shared_ptr<JoinFilesInfo>& request,
                     platform::WindowHandle completionWindow);

// UI thread, for a run that brought back no report: a cancel that landed before the worker began the
// join, or a body that could not make its report. The output is left as a cancel or failure during the
// run leaves it: kJoinFailedText in the file and, after a cancel, its reason in `request.message`.
void SettleUnreportedJoin(JoinFilesInfo& request, OutcomeKind outcome);

// UI thread, after the run ended: the document reads its file again through a fresh handle. After a
// success it adopts the rule, row index, counts and line ending the join wrote; otherwise the file holds
// one line (the failure text) and is shown as such. Leaves OP_JOIN_PENDING behind in either case.
// False with the message when the file cannot be opened (the document keeps its old handle).
bool FinishJoinFiles(CVantrelDoc& doc, JoinFilesInfo& request, bool succeeded, std::string* message);
