/*
 * Builds a touch and joystick scene from a JSON file and turns input events into log lines. Start
 * parses the file, subscribes to the static touch events, creates the objects and then hooks up
 * the joystick, if there is one. Each subscription leaves a closure in m_unsubscribe that undoes
 * it, and Stop runs these before it destroys the objects. Some handlers capture the InputDemo
 * itself, so it must stay alive until Stop, and a second Start needs a Stop before it.
 */
#include "samples/game/InputDemo.h"

#include "framework/input/InputTypes.h"
#include "framework/input/JoystickBase.h"
#include "framework/input/TouchInput.h"
#include "launcher/GameLog.h"
#include "platform/Application.h"
#include "platform/ObjectTemplate.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace Games {

namespace {

constexpr const char* SCENE_FILE = "InputDemo.json";

std::string Num(float v)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", static_cast<double>(v));
    return buffer;
}
std::string Vec(Platform::Vector2 v) { return "(" + Num(v.x) + ", " + Num(v.y) + ")"; }
const char* SwipeName(Basalt::SwipeType s)
{
    // The order must match the values of Basalt::SwipeType, since the value is the index; one
    // outside 0 to 5 gives "?".
    static const char* names[] = { "None", "Left", "Right", "Up", "Down", "Other" };
    const auto i = static_cast<int>(s);
    return i >= 0 && i < 6 ? names[i] : "?";
}
void Say(const std::string& line) { Morrow::GameLog::Simulation().Info("input: " + line); }

} // namespace

