// The result-file check shared by every whole-file operation.
#include "engine/writing/result_check.h"

#include <filesystem>
#include <utility>

#include "engine/document/vantrel_doc.h"
#include "platform/path.h"
#include "platform/replacing_file.h"

namespace {

// The path with every symbolic link resolved, a dangling one included (a link to a file not made yet
// is where a write through it lands); lexically normalised.
std::string ResolvedPath(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path p = fs::absolute(path, ec);
    for (int hops = 0; hops < 40; ++hops) {
        if (!fs::is_symlink(fs::symlink_status(p, ec))) {
            break;
        }
        const fs::path target = fs::read_symlink(p, ec);
        if (ec) {
            break;
        }
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
    const fs::path canonical = fs::weakly_canonical(p, ec);
    return (ec ? p : canonical).lexically_normal().string();
}

}  // namespace

bool SameResultFile(const std::string& a, const std::string& b)
{
    return !a.empty() && !b.empty() && (platform::SameFile(a, b) || ResolvedPath(a) == ResolvedPath(b));
}

std::string CheckResultTarget(const std::string& target, const std::vector<std::string>& protectedPaths)
{
    if (target.empty()) {
        return "No result file was given.";
    }
    for (const std::string& path : protectedPaths) {
        if (SameResultFile(target, path)) {
            return "The result file cannot be \"" + path +
                   "\", which this operation reads or which is open with unsaved changes or busy.";
        }
    }
    // What the replacing file would refuse at its start, refused before anything is read.
    if (const std::string refusal = platform::ReplaceRefusal(target); !refusal.empty()) {
        return "\"" + target + "\": " + refusal;
    }
    return {};
}

namespace {

// The name and identity a document's file is checked against: as the document indexed it, else the file
// as it is now (through `held` when there is one). False when there is none.
bool DocumentSource(const CVantrelDoc& doc, const platform::File* held, std::string& path,
                    platform::FileIdentity& identity)
{
    if (doc.context.identityKnown && !doc.context.dataPath.empty()) {
        path = doc.context.dataPath;
        identity = doc.context.Identity();
        return true;
    }
    path = doc.mainFile.IsOpen() ? doc.mainFile.Path() : doc.GetPathName();
    platform::FileStat status;
    if (held != nullptr ? platform::StatFile(*held, status) : !path.empty() && platform::StatPath(path, status)) {
        identity = platform::FileIdentity::Of(status);
        return true;
    }
    return false;
}

}  // namespace

void ReadSources::Add(const CVantrelDoc& doc, std::shared_ptr<const platform::File> held,
                      std::function<bool(const std::stop_token&)> stillHolds)
{
    std::string path;
    platform::FileIdentity identity;
    if (DocumentSource(doc, held.get(), path, identity)) {
        sources_.push_back({std::move(path), identity, std::move(held), std::move(stillHolds), true});
    }
}

std::optional<platform::FileIdentity> ReadSources::IdentityOf(const CVantrelDoc& doc, const platform::File* held)
{
    std::string path;
    platform::FileIdentity identity;
    if (!DocumentSource(doc, held, path, identity)) {
        return std::nullopt;
    }
    return identity;
}

void ReadSources::Add(const std::string& path)
{
    platform::FileStat status;
    if (!path.empty() && platform::StatPath(path, status)) {
        sources_.push_back({path, platform::FileIdentity::Of(status), nullptr, {}, true});
    }
}

void ReadSources::Add(const ReadSources& other)
{
    sources_.insert(sources_.end(), other.sources_.begin(), other.sources_.end());
}

std::string ReadSources::ChangedText() const
{
    for (const platform::SourceFile& source : sources_) {
        if (!source.Unchanged()) {
            return platform::ReplacingFile::SourceChangedText(source.path);
        }
    }
    return {};
}
