// Pooled spawns against plain instantiation, in one process.
//
//   bench_pool [runs]
//
// The template: 10 objects (a root and nine below it, three levels deep) carrying 20 components
// of two registered types with a few fields each, stored in a bundle built at start and loaded
// through the asset loader. Per run, 10,000 cycles of each:
//   pooled    ABObject::Instance() then ABObject::Uninstance(instance) (the shared pool "ABObject")
//   baseline  ObjectTemplate::Instantiate() then Platform::DestroyImmediate(root) (the engine layer)
// Both step one frame every 100 cycles, as a game between its spawns would (a component that
// went live but has not started waits for the next frame's start phase, so cycles without frames
// pile those waits up), and both leave the engine as they found it. Prints the medians per cycle and
// "ratio pool_cycle/instantiate_cycle <value>": below 1 the pooled cycle is cheaper. Target: at
// most 0.20.
#include "framework/assets/ABObject.h"
#include "framework/assets/AssetLoader.h"
#include "framework/assets/AssetTypes.h"
#include "framework/files/FileUtils.h"
#include "platform/Application.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/ObjectTemplate.h"
#include "platform/TypeRegistry.h"
#include "platform/bundle/AssetBundle.h"
#include "platform/bundle/BundleBuilder.h"

#include <nlohmann/json.hpp>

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

constexpr int CYCLES = 10'000;
constexpr int FRAME_EVERY = 100;

class Health final : public Platform::Component {
public:
    float value = 100;
    float regen = 1;
    bool invulnerable = false;
};

class Tagger final : public Platform::Component {
public:
    std::string label;
    int32_t group = 0;
};

std::string TemplateDocument()
{
    nlohmann::json objects = nlohmann::json::array();
    int64_t id = 1;
    const int parents[10] = { 0, 1, 1, 1, 2, 2, 3, 3, 4, 5 }; // index of the parent object + 1; 0: root
    for (int i = 0; i < 10; ++i) {
        nlohmann::json o = { { "id", id }, { "name", "Part" + std::to_string(i) }, { "parent", parents[i] },
            { "position", { i, 0, 0 } } };
        o["components"] = nlohmann::json::array({
            { { "type", "Bench.Health" }, { "id", 100 + i * 2 }, { "fields", { { "value", 50 + i }, { "regen", 0.5 } } } },
            { { "type", "Bench.Tagger" }, { "id", 101 + i * 2 }, { "fields", { { "label", "tag" + std::to_string(i) }, { "group", i } } } },
        });
        objects.push_back(std::move(o));
        ++id;
    }
    return nlohmann::json { { "name", "Unit" }, { "objects", std::move(objects) } }.dump();
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const fs::path root = fs::temp_directory_path() / ("bench_pool_" + std::to_string(::getpid()));
    fs::create_directories(root);
    Platform::Application::SetStreamingAssetsPath((root / "streaming").string());
    Platform::Application::SetPersistentDataPath((root / "persistent").string());

    Basalt::RegisterAssetTypes();
    Platform::TypeRegistry::Register<Health, Platform::Component>("Bench.Health")
        .Field("value", &Health::value)
        .Field("regen", &Health::regen)
        .Field("invulnerable", &Health::invulnerable);
    Platform::TypeRegistry::Register<Tagger, Platform::Component>("Bench.Tagger").Field("label", &Tagger::label).Field("group", &Tagger::group);

    Platform::BundleBuildDesc desc;
    desc.platform = Basalt::FileUtils::PlatformName();
    Platform::BundleSource units;
    units.name = "units.bundle";
    units.assets.push_back({ "Unit", "ObjectTemplate", TemplateDocument() });
    desc.bundles = { units };
    Platform::BundleBuildReport report;
    if (Platform::BundleBuilder::Build(desc, (root / "streaming" / desc.platform).string(), &report) != Platform::BundleResult::Ok) {
        std::fprintf(stderr, "bench_pool: %s\n", report.error.c_str());
        return 1;
    }

    std::vector<double> pooled, plain;
    {
        Platform::ManualClock clock;
        Platform::Engine engine({ .clock = &clock });
        Platform::GameObject* main = Platform::GameObject::Create("Main");
        main->MarkSurviveSceneLoad();
        main->AddComponent<Basalt::AssetLoader>();

        Basalt::ABObject unit;
        unit.assetPath = "units.bundle,Unit";
        unit.Load();
        for (int i = 0; i < 100000 && !unit.GetObject(); ++i) {
            clock.Advance(0.016);
            engine.Step();
            ::usleep(100);
        }
        auto* original = dynamic_cast<Platform::ObjectTemplate*>(unit.GetObject());
        if (!original || original->ObjectCount() != 10) {
            std::fprintf(stderr, "bench_pool: the template did not load\n");
            return 1;
        }
        size_t sink = 0;
        for (int run = 0; run < runs; ++run) {
            auto t0 = Clock::now();
            for (int i = 0; i < CYCLES; ++i) {
                Platform::Transform* t = unit.Instance();
                sink += t->ChildCount();
                unit.Uninstance(t);
                if (i % FRAME_EVERY == FRAME_EVERY - 1)
                    engine.Step();
            }
            auto t1 = Clock::now();
            for (int i = 0; i < CYCLES; ++i) {
                Platform::GameObject* go = original->Instantiate();
                sink += go->GetTransform().ChildCount();
                Platform::DestroyImmediate(go);
                if (i % FRAME_EVERY == FRAME_EVERY - 1)
                    engine.Step();
            }
            auto t2 = Clock::now();
            pooled.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() / CYCLES);
            plain.push_back(std::chrono::duration<double, std::nano>(t2 - t1).count() / CYCLES);
        }
        if (sink != static_cast<size_t>(runs) * CYCLES * 2 * 3)
            std::fprintf(stderr, "bench_pool: unexpected child count (%zu)\n", sink);
        unit.Destroy();
    }
    Basalt::AssetLoader::Clearup();
    std::error_code ec;
    fs::remove_all(root, ec);

    const double p = Median(pooled), b = Median(plain);
    std::printf("pool: %d spawn-and-return cycles of a 10-object, 20-component template, %d runs\n", CYCLES, runs);
    std::printf("  pooled ABObject     median %9.0f ns/cycle\n", p);
    std::printf("  instantiate+destroy median %9.0f ns/cycle\n", b);
    std::printf("ratio pool_cycle/instantiate_cycle %.3f (below 1: pooling is cheaper; target at most 0.20)\n", p / b);
    return 0;
}
