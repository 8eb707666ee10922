// Suffix insertion, file-name parts and dialog captions for the operation dialogs.
#include "dialogs/suggested_names.h"

size_t FindExtensionPosition(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.rfind('.');
    // A dot at or before the name's start lies in a folder name or leads the name: "/a.b/c" gives
    // 6, its length, and so does "/x/.profile".
    if (dot == std::string::npos || dot <= nameStart) {
        return path.size();
    }
    return dot;
}

std::string InsertNameSuffix(std::string name, const char* suffix)
{
    if (suffix == nullptr || *suffix == '\0') {
        return name;
    }
    name.insert(FindExtensionPosition(name), suffix);
    return name;
}

std::string StripPathToName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string MakeDialogCaption(const std::string& title, const std::string& sourcePath)
{
    // The search for a slash starts at index 1, so a path whose only slash is its first character,
    // such as "/sales.csv", gets the bare title.
    if (sourcePath.size() < 2 || sourcePath.find('/', 1) == std::string::npos) {
        return title;
    }
    return title + ": " + StripPathToName(sourcePath);
}
