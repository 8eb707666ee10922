// Whether two path texts name one file, however they are spelled.
#pragma once

#include <string>

namespace platform {

// True when `a` and `b` name one file: for two existing files the same device and inode (a symbolic
// or hard link, "a//b", "./a"); for names of files not made yet the same file name in the same
// folder (the folders compared the same way). An existing file and a missing one differ.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace platform
