/*
 * Keeps a bounded list of messages and draws it as one label over the whole screen. Threads append
 * under one lock and raise m_revision; the GUI pass compares that with the revision it last joined
 * and rebuilds the text when they differ. Separately, OnUpdate feeds the frame's touches to
 * StepHold, which flips the flag that OnGUI checks before drawing. OnCreate has to run before
 * AddToLive finds a console to write to.
 */
#include "framework/diagnostics/ingame/SceneConsole.h"

#include "framework/app/ApplicationMgr.h"
#include "framework/diagnostics/Log.h"
#include "platform/GameObject.h"
#include "platform/Time.h"

#include <mutex>

namespace Basalt {

namespace {

// Guards every console's messages and the live instance as other threads see it.
std::mutex& MessageLock()
{
    // A local static is built on first use, thread-safely by the language, so a logger thread can
    // lock before a console exists.
    static std::mutex s_lock;
    return s_lock;
}

} // namespace

SceneConsole* SceneConsole::s_instance = nullptr;

Platform::GuiStyle MessageStyle()
{
    // Works on a copy, so the skin's own box style keeps its settings.
    Platform::GuiStyle style = Platform::Gui::Skin().box;
    style.alignment = Platform::TextAnchor::UpperLeft;
    style.wordWrap = true;
    style.clipping = false;
    style.stretchWidth = true;
    return style;
}

SceneConsole* SceneConsole::Get() { return s_instance; }

// At the bound the oldest text's storage takes the new one, so a full console appends without
// allocating (messages of a run are much alike in length).
void SceneConsole::Append(std::string_view text)
{
    if (m_messages.Count() >= MAX_MESSAGES) {
        std::string recycled = m_messages.Dequeue();
        recycled.assign(text);
        m_messages.Enqueue(std::move(recycled));
    } else {
        m_messages.Enqueue(std::string(text));
    }
    // At the bound the count stays at 999 while the contents change, so the revision, not the
    // count, tells JoinedText to rebuild.
    ++m_revision;
}

void SceneConsole::AddMessage(std::string_view text)
{
    std::lock_guard lock(MessageLock());
    Append(text);
}

void SceneConsole::AddToLive(std::string_view text)
{
    // Held across both the test and the append: OnDestroy clears s_instance under the same lock,
    // so the console cannot be withdrawn in between.
    std::lock_guard lock(MessageLock());
    if (SceneConsole* live = s_instance)
        live->Append(text);
}

std::vector<std::string> SceneConsole::Messages() const
{
    std::lock_guard lock(MessageLock());
    return { m_messages.GetList().begin(), m_messages.GetList().end() };
}

size_t SceneConsole::MessageCount() const
{
    std::lock_guard lock(MessageLock());
    return m_messages.Count();
}

void SceneConsole::ClearMessages()
{
    std::lock_guard lock(MessageLock());
    m_messages.Clear();
    ++m_revision;
}

void SceneConsole::OnCreate()
{
    if (ApplicationMgr::IsPublic()) {
        // Update and GUI calls may still arrive after Destroy is requested; they test this flag
        // and return.
        m_removed = true;
        Platform::Destroy(this);
        return;
    }
    {
        std::lock_guard lock(MessageLock());
        // Written under the lock because AddToLive reads it from other threads.
        s_instance = this;
    }
    GetGameObject().MarkSurviveSceneLoad();
    // The loggers' screen output: installed once a console can exist, harmless without one.
    Log::SetScreenSink([](const std::string& line) { SceneConsole::AddToLive(line); });
}

void SceneConsole::OnDestroy()
{
    std::lock_guard lock(MessageLock());
    if (s_instance == this)
        s_instance = nullptr;
}

// Example: two fingers land at 10.0, so m_downTime is 10. At 13.0 the difference is 3, not yet
// more than 3; at 13.1 the flag flips and m_downTime becomes -1. That value satisfies neither of
// the first two conditions, so holding on does not flip it again. Lifting the first finger earlier
// resets to 0 without a flip.
void SceneConsole::StepHold(int touchCount, Platform::TouchPhase firstPhase, float now)
{
    if (touchCount >= 2 && firstPhase == Platform::TouchPhase::Began && m_downTime == 0)
        m_downTime = now;
    if (m_downTime > 0 && now - m_downTime > HOLD_SECONDS) {
        m_hideMessages = !m_hideMessages;
        m_downTime = -1;
    }
    // Comes last so that a frame which both flips and ends the hold leaves 0, not -1, ready for
    // the next one.
    if (touchCount >= 1 && firstPhase == Platform::TouchPhase::Ended)
        m_downTime = 0;
}

void SceneConsole::OnUpdate()
{
    if (m_removed)
        return;
    const int count = Platform::Input::TouchCount();
    // Without touches there is no touch 0 to read; Stationary stands in because StepHold reacts to
    // Began and Ended.
    const Platform::TouchPhase first = count > 0 ? Platform::Input::GetTouch(0).phase : Platform::TouchPhase::Stationary;
    StepHold(count, first, static_cast<float>(Platform::Time::RealtimeSinceStartup()));
}

const Platform::GuiText& SceneConsole::JoinedText()
{
    std::lock_guard lock(MessageLock());
    if (m_joinedRevision != m_revision || !m_joined) {
        // Sums the lengths plus one line feed per message, so the text is built in one allocation:
        // texts of 4 and 6 bytes reserve 12.
        size_t size = 0;
        for (const std::string& m : m_messages.GetList())
            size += m.size() + 1;
        m_messageBuilder.clear();
        m_messageBuilder.reserve(size);
        for (const std::string& m : m_messages.GetList()) {
            m_messageBuilder += m;
            m_messageBuilder += '\n';
        }
        // A change produces a new string and leaves the old one unedited, so whoever still shares
        // the previous text sees it unchanged.
        m_joined = std::make_shared<const std::string>(std::move(m_messageBuilder));
        // A moved-from string has unspecified contents, so the builder is replaced by a fresh one.
        m_messageBuilder = std::string();
        m_joinedRevision = m_revision;
    }
    // The reference is used after the lock is released; that works because m_joined is written
    // here alone, on the main thread.
    return m_joined;
}

void SceneConsole::OnGUI()
{
    if (m_removed || m_hideMessages)
        return;
    if (!m_messageStyle)
        m_messageStyle = MessageStyle();
    const Platform::GuiText& text = JoinedText();
    const float width = float(Platform::Gui::ScreenWidth());
    const float height = float(Platform::Gui::ScreenHeight());
    Platform::GuiLayout::BeginArea({ 0, 0, width, height });
    Platform::Gui::SetNextControlName("SceneConsole");
    m_scrollPos = Platform::GuiLayout::BeginScrollView(m_scrollPos, *m_messageStyle, { .width = width, .height = height });
    if (!text->empty())
        Platform::GuiLayout::Label(text, *m_messageStyle);
    Platform::GuiLayout::EndScrollView();
    Platform::GuiLayout::EndArea();
}

} // namespace Basalt
