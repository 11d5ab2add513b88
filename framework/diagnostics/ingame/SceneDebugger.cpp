/*
 * Draws a debugging panel for time scale and render quality, or in its place a view of its own
 * messages. OnGUI picks between the two by m_hideMessages, which the "Show Console" and "Hide"
 * buttons flip. AddMessage stores texts under a lock and raises m_revision, from which JoinedText
 * knows when to rebuild what DrawConsole shows. The last function makes this component,
 * SceneConsole and ErrorReporter known to the type registry.
 */
#include "framework/diagnostics/ingame/SceneDebugger.h"

#include "framework/media/GraphicsManager.h"

#include "framework/app/ApplicationMgr.h"
#include "framework/core/SafeFormat.h"
#include "framework/diagnostics/ingame/ErrorReporter.h"
#include "framework/diagnostics/ingame/SceneConsole.h"
#include "platform/TypeRegistry.h"
#include "platform/GameObject.h"
#include "platform/Time.h"

#include <algorithm>
#include <mutex>

namespace Basalt {

namespace {

// A different mutex from the one of the same name in SceneConsole.cpp, as both have internal
// linkage; the two message lists do not block each other.
std::mutex& MessageLock()
{
    static std::mutex s_lock;
    return s_lock;
}

SceneDebugger::QualityLevelSetter& QualitySetter()
{
    static SceneDebugger::QualityLevelSetter s_setter;
    return s_setter;
}

// A host's setter when one is installed; else the live graphics manager's render quality.
void SetQuality(int level)
{
    // An empty std::function tests false, so installing an empty setter hands the choice back to
    // the graphics manager. With neither present, a click has no effect.
    if (const auto& setter = QualitySetter())
        setter(level);
    else if (GraphicsManager* graphics = GraphicsManager::Get())
        graphics->SetRenderQualityLevel(static_cast<GraphicsQuality>(level));
}

constexpr float BUTTON_WIDTH = 50;

} // namespace

SceneDebugger* SceneDebugger::s_instance = nullptr;

SceneDebugger* SceneDebugger::Get() { return s_instance; }

void SceneDebugger::SetQualityLevelSetter(QualityLevelSetter setter) { QualitySetter() = std::move(setter); }

void SceneDebugger::AddMessage(std::string_view text)
{
    // Copied before locking, so the text's allocation does not hold up other threads.
    std::string copy(text);
    std::lock_guard lock(MessageLock());
    // With 60 held, one leaves before one enters, so the count stays at 60.
    if (m_messages.Count() >= MESSAGE_LIMIT)
        m_messages.Dequeue();
    m_messages.Enqueue(std::move(copy));
    ++m_revision;
}

std::vector<std::string> SceneDebugger::Messages() const
{
    std::lock_guard lock(MessageLock());
    return { m_messages.GetList().begin(), m_messages.GetList().end() };
}

void SceneDebugger::OnCreate()
{
    if (ApplicationMgr::IsPublic()) {
        // Tells OnGUI to draw nothing should it still be called before the requested destruction
        // takes effect.
        m_removed = true;
        Platform::Destroy(this);
        return;
    }
    // No message lock is needed here, unlike in SceneConsole: AddMessage works on the object it is
    // called on and does not read s_instance.
    s_instance = this;
    GetGameObject().MarkSurviveSceneLoad();
}

void SceneDebugger::OnDestroy()
{
    if (s_instance == this)
        s_instance = nullptr;
}

const Platform::GuiText& SceneDebugger::JoinedText()
{
    std::lock_guard lock(MessageLock());
    // m_joinedRevision starts at the largest value and m_revision at 0, so the first pass always
    // builds the text, even from an empty list.
    if (m_joinedRevision != m_revision || !m_joined) {
        m_messageBuilder.clear();
        for (const std::string& m : m_messages.GetList()) {
            m_messageBuilder += m;
            m_messageBuilder += '\n';
        }
        m_joined = std::make_shared<const std::string>(std::move(m_messageBuilder));
        m_messageBuilder = std::string();
        m_joinedRevision = m_revision;
    }
    return m_joined;
}

void SceneDebugger::OnGUI()
{
    if (m_removed)
        return;
    // Read once per pass, so a button that flips the flag changes the view from the next pass on.
    if (m_hideMessages)
        DrawPanel();
    else
        DrawConsole();
}

void SceneDebugger::DrawPanel()
{
    using Platform::Gui;
    const float w = m_GUISize.x, h = m_GUISize.y;
    // The row moves down as controls are drawn. With the default position and size, the box is at
    // y 0, the slider at 20, the reset button at 40, the quality buttons at 70 and the console
    // buttons at 100.
    Platform::GuiRect row { m_GUIPosition.x * float(Gui::ScreenWidth()), m_GUIPosition.y * float(Gui::ScreenHeight()), w, h };

    const float current = Platform::Time::TimeScale();
    Gui::Box(row, SafeFormat("Time Scale: {0}", current));
    row.y += h;
    // Names the control that follows, so nothing may be drawn between this call and the slider.
    Gui::SetNextControlName("Time Scale");
    // The slider shows the time scale within its range; only a move sets it, so a time scale set
    // elsewhere beyond the range is left as it is.
    const float shown = std::clamp(current, std::min(m_MinTimeScale, m_MaxTimeScale), std::max(m_MinTimeScale, m_MaxTimeScale));
    // Example: with a range of 0 to 4 and a time scale of 10, shown is 4; an untouched slider
    // gives 4 back, the two are equal and 10 stays. Taking the min and max of the limits keeps
    // std::clamp valid when they are configured in reverse.
    const float chosen = Gui::HorizontalSlider(row, shown, m_MinTimeScale, m_MaxTimeScale);
    if (chosen != shown)
        Platform::Time::SetTimeScale(chosen);
    row.y += h;
    if (Gui::Button(row, "Reset Time Scale"))
        Platform::Time::SetTimeScale(1.0f);
    row.y += h + h / 2;

    const float third = w / 3;
    const char* levels[] = { "Low", "Medium", "High" };
    // The loop index is both the column and the quality level: at width 200 the buttons start
    // about 0, 66.7 and 133.3 pixels from the row's left edge.
    for (int level = 0; level < 3; ++level)
        if (Gui::Button({ row.x + third * float(level), row.y, third, h }, levels[level]))
            SetQuality(level);
    row.y += h + h / 2;

    const float half = w / 2;
    if (Gui::Button({ row.x, row.y, half, h }, "Show Console"))
        m_hideMessages = false;
    if (Gui::Button({ row.x + half, row.y, half, h }, "Clear Console")) {
        // Other threads may be adding messages meanwhile. The raised revision makes JoinedText
        // drop the old text the next time the console view is drawn.
        std::lock_guard lock(MessageLock());
        m_messages.Clear();
        ++m_revision;
    }
}

void SceneDebugger::DrawConsole()
{
    using Platform::Gui;
    using Platform::GuiLayout;
    if (!m_messageStyle)
        m_messageStyle = MessageStyle();
    // The lock is released when JoinedText returns, so the layout calls below do not keep
    // AddMessage waiting.
    const Platform::GuiText& text = JoinedText();
    GuiLayout::BeginArea({ 0, 0, float(Gui::ScreenWidth()), float(Gui::ScreenHeight()) });
    GuiLayout::BeginVertical();
    Gui::SetNextControlName("SceneDebugger");
    m_scrollPos = GuiLayout::BeginScrollView(m_scrollPos, *m_messageStyle);
    if (!text->empty())
        GuiLayout::Label(text, *m_messageStyle);
    // The End calls mirror the Begin calls in reverse; the buttons below set state without
    // returning early, so the areas are closed on every pass.
    GuiLayout::EndScrollView();
    GuiLayout::BeginHorizontal();
    Gui::SetNextControlName("Input");
    m_input = GuiLayout::TextField(m_input);
    if (GuiLayout::Button("Enter", { .width = BUTTON_WIDTH }))
        m_input.clear();
    if (GuiLayout::Button("Hide", { .width = BUTTON_WIDTH }))
        m_hideMessages = true;
    GuiLayout::EndHorizontal();
    GuiLayout::EndVertical();
    GuiLayout::EndArea();
}

} // namespace Basalt

namespace Basalt {

// The registered names are literals, independent of the C++ identifiers: renaming a class or field
// here does not change the name the registry knows it by.
void RegisterDiagnosticsIngameTypes()
{
    using Platform::TypeRegistry;
    TypeRegistry::Register<SceneConsole, Platform::Component>("Basalt.SceneConsole");
    TypeRegistry::Register<SceneDebugger, Platform::Component>("Basalt.SceneDebugger")
        .Field("m_DefaultTimeScale", &SceneDebugger::m_DefaultTimeScale)
        .Field("m_MinTimeScale", &SceneDebugger::m_MinTimeScale)
        .Field("m_MaxTimeScale", &SceneDebugger::m_MaxTimeScale)
        .Field("m_GUIPosition", &SceneDebugger::m_GUIPosition)
        .Field("m_GUISize", &SceneDebugger::m_GUISize);
    TypeRegistry::Register<ErrorReporter, Platform::Component>("Basalt.ErrorReporter");
}

} // namespace Basalt
