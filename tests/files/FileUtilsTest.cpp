// File paths with the update-folder override, reading on each platform, writable flags, zip
// archives (hostile ones included) and the blocking web load, against real files and a
// loopback HTTP server.
#include "framework/app/PlatformSettings.h"
#include "framework/diagnostics/Log.h"
#include "framework/files/FileUtils.h"
#include "platform/Application.h"
#include "platform/Console.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/zip/ZipArchive.h"
#include "support/TempDir.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Files = Basalt::FileUtils;
using Platform::RuntimePlatform;

namespace {

// --- Log and console lines ---

std::vector<std::string> SystemLines(Platform::LogType type)
{
    // Only lines of the System logger count, and their prefix is cut off so tests compare the bare
    // text: "[System] LoadWWW() - ..." becomes "LoadWWW() - ...". Lines of other loggers are
    // skipped, not returned unstripped.
    std::vector<std::string> lines;
    constexpr std::string_view PREFIX = "[System] ";
    for (const Platform::LogMessage& m : Platform::Console::Recent())
        if (m.type == type && m.message.starts_with(PREFIX))
            lines.push_back(m.message.substr(PREFIX.size()));
    return lines;
}

// Keeps the whole message, whatever logger or plain console call wrote it. The broken archive test
// needs this, because the trace lines it expects start with " rc GetZippedFileCount" and carry no
// logger prefix, so SystemLines would drop them.
std::vector<std::string> ConsoleLines(Platform::LogType type)
{
    std::vector<std::string> lines;
    for (const Platform::LogMessage& m : Platform::Console::Recent())
        if (m.type == type)
            lines.push_back(m.message);
    return lines;
}

// --- Archives written byte by byte, so they can carry names and kinds our writer refuses ---

struct RawEntry {
    // Written into the archive unchanged, so "..", backslashes and absolute paths survive. A
    // trailing '/' makes CraftZip mark the entry as a folder.
    std::string name;
    std::string data;
    // Marks the entry as a symbolic link through its Unix mode. The data then holds the link
    // target, as in the "link" entry whose data is "..".
    bool symlink = false;
};

// The reflected CRC-32 that zip uses, one table lookup per byte. A zip reader compares this value
// with the data it extracts, so a wrong sum would make a well-formed test archive fail for the
// wrong reason. Empty data gives 0, because the start value and the final inversion cancel out.
uint32_t Crc32(std::string_view bytes)
{
    // Built once, on the first call, and kept for later ones.
    static const std::array<uint32_t, 256> TABLE = [] {
        std::array<uint32_t, 256> t {};
        for (uint32_t i = 0; i < 256; ++i) {
            // Each table entry is what remains of that byte value after eight single-bit steps.
            // The main loop can then handle a whole byte with one lookup instead of eight shifts.
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes)
        crc = TABLE[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// Zip numbers are little-endian whatever the host is, so bytes are split off by hand, low byte
// first. Bits above the sixteenth are dropped.
void Put16(std::string& out, uint32_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
// Low half first, so 0x04034b50 ends up as the bytes 50 4b 03 04, the "PK" signature that starts a
// local zip header.
void Put32(std::string& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// A stored (uncompressed) zip archive with exactly these entries.
std::string CraftZip(const std::vector<RawEntry>& entries)
{
    std::string zip;
    // The central directory has to follow all local entries, yet each of its records needs an
    // offset known only while those entries are written. It is collected here in the same pass and
    // appended at the end.
    std::string central;
    for (const RawEntry& e : entries) {
        // Taken before the header is appended, so it points at the entry's own signature. The
        // first entry is at 0. After an entry "a.txt" with the data "a", the next starts at 36: 30
        // header bytes, 5 for the name and 1 for the data.
        const auto offset = static_cast<uint32_t>(zip.size());
        const uint32_t crc = Crc32(e.data);
        const auto size = static_cast<uint32_t>(e.data.size());
        const auto nameLength = static_cast<uint32_t>(e.name.size());
        Put32(zip, 0x04034b50);
        Put16(zip, 20); // version needed
        Put16(zip, 0);  // flags
        Put16(zip, 0);  // stored
        Put16(zip, 0);  // time
        Put16(zip, 0x21); // date: 1980-01-01
        Put32(zip, crc);
        // Compressed and uncompressed size, in that order. They are equal because the data is
        // stored without compression.
        Put32(zip, size);
        Put32(zip, size);
        Put16(zip, nameLength);
        Put16(zip, 0);
        zip += e.name;
        zip += e.data;

        // The directory record repeats the local header's values. Only this record carries the
        // file mode and the offset, so a reader learns from here that an entry is a link.
        Put32(central, 0x02014b50);
        Put16(central, (3u << 8) | 20); // made by: unix, so the external attributes carry a mode
        Put16(central, 20);
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0x21);
        Put32(central, crc);
        Put32(central, size);
        Put32(central, size);
        Put16(central, nameLength);
        Put16(central, 0); // extra
        Put16(central, 0); // comment
        Put16(central, 0); // disk
        Put16(central, 0); // internal attributes
        // Octal Unix modes: symbolic link, folder or regular file. The link flag is tested first,
        // so it wins even for a name ending in '/'. The mode belongs in the upper 16 bits of the
        // external attributes, hence the shift below.
        const uint32_t mode = e.symlink ? 0120777u : (e.name.ends_with('/') ? 040755u : 0100644u);
        Put32(central, mode << 16);
        Put32(central, offset);
        central += e.name;
    }
    // Must be read before the directory is appended, since the end record needs the place where
    // the directory starts.
    const auto centralOffset = static_cast<uint32_t>(zip.size());
    zip += central;
    // The end record closes the archive. After the two disk numbers, the entry count appears
    // twice, once for this disk and once in total. The last zero is the length of the archive
    // comment.
    Put32(zip, 0x06054b50);
    Put16(zip, 0);
    Put16(zip, 0);
    Put16(zip, static_cast<uint32_t>(entries.size()));
    Put16(zip, static_cast<uint32_t>(entries.size()));
    Put32(zip, static_cast<uint32_t>(central.size()));
    Put32(zip, centralOffset);
    Put16(zip, 0);
    return zip;
}

// Every file below root, relative, with its content.
std::map<std::string, std::string> FilesBelow(const fs::path& root)
{
    // Folders themselves are not listed, and a missing root gives the same empty map as a root
    // without files. Tests that expect nothing to be extracted therefore pass whether or not the
    // target folder was created.
    std::map<std::string, std::string> files;
    if (!fs::exists(root))
        return files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        // Keys are relative and use forward slashes, so the maps of two different roots can be
        // compared directly, as the round trip test does.
        files[fs::relative(entry.path(), root).generic_string()] =
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

// Repeatable pseudo-random bytes from a xorshift generator: the same size and seed give the same
// content on every run. Any byte value can occur, including zero and line breaks, which plain text
// samples would not cover.
std::string Bytes(size_t size, uint32_t seed)
{
    std::string out(size, '\0');
    // The + 1 gives seed 0 a non-zero state. Xorshift can never leave zero, so the output would
    // otherwise be all zero bytes.
    uint32_t x = seed * 2654435761u + 1;
    for (char& c : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x & 0xFF);
    }
    return out;
}

// --- A loopback HTTP server ---

// Answers GET requests on 127.0.0.1 from a fixed table, one connection at a time. Plain sockets:
// this test executable does not link the packaged HTTP server library.
class LoopbackHttp {
public:
    LoopbackHttp()
    {
        // The table is filled before the thread starts and not changed afterwards, so Serve() can
        // read it without a lock.
        m_routes["/config.txt"] = { 200, "[Application]\nMode = Public\n" };
        m_routes["/cfg/a.txt"] = { 200, "web-player text" };
        m_routes["/missing"] = { 404, "not here" };

        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays 0, which lets the system pick a free one, and getsockname reads back
        // which it was. Tests can run side by side without agreeing on a port number.
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof addr;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0
            || ::listen(m_listener, 16) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
            throw std::runtime_error("the test server could not listen");
        m_port = ntohs(addr.sin_port);
        // Started last, because Serve() uses the listener and the routes at once.
        m_thread = std::thread([this] { Serve(); });
    }
    ~LoopbackHttp()
    {
        // Shutting the listener down wakes the blocked accept().
        ::shutdown(m_listener, SHUT_RDWR);
        // The listener is closed only after the thread has ended. Closing it earlier would free
        // the descriptor number while Serve() could still pass it to accept().
        m_thread.join();
        ::close(m_listener);
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

private:
    struct Route {
        int status;
        std::string body;
    };

    // Runs on its own thread until accept() fails, which is how the destructor ends it. Each
    // connection gets one answer and is then closed.
    void Serve()
    {
        while (true) {
            const int connection = ::accept(m_listener, nullptr, nullptr);
            if (connection < 0)
                return;
            std::string request;
            char buffer[1024];
            // A request may arrive in several pieces, so the search for the blank line that ends
            // the headers covers everything received so far, not just the last piece. A closed or
            // failed connection ends the loop too.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
                if (got <= 0)
                    break;
                request.append(buffer, static_cast<size_t>(got));
            }
            // The path lies between the first two spaces. In "GET /config.txt HTTP/1.1" it starts
            // at 4, the next space is at 15, and 11 characters are cut out. For an empty request
            // find() gives npos, the + 1 wraps to 0, and the empty path is answered with 404.
            const size_t pathStart = request.find(' ') + 1;
            const std::string path = request.substr(pathStart, request.find(' ', pathStart) - pathStart);
            const auto it = m_routes.find(path);
            const Route route = it != m_routes.end() ? it->second : Route { 404, "no route" };
            const std::string response = "HTTP/1.1 " + std::to_string(route.status) + (route.status == 200 ? " OK" : " Not Found")
                + "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(route.body.size())
                + "\r\nConnection: close\r\n\r\n" + route.body;
            size_t sent = 0;
            while (sent < response.size()) {
                // send() may take only part of the data, so the loop goes on from what was
                // accepted. MSG_NOSIGNAL turns a client that hung up into an error return, where
                // SIGPIPE would end the whole test process.
                const ssize_t n = ::send(connection, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += static_cast<size_t>(n);
            }
            ::close(connection);
        }
    }

    std::map<std::string, Route> m_routes;
    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
};

// A loopback port nothing listens on (bound, then released).
int UnusedPort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &length);
    ::close(s);
    return ntohs(addr.sin_port);
}

// Loads from inside a frame: the frame loop stands still while LoadWWW blocks.
class FrameLoader : public Platform::Component {
public:
    // Must be set before the first engine step, since the load runs in the first OnUpdate.
    std::string url;
    // After the first frame either this or error is set, depending on whether LoadWWW returned or
    // raised.
    std::optional<std::string> text;
    std::optional<std::string> error;
    int frames = 0;
    void OnUpdate() override
    {
        // The load runs only in the first frame. Later frames are just counted, which shows that
        // the loop continued after the blocking call.
        if (frames++ > 0)
            return;
        try {
            text = Files::LoadWWW(url).text;
        } catch (const Basalt::WWWLoadException& e) {
            error = e.what();
        }
    }
};

// Hosts LoadTextByWebRequest.
class RoutineHost : public Platform::Component {};

} // namespace

// A locale-like enumeration, to show that the enumeration overload takes member names.
enum class TestLocale { zhCN, enUS, frFR };
// Gives the framework the member names as text. The enumeration overload of
// MakeLocalizedPathFromSourcePath needs them to turn TestLocale::frFR into the folder name "frFR".
template <> struct Basalt::EnumInfo<TestLocale> {
    static constexpr std::string_view FULL_NAME = "TestLocale";
    static constexpr std::pair<std::string_view, TestLocale> VALUES[] = {
        { "zhCN", TestLocale::zhCN }, { "enUS", TestLocale::enUS }, { "frFR", TestLocale::frFR },
    };
};

// Gives each test its own folder tree, with the platform paths and the current folder pointing
// into it, and resets the global platform, settings, log and file state on both sides of the test.
// Without these resets, a platform or web address chosen by one test would carry over into the
// next.
class FileUtils : public ::testing::Test {
protected:
    TestSupport::TempDir dir;
    fs::path previousFolder;
    std::string persistent;
    std::string streaming;
    std::string package;

    void SetUp() override
    {
        // Saved before anything changes, so TearDown can leave the temporary folder again.
        previousFolder = fs::current_path();
        Platform::Application::ResetForTests();
        Platform::Device::Reset();
        // Only the locations are chosen here. Tests that need content write it themselves, and
        // several rely on files being absent.
        persistent = dir / "persistent";
        streaming = dir / "streaming";
        package = dir / "package";
        Platform::Application::SetPersistentDataPath(persistent);
        Platform::Application::SetStreamingAssetsPath(streaming);
        Platform::Application::SetDataPath(package);
        // The desktop cache folder is relative: every test runs inside its own folder.
        fs::current_path(dir.Path());
        Basalt::PlatformSettings::ResetForTests();
        Files::ResetForTests();
        // Settle the loggers' own start-up (reading "log.config", through these very file
        // utilities) before the test looks at what was logged.
        Basalt::Log::Load();
        // Tests compare exact lists of logged lines, so whatever start-up wrote must be gone by
        // now.
        Platform::Console::ClearRecent();
    }
    void TearDown() override
    {
        // Done while dir still exists. The folder is a member and goes away after TearDown, and
        // the process should not be standing in it then.
        fs::current_path(previousFolder);
        Files::ResetForTests();
        Basalt::PlatformSettings::ResetForTests();
        Basalt::Log::ResetFilesForTests();
        Platform::Application::ResetForTests();
        Platform::Device::Reset();
    }

    // Switches the platform in the middle of a test. The settings are recomputed from the
    // platform, so the two calls belong together and in this order.
    static void RunOn(RuntimePlatform platform)
    {
        Platform::Application::SetRuntimePlatform(platform);
        Basalt::PlatformSettings::RecomputeDeviceSettings();
    }

    // In the editor the expected paths lie below the current folder. Asking the process, not dir,
    // keeps the text equal even when the temporary folder is reached through a symbolic link,
    // which the system resolves.
    std::string Cwd() const { return fs::current_path().generic_string(); }
};

// --- Paths ------------------------------------------------------------------------------------------

TEST_F(FileUtils, CachedFilePathIsRelativeOnDesktopAndBelowPersistentDataOnMobile)
{
    struct Case {
        RuntimePlatform platform;
        bool belowPersistent;
    };
    const Case cases[] = {
        { RuntimePlatform::LinuxPlayer, false },  { RuntimePlatform::WindowsPlayer, false },
        { RuntimePlatform::OSXEditor, false },    { RuntimePlatform::WebGLPlayer, false },
        { RuntimePlatform::Android, true },       { RuntimePlatform::IPhonePlayer, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.platform));
        RunOn(c.platform);
        // Android expects "<persistent>/Updates/MD5.json", while desktop, editor and web player
        // expect plain "Updates/MD5.json", relative to the current folder.
        const std::string folder = c.belowPersistent ? persistent + "/Updates" : "Updates";
        EXPECT_EQ(Files::CachedFileFolder(), folder);
        EXPECT_EQ(Files::CachedFilePath("MD5.json"), folder + "/MD5.json");
    }
}

TEST_F(FileUtils, GetFileUrlPrefersTheCachedCopy)
{
    const std::string name = "Android/ui.bundle";
    struct Case {
        const char* label;
        RuntimePlatform platform;
        std::optional<std::string> cachedFile; // relative to the test folder
        std::string expected;
    };
    const Case cases[] = {
        { "android with cached copy", RuntimePlatform::Android, "persistent/Updates/Android/ui.bundle",
          "file://" + persistent + "/Updates/Android/ui.bundle" },
        { "android without", RuntimePlatform::Android, std::nullopt, streaming + "/Android/ui.bundle" },
        { "desktop with cached copy", RuntimePlatform::LinuxPlayer, "Updates/Android/ui.bundle",
          "file://Updates/Android/ui.bundle" },
        { "desktop without", RuntimePlatform::LinuxPlayer, std::nullopt, "file://" + streaming + "/Android/ui.bundle" },
        { "editor without", RuntimePlatform::LinuxEditor, std::nullopt, "file://" + Cwd() + "/Data/Android/ui.bundle" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Both possible cache places are emptied, because a copy written by the previous case
        // would otherwise be found in a "without" case.
        fs::remove_all(dir / "Updates");
        fs::remove_all(dir / "persistent");
        if (c.cachedFile)
            dir.Write(*c.cachedFile, "bundle");
        RunOn(c.platform);
        EXPECT_EQ(Files::GetFileUrl(name), c.expected);
    }
}

TEST_F(FileUtils, GetAssetPathPrefersTheCachedCopy)
{
    struct Case {
        const char* label;
        RuntimePlatform platform;
        std::optional<std::string> cachedFile;
        std::string expected;
    };
    const Case cases[] = {
        { "android with cached copy", RuntimePlatform::Android, "persistent/Updates/a.txt", persistent + "/Updates/a.txt" },
        { "android without: inside the package", RuntimePlatform::Android, std::nullopt, package + "!assets/a.txt" },
        { "desktop with cached copy", RuntimePlatform::WindowsPlayer, "Updates/a.txt", "Updates/a.txt" },
        { "desktop without", RuntimePlatform::LinuxPlayer, std::nullopt, streaming + "/a.txt" },
        { "web player reads persistent data", RuntimePlatform::WebGLPlayer, std::nullopt, persistent + "/a.txt" },
        { "editor", RuntimePlatform::LinuxEditor, std::nullopt, Cwd() + "/Data/a.txt" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(dir / "Updates");
        fs::remove_all(dir / "persistent");
        if (c.cachedFile)
            dir.Write(*c.cachedFile, "text");
        RunOn(c.platform);
        EXPECT_EQ(Files::GetAssetPath("a.txt"), c.expected);
    }
}

TEST_F(FileUtils, PersistentDataPathIsCreatedWhenMissing)
{
    // Neither "fresh" nor "data" exists yet, so the call has to create the parent as well.
    const std::string fresh = dir / "fresh/data";
    Platform::Application::SetPersistentDataPath(fresh);
    EXPECT_EQ(Files::PersistentDataPath(), fresh);
    EXPECT_TRUE(fs::is_directory(fresh));
    EXPECT_THAT(SystemLines(Platform::LogType::Error), testing::IsEmpty());
}

TEST_F(FileUtils, PersistentDataPathThatCannotBeCreatedIsReportedAndReturned)
{
    // The log file of System lives below the persistent data folder: give it one first.
    fs::create_directories(persistent);
    Basalt::Log::System().Info("start");
    // A regular file in the place of the parent folder makes creation fail for every user.
    // Removing write permission would not stop a test run as root.
    dir.Write("blocker", "a file where a folder should be");
    const std::string impossible = dir / "blocker/data";
    Platform::Application::SetPersistentDataPath(impossible);
    Platform::Console::ClearRecent();

    EXPECT_EQ(Files::PersistentDataPath(), impossible);
    const auto errors = SystemLines(Platform::LogType::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], testing::StartsWith("FileUtils.PersistentDataPath - Error creating " + impossible + ". Exception="));
    // The exception text depends on the system, so the test only asks that something follows the
    // fixed part.
    EXPECT_GT(errors[0].size(), ("FileUtils.PersistentDataPath - Error creating " + impossible + ". Exception=").size());
}

TEST_F(FileUtils, StreamingAssetsPathIsTheDataFolderOnlyInTheEditor)
{
    RunOn(RuntimePlatform::OSXEditor);
    EXPECT_EQ(Files::StreamingAssetsPath(), Cwd() + "/Data");
    RunOn(RuntimePlatform::Android);
    EXPECT_EQ(Files::StreamingAssetsPath(), streaming);
}

TEST_F(FileUtils, PlatformNameIsTheOperatingSystemMemberName)
{
    // Names follow the operating system, not the runtime platform's own name: IPhonePlayer gives
    // "iOS", OSXPlayer gives "Mac", and an editor gives the same name as a player would on that
    // system.
    const std::pair<RuntimePlatform, const char*> cases[] = {
        { RuntimePlatform::Android, "Android" }, { RuntimePlatform::IPhonePlayer, "iOS" },
        { RuntimePlatform::WebGLPlayer, "WebGL" }, { RuntimePlatform::OSXPlayer, "Mac" },
        { RuntimePlatform::WindowsEditor, "Windows" },
    };
    for (const auto& [platform, name] : cases) {
        RunOn(platform);
        EXPECT_EQ(Files::PlatformName(), name);
    }
}

TEST_F(FileUtils, IsPlatformNameTakesExactMemberNames)
{
    // The match is exact. Other letter case, a trailing space, the empty string and a number such
    // as "4" are all refused.
    const std::pair<const char*, bool> cases[] = {
        { "Android", true }, { "iOS", true }, { "Windows", true }, { "Mac", true }, { "WebGL", true },
        { "android", false }, { "Linux", false }, { "", false }, { "Android ", false }, { "4", false },
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(Files::IsPlatformName(name), expected) << '"' << name << '"';
}

TEST_F(FileUtils, GetLastFolderAndFileFromPathSplitsAtTheLastSeparator)
{
    struct Case {
        const char* path;
        bool result;
        std::optional<std::string> folder;
        std::optional<std::string> file;
    };
    // Both separators count, even mixed: in "a/b\c" the last one is the backslash, so the file is
    // "c" and the folder is "b". A missing part is nullopt, but "a//c" has an empty folder between
    // its two separators and gives "". With neither part the result is false.
    const Case cases[] = {
        { "a/b/c.txt", true, "b", "c.txt" },
        { "dir/", true, "dir", std::nullopt },
        { "/c.txt", true, std::nullopt, "c.txt" },
        { "c.txt", true, std::nullopt, "c.txt" },
        { "a\\b\\c.txt", true, "b", "c.txt" },
        { "a/b\\c", true, "b", "c" },
        { "x\\y/", true, "y", std::nullopt },
        { "a//c", true, "", "c" },
        { "/", false, std::nullopt, std::nullopt },
        { "", false, std::nullopt, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Filled beforehand to prove that both outputs are overwritten in every case, also when
        // the part is missing or the call returns false.
        std::optional<std::string> folder = "stale";
        std::optional<std::string> file = "stale";
        EXPECT_EQ(Files::GetLastFolderAndFileFromPath(c.path, folder, file), c.result);
        EXPECT_EQ(folder, c.folder);
        EXPECT_EQ(file, c.file);
    }
}

TEST_F(FileUtils, GameAssetPathToNameIsTheTextAfterTheLastSlash)
{
    // Only the forward slash separates here, unlike in GetLastFolderAndFileFromPath, so "a\b"
    // comes back whole.
    const std::pair<const char*, const char*> cases[] = {
        { "Assets/UI/panel.prefab", "panel.prefab" }, { "panel.prefab", "panel.prefab" },
        { "folder/", "" }, { "a\\b", "a\\b" }, { "", "" },
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ(Files::GameAssetPathToName(path), name) << path;
}

TEST_F(FileUtils, MakeLocalizedPathFromSourcePathReplacesOrAppendsTheLocaleSegment)
{
    struct Case {
        const char* locale;
        const char* path;
        const char* expected;
    };
    // A folder named exactly "zhCN" is replaced by the locale. Without one, the locale becomes a
    // new folder just before the file name, so "Strings/xzhCN/a.txt" turns into
    // "Strings/xzhCN/frFR/a.txt", since a partial match does not count. Backslashes come out as
    // forward slashes.
    const Case cases[] = {
        { "enUS", "Strings/zhCN/GLOBAL.txt", "Strings/enUS/GLOBAL.txt" },
        { "enUS", "Strings/Other/GLOBAL.txt", "Strings/Other/enUS/GLOBAL.txt" },
        { "deDE", "Strings\\zhCN\\UPDATE.txt", "Strings/deDE/UPDATE.txt" },
        { "frFR", "Strings/xzhCN/a.txt", "Strings/xzhCN/frFR/a.txt" },
        { "frFR", "zhCN/a.txt", "frFR/a.txt" },
        { "frFR", "a.txt", "frFR/a.txt" },
        { "koKR", "/abs/zhCN/a.txt", "/abs/koKR/a.txt" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Files::MakeLocalizedPathFromSourcePath(c.locale, c.path), c.expected) << c.locale << " " << c.path;

    EXPECT_EQ(Files::MakeLocalizedPathFromSourcePath(TestLocale::frFR, "Strings/zhCN/a.txt"), "Strings/frFR/a.txt");
}

TEST_F(FileUtils, SourceAssetPathsStartAtTheFirstAssetsFolder)
{
    // The search ignores letter case but the result keeps the original spelling, and with two such
    // folders the first one wins. A path without a match is returned whole, with only its
    // backslashes turned.
    const std::pair<const char*, const char*> cases[] = {
        { "C:\\Projects\\Game\\Assets\\UI\\a.png", "Assets/UI/a.png" },
        { "/home/dev/game/assets/ui/a.png", "assets/ui/a.png" },
        { "/x/Assets/b/Assets/c.png", "Assets/b/Assets/c.png" },
        { "Textures/a.png", "Textures/a.png" },
        { "Assets/a.png", "Assets/a.png" }, // no "/Assets" before it
        { "Tex\\a.png", "Tex/a.png" },
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(Files::MakeSourceAssetPath(path), expected) << path;

    EXPECT_EQ(Files::MakeSourceAssetPath("D:/p/ASSETS/ui", "b.png"), "ASSETS/ui/b.png");
    EXPECT_EQ(Files::MakeMetaPathFromSourcePath("Assets/a.png"), "Assets/a.png.meta");
    EXPECT_EQ(Files::MakeSourceAssetMetaPath("D:\\p\\Assets\\a.png"), "Assets/a.png.meta");
}

// --- Reading ----------------------------------------------------------------------------------------

TEST_F(FileUtils, DesktopReadsTheShippedFileUnlessACachedCopyExists)
{
    RunOn(RuntimePlatform::LinuxPlayer);
    dir.Write("streaming/client.config", "shipped");
    EXPECT_EQ(Files::LoadString("client.config"), "shipped");
    auto reader = Files::LoadText("client.config");
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(*reader), {}), "shipped");

    // Written after the shipped file was already read, so the second round also shows that the
    // choice between the two copies is made anew on each call.
    dir.Write("Updates/client.config", "downloaded");
    EXPECT_EQ(Files::LoadString("client.config"), "downloaded");
    reader = Files::LoadText("client.config");
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(*reader), {}), "downloaded");
}

TEST_F(FileUtils, DesktopMissingFileGivesNoReaderAndLoadStringRaises)
{
    RunOn(RuntimePlatform::LinuxPlayer);
    EXPECT_EQ(Files::LoadText("absent.txt"), nullptr);
    // Caught by hand and not with EXPECT_THROW, because the test also checks which path and error
    // code the exception carries. Here LoadText reports a missing file with a null reader, while
    // LoadString raises.
    try {
        Files::LoadString("absent.txt");
        ADD_FAILURE() << "LoadString of a missing file returned";
    } catch (const fs::filesystem_error& e) {
        EXPECT_EQ(e.path1().generic_string(), streaming + "/absent.txt");
        EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
    }
}

TEST_F(FileUtils, AndroidReadsThroughTheWebLoadFromPackageOrCache)
{
    RunOn(RuntimePlatform::Android);
    dir.Write("streaming/Strings/zhCN/GLOBAL.txt", "TAG\tTEXT\n");
    EXPECT_EQ(Files::LoadString("Strings/zhCN/GLOBAL.txt"), "TAG\tTEXT\n");
    EXPECT_EQ(Files::LoadTextFromWWW("Strings/zhCN/GLOBAL.txt"), "TAG\tTEXT\n");

    dir.Write("persistent/Updates/Strings/zhCN/GLOBAL.txt", "updated");
    auto reader = Files::LoadText("Strings/zhCN/GLOBAL.txt");
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(*reader), {}), "updated");
}

TEST_F(FileUtils, AndroidMissingFileIsAFailedWebLoad)
{
    RunOn(RuntimePlatform::Android);
    const std::string url = streaming + "/absent.txt";
    const std::string line = "LoadWWW() - \"" + url + "\" www load failed.(No such file or directory)";

    EXPECT_EQ(Files::LoadText("absent.txt"), nullptr);
    // Checked before LoadString runs, since its failed load may log again and only one line is
    // expected here. LoadText hides the exception from its caller, but the failure still reaches
    // the log.
    EXPECT_THAT(SystemLines(Platform::LogType::Error), testing::ElementsAre(line));
    try {
        Files::LoadString("absent.txt");
        ADD_FAILURE() << "LoadString of a missing file returned";
    } catch (const Basalt::WWWLoadException& e) {
        EXPECT_EQ(e.what(), line);
        EXPECT_EQ(e.Url(), url);
    }
}

TEST_F(FileUtils, LoadWWWReadsFileAddressesWithAnyCharacterInThePath)
{
    const std::string relative = "odd folder #1/100% sure?.txt";
    const std::string content = Bytes(3000, 7);
    dir.Write(relative, content);
    const Basalt::WWWLoad load = Files::LoadWWW("file://" + (dir / relative));
    EXPECT_EQ(load.text, content);
    ASSERT_EQ(load.Bytes().size(), content.size());
    EXPECT_EQ(load.Bytes()[10], static_cast<uint8_t>(content[10]));
}

TEST_F(FileUtils, LoadWWWBlocksTheFrameUntilTheHttpLoadIsDone)
{
    LoopbackHttp server;
    // Declared before the engine, which keeps a pointer to it, so that the clock outlives the
    // engine.
    Platform::ManualClock clock;
    Platform::Engine engine({ .clock = &clock });
    auto* loader = Platform::GameObject::Create("Loader")->AddComponent<FrameLoader>();
    loader->url = server.Url("/config.txt");

    clock.Advance(0.016);
    engine.Step();
    // A single step is enough, because OnUpdate does not return before the load has finished or
    // failed.
    ASSERT_TRUE(loader->text.has_value()) << loader->error.value_or("");
    EXPECT_EQ(*loader->text, "[Application]\nMode = Public\n");
    clock.Advance(0.016);
    engine.Step(); // the loop goes on afterwards
    EXPECT_EQ(loader->frames, 2);
}

TEST_F(FileUtils, LoadWWWFailureIsLoggedAndRaised)
{
    LoopbackHttp server;
    // Three different causes: an HTTP error status, a refused connection and a missing file. Each
    // has to end in the same form of exception and log line.
    const std::string cases[] = {
        server.Url("/missing"),                                              // 404
        "http://127.0.0.1:" + std::to_string(UnusedPort()) + "/config.txt", // nothing listens
        "file://" + (dir / "absent.txt"),
    };
    for (const std::string& url : cases) {
        SCOPED_TRACE(url);
        Platform::Console::ClearRecent();
        try {
            Files::LoadWWW(url);
            ADD_FAILURE() << "LoadWWW of a failing address returned";
        } catch (const Basalt::WWWLoadException& e) {
            EXPECT_FALSE(e.Error().empty());
            // The wording of the error depends on the cause, so the expected line is built from
            // the exception's own text. What is tested is that the log, what() and Error() agree.
            const std::string line = "LoadWWW() - \"" + url + "\" www load failed.(" + e.Error() + ")";
            EXPECT_EQ(e.what(), line);
            EXPECT_EQ(e.Url(), url);
            EXPECT_THAT(SystemLines(Platform::LogType::Error), testing::ElementsAre(line));
        }
    }
}

TEST_F(FileUtils, LoadTextByWebRequestHandsTheTextToTheCallback)
{
    LoopbackHttp server;
    Platform::ManualClock clock;
    Platform::Engine engine({ .clock = &clock });
    auto* host = Platform::GameObject::Create("Host")->AddComponent<RoutineHost>();
    // Steps the engine until the callback has fired. Frame time is simulated, but the HTTP
    // exchange takes real time, so each turn sleeps for a moment and the limit uses the real
    // clock. If the callback never comes, the loop ends after ten seconds and the assertion after
    // it fails.
    const auto runUntil = [&](const std::optional<std::string>& received) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!received && std::chrono::steady_clock::now() < deadline) {
            clock.Advance(0.016);
            engine.Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };

    struct Case {
        const char* label;
        std::string base; // empty: the streaming-assets folder
        std::string file;
        std::string expected;
        bool fails;
    };
    dir.Write("streaming/shipped.txt", "from the folder");
    const Case cases[] = {
        { "config address without trailing slash", server.Url("/cfg"), "a.txt", "web-player text", false },
        { "config address with trailing slash", server.Url("/cfg/"), "a.txt", "web-player text", false },
        { "streaming assets when no address", "", "shipped.txt", "from the folder", false },
        { "missing on the server", server.Url("/cfg"), "none.txt", "", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The address stays set between cases, so every case sets its own. The empty one brings
        // back the streaming folder.
        Files::SetWebGLConfigURL(c.base);
        Platform::Console::ClearRecent();
        std::optional<std::string> received;
        host->StartRoutine(Files::LoadTextByWebRequest(c.file, [&received](const std::string& text) { received = text; }));
        runUntil(received);
        ASSERT_TRUE(received.has_value());
        // The callback also fires when the load fails, then with empty text, so a waiting caller
        // is not left hanging. The only sign of the failure is the logged error.
        EXPECT_EQ(*received, c.expected);
        const auto errors = SystemLines(Platform::LogType::Error);
        if (c.fails) {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_THAT(errors[0], testing::StartsWith("LoadTextByWebRequest() - \"" + server.Url("/cfg/none.txt")
                                                       + "\" www load failed.("));
        } else {
            EXPECT_THAT(errors, testing::IsEmpty());
        }
    }
}

// --- Writable flags ---------------------------------------------------------------------------------

namespace {

fs::perms PermsOf(const std::string& path) { return fs::status(path).permissions() & fs::perms::mask; }

// The change time moves on every successful chmod, even one that sets the same mode. It therefore
// reveals a needless write that the permission bits alone could not show.
struct timespec ChangeTime(const std::string& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_ctim;
}

} // namespace

TEST_F(FileUtils, SetFileWritableFlagChangesOnlyWhatDiffers)
{
    using P = fs::perms;
    struct Case {
        P initial;
        bool writable;
        P expected;
    };
    // Taking the flag away clears the write bit for everyone, so 0666 becomes 0444. Giving it back
    // adds only the owner's bit, so 0444 becomes 0644 and 0400 becomes 0600.
    const Case cases[] = {
        { P(0644), true, P(0644) },  // already writable: untouched
        { P(0444), false, P(0444) }, // already read-only: untouched
        { P(0644), false, P(0444) },
        { P(0666), false, P(0444) }, // read-only means no one may write
        { P(0444), true, P(0644) },
        { P(0400), true, P(0600) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << static_cast<int>(c.initial) << " -> " << c.writable);
        const std::string file = dir / "f.txt";
        dir.Write("f.txt", "x");
        fs::permissions(file, c.initial);
        // Read after the initial mode is set, because that call moves the change time as well.
        const auto before = ChangeTime(file);
        // File times advance in coarse ticks. Without the pause, a real change could fall into the
        // same tick and look like none.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

        EXPECT_TRUE(Files::SetFileWritableFlag(file, c.writable));
        EXPECT_EQ(PermsOf(file), c.expected);
        const auto after = ChangeTime(file);
        const bool touched = before.tv_sec != after.tv_sec || before.tv_nsec != after.tv_nsec;
        EXPECT_EQ(touched, c.initial != c.expected);
        // Made writable again so the next case can rewrite the same file.
        fs::permissions(file, P(0644));
    }
}

TEST_F(FileUtils, SetFileWritableFlagIsFalseForWhatIsNoFile)
{
    fs::create_directories(dir / "folder");
    // The result is false both for a missing path and for a folder, even though the folder exists.
    EXPECT_FALSE(Files::SetFileWritableFlag(dir / "absent.txt", true));
    EXPECT_FALSE(Files::SetFileWritableFlag(dir / "folder", false));
}

TEST_F(FileUtils, SetFolderWritableFlagReachesEveryFileBelow)
{
    dir.Write("tree/a.txt", "a");
    dir.Write("tree/sub/b.txt", "b");
    dir.Write("tree/sub/deeper/c.txt", "c");
    // One file at each depth, so a version that handled only the top level would fail.
    const std::string files[] = { dir / "tree/a.txt", dir / "tree/sub/b.txt", dir / "tree/sub/deeper/c.txt" };

    EXPECT_TRUE(Files::SetFolderWritableFlag(dir / "tree", false));
    for (const std::string& f : files)
        EXPECT_EQ(PermsOf(f) & fs::perms::owner_write, fs::perms::none) << f;
    EXPECT_TRUE(Files::SetFolderWritableFlag(dir / "tree", true));
    for (const std::string& f : files)
        EXPECT_NE(PermsOf(f) & fs::perms::owner_write, fs::perms::none) << f;

    EXPECT_FALSE(Files::SetFolderWritableFlag(dir / "absent", true));
}

// --- Zip archives -----------------------------------------------------------------------------------

TEST_F(FileUtils, CompressThenDecompressGivesBackTheTree)
{
    // The dot in the folder name matters: everything after it is treated as an extension, so the
    // archive is called "pack.zip".
    dir.Write("pack.v2/a.txt", "alpha");
    dir.Write("pack.v2/sub/b.bin", Bytes(5000, 1)); // several copy chunks
    dir.Write("pack.v2/sub/deeper/empty.txt", "");
    const auto original = FilesBelow(dir.Path() / "pack.v2");

    ASSERT_TRUE(Files::CompressFolderOrFile(dir / "pack.v2", dir / "out"));
    const std::string archive = dir / "out/pack.zip"; // the folder's name without extension
    ASSERT_TRUE(fs::exists(archive));

    // Opened directly to see the stored names. They are relative to the packed folder, without
    // "pack.v2/" in front, and folders get no entries of their own, hence exactly three.
    Platform::ZipReader reader;
    ASSERT_EQ(reader.Open(archive), Platform::ZipResult::Ok);
    std::vector<std::string> names;
    Platform::ZipEntry entry;
    while (reader.Next(entry))
        names.push_back(entry.name);
    EXPECT_THAT(names, testing::UnorderedElementsAre("a.txt", "sub/b.bin", "sub/deeper/empty.txt"));
    EXPECT_EQ(Files::GetZippedFileCount(archive), 3);

    // Starts at a value that is neither 0 nor 1, so the final 1 must have been set by the call.
    Files::decompressProgress = 0.5f;
    EXPECT_TRUE(Files::DecompressToDirectory(archive, dir / "unpacked", Files::decompressProgress));
    EXPECT_FLOAT_EQ(Files::decompressProgress, 1.0f);
    EXPECT_EQ(FilesBelow(dir.Path() / "unpacked"), original);
}

TEST_F(FileUtils, CompressASingleFile)
{
    dir.Write("notes.txt", "one file");
    ASSERT_TRUE(Files::CompressFolderOrFile(dir / "notes.txt", dir / "out"));
    float progress = 0;
    ASSERT_TRUE(Files::DecompressToDirectory(dir / "out/notes.zip", dir / "x", progress));
    // A single file is stored under its bare name, without the folders leading to it.
    EXPECT_EQ((FilesBelow(dir.Path() / "x")), (std::map<std::string, std::string> { { "notes.txt", "one file" } }));
}

TEST_F(FileUtils, CompressOfAMissingFolderFailsWithAnError)
{
    EXPECT_FALSE(Files::CompressFolderOrFile(dir / "absent", dir / "out"));
    EXPECT_FALSE(fs::exists(dir / "out/absent.zip"));
    EXPECT_THAT(SystemLines(Platform::LogType::Error),
                testing::ElementsAre("FileUtils.CompressFolderOrFile - \"" + (dir / "absent") + "\" does not exist."));
}

TEST_F(FileUtils, DecompressCreatesFoldersAndReplacesFiles)
{
    dir.Write("a.zip", CraftZip({ { "empty/", "" }, { "deep/er/a.txt", "new" }, { "b.txt", "bee" } }));
    // The old content is longer on purpose. If the file were overwritten without being cut, part
    // of the old text would remain after "new".
    dir.Write("target/deep/er/a.txt", "old content, longer than the new one");
    EXPECT_EQ(Files::GetZippedFileCount(dir / "a.zip"), 3); // folders count too

    float progress = 0;
    ASSERT_TRUE(Files::DecompressToDirectory(dir / "a.zip", dir / "target", progress));
    EXPECT_TRUE(fs::is_directory(dir / "target/empty"));
    EXPECT_EQ(dir.Read("target/deep/er/a.txt"), "new");
    EXPECT_EQ(dir.Read("target/b.txt"), "bee");
    EXPECT_FLOAT_EQ(progress, 1.0f);
}

TEST_F(FileUtils, AfterSuspendDecompressNothingIsExtracted)
{
    dir.Write("a.zip", CraftZip({ { "a.txt", "a" }, { "b.txt", "b" } }));
    float progress = 0;
    // Shows first that the archive itself can be extracted, so the failures below can only come
    // from the suspension.
    ASSERT_TRUE(Files::DecompressToDirectory(dir / "a.zip", dir / "before", progress));

    Files::SuspendDecompress();
    // The second attempt shows that the suspension is not used up by the first refused call.
    for (int attempt = 0; attempt < 2; ++attempt) {
        progress = 0.25f;
        EXPECT_FALSE(Files::DecompressToDirectory(dir / "a.zip", dir / "after", progress));
        EXPECT_THAT(FilesBelow(dir.Path() / "after"), testing::IsEmpty());
    }
}

TEST_F(FileUtils, AnUnreadableArchiveCountsMinusOne)
{
    // An existing file that is no archive gives -1 from the count and false from extraction. A
    // missing file raises an exception from both calls instead, as the next test checks.
    dir.Write("broken.zip", "this is not a zip archive at all");
    EXPECT_EQ(Files::GetZippedFileCount(dir / "broken.zip"), -1);
    const auto traces = ConsoleLines(Platform::LogType::Warning);
    EXPECT_GE(traces.size(), 2u);
    for (const std::string& line : traces)
        EXPECT_THAT(line, testing::StartsWith(" rc GetZippedFileCount"));
    EXPECT_EQ(ConsoleLines(Platform::LogType::Error).size(), 1u);

    Platform::Console::ClearRecent();
    float progress = 0;
    EXPECT_FALSE(Files::DecompressToDirectory(dir / "broken.zip", dir / "target", progress));
    EXPECT_THAT(FilesBelow(dir.Path() / "target"), testing::IsEmpty());
    EXPECT_THAT(SystemLines(Platform::LogType::Error),
                testing::ElementsAre("FileUtils.DecompressToDirectory - \"" + (dir / "broken.zip") + "\" could not be read."));
}

TEST_F(FileUtils, AMissingArchiveRaisesFileNotFound)
{
    const std::string missing = dir / "absent.zip";
    try {
        Files::GetZippedFileCount(missing);
        ADD_FAILURE() << "no error raised";
    } catch (const fs::filesystem_error& e) {
        EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
        EXPECT_EQ(e.path1().generic_string(), missing);
    }
    float progress = 0;
    EXPECT_THROW(Files::DecompressToDirectory(missing, dir / "target", progress), fs::filesystem_error);
}

TEST_F(FileUtils, AHostileArchiveIsRefusedWholeAndWritesNothing)
{
    // Even the absolute path lies inside the test's own folder, so a failing test would not write
    // elsewhere on the machine.
    const std::string absolute = (dir / "outside/abs.txt");
    struct Case {
        const char* label;
        RawEntry hostile;
    };
    // The paths are followed as they would be extracted: "sub/../../evil.txt" enters sub, returns
    // to the target and then leaves it, ending at "evil.txt" beside the target. The backslash form
    // must count as the same step up, although Linux itself allows a backslash in file names.
    const Case cases[] = {
        { "parent folder", { "../evil.txt", "evil" } },
        { "parent folder later in the path", { "sub/../../evil.txt", "evil" } },
        { "backslash parent", { "..\\evil.txt", "evil" } },
        { "absolute path", { absolute, "evil" } },
        { "drive letter", { "C:evil.txt", "evil" } },
        { "symbolic link", { "link", "..", true } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Platform::Console::ClearRecent();
        // The hostile entry sits between two harmless ones. Since not even "first.txt" may appear,
        // all entries have to be checked before the first one is written.
        dir.Write("hostile.zip", CraftZip({ { "first.txt", "fine" }, c.hostile, { "last.txt", "fine" } }));
        float progress = 0;
        EXPECT_FALSE(Files::DecompressToDirectory(dir / "hostile.zip", dir / "target", progress));

        EXPECT_THAT(FilesBelow(dir.Path() / "target"), testing::IsEmpty());
        EXPECT_FALSE(fs::exists(dir / "evil.txt"));
        EXPECT_FALSE(fs::exists(absolute));
        // Checked separately because FilesBelow lists regular files only and would miss a link to
        // a folder. is_symlink looks at the link itself, not at its target.
        EXPECT_FALSE(fs::is_symlink(dir / "target/link"));
        const auto errors = SystemLines(Platform::LogType::Error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_THAT(errors[0], testing::StartsWith("FileUtils.DecompressToDirectory - \"" + (dir / "hostile.zip")
                                                   + "\" was refused: an entry would leave \"" + (dir / "target") + "\"."));
    }
}
