#pragma once
// A launcher as a phone starts it, for the update tests, the crash-test runner and the benchmark:
// an engine, the first scene (Main, the loading screen and its confirm box), the real update
// manager added by Main, and a scripted game module whose manager counts the hand-overs.
//
//     UpdateTests::DeviceFolders folders { tmp / "streaming", tmp / "persistent" };
//     UpdateTests::PrepareProcess(folders, server.Url() + "/");
//     UpdateTests::LauncherRig rig(&clock);          // null clock: the machine's real clock
//     rig.RunUntil([&] { return rig.HandedOver() || rig.DialogShown(); });
//
// The device is an Android phone, so the cache folder is "<persistent>/Updates" and installed
// files go to "Updates/Android"; shipped files are "<streaming>/Android/<name>".
#include "framework/data/Locale.h"
#include "launcher/IGameManager.h"
#include "launcher/LoadingConfirmBox.h"
#include "launcher/SceneLoading.h"
#include "launcher/UpdateManager.h"
#include "platform/Engine.h"
#include "platform/hotcode/ScriptedHotCodeRuntime.h"

#include <functional>
#include <memory>
#include <string>

namespace UpdateTests {

struct DeviceFolders {
    std::string streaming;  // the application package's files
    std::string persistent; // preferences, log.config, the cache folder
};

// The folder installed files go to, and the shipped folder of the same files.
std::string InstalledFolder();  // "<persistent>/Updates/Android"
std::string ShippedFolder();    // "<streaming>/Android"

// Process-wide state of one launcher run: the folders, an Android device with local-network
// reachability, the Launcher logger on the console (at debug), the sample "UPDATE" strings in
// the shipped folder, the given language, the version server's address, a fresh platform model
// and post queue. The preferences store is read again from the persistent folder.
void PrepareProcess(const DeviceFolders& folders, const std::string& serverUrl, Basalt::Locale locale = Basalt::Locale::enUS);
// Back to the engine layer's defaults.
void ResetProcess();

class CountingGameManager final : public Morrow::IGameManager {
public:
    int init = 0, gotoNextPhase = 0, restartApp = 0;
    void Init() override { ++init; }
    void DeInit() override {}
    void Tick() override {}
    void PhysicsTick() override {}
    void LateTick() override {}
    void GotoNextPhase() override { ++gotoNextPhase; }
    void RestartApp() override { ++restartApp; }
    void CheckLoading() override {}
    void OnLowMemory() override {}
};

class LauncherRig {
public:
    // A manual clock advances 16 ms per frame; null runs on the real clock.
    explicit LauncherRig(Platform::ManualClock* clock);
    ~LauncherRig();
    LauncherRig(const LauncherRig&) = delete;
    LauncherRig& operator=(const LauncherRig&) = delete;

    void Frame();
    // Frames until done() holds or limitSeconds of real time passed; answers done().
    bool RunUntil(const std::function<bool()>& done, double limitSeconds = 20);
    // Frames until the flow stops: a hand-over, a dialog, or the application quitting.
    bool RunUntilSettled(double limitSeconds = 20);

    Morrow::UpdateManager* Manager() const { return Morrow::UpdateManager::Instance.Get(); }
    Morrow::SceneLoading* Loading() const { return Morrow::SceneLoading::Instance.Get(); }
    Morrow::LoadingConfirmBox* Box() const;

    bool DialogShown() const;
    std::string DialogText() const;
    std::string MidLabel() const;
    bool MidShown() const;
    bool ConfirmShown() const;
    bool CancelShown() const;
    std::string RewardText() const;
    bool RewardShown() const;
    // Presses a button the way a person would.
    bool ClickMid();
    bool ClickConfirm();
    bool ClickCancel();

    // The update flow reached Main::OnUpdated and the game module was handed over.
    bool HandedOver() const { return manager.init > 0; }
    int64_t Frames() const { return m_frames; }

    CountingGameManager manager;

private:
    Platform::ManualClock* m_clock;
    Platform::ScriptedHotCodeRuntime m_runtime;
    std::unique_ptr<Platform::Engine> m_engine;
    int64_t m_frames = 0;
};

} // namespace UpdateTests
