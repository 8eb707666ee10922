// The checks of the Settings, Grid Settings and Import/Export dialogs, free of widgets: messages go
// through the message-box service, so tests script the answers. UI thread.
#pragma once

#include <string>

namespace platform {
class MessageBoxService;
}

// The byte that stands for `codePoint` in the program's single-byte document codec (Windows-1252), or
// -1 when that codec has no single byte for it.
int SingleByteOf(char32_t codePoint);

// The "Other:" character of the null replacement, typed as `codePoint` (0 for an empty edit). Gives the
// value stored in ReplaceNullsWith (a signed 8-bit value: bytes 128 to 255 are -128 to -1) and true,
// or shows why it cannot be used and gives false: an empty edit, a character without a single byte,
// and the bytes 0, 10, 13, 30 and 31, which end rows or mark fields and would break them.
bool CheckNullReplacement(char32_t codePoint, int& stored, platform::MessageBoxService& messages);

// The character the "Other:" edit shows for a stored ReplaceNullsWith value (0 when it has none); a
// value stored as a signed byte (-128 to -1) is the byte 128 to 255.
char32_t NullReplacementCharacter(int stored);

// A whole number typed into a field with a range, read like the dialog data exchange reads it: blanks
// around it allowed, an optional sign. Shows "Enter an integer." or "Enter an integer between
// %d and %d." and gives false when it does not fit.
bool ParseIntInRange(const std::string& text, int low, int high, int& value, platform::MessageBoxService& messages);

// The file name of the Import/Export dialog (direction 0 import, 1 export). The first failed check shows
// its message and gives false: an empty name, a bare name, a relative path or one with a "." or ".."
// component, for export the result-file check (which asks before an existing file is replaced), for
// import a file that does not exist or is a folder.
bool CheckImpExpFileName(int direction, std::string& fileName, platform::MessageBoxService& messages);
