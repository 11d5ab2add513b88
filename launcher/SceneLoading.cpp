#include "launcher/SceneLoading.h"

#include "framework/assets/AssetLoader.h"
#include "framework/data/GameStrings.h"
#include "launcher/GameLog.h"
#include "launcher/LauncherServices.h"
#include "launcher/Main.h"
#include "platform/Application.h"
#include "platform/ObjectTemplate.h"
#include "platform/Time.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Morrow {

namespace {

float Fraction(int64_t cur, int64_t total)
{
    // Divides in double so that large byte counts are not rounded to float first. A total of zero
    // or less counts as no progress.
    return total > 0 ? static_cast<float>(static_cast<double>(cur) / static_cast<double>(total)) : 0.0f;
}

} // namespace

void SceneLoading::OnCreate()
{
    Instance = this;
    if (Platform::Ui::Button* restart = m_restartBtn.Get())
        restart->onClick.AddListener(
            Platform::Delegate<void()>(this, &SceneLoading::OnRestartClick, "SceneLoading.OnRestartClick"));
    m_canvas = GetComponent<Platform::Ui::Canvas>();
    // Created means active; a screen its template shows must not report itself hidden, or a first
    // Show(false) would leave it on screen.
    m_visible = !m_canvas || m_canvas->Enabled();

    const Platform::DeviceInfo& screen = Platform::Device::Get();
    // The height check keeps the aspect division below from dividing by zero.
    if (Platform::Transform* background = m_BGtransform.Get(); background && screen.screenHeight > 0) {
        const float designAspect = Main::DesignResolution.x / Main::DesignResolution.y;
        const float screenAspect
            = static_cast<float>(screen.screenWidth) / static_cast<float>(screen.screenHeight);
        // Only a screen narrower than the design shrinks the background: a design aspect of 2.0 on
        // a screen of 1.5 gives a scale of 0.75. Wider screens keep the template's scale.
        if (designAspect > screenAspect) {
            const float scale = screenAspect / designAspect;
            background->SetLocalScale({ scale, scale, 1 });
        }
    }
}

void SceneLoading::OnDestroy()
{
    // A newer screen may already have put itself in Instance; clearing it without this check would
    // lose that screen.
    if (Instance.Get() == this)
        Instance.Reset();
}

void SceneLoading::OnRestartClick()
{
    // Lowers the flag that VersionCompareFailedTip raises; the click does nothing else here.
    m_needRestart = false;
}

void SceneLoading::OnUpdate()
{
    if (!m_visible)
        return;
    SetProgress(m_currentProgress ? m_currentProgress() : Basalt::AssetLoader::CurrentProgress());
}

void SceneLoading::Show(bool show, float maxProgress)
{
    if (Platform::GameObject* updateBackground = m_UpdateBG.Get())
        updateBackground->SetActive(false);
    if (Platform::Ui::Slider* bar = m_progress.Get())
        bar->GetGameObject().SetActive(true);

    // The new phase starts where the bar stands. After a phase that ended at 0.3, Show(true, 1)
    // runs from 0.3 to 1, so half of it shows as 0.65. A ceiling below the current position starts
    // again from 0.
    if (maxProgress < m_lastProgress)
        m_lastProgress = 0;
    m_minProgress = m_lastProgress;
    m_maxProgress = maxProgress;
    m_lastChangeProgressTimes = 0;

    // The range is already updated here, so a repeated Show(true) begins a new phase without
    // clearing the tip or closing the confirm box.
    if (show == m_visible)
        return;
    m_visible = show;
    if (Platform::Ui::Canvas* canvas = m_canvas.Get())
        canvas->SetEnabled(show);
    GetGameObject().SetActive(show);
    if (show)
        if (LoadingConfirmBox* box = m_confirmBox.Get())
            box->Visible(false);
    TipsText(std::string());
    // Maps to m_minProgress, which equals m_lastProgress at this point, so the bar is redrawn at
    // its starting position.
    SetProgress(0);
}

std::string SceneLoading::TipsText() const
{
    const Platform::Ui::Text* label = m_tipsLb.Get();
    return label ? label->text : std::string();
}

void SceneLoading::TipsText(const std::string& text)
{
    if (Platform::Ui::Text* label = m_tipsLb.Get())
        label->text = text;
    if (Platform::Ui::Image* image = m_tipsImg.Get())
        image->SetEnabled(!text.empty());
}

