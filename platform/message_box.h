// Placeholder of the message-box seam until the platform layer lands (replaced by it on merge).
#pragma once

#include <deque>
#include <string>
#include <vector>

namespace platform {

inline constexpr unsigned MB_OK = 0x00000000u;
inline constexpr unsigned MB_OKCANCEL = 0x00000001u;
inline constexpr unsigned MB_YESNO = 0x00000004u;
inline constexpr unsigned MB_ICONWARNING = 0x00000030u;
inline constexpr unsigned MB_ICONINFORMATION = 0x00000040u;
inline constexpr unsigned MB_DEFBUTTON2 = 0x00000100u;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

class MessageBoxService {
public:
    virtual ~MessageBoxService() = default;
    virtual int MessageBox(const std::string& text, unsigned flags) = 0;
};

class ScriptedMessageBox : public MessageBoxService {
public:
    struct Shown {
        std::string text;
        unsigned flags;
    };
    int MessageBox(const std::string& text, unsigned flags) override
    {
        shown.push_back({text, flags});
        if (answers.empty()) {
            return (flags & 0xFu) == MB_YESNO ? IDYES : IDOK;
        }
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    std::vector<Shown> shown;
    std::deque<int> answers;
};

}  // namespace platform
