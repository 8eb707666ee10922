// Sets the process locale for one test and puts the previous one back.
#pragma once

#include <algorithm>
#include <clocale>
#include <string>

namespace test_support {

class ProcessLocaleGuard {
public:
    ProcessLocaleGuard() : saved_(std::setlocale(LC_ALL, nullptr)) {}
    ~ProcessLocaleGuard() { std::setlocale(LC_ALL, saved_.c_str()); }
    ProcessLocaleGuard(const ProcessLocaleGuard&) = delete;
    ProcessLocaleGuard& operator=(const ProcessLocaleGuard&) = delete;

    // Switches to the first German UTF-8 locale the system has; false when it has none. A member, so that
    // only a guard that puts the locale back can switch it.
    bool UseGerman()  // NOLINT(readability-convert-member-functions-to-static): called on the restoring guard
    {
        static constexpr const char* kNames[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE"};
        return std::ranges::any_of(kNames, [](const char* name) { return std::setlocale(LC_ALL, name) != nullptr; });
    }

private:
    std::string saved_;
};

}  // namespace test_support
