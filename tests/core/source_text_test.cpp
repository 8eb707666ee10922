// The program's own text files are UTF-8 throughout: a Windows byte in a source file (or in a message
// built from one) shows as a replacement character wherever the text reaches the user.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "dialogs/extract_dlg_checks.h"

namespace {

// The length of the well-formed UTF-8 sequence at `at` (overlong forms, surrogates and values above
// U+10FFFF are not), or 0.
size_t Utf8SequenceAt(const std::string& text, size_t at)
{
    const auto byte = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    const unsigned lead = byte(at);
    const auto continuation = [&](size_t i, unsigned low, unsigned high) { return byte(i) >= low && byte(i) <= high; };
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return continuation(at + 1, 0x80, 0xBF) ? 2 : 0;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        const unsigned low = lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned high = lead == 0xED ? 0x9F : 0xBF;
        return continuation(at + 1, low, high) && continuation(at + 2, 0x80, 0xBF) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const unsigned low = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned high = lead == 0xF4 ? 0x8F : 0xBF;
        return continuation(at + 1, low, high) && continuation(at + 2, 0x80, 0xBF) && continuation(at + 3, 0x80, 0xBF)
                   ? 4
                   : 0;
    }
    return 0;
}

// The offset of the first byte that starts no well-formed sequence, or npos.
size_t FirstInvalidUtf8(const std::string& text)
{
    for (size_t at = 0; at < text.size();) {
        const size_t length = Utf8SequenceAt(text, at);
        if (length == 0) {
            return at;
        }
        at += length;
    }
    return std::string::npos;
}

TEST(SourceText, TheValidatorKnowsWellFormedUtf8)
{
    struct Case {
        std::string text;
        size_t firstInvalid;
    };
    const Case cases[] = {
        {"plain", std::string::npos},
        {"A \xE2\x80\x93 Z", std::string::npos},  // en dash
        {"\xF0\x9F\x98\x80", std::string::npos},  // U+1F600
        {"A \x96 Z", 2},                          // the Windows en dash byte
        {"caf\xE9", 3},                           // Latin-1 é
        {"\xC0\xAF", 0},                          // overlong "/"
        {"\xED\xA0\x80", 0},                      // surrogate
        {"\xE2\x80", 0},                          // cut short
        {"\xF4\x90\x80\x80", 0},                  // above U+10FFFF
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FirstInvalidUtf8(c.text), c.firstInvalid) << c.text;
    }
}

// Every text file of the source tree: code, build files, scripts, resources and test data.
TEST(SourceText, EveryFileOfTheSourceTreeIsUtf8)
{
    namespace fs = std::filesystem;
    const fs::path root = VANTREL_SOURCE_DIR;
    const std::set<std::string> textExtensions = {".cpp", ".h",   ".cmake", ".txt",  ".md", ".in", ".qrc",
                                                  ".svg", ".ini", ".csv",   ".html", ".sh", ".py", ""};
    int checked = 0;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error); it != fs::recursive_directory_iterator();
         it.increment(error)) {
        const fs::path& path = it->path();
        // Version control and build folders hold what the build made, not sources; the fuzz corpora are
        // inputs of any bytes on purpose.
        const std::string name = path.filename().string();
        const bool fuzzCorpus = name == "corpus" && path.parent_path().filename() == "fuzz";
        if (it->is_directory() && (name.rfind('.', 0) == 0 || name.rfind("build", 0) == 0 || fuzzCorpus)) {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file() || !textExtensions.contains(path.extension().string())) {
            continue;
        }
        std::ifstream in(path, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t bad = FirstInvalidUtf8(text);
        EXPECT_EQ(bad, std::string::npos) << path.string() << ": byte " << bad << " is not UTF-8";
        ++checked;
    }
    EXPECT_FALSE(error) << error.message();
    EXPECT_GT(checked, 0) << "no source files under " << root.string();
}

// Messages with characters beyond ASCII carry them as UTF-8, never as Windows bytes.
TEST(SourceText, MessagesSpellTheirDashesInUtf8)
{
    EXPECT_EQ(std::string(kExtractSettingsNameStart),
              "Save settings name must start with:\nA \xE2\x80\x93 Z, a \xE2\x80\x93 z or 0 \xE2\x80\x93 9.");
    EXPECT_EQ(FirstInvalidUtf8(kExtractSettingsNameStart), std::string::npos);
}

}  // namespace