void SceneLoading::SetProgress(float progress)
{
    // NaN has to be caught first: clamp would let it through, and it would then pass the
    // comparison below and reach the bar.
    const float p = std::isnan(progress) ? 0.0f : std::clamp(progress, 0.0f, 1.0f);
    const float value = m_minProgress + (m_maxProgress - m_minProgress) * p;
    // A lower value is dropped before the stall check, so it neither moves the bar back nor
    // touches the timer.
    if (value < m_lastProgress)
        return;
    const double now = Platform::Time::RealtimeSinceStartup();
    if (value != m_lastProgress) {
        // 0 means idle, so a change at the very start of the clock still arms the detector.
        m_lastChangeProgressTimes = std::max(now, std::numeric_limits<double>::min());
    } else if (m_lastChangeProgressTimes > 0 && now - m_lastChangeProgressTimes >= STALL_SECONDS) {
        // Disarmed before the call, so one stall triggers CheckLoading once; the next change of
        // value arms it again.
        m_lastChangeProgressTimes = 0;
        if (Main* main = Main::Instance.Get())
            main->CheckLoading();
    }
    m_lastProgress = value;
    if (Platform::Ui::Slider* bar = m_progress.Get())
        bar->SetValue(value);
}

void SceneLoading::SetUpdateProgress(float progress)
{
    // The value goes to the slider as given, without the range mapping or forward-only rule of
    // SetProgress, so this bar can move back.
    if (Platform::Ui::Slider* bar = m_UpdateProgress.Get())
        bar->SetValue(progress);
}

void SceneLoading::ShowUpdateBar(float value, const std::string& tips)
{
    if (Platform::GameObject* updateBackground = m_UpdateBG.Get())
        updateBackground->SetActive(true);
    if (Platform::Ui::Slider* bar = m_progress.Get())
        bar->GetGameObject().SetActive(false);
    SetUpdateProgress(value);
    TipsText(tips);
}

void SceneLoading::DownloadProgress(
    float pro, const std::string& curSize, const std::string& totalSize, const std::string& strSpeed)
{
    // pro is a percentage. The text rounds up while the bar does not: 41.2 reads as 42 with the
    // bar at 0.412. NaN is replaced because casting it to an integer is undefined.
    const int64_t percent = std::isnan(pro) ? 0 : static_cast<int64_t>(std::ceil(pro));
    ShowUpdateBar(
        pro / 100.0f, Basalt::GameStrings::Format(UPDATE_PROGRESS, curSize, totalSize, percent, strSpeed));
}

void SceneLoading::DownloadProgressUnknownLength(const std::string& curSize, const std::string& strSpeed)
{
    ShowUpdateBar(0.0f, Basalt::GameStrings::Format(UPDATE_PROGRESS_UNKNOWN, curSize, strSpeed));
}

void SceneLoading::UnzipProgress(int64_t cur, int64_t total)
{
    ShowUpdateBar(Fraction(cur, total), Basalt::GameStrings::Format(DECOMPRESS_PROGRESS, cur, total));
}

void SceneLoading::IncrementalProgress(int64_t cur, int64_t total)
{
    ShowUpdateBar(Fraction(cur, total), Basalt::GameStrings::Format(INCREMENTAL_PROGRESS, cur, total));
}

void SceneLoading::VersionCompareFailedTip()
{
    TipsText(Basalt::GameStrings::Get(UPDATA_COMPARE_FAILED));
    m_needRestart = true;
}

void SceneLoading::ShowConfirmBox(
    const std::string& text, ConfirmAction confirmAction, std::optional<std::string> reward)
{
    // With no box attached the request is dropped and confirmAction is not run.
    if (LoadingConfirmBox* box = m_confirmBox.Get())
        box->Show(text, std::move(confirmAction), std::move(reward));
}

void SceneLoading::ShowConfirmBox(const std::string& text, ConfirmAction confirmAction,
    ConfirmAction cancelAction, std::optional<std::string> reward)
{
    if (LoadingConfirmBox* box = m_confirmBox.Get())
        box->Show(text, std::move(confirmAction), std::move(cancelAction), std::move(reward));
}

void SceneLoading::LoadNewLoading()
{
    const std::string bundle(NEW_LOADING_BUNDLE);
    const std::string name(NEW_LOADING_NAME);
    const std::shared_ptr<const Platform::ObjectTemplate> replacement
        = LauncherServices::Current().loadObjectTemplate(bundle, name, true);
    if (!replacement) {
        GameLog::Launcher().Error("LoadNewLoading Failed");
        return;
    }
    SceneLoading* current = Instance.Get();
    Platform::Transform* parent = current ? current->GetTransform().Parent() : nullptr;
    replacement->Instantiate(parent, false);
    if (current)
        Platform::Destroy(&current->GetGameObject());
}

} // namespace Morrow
