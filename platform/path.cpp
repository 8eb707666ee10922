// Path questions answered lexically, with the file system consulted only for existence and identity.
#include "platform/path.h"

#include "platform/file.h"

#include <unistd.h>

#include <vector>

namespace platform {

namespace {

// Start of the extension's dot in path, or npos.
size_t ExtensionDot(const std::string& path)
{
    // The dot must fall inside the last name and after its first character: in "a.b/c" the dot at
    // 1 lies before nameStart 4, and in ".profile" it equals nameStart 0, so both give npos.
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot <= nameStart) {
        return std::string::npos;
    }
    return dot;
}

}  // namespace

bool IsBareName(const std::string& path)
{
    return path.find('/') == std::string::npos;
}

std::string FolderPart(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    // Steps back over every "/" that runs into the last one, so "a//b" gives "a"; reaching index 0
    // means only slashes precede the name ("//x"), which gives "/".
    while (slash > 0 && path[slash - 1] == '/') {
        --slash;
    }
    if (slash == 0) {
        return "/";
    }
    return path.substr(0, slash);
}

std::string FileNamePart(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string TitleOf(const std::string& path)
{
    return FileNamePart(path);
}

std::string Combine(const std::string& folder, const std::string& name)
{
    if (folder.empty()) {
        return name;
    }
    if (name.empty()) {
        return folder;
    }
    // An absolute name does not depend on the folder, so the folder is dropped.
    if (name.front() == '/') {
        return name;
    }
    if (folder.back() == '/') {
        return folder + name;
    }
    return folder + "/" + name;
}

bool Exists(const std::string& path)
{
    FileStat st;
    return StatPath(path, st);
}

bool IsFolder(const std::string& path)
{
    FileStat st;
    return StatPath(path, st) && st.isDirectory;
}

bool IsRelative(const std::string& path)
{
    return path.empty() || path.front() != '/';
}

std::string NormalizePath(const std::string& path)
{
    if (path.empty()) {
        return {};
    }
    const bool absolute = path.front() == '/';
    std::vector<std::string> parts;
    size_t pos = 0;
    // The `<=` lets a path ending in "/" produce one last empty part; pos then passes size and the
    // loop ends.
    while (pos <= path.size()) {
        size_t next = path.find('/', pos);
        if (next == std::string::npos) {
            next = path.size();
        }
        const std::string part = path.substr(pos, next - pos);
        pos = next + 1;
        if (part.empty() || part == ".") {
            continue;
        }
        // ".." removes the previous real name; with nothing to remove it stays in a relative path
        // ("a/../../b" gives "../b") and is dropped at the root of an absolute one.
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (!absolute) {
                parts.push_back(part);
            }
            continue;
        }
        parts.push_back(part);
    }
    if (parts.empty()) {
        return absolute ? std::string(1, '/') : std::string(1, '.');
    }
    std::string out;
    for (const std::string& part : parts) {
        // The separator goes before every part of an absolute path but only between parts of a
        // relative one.
        if (absolute || !out.empty()) {
            out.push_back('/');
        }
        out.append(part);
    }
    return out;
}

std::string AbsolutePath(const std::string& path)
{
    if (!IsRelative(path)) {
        return NormalizePath(path);
    }
    // The buffer doubles while getcwd reports ERANGE; once it has grown past 1 MiB, or on any
    // other error, the empty result reports failure.
    std::string cwd(4096, '\0');
    while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
        if (errno != ERANGE || cwd.size() > (1u << 20)) {
            return {};
        }
        cwd.resize(cwd.size() * 2);
    }
    // getcwd writes a terminated string into the larger buffer; the text is cut at its terminator.
    cwd.resize(cwd.find('\0'));
    return NormalizePath(Combine(cwd, path));
}

bool SameFile(const std::string& a, const std::string& b)
{
    if (a.empty() || b.empty()) {
        return false;
    }
    const std::string absA = AbsolutePath(a);
    // An empty absA means the current folder was unreadable; the comparison is then skipped and
    // only the stat check below can answer.
    if (!absA.empty() && absA == AbsolutePath(b)) {
        return true;
    }
    FileStat sa;
    FileStat sb;
    // Both must exist; a missing file makes the answer false.
    return StatPath(a, sa) && StatPath(b, sb) && sa.device == sb.device && sa.inode == sb.inode;
}

bool HasDotComponent(const std::string& path)
{
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t next = path.find('/', pos);
        if (next == std::string::npos) {
            next = path.size();
        }
        const size_t len = next - pos;
        // Only a whole component counts: "..a" or "a." is not matched, and the empty parts between
        // "//" are skipped.
        if ((len == 1 && path[pos] == '.') || (len == 2 && path[pos] == '.' && path[pos + 1] == '.')) {
            return true;
        }
        pos = next + 1;
    }
    return false;
}

std::string ExtensionOf(const std::string& path)
{
    const size_t dot = ExtensionDot(path);
    return dot == std::string::npos ? std::string() : path.substr(dot);
}

std::string ReplaceExtension(const std::string& path, const std::string& ext)
{
    const size_t dot = ExtensionDot(path);
    // With no extension the whole path is kept, so the new extension is added after it.
    std::string out = dot == std::string::npos ? path : path.substr(0, dot);
    if (!ext.empty()) {
        if (ext.front() != '.') {
            out += '.';
        }
        out += ext;
    }
    return out;
}

}  // namespace platform
