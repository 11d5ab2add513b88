// The content update killed (SIGKILL) at random points and started again on the same folder:
// it always converges, and whenever the local manifest names the new version every file it
// lists is in place with its MD5.
#include "ContentServers.h"

#include "framework/files/CryptoUtils.h"
#include "framework/files/UpdateManifest.h"
#include "platform/web/WebService.h"
#include "support/TempDir.h"
#include "tools/contentpub/ContentPublisher.h"

#include <csignal>
#include <cstdio>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

struct RunOutcome {
    bool killed = false;
    int status = -1;
};

// Starts the runner and kills it after `killAfter` seconds unless it ended first.
RunOutcome RunUpdater(const std::string& persistent, const std::vector<std::string>& bases, double killAfter, const std::string& output)
{
    std::fflush(nullptr); // the child must not write out what the parent has buffered
    const pid_t pid = ::fork();
    if (pid == 0) {
        FILE* out = std::freopen(output.c_str(), "w", stdout);
        (void)out;
        std::vector<std::string> args { MORROW_CONTENT_UPDATE_RUNNER, persistent };
        args.insert(args.end(), bases.begin(), bases.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    RunOutcome run;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(killAfter);
    int status = 0;
    for (;;) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return run;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    run.killed = true;
    return run;
}

} // namespace

TEST(BasaltUpdateManagerCrash, KilledAtRandomPointsItConverges)
{
    TestSupport::TempDir content, served, persistent;
    std::map<std::string, std::string> files;
    for (int i = 0; i < 40; ++i)
        files["bundles/b" + std::to_string(i) + ".bundle"] = FilesTests::Pattern(size_t(20000 + 3000 * i), unsigned(i));
    files["big.bin"] = FilesTests::Pattern(3 << 20, 99); // hashed and written off the main thread
    for (const auto& [name, bytes] : files)
        content.Write(name, bytes);
    Morrow::Tools::PublishOptions options;
    options.contentFolder = content.Str();
    options.outFolder = served.Str();
    options.clientVersion = "1.2.3";
    options.contentVersion = 40;
    options.version = "1.2.3.40";
    ASSERT_EQ(Morrow::Tools::Publish(options).status, Morrow::Tools::PublishStatus::Ok);

    Morrow::Tools::DevServerConfig config;
    config.contentFolder = served.Str();
    config.bytesPerSecond = 6 << 20; // a run takes about a second
    auto server = FilesTests::StartDevServer(config);
    const std::vector<std::string> bases { "http://127.0.0.1:" + std::to_string(FilesTests::ClosedPort()), server->Url() };
    const std::string local = persistent / "Updates/1.2.3/update.txt";

    const unsigned seed = std::random_device()();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> when(0.02, 0.9);
    int kills = 0;
    for (int round = 0; round < 10; ++round) {
        const RunOutcome run = RunUpdater(persistent.Str(), bases, when(random), persistent / "../out.txt");
        kills += run.killed ? 1 : 0;
        if (!run.killed) {
            ASSERT_EQ(run.status, 0) << "a run that was not killed failed (round " << round << ")";
        }
        // The manifest names the new version only once every file is in.
        if (Basalt::UpdateManifest::GetVersion(local) == 40) {
            for (const auto& [name, bytes] : files)
                ASSERT_EQ(Basalt::CryptoUtils::MD5File(persistent / ("Updates/1.2.3/" + name)), FilesTests::Md5(bytes))
                    << name << " missing or wrong although the manifest was replaced (round " << round << ")";
        }
    }
    EXPECT_GT(kills, 0);
    std::printf("%d of 10 runs killed\n", kills);
    const RunOutcome last = RunUpdater(persistent.Str(), bases, 60, persistent / "../out.txt");
    ASSERT_FALSE(last.killed);
    ASSERT_EQ(last.status, 0) << "it did not converge";
    EXPECT_EQ(Basalt::UpdateManifest::GetVersion(local), 40);
    const RunOutcome again = RunUpdater(persistent.Str(), bases, 60, persistent / "../out.txt");
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(FilesTests::ReadFile(persistent / "../out.txt"), "current\n");
    Platform::WebService::Shutdown();
}
