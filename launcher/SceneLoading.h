#pragma once
// SceneLoading: the launcher's loading screen, which the game code keeps using after hand-over.
//
//     Morrow::SceneLoading* loading = Morrow::SceneLoading::Instance.Get();
//     loading->Show(true, 1.0f);                        // visible, the bar maps 0..1 onto 0..1
//     loading->TipsText(Basalt::GameStrings::Get("UPDATE_GET_VERSION"));
//     loading->DownloadProgress(42.5f, "3M", "8M", "1M/S");   // the update bar instead
//     loading->ShowConfirmBox(text, Morrow::ConfirmAction(this, &Flow::Retry), std::string());
//
// Two bars. The normal bar (m_progress) shows a progress p in 0..1 mapped into the range
// [m_minProgress, m_maxProgress] that Show set, and never moves back. The update bar
// (m_UpdateProgress, on its own background m_UpdateBG) shows downloading, unpacking and
// installing, each with a tips line from the game strings:
//   DownloadProgress(pro, cur, total, speed)   bar pro / 100; "UPDATE_PROGRESS" with cur, total,
//                                              the percent rounded up, speed
//   UnzipProgress(cur, total)                  bar cur / total; "DECOMPRESS_PROGRESS" with cur, total
//   IncrementalProgress(cur, total)            bar cur / total; "INCREMENTAL_PROGRESS" with cur, total
// Show switches back to the normal bar.
//
// Visibility: a screen is visible when created unless its canvas is disabled.
// Show(show, maxProgress): a maxProgress below the last shown value starts the range again from 0;
// otherwise the new range starts where the bar stands. A change of visibility enables or disables
// the canvas and activates or deactivates the screen's own object; becoming visible hides the
// confirm box, clears the tips line (and its image) and shows progress 0.
//
// Every frame while visible the bar follows CurrentProgress, or, when that is none, the asset
// loader's overall progress (Basalt::AssetLoader::CurrentProgress: the mean over the operations
// of its last BeginProgress snapshot, 1 when there is none). So a game that starts its loads,
// calls BeginProgress and shows the screen sees the bar move with them, and a load that stops
// moving is caught by the stall detection below.
//
// Stall detection. Once the shown value has changed, the screen remembers the real time of the
// change. When the same value is shown again STALL_SECONDS (18 s) of real time later, detection
// stops and Main::CheckLoading is called once (it forwards to the game manager); the next change
// arms it again. Show disarms it. Real time, so a paused game (time scale 0) is still watched.
//
// Fit. When created the screen scales its background (m_BGtransform) uniformly by screen aspect ÷
// design aspect (Main::DesignResolution) when the design aspect is the larger (x and y; z stays 1):
// 2400 x 1080 is left alone, 1600 x 1200 is scaled by 0.75.
//
// VersionCompareFailedTip shows the game string "UPDATA_COMPARE_FAILED" and marks a restart as
// needed; the restart button clears the mark. LoadNewLoading replaces the screen with the object
// template "SceneLoading" of "panel_f94f2fa017ea25f489ef4611a61120ce.bundle", loaded persistent so
// that a scene switch's cache clear leaves it and its bundle alone (the new screen takes the old
// one's parent and registers itself as Instance); when the template is missing it writes
// "LoadNewLoading Failed" to the Launcher log as an error and keeps the current screen.
//
// What the first scene's template must hold
// -----------------------------------------
// One object "SceneLoading", authored ACTIVE (it registers itself as Instance when created and
// hides itself with Show(false)), with a Platform.Ui.Canvas and a Morrow.SceneLoading whose fields
// refer to objects and components below it:
//   m_BGtransform      the background's scene object (its transform is scaled to fit)
//   m_progress         Slider (0..1)   the normal bar
//   m_tipsImg          Image           behind the tips line (enabled only while there is a text)
//   m_tipsLb           Text            the tips line
//   m_restartBtn       Button          clears the restart mark
//   m_confirmBox       Morrow.LoadingConfirmBox (see LoadingConfirmBox.h for its own fields), on a
//                      child object of its own; it may be authored inactive
//   m_UpdateBG         scene object    background of the update bar (activated while it is used)
//   m_UpdateProgress   Slider (0..1)   the update bar
// The normal bar's slider sits on its own scene object (it is shown and hidden by activating it).
// Beside it, one object "UserAgreement" (Platform.Ui.Canvas, Morrow.UserAgreement, UserAgreement.h)
// and one object "TouchEffect" (Platform.Ui.Canvas whose worldCamera refers to a Camera component,
// Morrow.TouchEffect, TouchEffect.h). Every reference may be missing; what is missing is skipped.
// Types are registered by Morrow::RegisterLauncherUiTypes() (LauncherUiTypes.cpp).
//
// Main thread only.
#include "launcher/LoadingConfirmBox.h"
#include "platform/Component.h"
#include "platform/GameObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace Morrow {

