// Result-file name checks: completion of bare names, refusal of unusable paths and of the sources.
#include "dialogs/result_file_names.h"

#include "engine/common/string_utils.h"
#include "platform/message_box.h"
#include "platform/path.h"
#include "platform/temp_folder.h"

namespace {

// Every refusal uses an OK box with the warning icon.
constexpr unsigned kWarning = platform::MB_OK | platform::MB_ICONWARNING;
constexpr const char* kInvalidPath = "Invalid file path.";

}  // namespace

bool CheckResultFileNames(std::string& resultName, const std::vector<std::string>& sourcePaths,
                          platform::MessageBoxService& messages)
{
    // Tested first, so the back() call below never sees an empty name.
    if (resultName.empty()) {
        messages.MessageBox("Please specify a file name for the result file.", kWarning);
        return false;
    }
    if (platform::IsBareName(resultName)) {
        if (sourcePaths.empty()) {
            messages.MessageBox("Please specify a file name with full path.", kWarning);
            return false;
        }
        // Only the first source's folder is used, and only when that folder exists.
        const std::string folder = platform::FolderPart(sourcePaths.front());
        if (!folder.empty() && platform::IsFolder(folder)) {
            resultName = platform::Combine(folder, resultName);
        }
    }
    // A bare name whose source folder was unusable has no folder part and ends here too.
    if (platform::IsRelative(resultName) || platform::HasDotComponent(resultName) || resultName.back() == '/' ||
        !platform::IsFolder(platform::FolderPart(resultName)) || platform::IsFolder(resultName)) {
        messages.MessageBox(kInvalidPath, kWarning);
        return false;
    }
    for (size_t i = 0; i < sourcePaths.size(); ++i) {
        // Also the same file under another spelling, through a symbolic link or a hard link: writing the
        // result would truncate the source.
        if (platform::SameFile(resultName, sourcePaths[i])) {
            // The first source gets its own wording; any later match says "one of the source
            // files".
            messages.MessageBox(std::string("Invalid result file name.\nResult file cannot be the same as ") +
                                    (i == 0 ? "the source file." : "one of the source files."),
                                kWarning);
            return false;
        }
    }
    if (platform::Exists(resultName)) {
        const std::string question = FormatStd("%s already exists.\nDo you want to replace it?",
                                               platform::FileNamePart(resultName).c_str());
        // The second button (No) is the default, so pressing Enter does not replace the file. Any
        // answer other than Yes refuses the name.
        const int answer = messages.MessageBox(question,
                                               platform::MB_YESNO | platform::MB_ICONWARNING | platform::MB_DEFBUTTON2);
        if (answer != platform::IDYES) {
            return false;
        }
    }
    return true;
}

bool CheckResultFileName(std::string& resultName, const std::string& sourcePath, platform::MessageBoxService& messages)
{
    std::vector<std::string> sources;
    // An empty path is not passed on, so a bare name gets the "full path" message instead of
    // completion in an empty folder.
    if (!sourcePath.empty()) {
        sources.push_back(sourcePath);
    }
    return CheckResultFileNames(resultName, sources, messages);
}

std::string GetPreviewTempPath(std::string_view tempFolder)
{
    const std::string folder(tempFolder);
    // Callers get the empty text instead of a path in a missing or unset folder, and must test for
    // it.
    if (folder.empty() || !platform::IsFolder(folder)) {
        return {};
    }
    return platform::Combine(folder, "preview.tmp");
}

std::string GetPreviewTempPath()
{
    return GetPreviewTempPath(platform::PrivateTempFolder());
}
