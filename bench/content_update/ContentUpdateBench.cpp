// A content update through Basalt::UpdateManager (2,000 files, 200 MiB, each MD5-checked) from
// nginx on loopback, headless and unthrottled (frames back to back on the real clock, yielding
// the core between them), against
// one curl process fetching the same list in turn followed by `md5sum -c`. Each side runs the
// same number of times, alternating, on a fresh folder; medians are compared:
//   time ratio = UpdateManager / (curl + md5sum)   (lower is better; target <= 1.2)
// and the frames the update took and its longest frame are printed (aim: under 50 ms).
//   bench_content_update [files] [MiB] [repetitions]   (defaults: 2000, 200, 3)
#include "LoopbackNginx.h"

#include "framework/files/UpdateManager.h"
#include "platform/Application.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/web/WebService.h"
#include "tools/contentpub/ContentPublisher.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr const char* CLIENT = "1.0.0";
constexpr int VERSION = 7;

struct UpdateRun {
    double seconds = -1;
    long long frames = 0;
    double longestFrame = 0;
};

UpdateRun RunUpdateManager(const std::string& base, const std::string& persistent)
{
    Platform::Application::SetPersistentDataPath(persistent);
    Platform::Application::SetRuntimePlatform(Platform::RuntimePlatform::Android);
    UpdateRun run;
    Platform::Engine engine;
    auto* manager = Platform::GameObject::Create("Updater")->AddComponent<Basalt::UpdateManager>();
    manager->m_remoteUri = { base };
    bool finished = false;
    std::optional<std::string> error;
    const double start = Bench::Now();
    manager->BeginInitialize(CLIENT, VERSION, [&](const std::optional<std::string>& e) {
        if (e) {
            error = e;
            finished = true;
            return;
        }
        manager->BeginDownload([&](const std::optional<std::string>& d) {
            error = d;
            finished = true;
        });
    }, false);
    while (!finished) {
        const double before = Bench::Now();
        engine.Step();
        run.longestFrame = std::max(run.longestFrame, Bench::Now() - before);
        ++run.frames;
        // Unthrottled, yet not a loop that never lets go of its core (a game's frame loop blocks
        // in presenting): with cores to spare this returns at once and frames stay back to back;
        // on a machine with more runnable threads than cores it lets the transfer thread the
        // update waits for run, instead of spinning against it.
        std::this_thread::yield();
    }
    run.seconds = Bench::Now() - start;
    if (error || Basalt::UpdateManifest::GetVersion(manager->CachedFilePath("update.txt")) != VERSION) {
        std::fprintf(stderr, "UpdateManager failed: %s\n", error.value_or("manifest not replaced").c_str());
        run.seconds = -1;
    }
    return run;
}

double RunCurl(const std::string& listFile, const std::string& sumsFile, const std::string& folder)
{
    const double start = Bench::Now();
    const int fetched = Bench::RunCommand({ "curl", "-s", "-f", "--create-dirs", "-K", listFile });
    const int checked = Bench::RunCommand({ "sh", "-c", "cd '" + folder + "' && md5sum -c --quiet '" + sumsFile + "'" });
    const double seconds = Bench::Now() - start;
    if (fetched != 0 || checked != 0) {
        std::fprintf(stderr, "curl (%d) or md5sum (%d) failed\n", fetched, checked);
        return -1;
    }
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    const int files = argc > 1 ? std::atoi(argv[1]) : 2000;
    const long long mib = argc > 2 ? std::atoll(argv[2]) : 200;
    const int repetitions = argc > 3 ? std::atoi(argv[3]) : 3;
    char pattern[] = "/tmp/bench_content_update.XXXXXX";
    const std::string work = ::mkdtemp(pattern);
    const long long mean = (mib << 20) / files;
    for (int i = 0; i < files; ++i) {
        const std::string name = work + "/content/pack" + std::to_string(i % 20) + "/file" + std::to_string(i) + ".bundle";
        fs::create_directories(fs::path(name).parent_path());
        // Sizes from half to one and a half times the mean, averaging the mean.
        Bench::WriteNoise(name, mean / 2 + (i * 7919LL) % (mean + 1), unsigned(i));
    }
    Morrow::Tools::PublishOptions options;
    options.contentFolder = work + "/content";
    options.outFolder = work + "/www";
    options.clientVersion = CLIENT;
    options.contentVersion = VERSION;
    const Morrow::Tools::PublishResult published = Morrow::Tools::Publish(options);
    if (published.status != Morrow::Tools::PublishStatus::Ok) {
        std::fprintf(stderr, "publishing failed: %s\n", published.error.c_str());
        return 2;
    }
    int result = 0;
    {
        Bench::LoopbackNginx nginx(work + "/www", work + "/nginx");
        if (!nginx.Started()) {
            std::fprintf(stderr, "nginx did not start\n");
            return 2;
        }
        // The baseline's list: the same tagged addresses, the same local names, and their sums.
        Basalt::UpdateManifest manifest;
        manifest.Load(published.manifestPath);
        const std::string baselineFolder = work + "/baseline";
        {
            std::ofstream list(work + "/list.cfg");
            std::ofstream sums(work + "/sums.md5");
            for (const Basalt::UpdateItem& item : manifest.Items()) {
                list << "url = \"" << nginx.Url() << "/Android/" << CLIENT << "/"
                     << Basalt::UpdateManifest::TaggedName(item.fileName, item.md5.substr(0, 7)) << "\"\n"
                     << "output = \"" << baselineFolder << "/" << item.fileName << "\"\n";
                sums << item.md5 << "  " << item.fileName << "\n";
            }
        }
        std::printf("content update of %d files, %.1f MiB: UpdateManager vs one curl + md5sum -c, %d runs each\n", files,
            double(published.bytes) / double(1 << 20), repetitions);
        std::vector<double> ours, theirs;
        std::vector<UpdateRun> runs;
        for (int i = 0; i < repetitions; ++i) {
            fs::remove_all(work + "/persistent");
            const UpdateRun run = RunUpdateManager(nginx.Url(), work + "/persistent");
            Platform::WebService::Shutdown();
            fs::remove_all(baselineFolder);
            const double curl = RunCurl(work + "/list.cfg", work + "/sums.md5", baselineFolder);
            if (run.seconds < 0 || curl < 0)
                result = 1;
            ours.push_back(run.seconds);
            theirs.push_back(curl);
            runs.push_back(run);
            std::printf("  run %d: UpdateManager %.2f s (%lld frames, longest %.1f ms)   curl + md5sum %.2f s\n", i + 1,
                run.seconds, run.frames, run.longestFrame * 1000, curl);
        }
        const double a = Bench::Median(ours), b = Bench::Median(theirs);
        std::printf("  median UpdateManager %.2f s   curl + md5sum %.2f s   ratio %.2f (UpdateManager/baseline time; lower is better, target <= 1.2)\n",
            a, b, a / b);
    }
    fs::remove_all(work);
    return result;
}
