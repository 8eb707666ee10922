/*
 * Decides whether two path strings name one file: by device and inode when both paths exist, and,
 * when neither exists, by matching normalized file names in folders that are themselves compared
 * by device and inode. Identity wraps stat and treats an empty path as missing.
 */
#include "platform/same_file.h"

#include <sys/stat.h>

#include <filesystem>

namespace platform {

namespace {

bool Identity(const std::string& path, struct stat& out)
{
    return !path.empty() && ::stat(path.c_str(), &out) == 0;
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b)
{
    if (a.empty() || b.empty()) {
        return false;
    }
    if (a == b) {
        return true;
    }
    struct stat sa {};
    struct stat sb {};
    const bool hasA = Identity(a, sa);
    const bool hasB = Identity(b, sb);
    // If only one of the two paths can be stat'ed, the result is false.
    if (hasA || hasB) {
        return hasA && hasB && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    }
    const std::filesystem::path pa = std::filesystem::path(a).lexically_normal();
    const std::filesystem::path pb = std::filesystem::path(b).lexically_normal();
    // Differing file names, or an empty one such as that of "a/", fall back to comparing the
    // normalized paths exactly.
    if (pa.filename() != pb.filename() || pa.filename().empty()) {
        return pa == pb;
    }
    std::string folderA = pa.parent_path().string();
    std::string folderB = pb.parent_path().string();
    // A bare name like "x.txt" has no parent, so it is taken to be in the current folder.
    if (folderA.empty()) {
        folderA = ".";
    }
    if (folderB.empty()) {
        folderB = ".";
    }
    if (folderA == folderB) {
        return true;
    }
    struct stat fa {};
    struct stat fb {};
    // Missing folders never match here, because both must stat successfully.
    return Identity(folderA, fa) && Identity(folderB, fb) && fa.st_dev == fb.st_dev && fa.st_ino == fb.st_ino;
}

}  // namespace platform
