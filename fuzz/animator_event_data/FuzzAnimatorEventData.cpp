// An animator event asset from arbitrary bytes: the input up to the first NUL is stateJson, the
// rest variableJson. Whatever loads must run frames without fault, save, and load again from
// what it saved with the same number of states.
#include "framework/animation/AnimatorEventEmitter.h"
#include "framework/diagnostics/Log.h"
#include "platform/AnimationClip.h"
#include "platform/AnimatorController.h"
#include "platform/Application.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/TypeRegistry.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Each input gets its own asset, clock, engine and object, while one process-wide Setup supplies
// the controller, the two clips and the registered types. Input that LoadData refuses ends the run
// as a normal result. Otherwise twelve frames are stepped on a manual clock, so timing depends on
// the frame number and not on the machine, and the emitter then saves and reloads. A failed check
// aborts, which the fuzzer records as a crash.
void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// Gives the input an event type it can name, as Fuzz.Event. Start changes count, itself a
// registered field, so what is saved after playing can differ from what was loaded.
class FuzzEvent final : public Basalt::AnimatorEvent {
public:
    std::shared_ptr<Basalt::VarFloat> amount = std::make_shared<Basalt::VarFloat>();
    std::shared_ptr<Basalt::VarSceneObjects> targets = std::make_shared<Basalt::VarSceneObjects>();
    int32_t count = 0;
    void Start(Platform::GameObject*) override { ++count; }
};

struct Setup {
    std::filesystem::path folder;
    std::unique_ptr<Platform::AnimatorController> controller;
    Platform::AnimationClip loop { "Loop", 0.5f, true };
    Platform::AnimationClip once { "Once", 0.3f, false };
    Setup()
    {
        // The emitter's messages go to the AnimatorEvent logger: keep them off the disk and console.
        folder = std::filesystem::temp_directory_path() / ("fuzz-animator-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "log.config") << "[AnimatorEvent]\nMinLevel = Off\n";
        Platform::Application::SetPersistentDataPath(folder.string());
        // Loading comes after log.config is written and the data path points at its folder;
        // earlier, the Off level would not be there to read.
        Basalt::Log::Load();
        Basalt::RegisterAnimationTypes();
        Platform::TypeRegistry::Register<FuzzEvent, Basalt::AnimatorEvent>("Fuzz.Event")
            .Field("amount", &FuzzEvent::amount)
            .Field("targets", &FuzzEvent::targets)
            .Field("count", &FuzzEvent::count);
        // Go leads from any Base state to Once, which returns to Loop at its end. Wave plays the
        // 0.5 s clip at speed 3, so it wraps about every 0.17 s, within three ordinary frames.
        controller = Platform::AnimatorController::Parse("Fuzz", R"({
          "parameters": [ { "name": "Speed", "type": "Float" }, { "name": "Go", "type": "Trigger" } ],
          "layers": [ { "name": "Base", "states": [ { "name": "Loop", "clip": "Loop" }, { "name": "Once", "clip": "Once" } ],
                        "transitions": [ { "any": true, "to": "Once", "duration": 0.1, "conditions": [ { "parameter": "Go", "mode": "Trigger" } ] },
                                         { "from": "Once", "to": "Loop", "exitTime": 1, "duration": 0.1 } ] },
                      { "name": "Top", "states": [ { "name": "Wave", "clip": "Loop", "speed": 3 } ] } ] })");
        Require(controller != nullptr);
    }
    ~Setup()
    {
        // The error_code overload reports a failed removal without throwing, since an exception
        // leaving a destructor would end the process.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    Basalt::AnimatorEventAsset asset("Fuzz");
    asset.stateJson = input.substr(0, split);
    // Without a NUL, split + 1 would wrap to 0 and copy the whole input here as well, hence the
    // separate case.
    asset.variableJson = split == std::string::npos ? std::string() : input.substr(split + 1);

    Platform::ManualClock clock;
    Platform::Engine engine({ .clock = &clock });
    auto* go = Platform::GameObject::Create("Fuzz");
    go->AddComponent<Platform::Animator>()->SetController(*setup.controller, { &setup.loop, &setup.once });
    auto* emitter = go->AddComponent<Basalt::AnimatorEventEmitter>();
    emitter->dataSource = &asset;
    if (!emitter->LoadData(true))
        return 0;
    for (int frame = 0; frame < 12; ++frame) {
        if (frame == 4)
            go->GetComponent<Platform::Animator>()->SetTrigger("Go");
        if (frame == 6)
            emitter->SetStateIndex("Loop", frame);
        // Frame 8 jumps 1.7 s, more than three lengths of Loop, so a single step has to cover
        // several wraps.
        clock.Advance(frame == 8 ? 1.7 : 0.07);
        engine.Step();
    }
    const int states = emitter->states().Count();
    emitter->SaveData();
    Require(emitter->LoadData(true));
    Require(emitter->states().Count() == states);
    return 0;
}
