// Synchronous asset loads through the asset loader against reading the same entries straight
// from the zip files with libzip, in one process.
//
//   bench_assets [runs]
//
// Content: 10,000 small text assets in 100 bundles of 100; every bundle depends on bundle b00 and
// on the first bundle of its group of ten (b00, b10, ... b90), so opening any bundle opens its
// dependencies too. Three figures, each the median over the runs:
//   baseline  open each zip file, read its 100 entries by name, close it (libzip directly)
//   cold      AssetLoader::LoadAsset of every asset with every bundle closed (then Clearup)
//   warm      AssetLoader::LoadAsset of every asset again (cache hits), per call
//   layer     the bundle layer alone: AssetBundle::LoadFromFile and LoadAsset of every asset
//             (no manager, no cache), to show what the framework adds to the cold figure
// Targets: cold at most 1.5x the baseline; a warm hit under 1 microsecond.
#include "framework/assets/AssetBundleManager.h"
#include "framework/assets/AssetCache.h"
#include "framework/assets/AssetLoader.h"
#include "framework/files/FileUtils.h"
#include "platform/Application.h"
#include "platform/bundle/AssetBundle.h"
#include "platform/bundle/BundleBuilder.h"

#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/support/Median.h"

using BenchSupport::Median;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int BUNDLES = 100;
constexpr int ASSETS_PER_BUNDLE = 100;

std::string BundleName(int i)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "b%02d.bundle", i);
    return buf;
}

std::string AssetName(int i)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "a%03d", i);
    return buf;
}

// A line of a data table, a couple of hundred bytes.
std::string AssetText(int bundle, int asset)
{
    std::string s = "id\tname\tvalue\tweight\tnote\n";
    for (int row = 0; row < 4; ++row)
        s += std::to_string(bundle * 1000 + asset * 10 + row) + "\titem_" + std::to_string(asset) + "\t" + std::to_string(row * 37 % 101)
            + "\t0.5\tplain text of a small table\n";
    return s;
}

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// The bundle's entry names as the builder writes them ("assets/000000", ...), in asset order.
std::vector<std::string> EntryNames()
{
    std::vector<std::string> names;
    for (int a = 0; a < ASSETS_PER_BUNDLE; ++a) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "assets/%06d", a);
        names.push_back(buf);
    }
    return names;
}

