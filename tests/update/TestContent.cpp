/*
 * Supplies the content and the HTTP servers that update tests run against. Seeded generators make
 * repeatable bytes and edited variants of them; file trees of such bytes are written to one folder
 * per version and handed to the pack tool, or entries are laid out by hand as a ZIP archive. A
 * folder can then be served by a real nginx process, which honours ranges outside its /norange/
 * path, or by an in-process server that ignores ranges or fails each request. Both servers finish
 * starting in their constructor and stop in their destructor. File helpers throw when a file
 * cannot be opened, so a broken setup does not pass for a test result.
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

// The same seed and size give the same bytes on every platform, because the standard fixes the
// output of mt19937. Tests can therefore regenerate content instead of storing it.
std::string Noise(uint32_t seed, size_t size)
{
    std::mt19937 generator(seed);
    std::string out(size, '\0');
    // Words of a small vocabulary rather than white noise: real content compresses and diffs.
    static constexpr const char* WORDS[] = { "bundle ", "texture ", "mesh ", "\x01\x02\x03\x04", "clip ", "shader ", "\xff\xfe", "atlas " };
    size_t at = 0;
    while (at < size) {
        const char* word = WORDS[generator() % 8];
        // The bound on at cuts the last word short, so the result has exactly the requested size.
        for (const char* c = word; *c && at < size; ++c)
            out[at++] = *c;
        // On average one word in four is followed by a random byte, which keeps the text from
        // being a pure repetition of the vocabulary.
        if (at < size && generator() % 4 == 0)
            out[at++] = char(generator());
    }
    return out;
}

// Derives a later version of a file: up to four patches of 1 to 64 bytes at random places, then a
// tail of 100 to 499 bytes. Most of a large base survives, as a diff needs. An empty base skips
// the patches and gets only the tail.
std::string Edited(const std::string& base, uint32_t seed)
{
    std::mt19937 generator(seed);
    std::string out = base;
    for (int i = 0; i < 4 && !out.empty(); ++i) {
        const size_t at = generator() % out.size();
        const std::string patch = Noise(seed * 31 + uint32_t(i), 1 + generator() % 64);
        // The count is clamped to what is left after at, so a patch near the end lengthens the
        // string: with 100 bytes, at = 90 and a patch of 30, ten bytes are replaced and the size
        // becomes 120.
        out.replace(at, std::min(patch.size(), out.size() - at), patch);
    }
    out += Noise(seed + 7, 100 + generator() % 400);
    return out;
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    // The error of creating the folder is not examined; if the folder is missing, opening the file
    // fails and the check below throws.
    std::error_code ec;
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
    // For an empty file the insertion sets the fail bit of text, but str() still returns the
    // correct empty string.
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The overload with an error code turns a failed lookup into false instead of an exception.
bool Exists(const std::string& path)
{
    std::error_code ec;
    return fs::exists(path, ec);
}

// Names may contain subfolders, since WriteFile creates the parents. Files already in the folder
// but not in the map stay there.
void WriteTree(const std::string& folder, const FileTree& files)
{
    for (const auto& [name, bytes] : files)
        WriteFile(folder + "/" + name, bytes);
}

// Reads one level only and keys each file by its bare name, so it mirrors WriteTree only for trees
// without subfolders. A missing folder gives an empty tree.
FileTree ReadTree(const std::string& folder)
{
    FileTree tree;
    std::error_code ec;
    // increment(ec) is used because ++ on the iterator would throw on an error.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file())
            tree[it->path().filename().string()] = ReadFile(it->path().string());
    return tree;
}

std::string Md5(const std::string& bytes) { return Basalt::CryptoUtils::MD5Encrypt(std::string_view(bytes)); }

// The map hands the versions over in numeric order, so 2 comes before 10, which sorting the folder
// names as text would reverse.
Morrow::PackTool::BuildResult Pack(const std::string& root, const std::map<int, FileTree>& versions, const std::string& out)
{
    Morrow::PackTool::BuildOptions options;
    for (const auto& [version, files] : versions) {
        const std::string folder = root + "/" + std::to_string(version);
        std::error_code ec;
        // Created explicitly so that a version without files still has a folder to pack.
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

// Low byte first, as ZIP requires. Bits above the lowest 16 are dropped.
void Put16(std::string& out, uint32_t v)
{
    out += char(v & 0xff);
    out += char((v >> 8) & 0xff);
}

// The low half goes first: 0x04034b50 becomes the bytes 50 4b 03 04, the "PK" mark of a ZIP entry.
void Put32(std::string& out, uint32_t v)
{
    Put16(out, v & 0xffff);
    Put16(out, v >> 16);
}

} // namespace

// Builds the archive in one pass: each entry's header and data go to archive while its directory
// record collects in directory, which is appended at the end. Names are written exactly as given,
// duplicates included, so tests can make archives an ordinary tool would not.
std::string RawZip(const std::vector<std::pair<std::string, std::string>>& entries)
{
    std::string archive;
    std::string directory;
    for (const auto& [name, data] : entries) {
        const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
        // Taken before the header is appended, because the directory must point at the header's
        // first byte. A header has 30 fixed bytes, so after a first entry with a 1-byte name and 5
        // bytes of data the second starts at 36.
        const uint32_t offset = uint32_t(archive.size());
        Put32(archive, 0x04034b50);
        Put16(archive, 20);
        Put16(archive, 0);
        Put16(archive, 0); // stored
        Put16(archive, 0);
        // The DOS date 1980-01-01: year 0 since 1980, month 1 shifted left by 5, day 1. A fixed
        // date keeps the archive identical from run to run.
        Put16(archive, 0x21);
        Put32(archive, crc);
        // Compressed and uncompressed size are equal because the data is stored as it is.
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
    // Must be read before the directory is appended, or it would point past the directory's start.
    const uint32_t directoryOffset = uint32_t(archive.size());
    archive += directory;
    Put32(archive, 0x06054b50);
    Put16(archive, 0);
    Put16(archive, 0);
    // The count appears twice, for this disk and for the whole archive, which are the same in a
    // single-part archive.
    Put16(archive, uint32_t(entries.size()));
    Put16(archive, uint32_t(entries.size()));
    Put32(archive, uint32_t(directory.size()));
    Put32(archive, directoryOffset);
    Put16(archive, 0);
    return archive;
}

// Lets the system choose a free loopback port by binding to 0, then gives it up again. Nothing
// reserves the number afterwards, so another process may take it before the caller does.
int ClosedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    // Closed before the check below, so the descriptor is released on the throwing path too.
    if (fd >= 0)
        ::close(fd);
    if (port == 0)
        throw std::runtime_error("no free port");
    return port;
}

namespace {

bool Accepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    const bool connected = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    if (fd >= 0)
        ::close(fd);
    return connected;
}

} // namespace

bool Nginx::Available() { return ::access(BINARY, X_OK) == 0; }

// Failure to start is not thrown: m_pid stays negative, m_port becomes 0 and m_problem holds the
// reason.
Nginx::Nginx(const std::string& contentFolder, const std::string& workFolder)
{
    std::error_code ec;
    fs::create_directories(workFolder + "/temp", ec);
    // Absolute, because nginx would resolve relative paths against its own prefix and not the
    // test's working directory.
    const std::string content = fs::absolute(contentFolder).generic_string();
    const std::string work = fs::absolute(workFolder).generic_string();
    // Each attempt takes a new port, since the one from ClosedPort may be taken before nginx binds
    // it. The configuration is rewritten for the same reason.
    for (int attempt = 0; attempt < 3 && m_pid < 0; ++attempt) {
        m_port = ClosedPort();
        std::ostringstream config;
        // One process as the user who runs the tests: no worker that would switch to another
        // user and lose access to the temporary folders.
        config << "master_process off;\n"
               << "error_log " << work << "/error.log warn;\n"
               << "events { worker_connections 64; }\n"
               << "http {\n"
               << "  access_log " << work << "/access.log;\n"
               << "  client_body_temp_path " << work << "/temp/body;\n"
               << "  proxy_temp_path " << work << "/temp/proxy;\n"
               << "  fastcgi_temp_path " << work << "/temp/fastcgi;\n"
               << "  uwsgi_temp_path " << work << "/temp/uwsgi;\n"
               << "  scgi_temp_path " << work << "/temp/scgi;\n"
               << "  default_type application/octet-stream;\n"
               << "  sendfile on;\n"
               << "  server {\n"
               << "    listen 127.0.0.1:" << m_port << ";\n"
               << "    root " << content << ";\n"
               << "    location /norange/ { alias " << content << "/; max_ranges 0; }\n"
               << "    location /error/ { return 500; }\n"
               << "  }\n"
               << "}\n";
        WriteFile(work + "/nginx.conf", config.str());
        // With the daemon mode off, nginx remains the forked child itself, so the pid from fork is
        // the one to wait for and to signal.
        const std::string global = "daemon off; pid " + work + "/nginx.pid;";
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Runs in the child: its output is discarded, and execl returns only on failure. _exit
            // then ends the child without running the exit handlers inherited from the test
            // process.
            const int devnull = ::open("/dev/null", O_WRONLY);
            if (devnull >= 0) {
                ::dup2(devnull, 1);
                ::dup2(devnull, 2);
            }
            ::execl(BINARY, BINARY, "-e", (work + "/error.log").c_str(), "-p", work.c_str(), "-c", (work + "/nginx.conf").c_str(),
                "-g", global.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        bool exited = false;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            // Notices at once when nginx gives up, for example on a port in use, without waiting
            // out the five seconds. This call also reaps the child.
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                exited = true;
                break;
            }
            if (Accepts(m_port)) {
                m_pid = pid;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (m_pid < 0) {
            // A child that was already reaped must not be signalled, as its pid may belong to
            // another process by now.
            if (!exited) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
            m_problem = Exists(work + "/error.log") ? ReadFile(work + "/error.log") : "nginx did not start";
        }
    }
    if (m_pid < 0)
        m_port = 0;
}

Nginx::~Nginx()
{
    // SIGQUIT asks nginx to finish its open requests and leave. If it has not gone within three
    // seconds, it is killed.
    if (m_pid > 0) {
        ::kill(m_pid, SIGQUIT);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < deadline && ::waitpid(m_pid, nullptr, WNOHANG) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Signal 0 only asks whether the process exists. Once the loop has reaped the child this
        // fails, so the kill is skipped.
        if (::kill(m_pid, 0) == 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
}

// The mutex guards ranges, which the handlers append to on the library's threads while a test
// reads it from its own.
struct QuirkServer::Impl {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    mutable std::mutex mutex;
    std::vector<std::string> ranges;
};

QuirkServer::QuirkServer(const std::string& contentFolder, Quirk quirk)
    : m_impl(std::make_unique<Impl>())
{
    Impl& d = *m_impl;
    // The folder is captured by value because the handler outlives the constructor's arguments.
    // The reference to d holds because Impl lives on the heap and the destructor joins the thread
    // before freeing it.
    d.server.Get("/(.*)", [&d, contentFolder, quirk](const httplib::Request& req, httplib::Response& res) {
        {
            std::lock_guard lock(d.mutex);
            // A request without the header is recorded as an empty string, so the list has one
            // entry for each GET, including those answered with 500 or 404.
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
        // Rejects two dots anywhere in the path, even inside a name such as "a..b".
        if (req.matches[1].str().find("..") != std::string::npos || !fs::is_regular_file(path)) {
            res.status = 404;
            return;
        }
        res.status = 200;
        res.set_content(ReadFile(path), "application/octet-stream");
    });
    // One request per connection: a kept-alive connection would hold up Stop.
    d.server.set_keep_alive_max_count(1);
    // Binding happens before the thread starts, so the port is known and a failure can be thrown
    // to the caller.
    d.port = d.server.bind_to_any_port("127.0.0.1");
    if (d.port <= 0)
        throw std::runtime_error("the quirk server could not bind");
    d.thread = std::thread([&d] { d.server.listen_after_bind(); });
    // Waits until the server is listening, so a test can send requests at once and the destructor
    // cannot call stop before the loop has begun.
    while (!d.server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

QuirkServer::~QuirkServer()
{
    // stop makes listen_after_bind return; joining first would wait forever.
    m_impl->server.stop();
    if (m_impl->thread.joinable())
        m_impl->thread.join();
}

std::string QuirkServer::Url() const { return "http://127.0.0.1:" + std::to_string(m_impl->port); }

// Returns a copy made under the lock, in the order the requests were recorded.
std::vector<std::string> QuirkServer::Ranges() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->ranges;
}

} // namespace UpdateTests
