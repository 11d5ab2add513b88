/*
 * Makes repeatable content for the update tests and serves it over a deliberately faulty loopback
 * server. Bytes come from seeded generators, are written to one folder per version and go through
 * the packaging tool; a hand-built zip writer covers archives made without that tool. The server
 * answers on its own threads and shares a log of received Range headers with the test under a
 * mutex. File and packaging failures are thrown as exceptions, so a test stops at the broken
 * setup.
 */
#include "TestContent.h"

#include "framework/files/CryptoUtils.h"

#include <httplib.h>
#include <zlib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace UpdateTests {

// Takes the engine's raw output, whose sequence the C++ standard fixes for a given seed. A size of
// 0 gives an empty string.
std::string Noise(uint32_t seed, size_t size)
{
    std::mt19937 generator(seed);
    std::string out(size, '\0');
    // Words of a small vocabulary rather than white noise: real content compresses and diffs.
    static constexpr const char* WORDS[] = { "bundle ", "texture ", "mesh ", "\x01\x02\x03\x04", "clip ", "shader ", "\xff\xfe", "atlas " };
    size_t at = 0;
    while (at < size) {
        const char* word = WORDS[generator() % 8];
        // The last word is cut off where `size` is reached, so the result has exactly the length
        // asked for.
        for (const char* c = word; *c && at < size; ++c)
            out[at++] = *c;
        if (at < size && generator() % 4 == 0)
            out[at++] = char(generator());
    }
    return out;
}

// Makes up to four patches of 1 to 64 bytes, then adds a tail of 100 to 499 bytes. An empty base
// gets only the tail.
std::string Edited(const std::string& base, uint32_t seed)
{
    std::mt19937 generator(seed);
    std::string out = base;
    for (int i = 0; i < 4 && !out.empty(); ++i) {
        const size_t at = generator() % out.size();
        // Each patch has its own seed: 11 gives 341 to 344, and the tail uses 18.
        const std::string patch = Noise(seed * 31 + uint32_t(i), 1 + generator() % 64);
        // Only the bytes that exist are replaced, but the whole patch goes in. At 90 in a string
        // of 100, a patch of 30 replaces 10 bytes and the string grows to 120.
        out.replace(at, std::min(patch.size(), out.size() - at), patch);
    }
    out += Noise(seed + 7, 100 + generator() % 400);
    return out;
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::error_code ec;
    // The error code is not looked at here: if the folder could not be made, the open fails and
    // the check below throws.
    fs::create_directories(fs::path(path).parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    // An empty file sets the fail bit on `text`, but str() still returns an empty string, so it is
    // not taken for an error.
    text << in.rdbuf();
    return text.str();
}

bool Exists(const std::string& path)
{
    std::error_code ec;
    return fs::exists(path, ec);
}

void WriteTree(const std::string& folder, const FileTree& files)
{
    for (const auto& [name, bytes] : files)
        WriteFile(folder + "/" + name, bytes);
}

FileTree ReadTree(const std::string& folder)
{
    FileTree tree;
    std::error_code ec;
    // With the error code forms, a folder that cannot be opened gives an empty tree instead of an
    // exception, and an error while stepping ends the walk.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file())
            tree[it->path().filename().string()] = ReadFile(it->path().string());
    return tree;
}

std::string Md5(const std::string& bytes) { return Basalt::CryptoUtils::MD5Encrypt(std::string_view(bytes)); }

Morrow::PackTool::BuildResult Pack(const std::string& root, const std::map<int, FileTree>& versions, const std::string& out)
{
    Morrow::PackTool::BuildOptions options;
    // The map is ordered by version number, so the folders reach the tool in ascending order.
    for (const auto& [version, files] : versions) {
        const std::string folder = root + "/" + std::to_string(version);
        std::error_code ec;
        // WriteTree creates folders only for the files it writes; this gives a version with no
        // files its folder too.
        fs::create_directories(folder, ec);
        WriteTree(folder, files);
        options.versionFolders.push_back(folder);
    }
    options.outFolder = out;
    options.threads = 2;
    Morrow::PackTool::BuildResult result = Morrow::PackTool::Build(options);
    if (result.code != Morrow::PackTool::PackResult::Ok)
        throw std::runtime_error("packtool: " + result.error);
    return result;
}

namespace {

// Low byte first, as zip requires; bits above the lowest 16 are dropped.
void Put16(std::string& out, uint32_t v)
{
    out += char(v & 0xff);
    out += char((v >> 8) & 0xff);
}

void Put32(std::string& out, uint32_t v)
{
    Put16(out, v & 0xffff);
    Put16(out, v >> 16);
}

} // namespace

// Writes each entry's header and data to `archive` while collecting its directory record in
// `directory`, which must follow all entries. One entry "a.txt" of 3 bytes takes 30 + 5 + 3 bytes,
// its directory record 46 + 5 and the end record 22: 111 in all.
std::string RawZip(const std::vector<std::pair<std::string, std::string>>& entries)
{
    std::string archive;
    std::string directory;
    for (const auto& [name, data] : entries) {
        const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
        // Taken before the header is written, because the directory record must point at the
        // header's first byte.
        const uint32_t offset = uint32_t(archive.size());
        Put32(archive, 0x04034b50);
        Put16(archive, 20);
        Put16(archive, 0);
        Put16(archive, 0); // stored
        Put16(archive, 0);
        Put16(archive, 0x21);
        Put32(archive, crc);
        // Stored data is not compressed, so the compressed and the uncompressed size are the same
        // number.
        Put32(archive, uint32_t(data.size()));
        Put32(archive, uint32_t(data.size()));
        Put16(archive, uint32_t(name.size()));
        Put16(archive, 0);
        archive += name;
        archive += data;

        Put32(directory, 0x02014b50);
        Put16(directory, 20);
        Put16(directory, 20);
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0x21);
        Put32(directory, crc);
        Put32(directory, uint32_t(data.size()));
        Put32(directory, uint32_t(data.size()));
        Put16(directory, uint32_t(name.size()));
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put32(directory, 0);
        Put32(directory, offset);
        directory += name;
    }
    // Must be read before the directory is appended, since the end record gives the place where
    // the directory starts.
    const uint32_t directoryOffset = uint32_t(archive.size());
    archive += directory;
    Put32(archive, 0x06054b50);
    Put16(archive, 0);
    Put16(archive, 0);
    Put16(archive, uint32_t(entries.size()));
    Put16(archive, uint32_t(entries.size()));
    Put32(archive, uint32_t(directory.size()));
    Put32(archive, directoryOffset);
    Put16(archive, 0);
    return archive;
}


