#pragma once
// Helpers for the zip tests: archives crafted with libzip directly (so they can carry the
// hostile names and attributes our writer refuses), file-tree snapshots, shell commands.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ZipTest {

struct RawEntry {
    RawEntry(std::string n, std::string d = {}, bool isFolder = false, bool isStored = false,
             std::optional<uint32_t> mode = std::nullopt)
        : name(std::move(n)), data(std::move(d)), folder(isFolder), stored(isStored), unixMode(mode)
    {
    }
    std::string name;
    std::string data;
    bool folder = false;
    bool stored = false;
    std::optional<uint32_t> unixMode; // written as external attributes (mode << 16)
};

// Writes the entries exactly as given; fails the calling test on a libzip error.
void CraftArchive(const std::string& path, const std::vector<RawEntry>& entries);

// Every path below root (relative, '/'), folders marked with a trailing '/', each mapped to
// its content (files), its link target (symlinks, prefixed "->") or nothing (folders).
std::map<std::string, std::string> Snapshot(const std::string& root);

// Runs a shell command; returns its exit status.
int Shell(const std::string& command);

// Deterministic bytes: part text-like (compressible), part noise.
std::string MixedBytes(uint32_t seed, size_t size);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);

} // namespace ZipTest
