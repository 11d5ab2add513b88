// Morrow::UpdateManager, crash safety: a launcher killed (SIGKILL) at random points of the download,
// the unpacking and the install, then started again, always ends with the new version installed
// and every file of "MD5.json" verified; a half-installed mix is never recorded as the new version,
// and the preferences file always parses.
//
// The launcher runs in child processes (update_runner) on one device's folders; this process
// serves the version check and the packages with the development server.
#include "TestContent.h"
#include "UpdateFixture.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <set>

using UpdateTests::Edited;
using UpdateTests::Exists;
using UpdateTests::FileTree;
using UpdateTests::Noise;
using UpdateTests::ReadFile;

namespace {

// Many small files, so that unpacking and installing take many frames: version 2 changed a third
// of version 1 and added some; version 3 changes half (some for the second time, some for the
// first), adds more and brings new code.
std::map<int, FileTree> ManyFiles()
{
    std::map<int, FileTree> v;
    for (uint32_t i = 0; i < 120; ++i)
        v[1]["f" + std::to_string(i) + ".bundle"] = Noise(100 + i, 3000 + (i * 733) % 9000);
    v[1]["assembly.bundle"] = Noise(7, 5000);
    v[1]["bundle.json"] = R"({"v":1})";
    v[2] = v[1];
    for (uint32_t i = 0; i < 120; i += 3)
        v[2]["f" + std::to_string(i) + ".bundle"] = Edited(v[1]["f" + std::to_string(i) + ".bundle"], 200 + i);
    for (uint32_t i = 0; i < 10; ++i)
        v[2]["n" + std::to_string(i) + ".bundle"] = Noise(300 + i, 4000);
    v[2]["bundle.json"] = R"({"v":2})";
    v[3] = v[2];
    for (uint32_t i = 0; i < 120; i += 2)
        v[3]["f" + std::to_string(i) + ".bundle"] = Edited(v[2]["f" + std::to_string(i) + ".bundle"], 400 + i);
    for (uint32_t i = 0; i < 10; ++i)
        v[3]["m" + std::to_string(i) + ".bundle"] = Noise(500 + i, 6000);
    v[3]["assembly.bundle"] = Edited(v[1]["assembly.bundle"], 9);
    v[3]["bundle.json"] = R"({"v":3})";
    return v;
}

struct Child {
    pid_t pid = -1;
    int out = -1;
    std::string pending;
    bool closed = false; // its output has ended (it exited or died)
};

// Where a child kills itself: once `phase`'s bar has reached `at` (0..1), `delayMs` later.
struct SelfKill {
    std::string phase;
    double at = 0;
    int delayMs = 0;
};

} // namespace

// The crash test's own helpers over the shared fixture.
class CrashRig {
public:
    explicit CrashRig(const std::string& folder) : log(folder + "/runner.log") {}
    std::string log;