size_t BaselinePass(const std::vector<std::string>& paths, const std::vector<std::string>& entries, std::vector<char>& buffer)
{
    size_t bytes = 0;
    for (const std::string& path : paths) {
        int error = 0;
        zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
        if (!archive) {
            std::fprintf(stderr, "cannot open %s\n", path.c_str());
            std::exit(1);
        }
        for (const std::string& entry : entries) {
            zip_int64_t index = zip_name_locate(archive, entry.c_str(), 0);
            zip_stat_t st;
            zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &st);
            zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
            buffer.resize(st.size);
            zip_int64_t got = zip_fread(file, buffer.data(), st.size);
            zip_fclose(file);
            bytes += static_cast<size_t>(got);
        }
        zip_close(archive);
    }
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
    const fs::path root = fs::temp_directory_path() / ("morrow-bench-assets-" + std::to_string(::getpid()));
    Platform::Application::SetStreamingAssetsPath((root / "streaming").generic_string());
    Platform::Application::SetPersistentDataPath((root / "persistent").generic_string());
    const std::string platform = Basalt::FileUtils::PlatformName();
    const fs::path folder = root / "streaming" / platform;

    Platform::BundleBuildDesc desc;
    desc.platform = platform;
    for (int b = 0; b < BUNDLES; ++b) {
        Platform::BundleSource source;
        source.name = BundleName(b);
        const int leader = b / 10 * 10;
        if (b != 0)
            source.dependencies.push_back(BundleName(0));
        if (leader != 0 && leader != b)
            source.dependencies.push_back(BundleName(leader));
        for (int a = 0; a < ASSETS_PER_BUNDLE; ++a)
            source.assets.push_back({ AssetName(a), "TextAsset", AssetText(b, a) });
        desc.bundles.push_back(std::move(source));
    }
    Platform::BundleBuildReport report;
    if (Platform::BundleBuilder::Build(desc, folder.generic_string(), &report) != Platform::BundleResult::Ok) {
        std::fprintf(stderr, "build failed: %s\n", report.error.c_str());
        return 1;
    }
    Basalt::AssetBundleManager::Initialize();

    std::vector<std::string> paths;
    for (int b = 0; b < BUNDLES; ++b)
        paths.push_back((folder / BundleName(b)).generic_string());
    const std::vector<std::string> entries = EntryNames();
    std::vector<std::string> bundleNames, assetNames;
    for (int b = 0; b < BUNDLES; ++b)
        bundleNames.push_back(BundleName(b));
    for (int a = 0; a < ASSETS_PER_BUNDLE; ++a)
        assetNames.push_back(AssetName(a));

    std::vector<double> baseline, cold, warm, layer;
    std::vector<char> buffer;
    size_t checksum = 0;
    for (int run = 0; run < runs; ++run) {
        // The baseline runs first on even runs and after the cold loads on odd ones, so neither
        // side always runs on a warmer page cache.
        auto timeBaseline = [&] {
            const auto start = Clock::now();
            checksum += BaselinePass(paths, entries, buffer);
            baseline.push_back(Seconds(start, Clock::now()));
        };
        if (run % 2 == 0)
            timeBaseline();
        auto t0 = Clock::now();
        for (const std::string& bundle : bundleNames)
            for (const std::string& asset : assetNames)
                if (!Basalt::AssetLoader::LoadAsset(bundle, asset, false)) {
                    std::fprintf(stderr, "cold load of %s/%s failed\n", bundle.c_str(), asset.c_str());
                    return 1;
                }
        auto t1 = Clock::now();
        cold.push_back(Seconds(t0, t1));
        if (run % 2 == 1)
            timeBaseline();

        // Warm: one timed batch per bundle (100 hits), divided into per-call figures.
        for (const std::string& bundle : bundleNames) {
            t0 = Clock::now();
            for (const std::string& asset : assetNames)
                checksum += Basalt::AssetLoader::LoadAsset(bundle, asset, false) != nullptr;
            t1 = Clock::now();
            warm.push_back(Seconds(t0, t1) / ASSETS_PER_BUNDLE);
        }
        Basalt::AssetLoader::Clearup();
        Platform::AssetBundle::UnloadUnusedAssets();

        std::vector<Platform::AssetBundle*> open;
        t0 = Clock::now();
        for (const std::string& path : paths) {
            Platform::AssetBundle* bundle = Platform::AssetBundle::LoadFromFile(path).bundle;
            for (const std::string& asset : assetNames)
                checksum += bundle->LoadAsset(asset) != nullptr;
            open.push_back(bundle);
        }
        t1 = Clock::now();
        layer.push_back(Seconds(t0, t1));
        for (Platform::AssetBundle* bundle : open)
            bundle->Unload(true);
    }

    const double b = Median(baseline), c = Median(cold), w = Median(warm), l = Median(layer);
    std::printf("assets: %d in %d bundles, %d runs (checksum %zu)\n", BUNDLES * ASSETS_PER_BUNDLE, BUNDLES, runs, checksum);
    std::printf("baseline libzip read   median %8.2f ms\n", b * 1e3);
    std::printf("cold LoadAsset         median %8.2f ms   ratio ours/baseline %.2fx (lower is better; target <= 1.50x)\n", c * 1e3, c / b);
    std::printf("bundle layer alone     median %8.2f ms   ratio ours/baseline %.2fx (lower is better)\n", l * 1e3, l / b);
    std::printf("warm LoadAsset (hit)   median %8.1f ns per call (target < 1000 ns)\n", w * 1e9);
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
