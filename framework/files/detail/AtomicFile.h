#pragma once
// For framework/files and its tools (not part of the public interface): whole-file reads, and writes that never leave a half-written file
// (written beside the target, flushed, renamed over it).
#include <string>
#include <string_view>

namespace Basalt::Detail {

// False when the file cannot be read; `out` is then empty.
bool ReadWholeFile(const std::string& path, std::string& out);
// Creates the folder when needed. False (and no change to `path`) when anything fails. With
// `durable` the bytes reach the disk before the rename (a manifest); without it a crash of the
// machine may lose them, which suits files that are checked by their hash before use.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* error = nullptr, bool durable = true);
// The temporary name a write of `path` uses.
std::string TemporaryPathFor(const std::string& path);

} // namespace Basalt::Detail
