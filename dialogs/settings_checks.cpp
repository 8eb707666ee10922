// Checks of the settings dialogs: the null replacement character, number ranges, the import/export file.
#include "dialogs/settings_checks.h"

#include <charconv>

#include "dialogs/result_file_names.h"
#include "engine/string_utils.h"
#include "platform/message_box.h"
#include "platform/path.h"

namespace {

// Windows-1252 bytes 0x80 to 0x9F; 0 where the codec leaves the byte undefined.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

bool BreaksRows(int byte)
{
    return byte == 0 || byte == 10 || byte == 13 || byte == 30 || byte == 31;
}

}  // namespace

int SingleByteOf(char32_t codePoint)
{
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) {
        return static_cast<int>(codePoint);
    }
    for (int i = 0; i < 32; ++i) {
        if (kCp1252High[i] != 0 && kCp1252High[i] == codePoint) {
            return 0x80 + i;
        }
    }
    return -1;
}

char32_t NullReplacementCharacter(int stored)
{
    const int byte = stored & 0xFF;
    if (byte >= 0x80 && byte <= 0x9F) {
        return kCp1252High[byte - 0x80];
    }
    return static_cast<char32_t>(byte);
}

bool CheckNullReplacement(char32_t codePoint, int& stored, platform::MessageBoxService& messages)
{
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
    stored = static_cast<int>(static_cast<signed char>(static_cast<unsigned char>(byte)));
    return true;
}

bool ParseIntInRange(const std::string& text, int low, int high, int& value, platform::MessageBoxService& messages)
{
    std::string_view digits = text;
    while (!digits.empty() && (digits.front() == ' ' || digits.front() == '\t')) {
        digits.remove_prefix(1);
    }
    while (!digits.empty() && (digits.back() == ' ' || digits.back() == '\t')) {
        digits.remove_suffix(1);
    }
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
    }
    long long number = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (digits.empty() || result.ec == std::errc::invalid_argument || result.ptr != digits.data() + digits.size()) {
        messages.MessageBox("Please enter an integer.", platform::MB_OK | platform::MB_ICONWARNING);
        return false;
    }
    if (result.ec == std::errc::result_out_of_range || number < low || number > high) {
        messages.MessageBox(FormatStd("Enter an integer between %d and %d.", low, high),
                            platform::MB_OK | platform::MB_ICONWARNING);
        return false;
    }
    value = static_cast<int>(number);
    return true;
}

bool CheckImpExpFileName(int direction, std::string& fileName, platform::MessageBoxService& messages)
{
    if (fileName.empty()) {
        messages.MessageBox("File name missing.", platform::MB_OK);
        return false;
    }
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
        return CheckResultFileName(fileName, std::string(), messages);
    }
    if (!platform::Exists(fileName) || platform::IsFolder(fileName)) {
        messages.MessageBox(FormatStd("Unable to find settings file: %s", fileName.c_str()),
                            platform::MB_OK | platform::MB_ICONWARNING);
        return false;
    }
    return true;
}
