#pragma once
// Helpers for the packtool tests: the content of three small resource versions, reading
// packages back, and installing a package the way the launcher does.
#include <cstdint>
#include <map>
#include <string>

namespace PackToolTest {

// File name -> content.
using Files = std::map<std::string, std::string>;

// Deterministic bytes that look like a binary asset: runs of zeros, 0xFF and noise.
std::string BinaryBytes(uint32_t seed, size_t size);

// Three versions covering every case an incremental package distinguishes:
//   big.bundle       binary, changed in 2 and again in 3
//   strings.txt      changed in 2, unchanged in 3
//   same.bin         never changes
//   empty.dat        empty in 1 and 2, filled in 3 (a patch from an empty file)
//   shrink.bin       filled in 1 and 2, empty in 3 (a patch to an empty file)
//   gone.txt         in 1, removed in 2, back (changed) in 3
//   bundle.json      config file, changed in 2
//   assembly.bundle  code bundle, changed in 3
//   added2.txt       new in 2;  added3.bin new in 3
std::map<int, Files> ThreeVersions();

// Writes each version below root as root/<number>/<name>.
void WriteVersions(const std::string& root, const std::map<int, Files>& versions);

// Every file below root, by path relative to root ('/'), with its content.
Files Tree(const std::string& root);

// A zip's entries: name -> content. Fails the calling test on a read error.
Files ReadZip(const std::string& path);

// Installs an incremental package into `installed` (a folder holding the old version's
// files) the way the launcher does: unpack into a temporary folder, apply every
// "<name>.patch" with bspath onto the installed file, check the result against "MD5.json",
// move every other file into place. Returns the first problem, or "" when all went well.
std::string InstallLikeTheLauncher(const std::string& package, const std::string& installed);

} // namespace PackToolTest
