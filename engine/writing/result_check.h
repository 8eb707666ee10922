// The one check every whole-file operation makes before it opens a result file: the target must not be
// a file the operation reads, nor an open document that is modified or busy (both listed on the UI
// thread when the operation is launched).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/file.h"

class CVantrelDoc;

// The files a run's results must not replace.
struct ProtectedPaths {
    std::vector<std::string> paths;
};

// Two names of one file: the same file on disk (a hard or symbolic link), the same path however it is
// spelled, or the same place once symbolic links are followed (a link to a file not made yet).
bool SameResultFile(const std::string& a, const std::string& b);

// "" when `target` may be written; otherwise the reason shown with the refusal. An empty target is
// refused too, and so is one the replacing file would refuse: a folder, a pipe, a device or a socket,
// a read-only file, or a symbolic link to nothing.
std::string CheckResultTarget(const std::string& target, const std::vector<std::string>& protectedPaths);
inline std::string CheckResultTarget(const std::string& target, const ProtectedPaths& protectedPaths)
{
    return CheckResultTarget(target, protectedPaths.paths);
}

// The files a run reads, each with its identity when it was read: a result is put in place only while
// every one of them still has it, so that no result mixes rows of two versions of a file.
class ReadSources {
public:
    // UI thread: the file the document holds open, read through `held` (CFileEx::Share of its handle; null
    // when it holds none), as the document indexed it (its rows are read through that index and that
    // handle); the file as it is now when the document captured nothing. The check looks at the held file
    // itself, so that a file moved, deleted or replaced under its name since is still the source it was,
    // unchanged while its bytes are.
    // `stillHolds`: the check that the bytes read are still in the file, for a status that moved since
    // (platform::SourceFile::stillHolds; IndexedBytesCheck::StillFit over the index the run reads through).
    void Add(const CVantrelDoc& doc, std::shared_ptr<const platform::File> held,
             std::function<bool(const std::stop_token&)> stillHolds = {});
    // UI thread: the identity Add(doc, held, ...) checks the document's file against; none when it lists
    // nothing for it.
    static std::optional<platform::FileIdentity> IdentityOf(const CVantrelDoc& doc, const platform::File* held);
    // The file at `path` as it is now (call before it is read).
    void Add(const std::string& path);
    // Every file `other` lists, with the identity it was taken with.
    void Add(const ReadSources& other);
    bool Empty() const { return sources_.empty(); }
    // The words a commit refused over a changed source gives (ReplacingFile::ErrorText) for the first
    // source that is no longer as it was read; empty when none changed. For a run whose read failed,
    // so that a source cut shorter while it was read is reported as the change it is.
    std::string ChangedText() const;
    // Makes `file` (a ReplacingFile or a ResultWriter) refuse its commit once a source changed.
    template <typename Replacement>
    void RequireUnchanged(Replacement& file) const
    {
        for (const platform::SourceFile& source : sources_) {
            file.RequireUnchanged(source);
        }
    }

private:
    std::vector<platform::SourceFile> sources_;
};
