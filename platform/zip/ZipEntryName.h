#pragma once
// ZipEntryName — the one rule that decides whether a zip entry name may become a file.
//
// Entry names come from outside (a downloaded package), so before a name is joined to a
// target folder it must be proven to stay inside it. The extractor, the framework's own
// chunked copy and the fuzz target all use these two functions, so there is one rule only.
//
// Use:
//   1. auto relative = Platform::NormaliseEntryName(entry.name);
//   2. if (!relative) refuse the entry; else write to targetFolder + "/" + *relative.
//
// The rule, applied after every '\' has been turned into '/':
//   - refused: the empty name, a NUL anywhere, a leading '/' (this covers "\\server\share"),
//     any ':' (drive letters such as "C:x" or "C:/x", and alternate data streams),
//     a ".." segment, and any other segment made only of dots and spaces (Windows trims
//     trailing dots and spaces, which would turn ". ." or "..." into a parent reference);
//   - dropped: "." segments and empty segments ("a//b", "./a");
//   - a trailing '/' marks a folder entry and is not part of the normalised path;
//   - a name that normalises to nothing (".", "./") is refused: it would name the target
//     folder itself.
// The normalised path is relative, uses '/', has no empty, "." or ".." segment and does
// not end with '/'. Normalising it again gives it back unchanged.
//
// What it will not do: look at the file system. Symbolic links already inside the target
// folder are the extractor's concern (it refuses to write through them).
#include <optional>
#include <string>
#include <string_view>

namespace Platform {

// The relative path an entry name stands for, or none when the name is unsafe.
std::optional<std::string> NormaliseEntryName(std::string_view name);

// Whether NormaliseEntryName accepts the name.
bool IsSafeEntryName(std::string_view name);

// Whether an entry name denotes a folder (it ends with '/' or '\').
bool IsFolderEntryName(std::string_view name);

// The name a file is written under until it is complete and renamed to `path`: `path` + ":part".
// No entry can have it, since the rule above refuses every ':', so a package holding both "x"
// and "x.part" (or any other name) never has one entry's file taken for another's unfinished one.
std::string UnpackingName(std::string_view path);

} // namespace Platform
