// Fuzzes the INI codec: parse, serialise and parse again reads the same, and writes read back.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_support.h"
#include "platform/ini_codec.h"

namespace {

using fuzz::Check;
using fuzz::Same;

// Both files hold the same sections, keys and values.
void CheckSame(const platform::IniFile& a, const platform::IniFile& b)
{
    Check(a.Sections() == b.Sections());
    for (const std::string& section : a.Sections()) {
        Check(a.Keys(section) == b.Keys(section));
        for (const std::string& key : a.Keys(section)) {
            Check(a.GetString(section, key) == b.GetString(section, key));
            Check(a.GetInt(section, key, 7) == b.GetInt(section, key, 7));
        }
    }
}

platform::IniFile Reparsed(const platform::IniFile& file)
{
    platform::IniFile again;
    Check(again.Parse(file.Serialize()));
    Check(again.Serialize() == file.Serialize());
    CheckSame(file, again);
    return again;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    const std::string section = in.ConsumeRandomLengthString(12);
    const std::string key = in.ConsumeRandomLengthString(12);
    const std::string value = in.ConsumeRandomLengthString(24);
    const int number = in.ConsumeIntegral<int>();
    const std::string text = in.ConsumeRemainingBytesAsString();

    platform::IniFile file;
    Check(file.Parse(text));
    platform::IniFile again = Reparsed(file);

    // A write either is refused and changes nothing, or reads back, also after a round trip.
    const std::string before = file.Serialize();
    if (file.WriteString(section, key, value)) {
        Check(file.HasKey(section, key) && file.GetString(section, key) == value);
        const platform::IniFile reread = Reparsed(file);
        Check(reread.GetString(section, key) == value);
    } else {
        Check(file.Serialize() == before);
    }
    if (file.WriteInt(section, key, number)) {
        Check(file.GetInt(section, key, number == 0 ? 1 : 0) == number);
        Reparsed(file);
    }
    // Writes into the sections and keys the text already has.
    for (const std::string& s : again.Sections()) {
        for (const std::string& k : again.Keys(s)) {
            if (again.WriteString(s, k, value)) {
                Check(again.GetString(s, k) == value);
            }
        }
    }
    Reparsed(again);
    if (file.DeleteKey(section, key)) {
        Reparsed(file);
    }
    for (const std::string& s : again.Sections()) {
        again.DeleteSection(s);
        Reparsed(again);
    }
    return 0;
}
