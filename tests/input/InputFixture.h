/*
 * Gives input tests a repeatable run: scripted touches and keys go in, and text lines that can be
 * compared exactly come out. SetUp resets the process-wide input state and subscribes one logging
 * handler to each gesture event; Play then installs a script as the input feed, and RunFrames
 * advances the clock by a fixed step. During those frames the handlers append to the log, which a
 * test reads directly or through Without. The events are static and their handlers hold the
 * fixture's address, so TearDown has to clear them before the fixture is destroyed.
 */
#pragma once
// Scenario tests of the input components: a manual-clock engine, a scripted-input player fed
// by the input step, and every class-wide gesture event written to one log, one line per
// event: "<frame> <event> <arguments>".
#include "framework/diagnostics/Log.h"
#include "framework/input/TouchInput.h"
#include "platform/Console.h"
#include "platform/Application.h"
#include "platform/InputScript.h"
#include "platform/Tween.h"
#include "platform/EngineFixture.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace InputTests {

// Prints up to six significant digits, so 1/sqrt(5) becomes 0.447214 and float noise beyond that
// stays out of the expected lines. Negative zero is printed as "0", because its sign has no
// meaning for a test.
inline std::string Num(float v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    std::string s = buf;
    return s == "-0" ? "0" : s;
}
// Contains no spaces, so a vector remains a single word of its log line.
inline std::string Vec(Platform::Vector2 v) { return "(" + Num(v.x) + "," + Num(v.y) + ")"; }
inline std::string Vec(Platform::Vector3 v) { return "(" + Num(v.x) + "," + Num(v.y) + "," + Num(v.z) + ")"; }
// The enum's numeric value is the index into the table, so the order and the count of 6 must
// follow SwipeType. A value outside the table gives "?".
inline const char* SwipeName(Basalt::SwipeType s)
{
    static const char* names[] = { "None", "Left", "Right", "Up", "Down", "Other" };
    const auto i = static_cast<int>(s);
    return i >= 0 && i < 6 ? names[i] : "?";
}

class InputFixture : public TestSupport::EngineTest {
protected:
    // Seconds per frame: frame n runs at real time n x dt (exact in binary).
    double dt = 0.125;
    std::vector<std::string> log;
    std::unique_ptr<Platform::InputScriptPlayer> player;
    // Set once the logger's configuration has been replaced, so TearDown reloads it just for the
    // tests that changed it.
    bool m_inputLog = false;

    // The resets come before Record, so the test starts from fresh input state. A derived fixture
    // that overrides this must call it, or nothing is logged.
    void SetUp() override
    {
        Platform::Input::ResetForTests();
        Platform::Tween::ResetForTests();
        Platform::Input::SetTouchSupported(true);
        Record();
    }
    void TearDown() override
    {
        if (m_inputLog) {
            // The reader is removed before loading; the other way round, Load would read the
            // test's configuration once more.
            Basalt::Log::SetConfigReader(nullptr);
            Basalt::Log::Load();
        }
        ClearGestureEvents();
        Platform::Input::ResetForTests();
        Platform::Tween::ResetForTests();
        Platform::Application::ResetForTests();
    }

    // Covers the same events that Record subscribes to. An event added there must be added here as
    // well, or its handler would outlive the fixture it points to.
    static void ClearGestureEvents()
    {
        using T = Basalt::TouchInput;
        T::OnTouchStart.Clear(), T::OnTouchDown.Clear(), T::OnTouchUp.Clear(), T::OnSimpleTap.Clear();
        T::OnDoubleTap.Clear(), T::OnLongTapStart.Clear(), T::OnLongTap.Clear(), T::OnLongTapEnd.Clear();
        T::OnSwipeStart.Clear(), T::OnSwipe.Clear(), T::OnSwipeEnd.Clear();
        T::OnTouchStart2Fingers.Clear(), T::OnTouchDown2Fingers.Clear(), T::OnTouchUp2Fingers.Clear();
        T::OnSimpleTap2Fingers.Clear(), T::OnDoubleTap2Fingers.Clear(), T::OnLongTapStart2Fingers.Clear();
        T::OnLongTap2Fingers.Clear(), T::OnLongTapEnd2Fingers.Clear(), T::OnSwipe2Fingers.Clear();
        T::OnPinch.Clear(), T::OnTwist.Clear();
    }

    // Lines of the Input logger shown on the engine console from now on ("[Input] ...").
    void EnableInputLog()
    {
        m_inputLog = true;
        // Answers at once through the return value and leaves the callback unused. The single
        // entry turns console printing on for the Input logger.
        Basalt::Log::SetConfigReader([](const std::string&, std::function<void(Basalt::Log::ConfigLines)>) {
            return std::optional<Basalt::Log::ConfigLines>(Basalt::Log::ConfigLines { { "Input", "ConsolePrinting", "on" } });
        });
        Basalt::Log::Load();
        // Cleared after loading, so the lines counted later start from here. This also lets a test
        // call the method again for each of its cases.
        Platform::Console::ClearRecent();
    }
    static std::vector<std::string> InputLogLines()
    {
        std::vector<std::string> lines;
        for (const auto& m : Platform::Console::Recent())
            if (m.message.starts_with("[Input] "))
                lines.push_back(m.message);
        return lines;
    }

