// Checks of the settings dialogs: the null replacement character, number ranges, the import/export file.
#include "dialogs/settings_checks.h"

#include <charconv>

#include "dialogs/result_file_names.h"
#include "engine/common/string_utils.h"
#include "engine/reading/code_page.h"
#include "platform/message_box.h"
#include "platform/path.h"

namespace {

bool BreaksRows(int byte)
{
    // NUL, line feed, carriage return and the bytes 30 and 31; a replacement equal to any of them
    // would split or merge rows or fields.
    return byte == 0 || byte == 10 || byte == 13 || byte == 30 || byte == 31;
}

}  // namespace

int SingleByteOf(char32_t codePoint)
{
    // These ranges are the same in Windows-1252 and Unicode, so the code point is itself the byte.
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) {
        return static_cast<int>(codePoint);
    }
    // The C1 controls are no character of the code page, even where an unassigned byte maps to one.
    if (codePoint <= 0x9F) {
        return -1;
    }
    // Above 0xFF, only the bytes 0x80-0x9F can map to other code points, so a reverse search over
    // those 32 bytes finds the byte, if one exists.
    for (int byte = 0x80; byte <= 0x9F; ++byte) {
        if (Windows1252CodePoint(static_cast<unsigned char>(byte)) == codePoint) {
            return byte;
        }
    }
    return -1;
}

char32_t NullReplacementCharacter(int stored)
{
    // Masking turns a signed value back into its byte, for example -23 into 233, before the byte
    // is looked up.
    const char32_t character = Windows1252CodePoint(static_cast<unsigned char>(stored & 0xFF));
    // A byte that maps to a C1 control has no character, so the edit shows nothing for it.
    return character >= 0x80 && character <= 0x9F ? 0 : character;
}

bool CheckNullReplacement(char32_t codePoint, int& stored, platform::MessageBoxService& messages)
{
    // Zero is how the caller passes an empty edit.
    if (codePoint == 0) {
        messages.MessageBox("Please specify with which character to replace Nulls if found.", platform::MB_OK);
        return false;
    }
    const int byte = SingleByteOf(codePoint);
    if (byte < 0 || BreaksRows(byte)) {
        messages.MessageBox("This character cannot replace Nulls.\nPlease specify a single-byte character that "
                            "is not a line break or a field mark.",
                            platform::MB_OK | platform::MB_ICONWARNING);
        return false;
    }
    // Codes above 127 are kept as signed bytes (-128 to -1), the form loading the settings gives too.
    stored = byte > 127 ? byte - 256 : byte;
    return true;
}

bool ParseIntInRange(const std::string& text, int low, int high, int& value, platform::MessageBoxService& messages)
{
    std::string_view digits = text;
    // Only spaces and tabs count as blanks here.
    while (!digits.empty() && (digits.front() == ' ' || digits.front() == '\t')) {
        digits.remove_prefix(1);
    }
    while (!digits.empty() && (digits.back() == ' ' || digits.back() == '\t')) {
        digits.remove_suffix(1);
    }
    // A leading '+' is removed by hand; a '-' is left in place for from_chars to read.
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
    }
    long long number = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // An empty text, a text with no digits or a text with anything after the number is not an
    // integer at all.
    if (digits.empty() || result.ec == std::errc::invalid_argument || result.ptr != digits.data() + digits.size()) {
        messages.MessageBox("Enter an integer.", platform::MB_OK | platform::MB_ICONWARNING);
        return false;
    }
    // A number too large even for long long gets the range message, not the integer message, like
    // any other value outside low..high.
    if (result.ec == std::errc::result_out_of_range || number < low || number > high) {
        messages.MessageBox(FormatStd("Enter an integer between %d and %d.", low, high),
                            platform::MB_OK | platform::MB_ICONWARNING);
        return false;
    }
    // The value lies in low..high, so the cast to int cannot wrap.
    value = static_cast<int>(number);
    return true;
}

bool CheckImpExpFileName(int direction, std::string& fileName, platform::MessageBoxService& messages)
{
    if (fileName.empty()) {
        messages.MessageBox("File name missing.", platform::MB_OK);
        return false;
    }
    // The checks run in this order and stop at the first failure, so each message names the first
    // fault found.
    if (platform::IsBareName(fileName)) {
        messages.MessageBox("Please specify a file name with full path.", platform::MB_OK | platform::MB_ICONWARNING);
        return false;
    }
    // Only "." and ".." components count: a hidden folder ("/home/u/.config/x") is an ordinary path.
    if (platform::IsRelative(fileName) || platform::HasDotComponent(fileName)) {
        messages.MessageBox("Invalid file path.", platform::MB_OK | platform::MB_ICONWARNING);
        return false;
    }
    if (direction == 1) {
        // For export, the result-file check decides the answer and shows its own messages; the
        // empty second argument is passed as it stands.
        return CheckResultFileName(fileName, std::string(), messages);
    }
    // For import, the file must already exist and must not be a folder.
    if (!platform::Exists(fileName) || platform::IsFolder(fileName)) {
        messages.MessageBox(FormatStd("Unable to find settings file: %s", fileName.c_str()),
                            platform::MB_OK | platform::MB_ICONWARNING);
        return false;
    }
    return true;
}
