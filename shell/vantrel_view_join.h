// The grid view's part of Join Files: the output's view starts the join parked for its document and
// finishes it on the UI thread when the worker is done. The commands that create the output and park
// the request are in shell/join_commands.h. UI thread.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/messaging.h"

struct JoinFilesInfo;
class CVantrelDoc;
class CVantrelView;

// Owned by one view (UI thread only); the view forwards WM_START_JOIN_FILES and WM_JOIN_FILES_DONE.
class ViewJoin {
public:
    explicit ViewJoin(CVantrelView& view);

    // The document is the placeholder output of a Join Files whose join has not started.
    bool Pending() const;
    // WM_START_JOIN_FILES: takes the pending request whose output this document is and starts the join
    // (a second message finds none and does nothing).
    void OnStartJoinFiles();
    // WM_JOIN_FILES_DONE: the document takes the joined file on this thread; the user is told of a
    // failure, or after a success that not all rows were joined.
    void OnJoinFilesDone(int64_t succeeded, std::unique_ptr<platform::MessagePayload> payload);
    // The size of the output the join this view started last reported; 0 when none runs.
    int64_t OutputBytes() const;

private:
    CVantrelDoc* Doc() const;

    CVantrelView& view_;
    // The request this view started, kept for a completion that brings no report (a cancel that landed
    // before the worker began the join).
    std::shared_ptr<JoinFilesInfo> startedJoin_;
};
