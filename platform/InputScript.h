#pragma once
// Scripted input: timed touches, drags, mouse and key actions read from a text file and fed to
// the input service frame by frame (the demo's input and the scenario tests').
//
//     auto parsed = Platform::InputScript::Load("samples/input/demo.input");
//     if (parsed.result != Platform::InputScriptResult::Ok) { print(parsed.message); return 1; }
//     Platform::InputScriptPlayer player(std::move(parsed.script));
//     player.Start(Platform::Time::RealtimeSinceStartup());       // times count from here
//     Platform::Input::SetFeed([&](double now) { player.Feed(now); });
//
// The format: one action a line, real seconds since the start first; blanks separate the
// words; '#' starts a comment (a whole line or the rest of one); empty lines are skipped.
//     0.50 touch begin A 100 200           a touch labelled A begins at (100, 200) pixels
//     0.50 touch begin B 300 200 taps 2    ... with its tap count forced to 2
//     0.60 touch move A 120 200
//     0.70 touch end A                     at its last position, or: touch end A 130 200
//     0.70 touch cancel B
//     1.00 drag A 100 200 400 200 0.5      moves touch A from the first point to the second
//                                          over 0.5 s, every frame, linearly
//     2.00 mouse down 10 10 / mouse move 12 10 / mouse up [x y]
//     3.00 key down left / key up left     key names as KeyCodeFromName (Input.h)
// Times never go back. A label is free until it begins, down until it ends or is canceled,
// then free again; a drag needs its label down, and ending the touch ends its drag.
//
// A line that breaks a rule is refused: the result names the reason, and message reads
// "<file>:<line>: <what is wrong>". Nothing is played from a script that did not parse.
//
// InputScriptPlayer::Feed(now) queues (Input::Inject) every action due by now - start, in
// order, after the moves of the drags under way; a drag's last move lands on its end point.
#include "platform/Input.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

enum class InputScriptResult : int32_t {
    Ok = 0,
    FileUnreadable = 1,
    BadTime = 2,          // the first word is no number, is negative, or earlier than the line before
    UnknownAction = 3,
    BadArgument = 4,      // a number that does not parse, or a word where a number belongs
    MissingArgument = 5,
    ExtraArgument = 6,
    UnknownKey = 7,
    LabelAlreadyDown = 8,
    LabelNotDown = 9,
};

struct InputAction {
    enum class Verb : int32_t { TouchBegin, TouchMove, TouchEnd, TouchCancel, Drag, MouseDown, MouseUp, MouseMove, KeyDown, KeyUp };
    double time = 0;
    Verb verb = Verb::TouchBegin;
    std::string label;
    Vector2 position;     // begin, move, end, mouse; a drag's start
    Vector2 to;           // a drag's end
    bool hasPosition = false;
    float duration = 0;   // a drag's
    int32_t tapCount = 0; // forced when > 0
    KeyCode key = KeyCode::None;
    int line = 0;
};

class InputScript {
public:
    struct Parsed;
    static Parsed Parse(std::string_view text, std::string_view fileName);
    static Parsed Load(const std::string& path);

    const std::vector<InputAction>& Actions() const { return m_actions; }
    // The time of the last action, plus its duration for a drag.
    double Length() const;

private:
    std::vector<InputAction> m_actions;
};

struct InputScript::Parsed {
    InputScriptResult result = InputScriptResult::Ok;
    std::string message;
    int line = 0;
    InputScript script;
};

class InputScriptPlayer {
public:
    explicit InputScriptPlayer(InputScript script) : m_script(std::move(script)) {}
    void Start(double realNow);
    bool Started() const { return m_started; }
    // Everything played and every drag done.
    bool Finished() const;
    void Feed(double realNow);

private:
    struct Drag {
        std::string label;
        double start;
        Vector2 from, to;
        float duration;
    };
    struct Held {
        std::string label;
        int32_t handle;
    };
    int32_t HandleOf(const std::string& label) const;

    InputScript m_script;
    bool m_started = false;
    double m_start = 0;
    size_t m_next = 0;
    std::vector<Drag> m_drags;
    std::vector<Held> m_held;
};

} // namespace Platform
