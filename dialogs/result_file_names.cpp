// Result-file name checks: completion of bare names, refusal of unusable paths and of the sources.
#include "dialogs/result_file_names.h"

#include "engine/string_utils.h"
#include "platform/message_box.h"

#include <sys/stat.h>

namespace {

constexpr unsigned kWarning = platform::MB_OK | platform::MB_ICONWARNING;
constexpr const char* kInvalidPath = "Invalid file path.";

bool StatPath(const std::string& path, struct stat& st)
{
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool IsFolder(const std::string& path)
{
    struct stat st {};
    return StatPath(path, st) && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path)
{
    struct stat st {};
    return StatPath(path, st);
}

// The folder of a path without its last component: "/a/b.csv" gives "/a", "/b.csv" gives "/", and a
// name without a slash gives the empty text.
std::string FolderPart(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string FileNamePart(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A "." or ".." component; a dot inside a name (".hidden", "a.b") is fine.
bool HasDotComponent(const std::string& path)
{
    std::vector<std::string> parts;
    SplitString(path, "/", parts, kSplitKeepAll);
    for (const std::string& part : parts) {
        if (part == "." || part == "..") {
            return true;
        }
    }
    return false;
}

bool SameFile(const std::string& a, const std::string& b)
{
    if (a == b) {
        return true;
    }
    struct stat sa {};
    struct stat sb {};
    return StatPath(a, sa) && StatPath(b, sb) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

bool CheckResultFileNames(std::string& resultName, const std::vector<std::string>& sourcePaths,
                          platform::MessageBoxService& messages)
{
    if (resultName.empty()) {
        messages.MessageBox("Please specify a file name for the result file.", kWarning);
        return false;
    }
    if (resultName.find('/') == std::string::npos) {
        if (sourcePaths.empty()) {
            messages.MessageBox("Please specify a file name with full path.", kWarning);
            return false;
        }
        const std::string folder = FolderPart(sourcePaths.front());
        if (!folder.empty() && IsFolder(folder)) {
            resultName = folder == "/" ? "/" + resultName : folder + "/" + resultName;
        }
    }
    // A bare name whose source folder was unusable has no folder part and ends here too.
    if (resultName.front() != '/' || HasDotComponent(resultName) || resultName.back() == '/' ||
        !IsFolder(FolderPart(resultName)) || IsFolder(resultName)) {
        messages.MessageBox(kInvalidPath, kWarning);
        return false;
    }
    for (size_t i = 0; i < sourcePaths.size(); ++i) {
        if (SameFile(resultName, sourcePaths[i])) {
            messages.MessageBox(std::string("Invalid result file name.\nResult file cannot be the same as ") +
                                    (i == 0 ? "the source file." : "one of the source files."),
                                kWarning);
            return false;
        }
    }
    if (Exists(resultName)) {
        const std::string question =
            FormatStd("%s already exists.\nDo you want to replace it?", FileNamePart(resultName).c_str());
        const int answer = messages.MessageBox(
            question, platform::MB_YESNO | platform::MB_ICONWARNING | platform::MB_DEFBUTTON2);
        if (answer != platform::IDYES) {
            return false;
        }
    }
    return true;
}

bool CheckResultFileName(std::string& resultName, const std::string& sourcePath,
                         platform::MessageBoxService& messages)
{
    std::vector<std::string> sources;
    if (!sourcePath.empty()) {
        sources.push_back(sourcePath);
    }
    return CheckResultFileNames(resultName, sources, messages);
}

std::string GetPreviewTempPath(std::string_view tempFolder)
{
    const std::string folder(tempFolder);
    if (folder.empty() || !IsFolder(folder)) {
        return {};
    }
    return folder.back() == '/' ? folder + "preview.tmp" : folder + "/preview.tmp";
}