class SceneLoading : public Platform::Component {
public:
    static constexpr float STALL_SECONDS = 18;
    static constexpr std::string_view NEW_LOADING_BUNDLE = "panel_f94f2fa017ea25f489ef4611a61120ce.bundle";
    static constexpr std::string_view NEW_LOADING_NAME = "SceneLoading";
    static constexpr std::string_view UPDATE_PROGRESS = "UPDATE_PROGRESS";
    static constexpr std::string_view UPDATE_PROGRESS_UNKNOWN = "UPDATE_PROGRESS_UNKNOWN";
    static constexpr std::string_view DECOMPRESS_PROGRESS = "DECOMPRESS_PROGRESS";
    static constexpr std::string_view INCREMENTAL_PROGRESS = "INCREMENTAL_PROGRESS";
    static constexpr std::string_view UPDATA_COMPARE_FAILED = "UPDATA_COMPARE_FAILED";

    // The live loading screen, or none.
    static inline Platform::Ref<SceneLoading> Instance;

    Platform::Ref<Platform::Transform> m_BGtransform;
    Platform::Ref<Platform::Ui::Slider> m_progress;
    Platform::Ref<Platform::Ui::Image> m_tipsImg;
    Platform::Ref<Platform::Ui::Text> m_tipsLb;
    Platform::Ref<Platform::Ui::Button> m_restartBtn;
    Platform::Ref<LoadingConfirmBox> m_confirmBox;
    Platform::Ref<Platform::GameObject> m_UpdateBG;
    Platform::Ref<Platform::Ui::Slider> m_UpdateProgress;
    bool m_visible = false;
    float m_minProgress = 0;
    float m_maxProgress = 1;
    float m_lastProgress = 0;
    // Real time of the last change of the shown value; 0: stall detection idle.
    double m_lastChangeProgressTimes = 0;
    bool m_needRestart = false;
    Platform::Ref<Platform::Ui::Canvas> m_canvas;

    void Show(bool show, float maxProgress);
    bool Visible() const { return m_visible; }
    std::string TipsText() const;
    void TipsText(const std::string& text);
    void SetProgress(float progress);
    void SetUpdateProgress(float progress);
    void DownloadProgress(
        float pro, const std::string& curSize, const std::string& totalSize, const std::string& strSpeed);
    // A download whose length is not known: the bytes so far and the speed, no percentage.
    void DownloadProgressUnknownLength(const std::string& curSize, const std::string& strSpeed);
    void UnzipProgress(int64_t cur, int64_t total);
    void IncrementalProgress(int64_t cur, int64_t total);
    void VersionCompareFailedTip();
    // Passed to the confirm box when one is linked.
    void ShowConfirmBox(
        const std::string& text, ConfirmAction confirmAction, std::optional<std::string> reward);
    void ShowConfirmBox(const std::string& text, ConfirmAction confirmAction, ConfirmAction cancelAction,
        std::optional<std::string> reward);

    // The function the bar follows every frame; none: the asset loader's overall progress.
    const std::function<float()>& CurrentProgress() const { return m_currentProgress; }
    void CurrentProgress(std::function<float()> progress) { m_currentProgress = std::move(progress); }

    static void LoadNewLoading();

    void OnCreate() override;
    void OnUpdate() override;
    void OnDestroy() override;

private:
    void ShowUpdateBar(float value, const std::string& tips);
    void OnRestartClick();

    std::function<float()> m_currentProgress;
};

// Registers SceneLoading, LoadingConfirmBox, UserAgreement and TouchEffect with the TypeRegistry,
// and the user-interface controls they refer to (Platform::Ui::RegisterTypes), so that the first
// scene's template can make them and set their fields:
//   Morrow.SceneLoading       the fields of SceneLoading above but m_visible and m_canvas, static
//                             Instance, method VersionCompareFailedTip
//   Morrow.LoadingConfirmBox  m_confirmInfoLb, m_BtnMid, m_confirmBtn, m_cancelBtn, m_labConfirm,
//                             m_labMid, m_labCancel, goReward, txtReward; methods OnConfirmClick,
//                             OnCancelClick
//   Morrow.UserAgreement      btnExit, btnConfirm, btnURL1, btnURL2, m_url1, m_url2; static
//                             Instance; methods Show, Destroy
//   Morrow.TouchEffect        desTime; static instance; method ClearEffect
// Static properties answer engine objects as Platform::Object* (none as a null pointer). Calling
// it again registers the same types again, which changes nothing. (LauncherUiTypes.cpp)
void RegisterLauncherUiTypes();

} // namespace Morrow