    // budgetMs 0: one entry or file a frame, so that each phase lasts long enough to be hit.
    Child Spawn(const std::string& url, const std::string& streaming, const std::string& persistent, int frameMs, int budgetMs = 0,
        const std::optional<SelfKill>& kill = std::nullopt)
    {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        const std::string frames = std::to_string(frameMs);
        const std::string budget = std::to_string(budgetMs);
        // Made before the fork: the child may only exec.
        std::vector<std::string> args { MORROW_UPDATE_RUNNER, "--streaming", streaming, "--persistent", persistent, "--server", url,
            "--frame-ms", frames, "--budget-ms", budget };
        if (kill) {
            args.insert(args.end(), { "--kill-in", kill->phase, "--kill-at", std::to_string(kill->at), "--kill-delay-ms",
                                        std::to_string(kill->delayMs) });
        }
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        Child child;
        child.pid = ::fork();
        if (child.pid == 0) {
            ::dup2(fds[1], 1);
            const int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (err >= 0)
                ::dup2(err, 2);
            ::close(fds[0]);
            ::execv(MORROW_UPDATE_RUNNER, argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        child.out = fds[0];
        ::fcntl(child.out, F_SETFL, O_NONBLOCK);
        return child;
    }

    // The next line the child writes, or none when it ends or the time is up.
    static std::optional<std::string> NextLine(Child& child, double seconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            if (const size_t eol = child.pending.find('\n'); eol != std::string::npos) {
                std::string line = child.pending.substr(0, eol);
                child.pending.erase(0, eol + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return std::nullopt;
            pollfd p { child.out, POLLIN, 0 };
            if (::poll(&p, 1, int(left.count())) <= 0)
                continue;
            char buffer[512];
            const ssize_t got = ::read(child.out, buffer, sizeof(buffer));
            if (got == 0)
                child.closed = true;
            if (got <= 0)
                return std::nullopt;
            child.pending.append(buffer, size_t(got));
        }
    }

    // Waits for the child's end; its output stays readable until Close.
    static int Wait(Child& child)
    {
        int status = 0;
        ::waitpid(child.pid, &status, 0);
        return status;
    }
    static void Close(Child& child) { ::close(child.out); }
    static int Reap(Child& child)
    {
        const int status = Wait(child);
        Close(child);
        return status;
    }

    // The preferences file as the next start will read it.
    static nlohmann::json Preferences(const std::string& persistent)
    {
        const std::string path = persistent + "/prefs.json";
        if (!Exists(path))
            return nlohmann::json::object();
        return nlohmann::json::parse(ReadFile(path), nullptr, false);
    }

    // Every file of version 3 is what the device loads, and every item of the installed
    // "MD5.json" matches its installed file.
    static void ExpectVersion3Everywhere(const std::map<int, FileTree>& versions, const std::string& Cache, const std::string& when)
    {
        SCOPED_TRACE(when);
        int wrong = 0;
        for (const auto& [name, bytes] : versions.at(3))
            wrong += UpdateTests::Loaded(Cache, UpdateTests::ShippedFolder(), name) == bytes ? 0 : 1;
        EXPECT_EQ(wrong, 0) << "files of version 3 that the device does not have";
        ASSERT_TRUE(Exists(Cache + "/MD5.json"));
        const nlohmann::json items = nlohmann::json::parse(ReadFile(Cache + "/MD5.json"));
        ASSERT_TRUE(items.is_array());
        EXPECT_GT(items.size(), 50u);
        for (const nlohmann::json& item : items) {
            const std::string file = item.at("file");
            const std::string installed = UpdateTests::IsConfig(file) ? Cache + "/" + file : UpdateTests::InstalledFolder() + "/" + file;
            EXPECT_EQ(UpdateTests::Md5(ReadFile(installed)), item.at("MD5").get<std::string>()) << file;
        }
    }
};

TEST_F(UpdateManager, AKilledLauncherAlwaysConvergesOnTheNewVersion)
{
    CrashRig runner(dir.Str());
    const std::string log = runner.log;
    versions = ManyFiles();
    UpdateTests::Pack(dir / "versions", versions, Www());
    const int64_t size = int64_t(std::filesystem::file_size(Www() + "/3/2.zip"));
    Morrow::Tools::VersionConfig config;
    config.reply.resVer = 3;
    Morrow::Tools::FileRule slow;
    slow.path = "3/2.zip";
    slow.bytesPerSecond = size * 2; // the whole package in about half a second
    StartServer(config, { slow });

    // Version 1 shipped, version 2 installed; again after a round the kill missed.
    const auto startFromVersion2 = [&] {
        std::error_code ec;
        std::filesystem::remove_all(Cache(), ec);
        Prepare();
        UpdateTests::WriteTree(UpdateTests::ShippedFolder(), versions.at(1));
        UpdateTests::InstallEarlier(versions, 2, Cache());
        Platform::Preferences::SetInt("ResVersion", 2);
        Platform::Preferences::SetString("STR_VERSION", Platform::Application::Version());
        UpdateTests::ResetProcess();
    };
    startFromVersion2();

    unsigned seed = std::random_device()();
    if (const char* fixed = std::getenv("MORROW_CRASH_SEED"))
        seed = unsigned(std::strtoul(fixed, nullptr, 10));
    std::mt19937 random(seed);
    RecordProperty("seed", std::to_string(seed));
    std::cout << "crash seed " << seed << " (MORROW_CRASH_SEED repeats a run)\n";

    // Each phase is entered, then the child kills itself somewhere inside it: once the phase's bar
    // has reached a random point of its first four fifths, and up to 10 ms later (in the middle
    // of a frame, or of a worker's file; the rest of a phase is more frames of 3 ms than that).
    // The point is the child's own progress, not a time after the test saw the phase begin: a
    // busy machine that let the test read the child's output late pushed such kills past the
    // end of the install, which then recorded the version, so that no later round was killed
    // in the install at all. A rerun skips the patches applied before and counts only what it
    // installs, so its bar may stop short of the point: then it ends as an undisturbed run does.
    const char* phases[] = { "download", "unzip", "install" };
    std::set<std::string> killedIn;
    for (int round = 0; round < 10; ++round) {
        const SelfKill kill { phases[round % 3], double(random() % 800) / 1000, int(random() % 10) };
        SCOPED_TRACE("round " + std::to_string(round) + ": killed at " + std::to_string(kill.at) + " of " + kill.phase + ", "
            + std::to_string(kill.delayMs) + " ms later");
        Child child = runner.Spawn(server->Url() + "/", Streaming(), Persistent(), 3, 0, kill);
        // Everything the child printed before it died tells the phase it died in.
        std::string last = "start";
        bool reached = false;
        while (std::optional<std::string> line = CrashRig::NextLine(child, 30)) {
            if (line->starts_with("phase "))
                last = line->substr(6);
            reached = reached || last == kill.phase;
            if (line->starts_with("done") || line->starts_with("dialog"))
                last = *line;
        }
        if (!child.closed) {
            ADD_FAILURE() << "the child wrote nothing for 30 s after " << last;
            ::kill(child.pid, SIGKILL);
        }
        const int status = CrashRig::Wait(child);
        CrashRig::Close(child);
        ASSERT_FALSE(WIFSIGNALED(status) && WTERMSIG(status) != SIGKILL)
            << "the child died of signal " << WTERMSIG(status) << " after " << last << "\n" << (Exists(log) ? ReadFile(log) : "");
        // It ended before the phase it was to die in: nothing left to do.
        const bool finished = !reached && !WIFSIGNALED(status);
        bool missed = false;
        ASSERT_FALSE(last.starts_with("dialog")) << last << "\n" << (Exists(log) ? ReadFile(log) : "");
        if (!finished) {
            missed = !WIFSIGNALED(status);
            if (missed)
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0 && last.starts_with("done"))
                    << "the child was neither killed nor done: " << last << "\n" << (Exists(log) ? ReadFile(log) : "");
            else
                killedIn.insert(last);
        }

        const nlohmann::json prefs = CrashRig::Preferences(Persistent());
        ASSERT_FALSE(prefs.is_discarded()) << "the preferences file must always parse";
        const int recorded = prefs.contains("ints") && prefs["ints"].contains("ResVersion") ? prefs["ints"]["ResVersion"].get<int>() : -1;
        ASSERT_TRUE(recorded == 2 || recorded == 3) << "ResVersion " << recorded;
        std::cout << "round " << round << ": "
                  << (finished ? "ran to " + last : missed ? "the kill came after " + last : "killed in " + last)
                  << ", ResVersion " << recorded << "\n";
        if (recorded == 3)
            CrashRig::ExpectVersion3Everywhere(versions, Cache(), "recorded as version 3 after round " + std::to_string(round));
        if (finished)
            break;
        if (missed)
            startFromVersion2();
    }
    for (const char* phase : phases)
        EXPECT_TRUE(killedIn.contains(phase)) << "no kill landed in " << phase;

    Child last = runner.Spawn(server->Url() + "/", Streaming(), Persistent(), 0, 8);
    std::string outcome;
    while (std::optional<std::string> line = CrashRig::NextLine(last, 60))
        outcome = *line;
    const int status = CrashRig::Reap(last);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << outcome << "\n" << (Exists(log) ? ReadFile(log) : "");
    EXPECT_TRUE(outcome.starts_with("done")) << outcome;
    const nlohmann::json prefs = CrashRig::Preferences(Persistent());
    ASSERT_FALSE(prefs.is_discarded());
    EXPECT_EQ(prefs["ints"]["ResVersion"], 3);
    CrashRig::ExpectVersion3Everywhere(versions, Cache(), "after the last run");
}

// Two launchers on one installation, the second started at several points of the first one's
// update: the lock in the persistent folder makes the second wait, so exactly one of them fetches
// and installs the package, both hand over, and the version recorded always matches every file
// of "MD5.json".
TEST_F(UpdateManager, TwoLaunchersOnOneInstallationInstallItOnce)
{
    CrashRig runner(dir.Str());
    versions = ManyFiles();
    UpdateTests::Pack(dir / "versions", versions, Www());
    const int64_t size = int64_t(std::filesystem::file_size(Www() + "/3/2.zip"));
    Morrow::Tools::VersionConfig config;
    config.reply.resVer = 3;
    Morrow::Tools::FileRule slow;
    slow.path = "3/2.zip";
    slow.bytesPerSecond = size * 2; // about half a second: long enough for the second to start
    StartServer(config, { slow });
    Prepare();
    UpdateTests::WriteTree(UpdateTests::ShippedFolder(), versions.at(1));
    UpdateTests::ResetProcess();

    // When the second starts: with the first, or once the first shows that phase.
    for (const char* offset : { "start", "download", "unzip", "install" }) {
        SCOPED_TRACE(std::string("the second launcher starts at ") + offset);
        std::error_code ec;
        std::filesystem::remove_all(Cache(), ec);
        Prepare();
        UpdateTests::InstallEarlier(versions, 2, Cache());
        Platform::Preferences::SetInt("ResVersion", 2);
        Platform::Preferences::SetString("STR_VERSION", Platform::Application::Version());
        UpdateTests::ResetProcess();
        const size_t fetchedBefore = Gets().size();

        // The first one paces its phases (one file a frame), so that each lasts a while.
        Child first = runner.Spawn(server->Url() + "/", Streaming(), Persistent(), 1, 0);
        std::vector<std::string> firstLines;
        if (std::string_view(offset) != "start") {
            while (std::optional<std::string> line = CrashRig::NextLine(first, 30)) {
                firstLines.push_back(*line);
                if (*line == std::string("phase ") + offset || line->starts_with("done") || line->starts_with("dialog"))
                    break;
            }
            ASSERT_FALSE(firstLines.empty());
            ASSERT_EQ(firstLines.back(), std::string("phase ") + offset);
        }
        Child second = runner.Spawn(server->Url() + "/", Streaming(), Persistent(), 0, 8);
        std::vector<std::string> secondLines;
        for (auto [child, lines] : { std::pair { &first, &firstLines }, std::pair { &second, &secondLines } })
            while (std::optional<std::string> line = CrashRig::NextLine(*child, 30))
                lines->push_back(*line);
        const int firstStatus = CrashRig::Reap(first);
        const int secondStatus = CrashRig::Reap(second);
        const std::string log = Exists(runner.log) ? ReadFile(runner.log) : std::string();
        ASSERT_TRUE(WIFEXITED(firstStatus) && WEXITSTATUS(firstStatus) == 0) << firstLines.back() << "\n" << log;
        ASSERT_TRUE(WIFEXITED(secondStatus) && WEXITSTATUS(secondStatus) == 0) << secondLines.back() << "\n" << log;
        EXPECT_TRUE(firstLines.back().starts_with("done")) << firstLines.back();
        EXPECT_TRUE(secondLines.back().starts_with("done")) << secondLines.back();
        if (std::string_view(offset) == "download") {
            EXPECT_NE(std::find(secondLines.begin(), secondLines.end(), "phase wait"), secondLines.end())
                << "the second launcher waits while the first one downloads";
        }

        std::vector<std::string> fetched;
        for (size_t i = fetchedBefore; i < Gets().size(); ++i)
            fetched.push_back(Gets()[i].path);
        EXPECT_EQ(fetched, (std::vector<std::string> { "/3/2.zip" })) << "only one of them fetched the package";
        const nlohmann::json prefs = CrashRig::Preferences(Persistent());
        ASSERT_FALSE(prefs.is_discarded());
        EXPECT_EQ(prefs["ints"]["ResVersion"], 3);
        CrashRig::ExpectVersion3Everywhere(versions, Cache(), std::string("both ended, the second started at ") + offset);
    }
}
