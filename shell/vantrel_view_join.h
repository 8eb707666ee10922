// The grid view's part of Join Files: the output's view starts the join parked for its document and
// finishes it on the UI thread when the worker is done. The commands that create the output and park
// the request are in shell/join_commands.h. UI thread.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/messaging.h"

class CVantrelDoc;
class DocumentGridSource;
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
    // failure, or after a success that not all rows were joined. Any view of the output takes it when
    // the one that started the join has closed.
    void OnJoinFilesDone(int64_t succeeded, std::unique_ptr<platform::MessagePayload> payload);
    // This view started the running join and has not had its end yet.
    bool Awaiting() const { return awaiting_; }

private:
    CVantrelDoc* Doc() const;
    DocumentGridSource* Source() const;

    CVantrelView& view_;
    bool awaiting_ = false;
};
