// The one check every whole-file operation makes before it opens a result file: the target must not be
// a file the operation reads, nor an open document that is modified or busy (both listed on the UI
// thread when the operation is launched).
#pragma once

#include <string>
#include <vector>

// The files a run's results must not replace.
struct ProtectedPaths {
    std::vector<std::string> paths;
};

// Two names of one file: the same file on disk (a hard or symbolic link), the same path however it is
// spelled, or the same place once symbolic links are followed (a link to a file not made yet).
bool SameResultFile(const std::string& a, const std::string& b);

// "" when `target` may be written; otherwise the reason shown with the refusal. An empty target is
// refused too.
std::string CheckResultTarget(const std::string& target, const std::vector<std::string>& protectedPaths);
inline std::string CheckResultTarget(const std::string& target, const ProtectedPaths& protectedPaths)
{
    return CheckResultTarget(target, protectedPaths.paths);
}
