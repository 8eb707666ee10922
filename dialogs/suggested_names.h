// Result-file names that the operation dialogs suggest, and their captions: plain text functions.
#pragma once

#include <string>

// Index of the extension's dot in the last path component ("/a.b/c.tar.gz" gives the last dot), or the
// length of the text when that component has none. A leading dot (".profile") starts a name, not an
// extension.
size_t FindExtensionPosition(const std::string& path);

// `name` with `suffix` inserted right before its extension (at its end without one); a null or empty
// suffix leaves it unchanged. "/data/sales.csv" with "-sorted" gives "/data/sales-sorted.csv".
std::string InsertNameSuffix(std::string name, const char* suffix);

// The last path component ("/data/sales.csv" gives "sales.csv").
std::string StripPathToName(const std::string& path);

// The caption of an operation dialog: the title, ": " and the source's file name, or the title alone
// when the path holds no folder separator after its first character.
std::string MakeDialogCaption(const std::string& title, const std::string& sourcePath);
