/*
 * Exercises the static application state: folder lookup, platform and network queries, URL
 * opening, quitting, frame rate, splash screen and device description. That state belongs to the
 * whole process, as do the environment variables and the recent console messages, so the fixture
 * resets or restores them around the tests. Tests with many inputs loop over a table of cases and
 * reset or overwrite the state on the way. The quit and frame-rate tests also build an engine on a
 * manual clock, and the URL tests put a scripted opener first on PATH and read back what it
 * logged.
 */
#include "platform/Application.h"
#include "platform/Component.h"
#include "platform/Console.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "support/TempDir.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <thread>

namespace {

using App = Platform::Application;
using Platform::Console;
using Platform::Device;
using Platform::LogType;
using Platform::NetworkReachability;
using Platform::RuntimePlatform;
using Platform::ThreadPriority;

constexpr const char* ENV_PERSISTENT = "MORROW_PERSISTENT_DATA";
constexpr const char* ENV_STREAMING = "MORROW_STREAMING_ASSETS";

// Forward slashes on any platform, so the expected defaults can be built by appending
// "/persistent" or "/Data".
std::string CurrentFolder() { return std::filesystem::current_path().generic_string(); }

// Counts only what the console still holds, so the number is relative to the last ClearRecent.
// SetUp makes that call, which lets a test expect an exact count.
int ErrorsLogged()
{
    int n = 0;
    for (const auto& m : Console::Recent())
        n += m.type == LogType::Error;
    return n;
}

// Keeps the environment the tests touch as it was.
class SavedEnv {
public:
    // Only the pointer is kept, so the name must outlive the object; the constants and the literal
    // passed below last as long as the program.
    explicit SavedEnv(const char* name) : m_name(name)
    {
        // A later setenv may invalidate the pointer from getenv, so the text is copied. An unset
        // variable leaves m_value empty, which is not the same as a variable set to "".
        if (const char* v = std::getenv(name))
            m_value = v;
    }
    ~SavedEnv()
    {
        // A variable that was absent at the start is removed again instead of being left behind as
        // an empty one.
        if (m_value)
            setenv(m_name, m_value->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_value;
};

class Application : public ::testing::Test {
protected:
    // Members are built before SetUp and destroyed after TearDown, so the old values are saved
    // before SetUp unsets them and come back after the last reset. PATH is included because the
    // opener tests change it.
    SavedEnv persistentEnv { ENV_PERSISTENT };
    SavedEnv streamingEnv { ENV_STREAMING };
    SavedEnv pathEnv { "PATH" };

    void SetUp() override
    {
        // A value inherited from the shell that runs the tests would take the place of the
        // defaults they expect.
        unsetenv(ENV_PERSISTENT);
        unsetenv(ENV_STREAMING);
        App::ResetForTests();
        // Cleared last, so that nothing logged during the reset counts in ErrorsLogged.
        Console::ClearRecent();
    }
    void TearDown() override { App::ResetForTests(); }
};

// One row per configurable folder. The function pointers let the same cases run against each
// folder's own static getter and setter.
struct FolderKind {
    const char* name;
    const char* env; // null: no environment variable
    std::string (*get)();
    void (*set)(std::string);
    const char* defaultLeaf; // below the current folder; null: the current folder itself
};

const FolderKind FOLDERS[] = {
    { "persistent", ENV_PERSISTENT, &App::PersistentDataPath, &App::SetPersistentDataPath, "persistent" },
    { "streaming", ENV_STREAMING, &App::StreamingAssetsPath, &App::SetStreamingAssetsPath, "Data" },
    { "data", nullptr, &App::DataPath, &App::SetDataPath, nullptr },
};

// The persistent and streaming folders go through all 10 cases; the data folder has no variable
// and goes through the 6 that need none.
TEST_F(Application, FoldersComeFromSetterThenEnvironmentThenDefault)
{
    struct Case {
        const char* what;
        // nullopt means the setter is not called; "" means it is called with an empty text, which
        // must behave as if nothing had been set.
        std::optional<std::string> set;
        std::optional<std::string> env;
        std::string expected; // "<default>" is the folder's default
        bool needsEnv;        // only for folders read from the environment
    };
    const Case cases[] = {
        { "nothing: default", std::nullopt, std::nullopt, "<default>", false },
        { "setter alone", "/srv/set", std::nullopt, "/srv/set", false },
        { "environment alone", std::nullopt, "/srv/env", "/srv/env", true },
        { "setter wins over environment", "/srv/set", "/srv/env", "/srv/set", true },
        { "empty setter un-sets: environment", "", "/srv/env", "/srv/env", true },
        { "empty setter un-sets: default", "", std::nullopt, "<default>", false },
        { "empty environment: default", std::nullopt, "", "<default>", true },
        { "trailing slashes dropped", "/srv/set//", std::nullopt, "/srv/set", false },
        { "relative setter kept as given", "rel/dir", std::nullopt, "rel/dir", false },
        { "unicode path", "/srv/données/データ", std::nullopt, "/srv/données/データ", false },
    };
    for (const auto& folder : FOLDERS) {
        // With /work as the current folder the defaults are /work/persistent, /work/Data and /work
        // itself.
        const std::string def = CurrentFolder() + (folder.defaultLeaf ? std::string("/") + folder.defaultLeaf : "");
        for (const auto& c : cases) {
            if (c.needsEnv && !folder.env)
                continue;
            SCOPED_TRACE(std::string(folder.name) + ": " + c.what);
            // Forgets the value set by the previous case. It does not touch the environment, so
            // the variable is set or removed explicitly for each case below.
            App::ResetForTests();
            if (folder.env) {
                if (c.env)
                    setenv(folder.env, c.env->c_str(), 1);
                else
                    unsetenv(folder.env);
            }
            if (c.set)
                folder.set(*c.set);
            EXPECT_EQ(folder.get(), c.expected == "<default>" ? def : c.expected);
        }
    }
}

TEST_F(Application, FolderGettersCreateNothing)
{
    // All candidate folders lie inside this empty one, so whatever a getter created would show up
    // as an entry.
    TestSupport::TempDir dir;
    App::SetPersistentDataPath(dir / "p");
    App::SetStreamingAssetsPath(dir / "s");
    App::SetDataPath(dir / "d");
    // The setter still wins over this one; it is here so that a getter that also touched the
    // environment's folder would be noticed.
    setenv(ENV_PERSISTENT, (dir / "env").c_str(), 1);
    (void)App::PersistentDataPath();
    (void)App::StreamingAssetsPath();
    (void)App::DataPath();
    (void)App::TemporaryCachePath();
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST_F(Application, CrossThreadGettersSeeWholeValues)
{
    // 210 characters each, well past the small-string buffers of the common standard libraries,
    // and different in nearly every position. A read that overlapped an unguarded write would
    // therefore match neither text.
    const std::string a = "/folder/a/" + std::string(200, 'a');
    const std::string b = "/folder/b/" + std::string(200, 'b');
    // Both folders need an accepted value before the readers start, or a first read could return
    // the default and count as torn.
    App::SetPersistentDataPath(a);
    App::SetStreamingAssetsPath(a);
    std::atomic<bool> stop { false };
    // Readers only count; the one assertion runs on the main thread once they have all ended.
    std::atomic<int> torn { 0 };
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&] {
            while (!stop.load()) {
                for (const std::string& p : { App::PersistentDataPath(), App::StreamingAssetsPath() })
                    if (p != a && p != b)
                        ++torn;
                // The values after a reset, LinuxPlayer and the local area network, are among the
                // accepted ones, so reads before the first pass of the writer count as whole.
                auto plat = App::Platform();
                if (plat != RuntimePlatform::LinuxPlayer && plat != RuntimePlatform::Android)
                    ++torn;
                auto r = App::InternetReachability();
                if (r != NetworkReachability::ReachableViaLocalAreaNetwork && r != NetworkReachability::NotReachable)
                    ++torn;
            }
        });
    // Each pass flips all four values: even ones store a, b, LinuxPlayer and the local network,
    // odd ones b, a, Android and NotReachable. Readers check each value by itself, since the four
    // calls are not one atomic change.
    for (int i = 0; i < 2000; ++i) {
        const bool odd = i % 2 != 0;
        App::SetPersistentDataPath(odd ? b : a);
        App::SetStreamingAssetsPath(odd ? a : b);
        App::SetRuntimePlatform(odd ? RuntimePlatform::Android : RuntimePlatform::LinuxPlayer);
        App::SetReachability(odd ? NetworkReachability::NotReachable : NetworkReachability::ReachableViaLocalAreaNetwork);
    }
    // Must come before the joins, because the readers loop until they see it.
    stop = true;
    for (auto& t : readers)
        t.join();
    EXPECT_EQ(torn.load(), 0);
}

TEST_F(Application, PlatformKindsFollowTheRuntimePlatform)
{
    struct Case {
        RuntimePlatform platform;
        // At most one of the three holds for a platform; the desktop players have none.
        bool editor, mobile, web;
    };
    const Case cases[] = {
        { RuntimePlatform::LinuxEditor, true, false, false },
        { RuntimePlatform::LinuxPlayer, false, false, false },
        { RuntimePlatform::WindowsEditor, true, false, false },
        { RuntimePlatform::WindowsPlayer, false, false, false },
        { RuntimePlatform::OSXEditor, true, false, false },
        { RuntimePlatform::OSXPlayer, false, false, false },
        { RuntimePlatform::Android, false, true, false },
        { RuntimePlatform::IPhonePlayer, false, true, false },
        { RuntimePlatform::WebGLPlayer, false, false, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.platform));
        App::SetRuntimePlatform(c.platform);
        EXPECT_EQ(App::Platform(), c.platform);
        EXPECT_EQ(App::IsEditor(), c.editor);
        EXPECT_EQ(App::IsMobilePlatform(), c.mobile);
        EXPECT_EQ(App::IsWebPlayer(), c.web);
    }
}

TEST_F(Application, ReachabilityIsSettableAndVisibleToOtherThreads)
{
    // Checked before the first set, while the value from the reset still stands.
    EXPECT_EQ(App::InternetReachability(), NetworkReachability::ReachableViaLocalAreaNetwork);
    for (auto r : { NetworkReachability::NotReachable, NetworkReachability::ReachableViaCarrierDataNetwork,
             NetworkReachability::ReachableViaLocalAreaNetwork }) {
        App::SetReachability(r);
        NetworkReachability seen {};
        // The join makes the other thread's write to `seen` visible here, so the plain variable
        // needs no lock.
        std::thread([&] { seen = App::InternetReachability(); }).join();
        EXPECT_EQ(seen, r);
    }
}

// A stand-in for the desktop's opener, first on PATH: it appends its arguments to a log.
class FakeOpener {
public:
    FakeOpener()
    {
        // Each run logs the argument count, a bar and the first argument. One intact address gives
        // "1|address", while one split at a space would give a count of 2 or more.
        m_dir.Write("bin/xdg-open",
            "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" + (m_dir / "opened.log") + "'\n");
        // Without execute permission the script could not be started through PATH.
        std::filesystem::permissions(m_dir / "bin/xdg-open", std::filesystem::perms::owner_all);
        const char* path = std::getenv("PATH");
        // Placed in front, so the script is found before a real xdg-open while other programs can
        // still be found. The fixture's pathEnv puts the old value back.
        setenv("PATH", ((m_dir / "bin") + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
    }
    std::string Log() const { return m_dir.Read("opened.log"); }
    // The log once it holds `line`, or what it holds after a few seconds.
    std::string WaitFor(const std::string& line) const
    {
        // At most 500 waits of 10 ms, about five seconds: the opener is a process of its own and
        // may write its line after OpenURL has returned.
        for (int i = 0; i < 500 && Log().find(line) == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Give any opener that should not have started time to show itself.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        return Log();
    }
    // The file that the tricky address below would create if a shell ever interpreted its command
    // substitutions.
    std::string Marker() const { return m_dir / "pwned"; }

private:
    TestSupport::TempDir m_dir;
};

TEST_F(Application, OpenURLIsRecordedButNotHandedOverByDefault)
{
    FakeOpener opener;
    App::OpenURL("http://127.0.0.1:9/first");
    App::OpenURL("mailto:someone@localhost");
    // Recorded in call order, although neither was handed over.
    EXPECT_EQ(App::OpenedURLs(), (std::vector<std::string> { "http://127.0.0.1:9/first", "mailto:someone@localhost" }));
    // Allowing afterwards hands over only what is opened from then on.
    App::SetOpenURLAllowed(true);
    App::OpenURL("http://127.0.0.1:9/second");
    // Compares the whole log, so a late hand-over of the first two addresses would fail the test
    // as well.
    EXPECT_EQ(opener.WaitFor("http://127.0.0.1:9/second"), "1|http://127.0.0.1:9/second\n");
}

TEST_F(Application, OpenURLHandsOnlyWebAddressesToTheDesktopAsOneArgument)
{
    FakeOpener opener;
    App::SetOpenURLAllowed(true);
    // An upper-case scheme, a space, both kinds of quote and two forms of command substitution in
    // one address. It has to arrive unchanged and as a single argument.
    const std::string tricky = "HTTPS://127.0.0.1:9/a b?q='x\";$(touch " + opener.Marker() + ")&`touch " + opener.Marker() + "`";
    // Other schemes, words that look like options, web schemes without a host, an empty text, and
    // a scheme that merely begins with "http".
    const std::vector<std::string> refused = {
        "file:///etc/passwd", "javascript:alert(1)", "-h", "--help", "http:", "https://", "ftp://127.0.0.1/", "",
        "httpx://127.0.0.1/",
    };
    for (const auto& url : refused)
        App::OpenURL(url);
    // Opened last, so once its line is in the log the refused addresses have had their chance to
    // start an opener too.
    App::OpenURL(tricky);
    EXPECT_EQ(opener.WaitFor(tricky), "1|" + tricky + "\n");
    EXPECT_FALSE(std::filesystem::exists(opener.Marker()));
    // Refused addresses are recorded like the others: 9 of them and the tricky one make 10.
    EXPECT_EQ(App::OpenedURLs().size(), refused.size() + 1);
    EXPECT_EQ(App::OpenedURLs().back(), tricky);
}

TEST_F(Application, OpenURLReportsAMissingOpener)
{
    TestSupport::TempDir empty;
    // An empty folder as the whole PATH leaves no opener to be found.
    setenv("PATH", empty.Str().c_str(), 1);
    App::SetOpenURLAllowed(true);
    App::OpenURL("http://127.0.0.1:9/");
    // There is no waiting here: the failure must already be logged when OpenURL returns, and
    // exactly once.
    EXPECT_EQ(ErrorsLogged(), 1);
    EXPECT_EQ(App::OpenedURLs().size(), 1u);
}

// Counts the engine's calls and asks to quit during the update whose number is quitAt. The first
// update is number 1, so the default of 0 asks for nothing.
class QuitOnFrame : public Platform::Component {
public:
    int quitAt = 0;
    int updates = 0;
    int lateUpdates = 0;
    int quits = 0;
    void OnUpdate() override
    {
        if (++updates == quitAt)
            App::Quit();
    }
    void OnLateUpdate() override { ++lateUpdates; }
    void OnQuit() override { ++quits; }
};

TEST_F(Application, QuitEndsEngineRunAfterTheCurrentFrame)
{
    // Declared before the engine, which is given only its address, so that the clock is destroyed
    // after it.
    Platform::ManualClock clock;
    Platform::Engine engine({ .clock = &clock });
    auto* c = Platform::GameObject::Create("quitter")->AddComponent<QuitOnFrame>();
    c->quitAt = 3;
    EXPECT_FALSE(App::IsQuitting());
    // The quit comes in the third update, so Run returns 3; the limit of 100 only keeps the test
    // from going on if the quit is ignored.
    EXPECT_EQ(engine.Run(100), 3);
    EXPECT_EQ(c->updates, 3);
    EXPECT_EQ(c->lateUpdates, 3); // the frame that asked to quit still finished
    EXPECT_EQ(c->quits, 1);
    EXPECT_TRUE(App::IsQuitting());
    EXPECT_TRUE(engine.QuitRequested());
}

TEST_F(Application, QuitWithoutEngineIsRecorded)
{
    // The test means something only without a current engine, so an engine left over from
    // elsewhere stops it here.
    ASSERT_EQ(Platform::Engine::Current(), nullptr);
    App::Quit();
    EXPECT_TRUE(App::IsQuitting());
}

TEST_F(Application, TargetFrameRatePacesTheCurrentEngine)
{
    App::SetTargetFrameRate(24); // no engine yet: recorded only
    EXPECT_EQ(App::TargetFrameRate(), 24);
    Platform::ManualClock clock;
    Platform::Engine engine({ .clock = &clock });
    // A new engine does not take over the 24 recorded earlier; only a rate set while it is current
    // reaches it.
    EXPECT_EQ(engine.TargetFrameRate(), -1);
    App::SetTargetFrameRate(30);
    EXPECT_EQ(engine.TargetFrameRate(), 30);
    EXPECT_EQ(App::TargetFrameRate(), 30);
}

TEST_F(Application, SplashShowsFromStartUntilStopped)
{
    int before = 0;
    // The handler refers to a local variable and stays registered when the test body ends, until
    // TearDown's reset empties the list. Nothing may run the handlers in between.
    App::BeforeSplashScreen() += Platform::Delegate<void()>::Lambda([&] { ++before; });
    EXPECT_TRUE(App::IsSplashShowing());
    App::RunBeforeSplashScreen();
    // The second run must not call the handler again, so the count stays at 1.
    App::RunBeforeSplashScreen();
    EXPECT_EQ(before, 1);
    App::StopSplash();
    EXPECT_FALSE(App::IsSplashShowing());
    App::ResetSplash();
    EXPECT_TRUE(App::IsSplashShowing());
}

TEST_F(Application, DeviceDefaultsDescribeADesktop)
{
    const unsigned cores = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the number is unknown; the device is then expected to
    // report one processor.
    const int machine = cores > 0 ? static_cast<int>(cores) : 1;
    // Used only up to the first Set; the later checks call Get again.
    const auto& d = Device::Get();
    EXPECT_EQ(d.screenWidth, 1920);
    EXPECT_EQ(d.screenHeight, 1080);
    EXPECT_EQ(d.dpi, 96);
    EXPECT_EQ(d.systemMemoryMB, 16384);
    EXPECT_TRUE(d.mousePresent);
    EXPECT_FALSE(d.touchSupported);
    EXPECT_EQ(d.processorCount, machine);

    Device::Set({ .screenWidth = 2400, .screenHeight = 1080, .dpi = 420, .touchSupported = true, .processorCount = 8 });
    EXPECT_EQ(Device::Get().screenWidth, 2400);
    EXPECT_EQ(Device::Get().dpi, 420);
    EXPECT_EQ(Device::Get().processorCount, 8);
    // Set replaces the whole description instead of merging into it: the 8 processors from the
    // previous call are gone and the field is back at the machine's own count.
    Device::Set({ .deviceModel = "Phone" });
    EXPECT_EQ(Device::Get().processorCount, machine);
    EXPECT_EQ(Device::Get().deviceModel, "Phone");
    Device::Reset();
    EXPECT_EQ(Device::Get().deviceModel, "Desktop");
    EXPECT_EQ(Device::Get().touchSupported, false);
}

TEST_F(Application, ResetForTestsRestoresEveryDefault)
{
    // Hidden by the setter below until the reset removes that value, after which the variable
    // counts again.
    setenv(ENV_PERSISTENT, "/srv/env-persistent", 1);
    App::SetPersistentDataPath("/x/p");
    App::SetStreamingAssetsPath("/x/s");
    App::SetDataPath("/x/d");
    App::SetVersion("9.9.9");
    App::SetIdentifier("org.example.other");
    App::SetRuntimePlatform(RuntimePlatform::IPhonePlayer);
    App::SetReachability(NetworkReachability::NotReachable);
    App::SetRunInBackground(true);
    App::SetBackgroundLoadingPriority(ThreadPriority::High);
    App::SetOpenURLAllowed(true);
    // Switched off again so that the address below is recorded without being handed to the
    // desktop.
    App::SetOpenURLAllowed(false);
    App::OpenURL("http://127.0.0.1:9/");
    App::Quit();
    App::StopSplash();
    App::UnloadUnusedAssets();
    App::UnloadUnusedAssets();
    App::SetResolution(640, 480, true);
    App::SetTargetFrameRate(15);
    App::SetVSyncCount(2);
    int before = 0;
    App::BeforeSplashScreen() += Platform::Delegate<void()>::Lambda([&] { ++before; });
    App::RunBeforeSplashScreen();
    Device::Set({ .screenWidth = 1 });

    // A few checks that the changes took hold, without which the defaults below would prove
    // nothing about the reset.
    EXPECT_EQ(App::UnloadUnusedAssetsCount(), 2);
    EXPECT_EQ(App::RenderWidth(), 640);
    EXPECT_TRUE(App::FullScreen());

    App::ResetForTests();

    EXPECT_EQ(App::PersistentDataPath(), "/srv/env-persistent"); // the environment applies again
    unsetenv(ENV_PERSISTENT);
    EXPECT_EQ(App::PersistentDataPath(), CurrentFolder() + "/persistent");
    EXPECT_EQ(App::StreamingAssetsPath(), CurrentFolder() + "/Data");
    EXPECT_EQ(App::DataPath(), CurrentFolder());
    EXPECT_EQ(App::Version(), "1.0.0");
    EXPECT_EQ(App::Identifier(), "com.morrow.game");
    // Built from the identifier, so this also depends on "org.example.other" being gone.
    EXPECT_EQ(App::TemporaryCachePath(),
        std::filesystem::temp_directory_path().generic_string() + "/com.morrow.game");
    EXPECT_EQ(App::Platform(), RuntimePlatform::LinuxPlayer);
    EXPECT_EQ(App::InternetReachability(), NetworkReachability::ReachableViaLocalAreaNetwork);
    EXPECT_FALSE(App::RunInBackground());
    EXPECT_EQ(App::BackgroundLoadingPriority(), ThreadPriority::Normal);
    EXPECT_TRUE(App::OpenedURLs().empty());
    EXPECT_FALSE(App::IsQuitting());
    EXPECT_TRUE(App::IsSplashShowing());
    EXPECT_EQ(App::UnloadUnusedAssetsCount(), 0);
    EXPECT_EQ(App::RenderWidth(), 1920);
    EXPECT_EQ(App::RenderHeight(), 1080);
    EXPECT_FALSE(App::FullScreen());
    EXPECT_EQ(App::TargetFrameRate(), -1);
    EXPECT_EQ(App::VSyncCount(), 0);
    EXPECT_EQ(Device::Get().screenWidth, 1920);
    EXPECT_EQ(App::BeforeSplashScreen().Count(), 0u);
    App::BeforeSplashScreen() += Platform::Delegate<void()>::Lambda([&] { before += 10; });
    App::RunBeforeSplashScreen(); // runs again after a reset
    // 1 from the first run and 10 from the new handler. 12 would mean the old handler was still
    // registered, and 1 that the reset had not cleared the run-once mark.
    EXPECT_EQ(before, 11);
}

} // namespace
