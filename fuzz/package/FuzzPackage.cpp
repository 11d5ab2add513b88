// A downloaded resource package under arbitrary bytes, through what the launcher does with one:
// UpdateManager::UnZip into the cache's temporary folder, one entry per frame, then
// IncrementalUpdate installing (and patching) into the cache folder. It runs on a headless
// engine with the device's folders in a private sandbox, and must keep these promises:
//   - it ends (a refused package ends at once, an accepted one within its frames);
//   - nothing is written outside the cache folder: the sandbox holds nothing beside the device's
//     two folders, the application package's folder is left exactly as it was, and nothing in
//     the cache is a symbolic link;
//   - the package file is deleted however unpacking ends, and no half-written "<name>.part"
//     file is left behind (one the package carries under that name is its own file).
// There is no version reply, so a patched file that fails its check cannot be fetched again
// from anywhere: the attempt fails at once without touching the network.
#include "framework/app/PlatformSettings.h"
#include "framework/files/FileUtils.h"
#include "launcher/UpdateManager.h"
#include "platform/Application.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Preferences.h"
#include "platform/Time.h"
#include "platform/zip/ZipArchive.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void Require(bool condition, const char* what, const std::string& path = {})
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_package: %s%s%s\n", what, path.empty() ? "" : ": ", path.c_str());
        std::abort();
    }
}

// Every path below root, relative, mapped to its size (-1 for folders, -2 for anything else).
std::map<std::string, int64_t> Listing(const fs::path& root)
{
    std::map<std::string, int64_t> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const fs::file_status status = it->symlink_status(ec);
        const std::string relative = fs::relative(it->path(), root, ec).generic_string();
        out[relative] = fs::is_directory(status)      ? -1
            : fs::is_regular_file(status) ? int64_t(fs::file_size(it->path(), ec))
                                          : -2;
    }
    return out;
}

struct Device {
    fs::path root;
    std::string streaming;
    std::string persistent;
    std::map<std::string, int64_t> shipped;
    Platform::ManualClock clock;
    std::unique_ptr<Platform::Engine> engine;
    Platform::Ref<Morrow::UpdateManager> manager;

    Device()
    {
        const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        root = base / ("fuzz-package-" + std::to_string(::getpid()));
        fs::remove_all(root);
        streaming = (root / "streaming").string();
        persistent = (root / "persistent").string();
        // Shipped files a patch can start from, as the application package holds them.
        fs::create_directories(streaming + "/Android");
        std::ofstream(streaming + "/Android/ui.bundle", std::ios::binary) << "shipped ui bundle, version one\n";
        std::ofstream(streaming + "/Android/Strings.txt", std::ios::binary) << "HELLO=hello\n";
        fs::create_directories(persistent);
        shipped = Listing(streaming);

        Platform::Application::ResetForTests();
        Platform::Application::SetRuntimePlatform(Platform::RuntimePlatform::Android);
        Platform::Application::SetPersistentDataPath(persistent);
        Platform::Application::SetStreamingAssetsPath(streaming);
        Basalt::PlatformSettings::ResetForTests();
        Basalt::FileUtils::ResetForTests();
        Platform::Preferences::Reload();
        Morrow::RegisterUpdateTypes();

        engine = std::make_unique<Platform::Engine>(Platform::EngineDesc { .clock = &clock });
        manager = Platform::GameObject::Create("Launcher")->AddComponent<Morrow::UpdateManager>();
        engine->Step();
    }

    ~Device()
    {
        engine.reset();
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

Device& TheDevice()
{
    static Device device;
    return device;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Device& d = TheDevice();
    const std::string cache = Basalt::FileUtils::CachedFileFolder();
    std::error_code ec;
    fs::remove_all(cache, ec);
    fs::create_directories(cache, ec);
    const std::string package = Basalt::FileUtils::CachedFilePath("1-2.zip");
    {
        std::FILE* out = std::fopen(package.c_str(), "wb");
        Require(out != nullptr, "cannot write the package");
        Require(size == 0 || std::fwrite(data, 1, size, out) == size, "cannot write the package");
        Require(std::fclose(out) == 0, "cannot write the package");
    }

    // File names the package itself carries: a package may ship a "<name>.part" of its own.
    std::set<std::string> carried;
    {
        Platform::ZipReader reader;
        Platform::ZipEntry entry;
        if (reader.Open(package) == Platform::ZipResult::Ok)
            while (reader.Next(entry))
                carried.insert(fs::path(entry.name).filename().generic_string());
    }

    Morrow::UpdateManager* manager = d.manager.Get();
    Require(manager != nullptr, "the update manager is gone");
    Platform::RoutineHandle run
        = manager->StartRoutine(manager->UnZip(package, Morrow::UpdateManager::TempFolder(), std::string(), true));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (run.IsRunning()) {
        Require(std::chrono::steady_clock::now() < deadline, "unpacking and installing never ended");
        d.clock.Advance(1.0 / 60);
        d.engine->Step();
    }

    Require(!fs::exists(package, ec), "the package was left in the cache");
    const std::string cacheName = fs::relative(cache, d.root).generic_string();
    const std::string prefsName = fs::relative(Platform::Preferences::FilePath(), d.root).generic_string();
    for (const auto& [path, kind] : Listing(d.root)) {
        const bool inCache = path == cacheName || path.starts_with(cacheName + "/");
        // Besides the cache: the preferences store, the launcher's own logs, the shipped files.
        const bool known = path == "persistent" || path == prefsName || path == "persistent/Logs"
            || path.starts_with("persistent/Logs/") || path == "streaming" || path.starts_with("streaming/");
        Require(inCache || known, "something was written outside the cache folder", path);
        Require(kind != -2, "a symbolic link or a special file appeared", path);
        Require(!path.ends_with(".part") || carried.count(fs::path(path).filename().generic_string()) == 1,
                "a half-written file was left", path);
    }
    Require(Listing(d.streaming) == d.shipped, "the application package's folder changed");
    return 0;
}
