#pragma once
// SceneConsole: a full-screen, scrollable list of the latest messages, for development builds.
//
//     auto* go = Platform::GameObject::Create("Diagnostics");
//     go->AddComponent<Basalt::SceneConsole>();          // hidden until toggled
//     Basalt::SceneConsole::AddToLive("[Net] connected");   // any thread; no console: nothing
//
// What reaches it: every logger line whose ScreenPrinting is on ("[{name}] {message}", through
// the loggers' screen output, which this library fills with AddToLive), and every message of
// the engine console with its stack trace (the error reporter, ErrorReporter.h). It keeps the
// latest MAX_MESSAGES (999): the next one drops the oldest.
//
// Toggling: holding two or more fingers on the screen for more than three seconds shows or hides
// it, once per hold; the hold starts in a frame where the first touch has just begun while two
// or more are down, and ends (so that a new hold can start) in the frame where the first touch
// ends. The fields are those of the hold: m_downTime is the real time the hold began, 0 while
// none runs, -1 after the toggle until the first touch ends.
//
// Drawing (Gui.h), unless hidden: a scroll view the size of the screen, named "SceneConsole",
// holding one label with every message followed by a line break, oldest first (nothing inside
// when there are no messages). The style is the skin's "box" style with upper-left alignment,
// word wrap, no clipping and stretched width. The joined text is kept between passes and built
// again only when the messages changed, so a pass costs the same whatever it shows.
//
// Lifetime: the live instance is the most recently created one (Get()); its object survives
// scene loads. In a public build (ApplicationMgr::IsPublic) it removes itself as soon as it is
// created, so no console exists and the loggers' screen output does nothing.
//
// Threads: AddMessage and AddToLive may be called from any thread (loggers on socket threads).
// The messages are kept under one lock that the drawing takes too (only to rebuild the joined
// text after a change); the toggle, the drawing and everything else are main-thread only.
//
// Touches are the engine's input of the frame (Input.h: a touch that ends is still listed in the
// frame it ends), so a test or the host scripts a hold with Input::Inject.
#include "framework/app/QueueList.h"
#include "platform/Component.h"
#include "platform/Gui.h"
#include "platform/Input.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Basalt {

class SceneConsole : public Platform::Component {
public:
    static constexpr size_t MAX_MESSAGES = 999;
    static constexpr float HOLD_SECONDS = 3;

    // The live instance, or null. Main thread.
    static SceneConsole* Get();

    // Appends a message (dropping the oldest at MAX_MESSAGES). Any thread.
    void AddMessage(std::string_view text);
    // Appends to the live console, when there is one. Any thread.
    static void AddToLive(std::string_view text);

    // The messages held, oldest first (a copy). Any thread.
    std::vector<std::string> Messages() const;
    size_t MessageCount() const;
    void ClearMessages();

    bool IsHidden() const { return m_hideMessages; }
    void SetHidden(bool hidden) { m_hideMessages = hidden; }
    float DownTime() const { return m_downTime; }

    void OnCreate() override;
    void OnUpdate() override;
    void OnGUI() override;
    void OnDestroy() override;

private:
    // Under the message lock.
    void Append(std::string_view text);
    // One frame of the toggle, on the touches of that frame.
    void StepHold(int touchCount, Platform::TouchPhase firstPhase, float now);
    const Platform::GuiText& JoinedText();

    static SceneConsole* s_instance;
    Platform::Vector2 m_scrollPos;
    QueueList<std::string> m_messages; // under the message lock
    std::string m_messageBuilder;
    std::optional<Platform::GuiStyle> m_messageStyle;
    bool m_hideMessages = true;
    bool m_removed = false; // public build: on its way out
    float m_downTime = 0;
    uint64_t m_revision = 0; // under the message lock; counts changes of m_messages
    uint64_t m_joinedRevision = UINT64_MAX;
    Platform::GuiText m_joined;
};

// The style both overlays draw their messages in: the skin's "box" style with upper-left
// alignment, word wrap, no clipping and stretched width.
Platform::GuiStyle MessageStyle();

void RegisterDiagnosticsIngameTypes();

} // namespace Basalt
