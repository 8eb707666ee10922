// The shared check of result-file names typed in the operation dialogs, and the preview file's path.
//
// Free of widgets: messages go through the message-box service, so tests script the answers. UI thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {
class MessageBoxService;
}

// Checks `resultName` before an operation writes to it; true when it may be used. A bare file name is
// completed with the folder of the first source path and written back. Refuses, with its own message
// (warning icon): an empty name, a bare name without a source, a relative path or one with a "." or ".."
// component, a missing folder, an existing folder, and a name that is one of the sources: the same
// text, or the same file through another spelling, a symbolic link or a hard link (device and inode).
// Asks before an existing file is replaced; No gives false.
bool CheckResultFileNames(std::string& resultName, const std::vector<std::string>& sourcePaths,
                          platform::MessageBoxService& messages);

// The same with one source path; an empty path counts as no source.
bool CheckResultFileName(std::string& resultName, const std::string& sourcePath, platform::MessageBoxService& messages);

// "preview.tmp" in the user's private temporary folder; empty when that folder is refused.
std::string GetPreviewTempPath();

// "preview.tmp" in `tempFolder`, or the empty text when that folder is empty or not an existing folder.
std::string GetPreviewTempPath(std::string_view tempFolder);
