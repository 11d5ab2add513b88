#pragma once
// Content for the update tests: resource versions built into a content server's layout with the
// packaging tool, the servers that hand them out (nginx on loopback, and a small server that
// misbehaves in ways the development server does not), and file-tree helpers.
#include "support/Nginx.h"
#include "tools/packtool/PackTool.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace UpdateTests {

using FileTree = std::map<std::string, std::string>; // file name -> bytes

// `size` pseudo-random bytes, the same for the same seed.
std::string Noise(uint32_t seed, size_t size);
// `base` with a few stretches rewritten and a tail added: what a new build of a file looks like.
std::string Edited(const std::string& base, uint32_t seed);

void WriteTree(const std::string& folder, const FileTree& files);
// Every regular file directly in the folder (none when it does not exist).
FileTree ReadTree(const std::string& folder);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);
std::string Md5(const std::string& bytes);

// Writes each version's tree to <root>/<v> and packs them into <out> (full and incremental
// packages, single files); fails the test on a packaging error.
Morrow::PackTool::BuildResult Pack(const std::string& root, const std::map<int, FileTree>& versions, const std::string& out);

// A zip archive with stored entries, names written exactly as given (no checks): for packages a
// server should never send.
std::string RawZip(const std::vector<std::pair<std::string, std::string>>& entries);

// nginx on loopback (support/Nginx.h).
using Nginx = TestSupport::Nginx;

// A loopback server that misbehaves for every file of its folder.
class QuirkServer {
public:
    enum class Quirk { IgnoreRange, Status500 };
    QuirkServer(const std::string& contentFolder, Quirk quirk);
    ~QuirkServer();
    QuirkServer(const QuirkServer&) = delete;
    QuirkServer& operator=(const QuirkServer&) = delete;

    std::string Url() const;
    // The Range headers received, in order ("" for none).
    std::vector<std::string> Ranges() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// A free TCP port on 127.0.0.1 that nothing listens on (it was bound and closed).
using TestSupport::ClosedPort;

} // namespace UpdateTests
