#pragma once
// Application services of the engine layer: quit, addresses, platform facts, folders,
// reachability, version, splash hooks, asset release and device facts.
//
// Everything here is process-wide state with desktop defaults; a host (apps/morrow) sets
// it from its command line, and tests set what they need:
//
//     Platform::Application::SetPersistentDataPath(tmp / "data");
//     Platform::Application::SetRuntimePlatform(Platform::RuntimePlatform::Android);
//     Platform::Application::SetReachability(Platform::NetworkReachability::ReachableViaCarrierDataNetwork);
//     Platform::Device::Set({ .screenWidth = 2400, .screenHeight = 1080, .dpi = 420 });
//
// Folders come from, in order: the setter, the environment ("MORROW_PERSISTENT_DATA",
// "MORROW_STREAMING_ASSETS"), and defaults ("./persistent" and "./Data" below the current
// folder, given as absolute paths). An empty path un-sets a folder; trailing '/' are
// dropped. Nothing here creates a folder: its users do. Main thread, except the getters
// of folders, platform and reachability, which any thread may call.
#include "platform/Delegate.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Platform {

enum class RuntimePlatform : int32_t {
    LinuxEditor = 0, // the authoring environment
    LinuxPlayer = 1,
    WindowsEditor = 2,
    WindowsPlayer = 3,
    OSXEditor = 4,
    OSXPlayer = 5,
    Android = 6,
    IPhonePlayer = 7,
    WebGLPlayer = 8,
};

enum class NetworkReachability : int32_t {
    NotReachable = 0,
    ReachableViaCarrierDataNetwork = 1,
    ReachableViaLocalAreaNetwork = 2,
};

enum class ThreadPriority : int32_t { Low = 0, BelowNormal = 1, Normal = 2, High = 4 };

class Application {
public:
    // Ends the frame loop after the current frame (see Engine::Quit).
    static void Quit();
    static bool IsQuitting();

    // Records the address; it is handed to the desktop (xdg-open, as one argument, no shell)
    // only when SetOpenURLAllowed(true), and only for http and https addresses.
    static void OpenURL(const std::string& url);
    static const std::vector<std::string>& OpenedURLs();
    static void SetOpenURLAllowed(bool allowed);

    static RuntimePlatform Platform();
    static void SetRuntimePlatform(RuntimePlatform p);
    static bool IsEditor();       // the authoring environment
    static bool IsMobilePlatform(); // Android or iPhone
    static bool IsWebPlayer();

    static bool RunInBackground();
    static void SetRunInBackground(bool run);
    static ThreadPriority BackgroundLoadingPriority();
    static void SetBackgroundLoadingPriority(ThreadPriority p);

    static NetworkReachability InternetReachability();
    static void SetReachability(NetworkReachability r);

    static std::string Version();        // "1.0.0" unless set
    static void SetVersion(std::string version);
    static std::string Identifier();     // "com.morrow.game" unless set
    static void SetIdentifier(std::string id);

    // Facts an issue report carries. The product name ("Morrow" unless set); the engine
    // layer's version text (ENGINE_VERSION unless set); whether the application package is
    // unaltered (true unless set); the platform's name as text, from Platform() unless set
    // ("Android", "IPhonePlayer", "LinuxPlayer", ... as the enumeration names it).
    static constexpr const char* ENGINE_VERSION = "0.1.0";
    static std::string ProductName();
    static void SetProductName(std::string name);
    static std::string EngineVersion();
    static void SetEngineVersion(std::string version);
    static bool Genuine();
    static void SetGenuine(bool genuine);
    static std::string PlatformName();
    static void SetPlatformName(std::string name); // empty: back to the name of Platform()

    static std::string PersistentDataPath();
    static void SetPersistentDataPath(std::string path);
    static std::string StreamingAssetsPath();
    static void SetStreamingAssetsPath(std::string path);
    // The folder of the application package's data ("dataPath"); the current folder unless set.
    static std::string DataPath();
    static void SetDataPath(std::string path);
    // The folder for temporary files of this application: "<system temp>/<Identifier()>".
    static std::string TemporaryCachePath();

