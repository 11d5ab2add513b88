#pragma once
// SceneDebugger: a small panel of debugging controls, with a console view of its own.
//
//     go->AddComponent<Basalt::SceneDebugger>();
//     Basalt::SceneDebugger::SetQualityLevelSetter([](int level) { ... });   // optional: a host
//
// The panel (shown at creation), at m_GUIPosition x the screen size, in rows of m_GUISize:
//   1. a box "Time Scale: {0}" with the engine's time scale; a horizontal slider named
//      "Time Scale" from m_MinTimeScale to m_MaxTimeScale that sets it (only when moved, so a
//      time scale set elsewhere outside the range stays); a button "Reset Time Scale" that
//      sets it to 1; half a row of space;
//   2. "Low", "Medium", "High", each a third of the row: render quality 0, 1, 2; half a row;
//   3. "Show Console" and "Clear Console", each half the row: the console view, and emptying
//      this panel's messages (never the SceneConsole's).
// The console view: a full-screen vertical layout with a scroll view named "SceneDebugger" of
// this panel's messages (the console's style) and below it a row with a text field named
// "Input" bound to the input text, a button "Enter" 50 pixels wide that empties it and a button
// "Hide" 50 pixels wide that returns to the panel.
//
// The render quality goes to the live GraphicsManager (SetRenderQualityLevel, whose density rule
// then decides the level in force); a host or a test may install a quality-level setter that
// takes the level instead.
//
// Messages: the game's own (nothing in the framework writes here or reads the input); at most
// 60, the next drops the oldest. AddMessage may be called from any thread (one lock, which the
// drawing takes to rebuild its text after a change).
//
// Lifetime as SceneConsole: the live instance is the latest, it survives scene loads, and in a
// public build it removes itself at once.
#include "framework/app/QueueList.h"
#include "platform/Component.h"
#include "platform/Gui.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Basalt {

class SceneDebugger : public Platform::Component {
public:
    static constexpr size_t MAX_MESSAGES = 999; // declared; the limit in use is MESSAGE_LIMIT
    static constexpr size_t MESSAGE_LIMIT = 60;

    // Editable settings (registered fields of "Basalt.SceneDebugger").
    float m_DefaultTimeScale = 1.0f;
    float m_MinTimeScale = 0.0f;
    float m_MaxTimeScale = 4.0f;
    Platform::Vector2 m_GUIPosition { 0, 0 }; // fractions of the screen width and height
    Platform::Vector2 m_GUISize { 200, 20 }; // one control row, pixels
    Platform::Vector2 m_scrollPos;
    std::string m_input;

    static SceneDebugger* Get();

    void AddMessage(std::string_view text); // any thread
    std::vector<std::string> Messages() const; // any thread
    bool IsConsoleShown() const { return !m_hideMessages; }

    using QualityLevelSetter = std::function<void(int level)>;
    static void SetQualityLevelSetter(QualityLevelSetter setter);

    void OnCreate() override;
    void OnGUI() override;
    void OnDestroy() override;

private:
    void DrawPanel();
    void DrawConsole();
    const Platform::GuiText& JoinedText();

    static SceneDebugger* s_instance;
    QueueList<std::string> m_messages; // under the message lock
    std::string m_messageBuilder;
    std::optional<Platform::GuiStyle> m_messageStyle;
    bool m_hideMessages = true;
    bool m_removed = false;
    uint64_t m_revision = 0;
    uint64_t m_joinedRevision = UINT64_MAX;
    Platform::GuiText m_joined;
};

} // namespace Basalt
