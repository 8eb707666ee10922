// What a run knows of the bytes of a document's file beyond its status: whether every byte the run's
// index names is still in the file, an answer that counts only for the file status it was found under,
// and whether ranges of the file may still go out unread.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

#include "engine/reading/document_index.h"
#include "platform/file.h"

class IndexedBytesCheck {
public:
    // `held`: the run's own handle on the file (null when it reads none: nothing fits, nothing goes out
    // unread); `index`: the snapshot the run reads through; `quote` and `replacement` as the document's
    // reads take them (IndexedBytesStillThere); `launched`: the identity the run's commit checks the file
    // against (none when nothing was captured); `bytesVerified`: that identity was taken from the file's
    // bytes (CFileContext::bytesVerified), not from a status that moved unread.
    IndexedBytesCheck(std::shared_ptr<const platform::File> held, DocumentIndex::SnapshotPtr index, char quote,
                      char replacement, std::optional<platform::FileIdentity> launched, bool bytesVerified);

    // Any thread (callers wait for one another). Every closed segment of the index still holds its bytes
    // in the held file. The answer is kept with the file's status taken before it was read, and given
    // again only while the file still has that status: once the status moved (a rewrite in place moves
    // the change time, which no program sets back) the bytes are read again. False, keeping nothing, when
    // `stop` is asked for before the read is through.
    bool StillFit(const std::stop_token& stop = {});

    // Any thread. Whether ranges of the file may go out unread now (a kernel copy no check reads): the
    // launch's identity was taken from the file's bytes and the held file still has it. Once the file's
    // status is found moved, false for the rest of the run, so that the checked reads carry every byte
    // from then on.
    bool UnreadCopiesAllowed();

private:
    // An answer of StillFit and the status it was found under.
    struct Answer {
        platform::FileIdentity status;
        bool fit = false;
    };

    const std::shared_ptr<const platform::File> held_;
    const DocumentIndex::SnapshotPtr index_;
    const char quote_;
    const char replacement_;
    const std::optional<platform::FileIdentity> launched_;
    const bool bytesVerified_;
    std::mutex lock_;               // guards answer_, held over a read so that one caller reads at a time
    std::optional<Answer> answer_;  // the last answer a read through gave
    std::atomic<bool> moved_{false};
};