    // The frame number comes first, so expected lines pin down the frame of an event as well as
    // its order: "2 OnMove 0.6 0".
    void Line(std::string text) { log.push_back(std::to_string(Platform::Time::FrameCount()) + " " + std::move(text)); }

    void Record()
    {
        using T = Basalt::TouchInput;
        using Platform::Vector2;
        // The handlers keep the name as a bare pointer, which holds because each caller passes a
        // string literal.
        auto touch = [this](Basalt::TouchEvent& e, const char* name) {
            e += Basalt::TouchHandler::Lambda([this, name](int32_t f, Vector2 p) { Line(std::string(name) + " " + std::to_string(f) + " " + Vec(p)); });
        };
        auto swipe = [this](Basalt::SwipeEvent& e, const char* name) {
            e += Basalt::SwipeHandler::Lambda([this, name](int32_t f, Vector2 s, Vector2 p, Basalt::SwipeType t, float l, Vector2 v) {
                Line(std::string(name) + " " + std::to_string(f) + " " + Vec(s) + " " + Vec(p) + " " + SwipeName(t) + " " + Num(l) + " " + Vec(v));
            });
        };
        auto pair = [this](Basalt::Touch2FingersEvent& e, const char* name) {
            e += Basalt::Touch2FingersHandler::Lambda([this, name](Vector2 p) { Line(std::string(name) + " " + Vec(p)); });
        };
        touch(T::OnTouchStart, "OnTouchStart");
        touch(T::OnTouchDown, "OnTouchDown");
        touch(T::OnTouchUp, "OnTouchUp");
        touch(T::OnSimpleTap, "OnSimpleTap");
        touch(T::OnDoubleTap, "OnDoubleTap");
        touch(T::OnLongTapStart, "OnLongTapStart");
        touch(T::OnLongTap, "OnLongTap");
        touch(T::OnLongTapEnd, "OnLongTapEnd");
        swipe(T::OnSwipeStart, "OnSwipeStart");
        swipe(T::OnSwipe, "OnSwipe");
        swipe(T::OnSwipeEnd, "OnSwipeEnd");
        pair(T::OnTouchStart2Fingers, "OnTouchStart2Fingers");
        pair(T::OnTouchDown2Fingers, "OnTouchDown2Fingers");
        pair(T::OnTouchUp2Fingers, "OnTouchUp2Fingers");
        pair(T::OnSimpleTap2Fingers, "OnSimpleTap2Fingers");
        pair(T::OnDoubleTap2Fingers, "OnDoubleTap2Fingers");
        pair(T::OnLongTapStart2Fingers, "OnLongTapStart2Fingers");
        pair(T::OnLongTap2Fingers, "OnLongTap2Fingers");
        pair(T::OnLongTapEnd2Fingers, "OnLongTapEnd2Fingers");
        T::OnSwipe2Fingers += Basalt::Swipe2FingersHandler::Lambda(
            [this](float l, Basalt::SwipeType s) { Line("OnSwipe2Fingers " + Num(l) + " " + SwipeName(s)); });
        T::OnPinch += Basalt::PinchHandler::Lambda([this](float d) { Line("OnPinch " + Num(d)); });
        T::OnTwist += Basalt::TwistHandler::Lambda([this](float a) { Line("OnTwist " + Num(a)); });
    }

    // Plays a script from real time 0 (the first frame runs at dt).
    void Play(const std::string& script)
    {
        auto parsed = Platform::InputScript::Parse(script, "scenario.input");
        // A script that does not parse ends Play here with the parser's message, and no feed is
        // installed.
        ASSERT_EQ(parsed.result, Platform::InputScriptResult::Ok) << parsed.message;
        player = std::make_unique<Platform::InputScriptPlayer>(std::move(parsed.script));
        // Script times count from real time 0, not from this call. After one frame of 0.125 s, an
        // entry at 0.25 plays in the next frame.
        player->Start(0);
        Platform::Input::SetFeed([this](double now) { player->Feed(now); });
    }
    void RunFrames(int n)
    {
        for (int i = 0; i < n; ++i)
            Frame(dt);
    }
    // The log without the lines whose event is in `drop` (OnTouchDown comes every frame).
    std::vector<std::string> Without(const std::vector<std::string>& drop) const
    {
        std::vector<std::string> out;
        for (const auto& l : log) {
            const auto first = l.find(' ') + 1;
            // Takes the word after the frame number: for "12 OnMove 0.6 0" it starts at 3 and ends
            // at the next space. A line without arguments, such as "2 OnMoveEnd", has no second
            // space; the length is then huge and substr stops at the end of the line.
            const auto name = l.substr(first, l.find(' ', first) - first);
            if (std::find(drop.begin(), drop.end(), name) == drop.end())
                out.push_back(l);
        }
        return out;
    }
};

} // namespace InputTests