struct QuirkServer::Impl {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    // Guards `ranges`, which the server's threads append to while the test may be reading it.
    mutable std::mutex mutex;
    std::vector<std::string> ranges;
};

QuirkServer::QuirkServer(const std::string& contentFolder, Quirk quirk)
    : m_impl(std::make_unique<Impl>())
{
    Impl& d = *m_impl;
    // `d` is captured by reference, which holds because the destructor joins the thread before
    // Impl is freed. The folder is copied, as the parameter ends with the constructor.
    d.server.Get("/(.*)", [&d, contentFolder, quirk](const httplib::Request& req, httplib::Response& res) {
        {
            // Logged ahead of every answer, so requests that end in 500 or 404 count too. The
            // inner block frees the lock before the file is read.
            std::lock_guard lock(d.mutex);
            d.ranges.push_back(req.get_header_value("Range"));
        }
        // The library would answer the range itself; this server pretends it knows none.
        const_cast<httplib::Request&>(req).ranges.clear();
        if (quirk == Quirk::Status500) {
            res.status = 500;
            res.set_content("internal error", "text/plain");
            return;
        }
        const std::string path = contentFolder + "/" + req.matches[1].str();
        if (req.matches[1].str().find("..") != std::string::npos || !fs::is_regular_file(path)) {
            res.status = 404;
            return;
        }
        // A request for "bytes=100-" also gets 200 and the file from byte 0.
        res.status = 200;
        res.set_content(ReadFile(path), "application/octet-stream");
    });
    // One request per connection: a kept-alive connection would hold up Stop.
    d.server.set_keep_alive_max_count(1);
    d.port = d.server.bind_to_any_port("127.0.0.1");
    // Thrown before the thread starts: the destructor does not run for a half-built object, and
    // destroying a joinable thread would end the process.
    if (d.port <= 0)
        throw std::runtime_error("the quirk server could not bind");
    d.thread = std::thread([&d] { d.server.listen_after_bind(); });
    // Waits until the server runs, so that a stop soon after construction takes effect.
    while (!d.server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

QuirkServer::~QuirkServer()
{
    // The thread sits in the listen call until the server is stopped, so joining first would wait
    // forever.
    m_impl->server.stop();
    if (m_impl->thread.joinable())
        m_impl->thread.join();
}

std::string QuirkServer::Url() const { return "http://127.0.0.1:" + std::to_string(m_impl->port); }

std::vector<std::string> QuirkServer::Ranges() const
{
    // The copy is made under the lock, as handlers may still be adding to the list.
    std::lock_guard lock(m_impl->mutex);
    return m_impl->ranges;
}

} // namespace UpdateTests
