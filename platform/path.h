// Questions about POSIX paths: name parts, joining, lexical normalisation and file identity.
#pragma once

#include <string>

namespace platform {

// True when the text holds no "/" (a name to be looked up in a folder, not a path); the empty text
// counts as bare.
bool IsBareName(const std::string& path);

// The folder part: the text before the last "/" with trailing "/" removed; "/" for a file in the root;
// empty for a bare name. "a/b/c.csv" -> "a/b", "/c.csv" -> "/", "c.csv" -> "".
std::string FolderPart(const std::string& path);

// The text after the last "/" (the whole text for a bare name; empty when it ends in "/").
std::string FileNamePart(const std::string& path);

// The file name without its folder; the same as FileNamePart (the name a window caption shows).
std::string TitleOf(const std::string& path);

// Joins a folder and a name with exactly one "/". An absolute name is returned as it is; an empty
// side returns the other.
std::string Combine(const std::string& folder, const std::string& name);

bool Exists(const std::string& path);
bool IsFolder(const std::string& path);
// True for everything that does not start with "/" (the empty text included).
bool IsRelative(const std::string& path);

// Collapses repeated "/", "." components and "name/.." pairs without touching the file system.
// ".." at the start of a relative path stays; "/.." is "/". A trailing "/" is dropped (except for
// "/"). "" stays "", a relative path that collapses to nothing is ".".
std::string NormalizePath(const std::string& path);

// The path made absolute against the current folder and normalised lexically; symbolic links are not
// resolved. Empty when the current folder cannot be read.
std::string AbsolutePath(const std::string& path);

// Two paths name the same file: the same normalised absolute path (compared case-sensitively, as this
// system compares names), or, when both exist, the same device and inode (a symbolic or hard link).
bool SameFile(const std::string& a, const std::string& b);

// True when a component of the path is "." or "..".
bool HasDotComponent(const std::string& path);

// The extension of the file name including its dot (".csv"), empty when the name has none. A name
// whose only dot is its first character (".profile") has no extension.
std::string ExtensionOf(const std::string& path);

// The path with its extension replaced by ext (a missing leading dot is added; an empty ext removes
// the extension).
std::string ReplaceExtension(const std::string& path, const std::string& ext);

}  // namespace platform
