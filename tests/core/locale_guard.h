// Sets the process locale for one test and puts the previous one back.
#pragma once

#include <clocale>
#include <string>

namespace test_support {

class ProcessLocaleGuard {
public:
    ProcessLocaleGuard() : saved_(std::setlocale(LC_ALL, nullptr)) {}
    ~ProcessLocaleGuard() { std::setlocale(LC_ALL, saved_.c_str()); }
    ProcessLocaleGuard(const ProcessLocaleGuard&) = delete;
    ProcessLocaleGuard& operator=(const ProcessLocaleGuard&) = delete;

    // Switches to the first German UTF-8 locale the system has; false when it has none.
    bool UseGerman()
    {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
            if (std::setlocale(LC_ALL, name) != nullptr) {
                return true;
            }
        }
        return false;
    }

private:
    std::string saved_;
};

}  // namespace test_support
