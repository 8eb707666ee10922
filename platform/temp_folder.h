// The per-user private folder for temporary files (the preview file lives there).
#pragma once

#include <string>

namespace platform {

// "$XDG_RUNTIME_DIR/vantrel" when that variable names an existing absolute folder, else
// "/tmp/vantrel-<uid>"; created with mode 0700 when missing. Refuses (returns empty and sets *error)
// when the path exists but is a symbolic link, is not a folder, is not owned by the user or has a
// mode other than 0700, so that no other user can plant or read files there. Checked at every call.
std::string PrivateTempFolder(std::string* error = nullptr);

// The path PrivateTempFolder would use, without creating or checking anything.
std::string PrivateTempFolderPath();

// PrivateTempFolder() + "/preview.tmp"; empty when the folder is refused.
std::string PreviewTempPath(std::string* error = nullptr);

}  // namespace platform
