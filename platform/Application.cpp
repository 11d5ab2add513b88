/*
 * Holds process-wide application settings and device facts behind static accessors. Folder and
 * name texts share one mutex, platform and reachability are atomics, and the remaining state
 * belongs to the main thread without a lock. A folder getter goes through Resolve, which takes the
 * set value, then a non-empty environment variable, then a path under the current folder. Quit and
 * SetTargetFrameRate store their value first and then pass it to the current engine if there is
 * one. Device facts pass through WithMachineFacts on their way in, so empty machine fields are
 * filled before a caller reads them.
 */
#include "platform/Application.h"

#include "platform/Console.h"
#include "platform/Engine.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include <spawn.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <sys/wait.h>

// POSIX leaves it to the program to declare this variable; HandToDesktop passes it on so that the
// opener inherits the whole environment.
extern char** environ;

namespace Platform {

namespace {

constexpr RuntimePlatform DEFAULT_PLATFORM = RuntimePlatform::LinuxPlayer;
constexpr NetworkReachability DEFAULT_REACHABILITY = NetworkReachability::ReachableViaLocalAreaNetwork;
constexpr const char* DEFAULT_VERSION = "1.0.0";
constexpr const char* DEFAULT_IDENTIFIER = "com.morrow.game";
constexpr const char* DEFAULT_PRODUCT_NAME = "Morrow";
constexpr const char* ENV_PERSISTENT = "MORROW_PERSISTENT_DATA";
constexpr const char* ENV_STREAMING = "MORROW_STREAMING_ASSETS";

// Read from any thread; written on the main thread.
std::atomic<RuntimePlatform> s_platform { DEFAULT_PLATFORM };
std::atomic<NetworkReachability> s_reachability { DEFAULT_REACHABILITY };

// Texts that other threads read (folders) and their companions, under one lock.
struct Texts {
    // For the three folders, no value means "not set", which sends Resolve on to the environment
    // and the default at each read.
    std::optional<std::string> persistent;
    std::optional<std::string> streaming;
    std::optional<std::string> data;
    std::string version = DEFAULT_VERSION;
    std::string identifier = DEFAULT_IDENTIFIER;
    std::string productName = DEFAULT_PRODUCT_NAME;
    std::string engineVersion = Application::ENGINE_VERSION;
    std::string platformName; // empty: the name of the runtime platform
    bool genuine = true;
};
// Not recursive: a method that holds it must not call another accessor that locks it, such as
// Identifier().
std::mutex s_textsLock;

// Function-local so that other files' static initialisers may already use them.
Texts& TextState()
{
    // Initialising the static is thread-safe, but each use of the returned reference needs
    // s_textsLock held.
    static Texts texts;
    return texts;
}

// Main-thread state.
struct MainState {
    // Set by Quit; in this file only ResetForTests clears it again.
    bool quitting = false;
    std::vector<std::string> openedUrls;
    bool openUrlAllowed = false;
    bool runInBackground = false;
    ThreadPriority backgroundPriority = ThreadPriority::Normal;
    bool beforeSplashRan = false;
    bool splashShowing = true;
    int unloadCount = 0;
    int renderWidth = 1920;
    int renderHeight = 1080;
    bool fullScreen = false;
    int targetFrameRate = -1;
    int vSyncCount = 0;
};
// No lock guards this state, so callers stay on the main thread.
MainState& Main()
{
    static MainState state;
    return state;
}

// Fills only the fields that are empty (or 0 and below for the processor count), so a value given
// by the caller wins over the machine's.
DeviceInfo WithMachineFacts(DeviceInfo info)
{
    if (info.processorCount <= 0) {
        unsigned n = std::thread::hardware_concurrency();
        // hardware_concurrency may answer 0 when the count is unknown; 1 keeps the field usable as
        // a thread count or divisor.
        info.processorCount = n > 0 ? static_cast<int>(n) : 1;
    }
    if (info.hostName.empty()) {
        // The buffer is zeroed and one byte is held back from the call, so the text stays
        // terminated even if a long name is cut without a terminator.
        char host[256] = {};
        info.hostName = gethostname(host, sizeof host - 1) == 0 && host[0] ? host : "localhost";
    }
    if (info.operatingSystemText.empty()) {
        struct utsname u {};
        info.operatingSystemText = uname(&u) == 0 ? std::string(u.sysname) + " " + u.release + " " + u.machine : "Linux";
    }
    if (info.processorType.empty()) {
        std::ifstream cpu("/proc/cpuinfo");
        for (std::string line; std::getline(cpu, line);)
            if (line.starts_with("model name")) {
                // Without a colon, find gives npos and npos + 1 wraps to 0, so this search is
                // still well defined; the next test then rejects the line.
                const auto start = line.find_first_not_of(" \t", line.find(':') + 1);
                if (line.find(':') != std::string::npos && start != std::string::npos)
                    info.processorType = line.substr(start);
                // Processors are listed one after another, and the first model name stands for
                // them all.
                break;
            }
        // Reached when the file cannot be read or has no "model name" line, which some
        // architectures leave out.
        if (info.processorType.empty())
            info.processorType = "unknown";
    }
    return info;
}

DeviceInfo& DeviceState()
{
    // The machine is queried at the first use, not at program start; afterwards only Set and Reset
    // query it again.
    static DeviceInfo device = WithMachineFacts({});
    return device;
}

std::string Normalized(std::string path)
{
    // Stops at one character so that the root folder survives: "/data//" becomes "/data", while
    // "/" stays "/".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::optional<std::string> FromSetter(std::string path)
{
    // An empty path becomes "not set" rather than an empty folder, so the environment and default
    // apply again.
    if (path.empty())
        return std::nullopt;
    return Normalized(std::move(path));
}

std::string CurrentFolder()
{
    std::error_code ec;
    auto here = std::filesystem::current_path(ec);
    // A deleted working folder still resolves relative paths against ".".
    return ec ? std::string(".") : Normalized(here.generic_string());
}

// Callers hold s_textsLock, because `set` refers into the shared texts. Nothing is cached: a later
// change of the environment or of the working folder shows in the next call, unless a setter fixed
// the path.
std::string Resolve(const std::optional<std::string>& set, const char* envName, const char* fallback)
{
    if (set)
        return *set;
    if (envName) {
        const char* env = std::getenv(envName);
        // A variable that exists but is empty counts as absent.
        if (env && *env)
            return Normalized(env);
    }
    // Without a fallback name the current folder itself is the answer, as DataPath needs.
    return CurrentFolder() + (fallback ? std::string("/") + fallback : std::string());
}

bool IsWebAddress(const std::string& url)
{
    auto scheme = url.find("://");
    if (scheme == std::string::npos || scheme + 3 >= url.size())
        return false;
    std::string s = url.substr(0, scheme);
    // Schemes are case-insensitive, so "HTTPS" must match too. Only A to Z are changed, which
    // keeps the result independent of the locale.
    for (char& c : s)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return s == "http" || s == "https";
}

void HandToDesktop(const std::string& url)
{
    // An argument vector, never a shell: the address cannot smuggle commands.
    std::string program = "xdg-open";
    std::string argument = url;
    // The argument vector takes mutable char pointers, hence the local string copies above; the
    // null pointer marks its end.
    char* argv[] = { program.data(), argument.data(), nullptr };
    pid_t pid = 0;
    // Looks the program up in PATH. The error number is the return value, not errno, which is why
    // the message below is made from rc.
    int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    if (rc != 0) {
        Console::LogError("Application.OpenURL: cannot start xdg-open: " + std::string(std::strerror(rc)));
        return;
    }
    // Reaped off the main thread so the opener's run time never stalls a frame.
    std::thread([pid] {
        // An exited child stays a zombie until its parent waits for it. The pid is captured by
        // value because the calling function has returned by the time the wait ends.
        int status = 0;
        // Only a wait interrupted by a signal is repeated; any other error ends the thread.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

Event<>& BeforeSplashEvent()
{
    // Function-local, so a static initialiser elsewhere can subscribe before main starts.
    static Event<> event;
    return event;
}

} // namespace

void Application::Quit()
{
    // The flag is set before the engine is told, and also when no engine is running, so IsQuitting
    // answers true either way.
    Main().quitting = true;
    if (Engine* engine = Engine::Current())
        engine->Quit();
}

bool Application::IsQuitting() { return Main().quitting; }

void Application::OpenURL(const std::string& url)
{
    // Recorded ahead of both checks, so OpenedURLs also lists addresses that were not handed on,
    // repeats included.
    Main().openedUrls.push_back(url);
    if (!Main().openUrlAllowed)
        return;
    if (!IsWebAddress(url)) {
        Console::LogWarning("Application.OpenURL: only http and https addresses are handed to the desktop: " + url);
        return;
    }
    HandToDesktop(url);
}

const std::vector<std::string>& Application::OpenedURLs() { return Main().openedUrls; }
void Application::SetOpenURLAllowed(bool allowed) { Main().openUrlAllowed = allowed; }

// The atomic lets any thread read the platform without taking the texts lock; reachability below
// works the same way.
RuntimePlatform Application::Platform() { return s_platform.load(std::memory_order_acquire); }
void Application::SetRuntimePlatform(RuntimePlatform p) { s_platform.store(p, std::memory_order_release); }

bool Application::IsEditor()
{
    switch (Platform()) {
    case RuntimePlatform::LinuxEditor:
    case RuntimePlatform::WindowsEditor:
    case RuntimePlatform::OSXEditor: return true;
    default: return false;
    }
}

bool Application::IsMobilePlatform()
{
    auto p = Platform();
    return p == RuntimePlatform::Android || p == RuntimePlatform::IPhonePlayer;
}

bool Application::IsWebPlayer() { return Platform() == RuntimePlatform::WebGLPlayer; }

bool Application::RunInBackground() { return Main().runInBackground; }
void Application::SetRunInBackground(bool run) { Main().runInBackground = run; }
ThreadPriority Application::BackgroundLoadingPriority() { return Main().backgroundPriority; }
void Application::SetBackgroundLoadingPriority(ThreadPriority p) { Main().backgroundPriority = p; }

NetworkReachability Application::InternetReachability() { return s_reachability.load(std::memory_order_acquire); }
void Application::SetReachability(NetworkReachability r) { s_reachability.store(r, std::memory_order_release); }

// This and the other text getters return a copy made under the lock, so no caller keeps a
// reference that a setter on another thread could change.
std::string Application::Version()
{
    std::lock_guard lock(s_textsLock);
    return TextState().version;
}

void Application::SetVersion(std::string version)
{
    std::lock_guard lock(s_textsLock);
    TextState().version = std::move(version);
}

std::string Application::Identifier()
{
    std::lock_guard lock(s_textsLock);
    return TextState().identifier;
}

void Application::SetIdentifier(std::string id)
{
    std::lock_guard lock(s_textsLock);
    TextState().identifier = std::move(id);
}

std::string Application::ProductName()
{
    std::lock_guard lock(s_textsLock);
    return TextState().productName;
}

void Application::SetProductName(std::string name)
{
    std::lock_guard lock(s_textsLock);
    TextState().productName = std::move(name);
}

std::string Application::EngineVersion()
{
    std::lock_guard lock(s_textsLock);
    return TextState().engineVersion;
}

void Application::SetEngineVersion(std::string version)
{
    std::lock_guard lock(s_textsLock);
    TextState().engineVersion = std::move(version);
}

bool Application::Genuine()
{
    std::lock_guard lock(s_textsLock);
    return TextState().genuine;
}

void Application::SetGenuine(bool genuine)
{
    std::lock_guard lock(s_textsLock);
    TextState().genuine = genuine;
}

std::string Application::PlatformName()
{
    {
        // The inner block limits the lock to the override text; the platform read below is atomic
        // and needs none.
        std::lock_guard lock(s_textsLock);
        if (!TextState().platformName.empty())
            return TextState().platformName;
    }
    switch (Platform()) {
    case RuntimePlatform::LinuxEditor: return "LinuxEditor";
    case RuntimePlatform::LinuxPlayer: return "LinuxPlayer";
    case RuntimePlatform::WindowsEditor: return "WindowsEditor";
    case RuntimePlatform::WindowsPlayer: return "WindowsPlayer";
    case RuntimePlatform::OSXEditor: return "OSXEditor";
    case RuntimePlatform::OSXPlayer: return "OSXPlayer";
    case RuntimePlatform::Android: return "Android";
    case RuntimePlatform::IPhonePlayer: return "IPhonePlayer";
    case RuntimePlatform::WebGLPlayer: return "WebGLPlayer";
    }
    // Reached only by a number outside the enumeration, which a cast can produce.
    return "Unknown";
}

void Application::SetPlatformName(std::string name)
{
    std::lock_guard lock(s_textsLock);
    TextState().platformName = std::move(name);
}

std::string Application::PersistentDataPath()
{
    std::lock_guard lock(s_textsLock);
    // The lock covers the whole lookup, since Resolve reads the optional by reference.
    return Resolve(TextState().persistent, ENV_PERSISTENT, "persistent");
}

void Application::SetPersistentDataPath(std::string path)
{
    std::lock_guard lock(s_textsLock);
    TextState().persistent = FromSetter(std::move(path));
}

std::string Application::StreamingAssetsPath()
{
    std::lock_guard lock(s_textsLock);
    return Resolve(TextState().streaming, ENV_STREAMING, "Data");
}

void Application::SetStreamingAssetsPath(std::string path)
{
    std::lock_guard lock(s_textsLock);
    TextState().streaming = FromSetter(std::move(path));
}

std::string Application::DataPath()
{
    std::lock_guard lock(s_textsLock);
    // No environment variable and no subfolder: unless set, this is the current folder.
    return Resolve(TextState().data, nullptr, nullptr);
}

void Application::SetDataPath(std::string path)
{
    std::lock_guard lock(s_textsLock);
    TextState().data = FromSetter(std::move(path));
}

std::string Application::TemporaryCachePath()
{
    std::error_code ec;
    auto base = std::filesystem::temp_directory_path(ec);
    std::string root = ec ? std::string("/tmp") : Normalized(base.generic_string());
    // Identifier() takes s_textsLock itself, so this method must not hold it here. The path
    // follows the identifier: after SetIdentifier a different folder is returned.
    return root + "/" + Identifier();
}

Event<>& Application::BeforeSplashScreen() { return BeforeSplashEvent(); }

void Application::RunBeforeSplashScreen()
{
    if (Main().beforeSplashRan)
        return;
    // Marked before the event runs, so a subscriber that calls this method again does not start a
    // second round.
    Main().beforeSplashRan = true;
    BeforeSplashEvent().Invoke();
}

bool Application::IsSplashShowing() { return Main().splashShowing; }
void Application::StopSplash() { Main().splashShowing = false; }
void Application::ResetSplash() { Main().splashShowing = true; }

void Application::UnloadUnusedAssets() { ++Main().unloadCount; }
int Application::UnloadUnusedAssetsCount() { return Main().unloadCount; }

void Application::SetResolution(int width, int height, bool fullScreen)
{
    Main().renderWidth = width;
    Main().renderHeight = height;
    Main().fullScreen = fullScreen;
}

int Application::RenderWidth() { return Main().renderWidth; }
int Application::RenderHeight() { return Main().renderHeight; }
bool Application::FullScreen() { return Main().fullScreen; }

void Application::SetTargetFrameRate(int fps)
{
    // Kept even without an engine, so TargetFrameRate still answers the requested value.
    Main().targetFrameRate = fps;
    if (Engine* engine = Engine::Current())
        engine->SetTargetFrameRate(fps);
}

int Application::TargetFrameRate() { return Main().targetFrameRate; }
void Application::SetVSyncCount(int count) { Main().vSyncCount = count; }
int Application::VSyncCount() { return Main().vSyncCount; }

void Application::ResetForTests()
{
    // Also clears beforeSplashRan, so RunBeforeSplashScreen will invoke its event again.
    Main() = MainState {};
    BeforeSplashEvent().Clear();
    {
        // The lock ends with this block, before the device facts are rebuilt.
        std::lock_guard lock(s_textsLock);
        TextState() = Texts {};
    }
    s_platform.store(DEFAULT_PLATFORM, std::memory_order_release);
    s_reachability.store(DEFAULT_REACHABILITY, std::memory_order_release);
    Device::Reset();
}

// The reference is to the one shared object, so a later Set or Reset changes what its holder sees.
const DeviceInfo& Device::Get() { return DeviceState(); }
// Replaces the whole record: fields the caller leaves out go back to their defaults or the
// machine's values, not to those set earlier.
void Device::Set(DeviceInfo info) { DeviceState() = WithMachineFacts(std::move(info)); }
void Device::Reset() { DeviceState() = WithMachineFacts({}); }

} // namespace Platform