bool InputDemo::Start()
{
    // A file that does not open skips the parse, so the warning carries the path and an empty
    // error; a parse failure adds its text. Both return before anything is subscribed or created,
    // which leaves Stop nothing to undo.
    const std::string path = Platform::Application::StreamingAssetsPath() + "/" + SCENE_FILE;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::string error;
    auto scene = in ? Platform::ObjectTemplate::Parse(text.str(), &error) : nullptr;
    if (!scene) {
        Morrow::GameLog::Simulation().Warning("InputDemo - no play scene at {0} {1}", path, error);
        return false;
    }
    Basalt::RegisterInputTypes();

    using T = Basalt::TouchInput;
    using Platform::Vector2;
    // The handler copies the name because it runs long after this call. The same handler object
    // goes into the closure, as -= needs it to find the subscription. Keeping the event by
    // reference works because the events passed below are static members.
    auto touch = [this](Basalt::TouchEvent& event, std::string name) {
        const auto handler = Basalt::TouchHandler::Lambda([name](int32_t f, Vector2 p) { Say(name + " " + std::to_string(f) + " " + Vec(p)); });
        event += handler;
        m_unsubscribe.push_back([&event, handler] { event -= handler; });
    };
    auto swipe = [this](Basalt::SwipeEvent& event, std::string name) {
        // The last argument, a second Vector2 after the length, is accepted to fit the signature
        // and left out of the line.
        const auto handler = Basalt::SwipeHandler::Lambda([name](int32_t f, Vector2 s, Vector2 p, Basalt::SwipeType t, float l, Vector2) {
            Say(name + " " + std::to_string(f) + " " + Vec(s) + " " + Vec(p) + " " + SwipeName(t) + " " + Num(l));
        });
        event += handler;
        m_unsubscribe.push_back([&event, handler] { event -= handler; });
    };
    auto pair = [this](Basalt::Touch2FingersEvent& event, std::string name) {
        const auto handler = Basalt::Touch2FingersHandler::Lambda([name](Vector2 p) { Say(name + " " + Vec(p)); });
        event += handler;
        m_unsubscribe.push_back([&event, handler] { event -= handler; });
    };
    touch(T::OnTouchStart, "OnTouchStart");
    touch(T::OnTouchUp, "OnTouchUp");
    touch(T::OnSimpleTap, "OnSimpleTap");
    touch(T::OnDoubleTap, "OnDoubleTap");
    touch(T::OnLongTapStart, "OnLongTapStart");
    touch(T::OnLongTapEnd, "OnLongTapEnd");
    swipe(T::OnSwipeStart, "OnSwipeStart");
    swipe(T::OnSwipeEnd, "OnSwipeEnd");
    pair(T::OnTouchStart2Fingers, "OnTouchStart2Fingers");
    pair(T::OnTouchUp2Fingers, "OnTouchUp2Fingers");
    pair(T::OnSimpleTap2Fingers, "OnSimpleTap2Fingers");
    pair(T::OnDoubleTap2Fingers, "OnDoubleTap2Fingers");
    pair(T::OnLongTapStart2Fingers, "OnLongTapStart2Fingers");
    pair(T::OnLongTapEnd2Fingers, "OnLongTapEnd2Fingers");
    {
        const auto handler = Basalt::Swipe2FingersHandler::Lambda([](float l, Basalt::SwipeType s) { Say("OnSwipe2Fingers " + Num(l) + " " + SwipeName(s)); });
        T::OnSwipe2Fingers += handler;
        m_unsubscribe.push_back([handler] { T::OnSwipe2Fingers -= handler; });
    }
    {
        const auto handler = Basalt::PinchHandler::Lambda([](float d) { Say("OnPinch " + Num(d)); });
        T::OnPinch += handler;
        m_unsubscribe.push_back([handler] { T::OnPinch -= handler; });
    }
    {
        const auto handler = Basalt::TwistHandler::Lambda([](float a) { Say("OnTwist " + Num(a)); });
        T::OnTwist += handler;
        m_unsubscribe.push_back([handler] { T::OnTwist -= handler; });
    }

    // The roots are kept so that Stop can destroy them. The character is found among the roots by
    // name, so a "Character" nested deeper would not be noticed.
    for (Platform::GameObject* root : scene->InstantiateRoots()) {
        root->MarkSurviveSceneLoad();
        m_roots.emplace_back(root);
        if (root->Name() == "Character")
            m_character = root;
    }
    // Asked for after the roots exist, so that a joystick from the scene file can be found.
    if (Basalt::JoystickBase* joystick = Basalt::JoystickBase::Get()) {
        Platform::Ref<Basalt::JoystickBase> stick(joystick);
        const auto start = Basalt::MoveStartHandler::Lambda([this] {
            // Forgets the last stick position, so the first OnMove of a new gesture is logged
            // unless both its values lie within 0.01 of 2.
            m_lastX = m_lastZ = 2;
            Say("OnMoveStart");
        });
        const auto move = Basalt::MoveHandler::Lambda([this](float x, float z) {
            // Measures against the last logged position, not the last received one, so a slow
            // drift still shows: after 0.500, a value of 0.506 is dropped and 0.512 is logged.
            if (std::fabs(x - m_lastX) < 0.01f && std::fabs(z - m_lastZ) < 0.01f)
                return;
            m_lastX = x;
            m_lastZ = z;
            Say("OnMove " + Num(x) + " " + Num(z));
        });
        const auto end = Basalt::MoveEndHandler::Lambda([] { Say("OnMoveEnd"); });
        joystick->OnMoveStart += start;
        joystick->OnMove += move;
        joystick->OnMoveEnd += end;
        // Goes through a Ref because the joystick is a scene object and may be destroyed before
        // Stop runs; then there is nothing left to remove.
        m_unsubscribe.push_back([stick, start, move, end] {
            if (Basalt::JoystickBase* j = stick.Get()) {
                j->OnMoveStart -= start;
                j->OnMove -= move;
                j->OnMoveEnd -= end;
            }
        });
    }
    Morrow::GameLog::Simulation().Info("InputDemo - play scene built from {0}: {1} objects.", SCENE_FILE, static_cast<int64_t>(scene->ObjectCount()));
    return true;
}

void InputDemo::Stop()
{
    // Runs before the roots are destroyed, while the joystick can still be reached. Both lists end
    // up empty, so a second Stop does nothing.
    for (auto& unsubscribe : m_unsubscribe)
        unsubscribe();
    m_unsubscribe.clear();
    for (auto& root : m_roots)
        if (Platform::GameObject* go = root.Get())
            Platform::Destroy(go);
    m_roots.clear();
    m_character.Reset();
}

std::string InputDemo::CharacterPosition() const
{
    // Without a character the result is empty, which GameManager::Status takes as a sign to leave
    // the line out.
    const Platform::GameObject* character = m_character.Get();
    if (!character)
        return {};
    const Platform::Vector3 p = character->GetTransform().Position();
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "(%.2f, %.2f, %.2f)", static_cast<double>(p.x), static_cast<double>(p.y), static_cast<double>(p.z));
    return buffer;
}

} // namespace Games