    // Runs once at start, before the engine's own splash screen; later calls do nothing.
    static Event<>& BeforeSplashScreen();
    static void RunBeforeSplashScreen();
    // The engine's splash: shown from start until stopped (or until it ends by itself).
    static bool IsSplashShowing();
    static void StopSplash();
    static void ResetSplash(); // shows it again (tests)

    // Asks the engine to release assets no longer referenced; counted for tests.
    static void UnloadUnusedAssets();
    static int UnloadUnusedAssetsCount();

    // Render settings the launcher fixes at start.
    static void SetResolution(int width, int height, bool fullScreen);
    static int RenderWidth();
    static int RenderHeight();
    static bool FullScreen();
    static void SetTargetFrameRate(int fps); // also paces the current engine
    static int TargetFrameRate();
    static void SetVSyncCount(int count);
    static int VSyncCount();

    // Back to the defaults (tests), Device and the report facts included; subscribers of
    // BeforeSplashScreen go.
    // Defaults: LinuxPlayer, local-network reachability, not in background, Normal loading
    // priority, URLs recorded only, splash showing, 1920 x 1080 windowed, frame rate -1,
    // vsync 0.
    static void ResetForTests();
};

// Facts about the device. Defaults describe a desktop: 1920 x 1080, 96 dpi, 16 GiB, mouse.
// Fields marked "machine" are read from this machine when left empty (or 0). The graphics facts
// describe the engine layer's own software renderer (Graphics.h): what it can do, honestly — one
// render target at a time, render textures in 8-bit and half-float RGBA, textures of any size,
// no 3D textures, compute, cube-map rendering, shadows or sparse textures.
struct DeviceInfo {
    int screenWidth = 1920;
    int screenHeight = 1080;
    float dpi = 96;              // 0: unknown
    int systemMemoryMB = 16384;
    int graphicsMemoryMB = 2048;
    bool touchSupported = false;
    bool mousePresent = true;
    std::string operatingSystem = "Linux";
    std::string deviceModel = "Desktop";
    std::string deviceName = "desktop";
    // Empty: Device::UniqueIdentifier() makes one for the installation. Tests set a value.
    std::string deviceUniqueIdentifier {};
    std::string graphicsDeviceName = "Headless";
    int processorCount = 0;          // machine: the hardware threads
    std::string hostName {};            // machine: the host name
    std::string operatingSystemText {}; // machine: kernel name, release and architecture
    std::string processorType {};       // machine: the processor's model name
    // The resolutions the screen offers (width, height); empty: only the current size.
    std::vector<std::pair<int, int>> resolutions {};
    int graphicsDeviceID = 0;
    std::string graphicsDeviceVendor = "Morrow";
    std::string graphicsDeviceVersion = "Morrow Software Renderer 1.0";
    int graphicsShaderLevel = 30;
    std::string npotSupport = "Full"; // textures whose sides are not powers of two: None, Restricted, Full
    int supportedRenderTargetCount = 1;
    bool supports3DTextures = false;
    bool supportsComputeShaders = false;
    bool supportsImageEffects = true;
    bool supportsRenderToCubemap = false;
    bool supportsShadows = false;
    bool supportsSparseTextures = false;
    bool supportsRenderTextures = true;
    bool supportsHalfRenderTexture = true; // the ARGBHalf render texture format
};

class Device {
public:
    static const DeviceInfo& Get();
    static void Set(DeviceInfo info);
    static void Reset();

    // The platform's own identifier of this device: 32 lowercase hexadecimal digits, the same
    // on every run of one installation. It is the set deviceUniqueIdentifier when not empty;
    // otherwise it is made at random once and kept in "device.id" in the persistent data
    // folder (a file of the engine layer, apart from any identifier the application keeps in
    // its preferences). When that folder cannot be written, the identifier lasts the process.
    static constexpr const char* IDENTIFIER_FILE_NAME = "device.id";
    static std::string UniqueIdentifier();
};

} // namespace Platform
