// update_bench: the launcher's resource update on a large package, for run.sh.
//
//   update_bench gen <work> [files]         content: <work>/versions/{1,2}, the packages in
//                                           <work>/www (2.zip full, 2/1.zip incremental), version
//                                           1 shipped in <work>/shipped; 2,000 files by default
//                                           (9 in 10 new, 1 in 10 patched), about 100 KiB each
//   update_bench port                       a free loopback port (for nginx)
//   update_bench launcher <work> <resURL> [--paced] [--full]
//                                           one launcher start on a fresh device that has
//                                           version 1 (--full: nothing usable, so the full
//                                           package): the version check (an in-process
//                                           development server), then the package from resURL
//                                           (nginx), unpacked, patched, verified. Frames run
//                                           back to back on a simulated clock of 60 fps, as
//                                           `morrow --fast` runs them, or with --paced at a real
//                                           60 fps, as on a phone: each frame starts on the next
//                                           tick of 1/60 s.
//
// "launcher" prints one line of "key=value" figures: the seconds from the first frame to the
// hand-over, the longest frame (the real time of one engine step, and the most CPU time the main
// thread spent in one: the difference is the machine's other threads), the peak anonymous memory of
// the process (RssAnon, sampled every millisecond by a thread of its own), the frames unpacking and installing took with the
// entries and files they applied and the patches among them, and per phase its time, its frames
// and those over 16.7 ms; and it checks that the device then loads exactly version 2. Exit
// status 0, or 1 when the update failed or left anything different. UPDATE_BENCH_TRACE=<ms> also
// names every frame longer than that (at least 1 ms) on stderr, with the main thread's CPU time
// in it and its context switches: voluntary ones (it blocked: a lock, a wait, the disk) and
// involuntary ones (another thread took its core).
#include "TestContent.h"
#include "UpdateRig.h"

#include "framework/data/GameStrings.h"
#include "platform/Application.h"
#include "platform/Preferences.h"
#include "platform/web/WebService.h"
#include "tools/devserver/DevServer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include <sys/resource.h>
#include <time.h>

namespace fs = std::filesystem;

namespace {

int NEW_FILES = 1800;
int PATCHED_FILES = 200;
constexpr int LARGE_FILES = 4; // of the new ones, a few large entries

// Bytes that do not compress, as most shipped assets (textures, audio) are already compressed.
std::string Random(uint32_t seed, size_t size)
{
    std::mt19937_64 generator(seed);
    std::string out(size, '\0');
    for (size_t i = 0; i + 8 <= size; i += 8) {
        const uint64_t word = generator();
        std::memcpy(out.data() + i, &word, 8);
    }
    return out;
}

std::string NewName(int i) { return "asset" + std::to_string(i) + ".bundle"; }
std::string PatchedName(int i) { return "level" + std::to_string(i) + ".bundle"; }

int Gen(const std::string& work, int files)
{
    PATCHED_FILES = std::max(1, files / 10);
    NEW_FILES = std::max(1, files - PATCHED_FILES);
    std::mt19937 sizes(2024);
    std::map<int, UpdateTests::FileTree> versions;
    for (int i = 0; i < PATCHED_FILES; ++i) {
        const std::string base = Random(uint32_t(10'000 + i), 200 * 1024 + sizes() % (200 * 1024));
        versions[1][PatchedName(i)] = base;
        versions[2][PatchedName(i)] = UpdateTests::Edited(base, uint32_t(20'000 + i));
    }
    for (int i = 0; i < NEW_FILES; ++i) {
        const size_t size = i < LARGE_FILES ? size_t(5) << 20 : 40 * 1024 + sizes() % (120 * 1024);
        versions[2][NewName(i)] = Random(uint32_t(30'000 + i), size);
    }
    versions[1]["bundle.json"] = R"({"v":1})";
    versions[2]["bundle.json"] = R"({"v":2})";

    Morrow::PackTool::BuildOptions options;
    for (int v : { 1, 2 }) {
        const std::string folder = work + "/versions/" + std::to_string(v);
        UpdateTests::WriteTree(folder, versions[v]);
        options.versionFolders.push_back(folder);
    }
    options.outFolder = work + "/www";
    const Morrow::PackTool::BuildResult result = Morrow::PackTool::Build(options);
    if (result.code != Morrow::PackTool::PackResult::Ok) {
        std::fprintf(stderr, "update_bench: packtool: %s\n", result.error.c_str());
        return 1;
    }
    UpdateTests::WriteTree(work + "/shipped", versions[1]);
    for (const Morrow::PackTool::PackageInfo& p : result.packages)
        std::printf("package %s: %.1f MiB, %d files, %d patches\n", p.fromVersion == 1 ? "2/1.zip" : "2.zip",
            double(p.bytes) / (1 << 20), p.files, p.patches);
    return 0;
}

std::string Lead(std::string_view key)
{
    const std::string text = Basalt::GameStrings::Get(key);
    return text.substr(0, text.find('{'));
}

struct PhaseFrames {
    int64_t frames = 0;
    int64_t over16 = 0; // frames that would miss a 60 fps display
    int64_t over50 = 0;
    double longest = 0;
    double seconds = 0;
};

// CPU seconds this thread has used: a frame's own work, without the time the machine gave
// other threads meanwhile.
double ThreadCpuSeconds()
{
    timespec t {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Context switches of this thread so far: voluntary (it blocked: a wait, a lock, I/O) and
// involuntary (the processor was taken from it).
std::pair<long, long> ThreadSwitches()
{
    rusage usage {};
    ::getrusage(RUSAGE_THREAD, &usage);
    return { usage.ru_nvcsw, usage.ru_nivcsw };
}

// The process's anonymous resident memory in KiB (RssAnon), -1 when unknown.
int64_t AnonKiB()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    int64_t kib = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "RssAnon:", 8) == 0)
            kib = std::strtoll(line + 8, nullptr, 10);
    std::fclose(status);
    return kib;
}

int Launcher(const std::string& work, const std::string& resURL, bool paced, bool full)
{
    Morrow::Tools::DevServerConfig config;
    config.contentFolder = work + "/www";
    config.quiet = true;
    config.version.reply.resVer = 2;
    config.version.reply.resURL = resURL;
    Morrow::Tools::DevServer server(config);
    if (server.Start() != Morrow::Tools::StartResult::Ok) {
        std::fprintf(stderr, "update_bench: the version server did not start\n");
        return 1;
    }
    const std::string device = work + "/device";
    std::error_code ec;
    fs::remove_all(device, ec);
    UpdateTests::PrepareProcess({ device + "/streaming", device + "/persistent" }, server.Url() + "/");
    fs::copy(work + "/shipped", UpdateTests::ShippedFolder(), fs::copy_options::recursive, ec);
    Platform::Preferences::SetInt("ResVersion", full ? 0 : 1);
    Platform::Preferences::SetString("STR_VERSION", Platform::Application::Version());

    using Clock = std::chrono::steady_clock;
    std::map<std::string, PhaseFrames> phases;
    bool ok = false;
    double seconds = 0;
    double longestFrame = 0;
    double longestCpu = 0;
    // Sampled every millisecond on a thread of its own: reading /proc on the main thread every
    // frame would cost the fast mode's tens of thousands of frames more than the update itself.
    std::atomic<int64_t> peakAnon { AnonKiB() };
    std::atomic<bool> sampling { true };
    std::thread sampler([&] {
        while (sampling.load()) {
            const int64_t now = AnonKiB();
            int64_t seen = peakAnon.load();
            while (now > seen && !peakAnon.compare_exchange_weak(seen, now)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const char* const trace = std::getenv("UPDATE_BENCH_TRACE");
    const double traceMs = trace ? std::max(1.0, std::atof(trace)) : 0;
    Morrow::UpdateManager::FrameStats stats;
    {
        // Fast: the simulated clock advances a 60 fps frame per frame; paced: the real clock.
        Platform::ManualClock simulated;
        UpdateTests::LauncherRig rig(paced ? nullptr : &simulated);
        const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 60));
        Clock::time_point nextFrame = Clock::now();
        // The tips' leads, once the check has loaded the strings.
        std::string download, unzip, install;
        std::string phase = "check";
        const Clock::time_point start = Clock::now();
        while (Clock::now() - start < std::chrono::minutes(10)) {
            if (paced) {
                std::this_thread::sleep_until(nextFrame);
                nextFrame = std::max(nextFrame + period, Clock::now());
            } else {
                simulated.Advance(1.0 / 60 - 0.016); // the rig itself advances 16 ms a frame
            }
            const Clock::time_point before = Clock::now();
            const double cpuBefore = ThreadCpuSeconds();
            const std::pair<long, long> switchesBefore = trace ? ThreadSwitches() : std::pair<long, long> {};
            rig.Frame();
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - before).count();
            const double cpuMs = (ThreadCpuSeconds() - cpuBefore) * 1000;
            const std::pair<long, long> switchesAfter = trace ? ThreadSwitches() : std::pair<long, long> {};
            longestFrame = std::max(longestFrame, ms);
            longestCpu = std::max(longestCpu, cpuMs);
            // A frame belongs to the phase it ends in, except the one that hands over.
            if (download.empty() && Basalt::GameStrings::IsCategoryLoaded("UPDATE")) {
                download = Lead("UPDATE_PROGRESS");
                unzip = Lead("DECOMPRESS_PROGRESS");
                install = Lead("INCREMENTAL_PROGRESS");
            }
            if (!rig.HandedOver() && !download.empty()) {
                const std::string tips = rig.Loading()->TipsText();
                if (tips.starts_with(download))
                    phase = "download";
                else if (tips.starts_with(unzip))
                    phase = "unzip";
                else if (tips.starts_with(install))
                    phase = "install";
            }
            if (trace && ms > traceMs)
                std::fprintf(stderr, "slow frame %.1f ms (main thread CPU %.1f ms, %ld waits, %ld preemptions) in frame %lld, %s: \"%s\" handed over %d\n",
                    ms, cpuMs, switchesAfter.first - switchesBefore.first, switchesAfter.second - switchesBefore.second, (long long)rig.Frames(), phase.c_str(),
                    rig.Loading()->TipsText().c_str(), int(rig.HandedOver()));
            PhaseFrames& p = phases[phase];
            ++p.frames;
            p.over16 += ms > 1000.0 / 60 ? 1 : 0;
            p.over50 += ms > 50 ? 1 : 0;
            p.longest = std::max(p.longest, ms);
            p.seconds += ms / 1000;
            if (rig.HandedOver() || rig.DialogShown())
                break;
        }
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        sampling = false;
        sampler.join();
        ok = rig.HandedOver() && rig.Manager()->m_isZipOk;
        stats = rig.Manager()->m_frameStats;
        if (!ok)
            std::fprintf(stderr, "update_bench: the update did not complete: %s\n", rig.DialogText().c_str());
    }

    int wrong = 0;
    for (const auto& [name, bytes] : UpdateTests::ReadTree(work + "/versions/2")) {
        const std::string cached = device + "/persistent/Updates/" + (name == "bundle.json" ? "" : "Android/") + name;
        const std::string shipped = UpdateTests::ShippedFolder() + "/" + name;
        const std::string& path = UpdateTests::Exists(cached) ? cached : shipped;
        wrong += UpdateTests::Exists(path) && UpdateTests::ReadFile(path) == bytes ? 0 : 1;
    }
    Platform::WebService::Shutdown();
    server.Stop();
    UpdateTests::ResetProcess();
    if (wrong > 0)
        std::fprintf(stderr, "update_bench: %d files of version 2 are not what the device loads\n", wrong);

    std::printf("launcher mode=%s package=%s seconds=%.3f longest_ms=%.2f longest_cpu_ms=%.2f peak_anon_mib=%.1f unzip_frames=%lld "
                "entries=%lld install_frames=%lld files=%lld patched=%lld",
        paced ? "paced" : "fast", full ? "full" : "incremental", seconds, longestFrame, longestCpu, double(peakAnon.load()) / 1024,
        (long long)stats.unzip.frames, (long long)stats.unzip.items, (long long)stats.install.frames, (long long)stats.install.items,
        (long long)stats.install.patched);
    for (const char* name : { "check", "download", "unzip", "install" }) {
        const PhaseFrames& p = phases[name];
        std::printf(" %s_s=%.3f %s_frames=%lld %s_over16=%lld", name, p.seconds, name, (long long)p.frames, name, (long long)p.over16);
    }
    std::printf("\n");
    return ok && wrong == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "gen" && (argc == 3 || argc == 4))
        return Gen(argv[2], argc == 4 ? std::atoi(argv[3]) : 2000);
    if (command == "port" && argc == 2) {
        std::printf("%d\n", UpdateTests::ClosedPort());
        return 0;
    }
    if (command == "launcher" && argc >= 4) {
        bool paced = false, full = false, known = true;
        for (int i = 4; i < argc; ++i) {
            const std::string option = argv[i];
            paced = paced || option == "--paced";
            full = full || option == "--full";
            known = known && (option == "--paced" || option == "--full");
        }
        if (known)
            return Launcher(argv[2], argv[3], paced, full);
    }
    std::fprintf(stderr, "usage: update_bench gen <work> [files] | port | launcher <work> <resURL> [--paced] [--full]\n");
    return 2;
}
