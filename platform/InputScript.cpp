/*
 * Parses a text of timed input actions, one per line, and plays them back as Input::Inject calls.
 * Parse cuts each line into words, reads them through a LineParser and checks them against the
 * touches down at that point, stopping at the first bad line. The scripts it accepts have times
 * that never decrease and touch actions that name a touch already begun, so the player can walk
 * the list with one index and find handles by label. Start must come before Feed, which queues
 * whatever has fallen due.
 */
#include "platform/InputScript.h"

#include "platform/VectorMath.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

namespace Platform {

namespace {

// The words are views into the line, so the text must outlive them. Carriage return counts as a
// blank, which lets files with CRLF line ends parse alike.
std::vector<std::string_view> Words(std::string_view line)
{
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r')
            ++j;
        if (j > i)
            words.push_back(line.substr(i, j - i));
        i = j;
    }
    return words;
}

// Accepts a word only if all of it is a finite number: "1.5x" stops before the end and "inf" fails
// the last test. std::from_chars ignores the locale, so the decimal point is a dot everywhere.
bool Number(std::string_view word, double& out)
{
    if (word.empty())
        return false;
    const char* end = word.data() + word.size();
    auto [ptr, ec] = std::from_chars(word.data(), end, out);
    return ec == std::errc() && ptr == end && std::isfinite(out);
}

// A cursor over one line's words. A reader that fails returns false, puts the text in problem and
// the code in m_result; callers chain readers with && so that the first failure is the one
// reported.
class LineParser {
public:
    LineParser(std::vector<std::string_view> words, size_t first) : m_words(std::move(words)), m_at(first) {}

    bool More() const { return m_at < m_words.size(); }
    std::string_view Peek() const { return More() ? m_words[m_at] : std::string_view {}; }
    bool Word(std::string_view& out, std::string& problem, const char* what)
    {
        if (!More()) {
            problem = std::string("missing ") + what;
            m_result = InputScriptResult::MissingArgument;
            return false;
        }
        out = m_words[m_at++];
        return true;
    }
    bool Float(float& out, std::string& problem, const char* what)
    {
        std::string_view w;
        if (!Word(w, problem, what))
            return false;
        double v = 0;
        // The 1e9 limit is far inside float range, so the narrowing below stays finite.
        if (!Number(w, v) || std::fabs(v) > 1e9) {
            problem = std::string("\"") + std::string(w) + "\" is no number (" + what + ")";
            m_result = InputScriptResult::BadArgument;
            return false;
        }
        out = static_cast<float>(v);
        return true;
    }
    bool Point(Vector2& out, std::string& problem, const char* what)
    {
        return Float(out.x, problem, what) && Float(out.y, problem, what);
    }
    bool End(std::string& problem)
    {
        if (!More())
            return true;
        problem = "unexpected \"" + std::string(Peek()) + "\"";
        m_result = InputScriptResult::ExtraArgument;
        return false;
    }
    InputScriptResult Result() const { return m_result; }
    void Fail(InputScriptResult r) { m_result = r; }

private:
    std::vector<std::string_view> m_words;
    size_t m_at;
    InputScriptResult m_result = InputScriptResult::Ok;
};

} // namespace

// A drag counts to its end, so one at 2 s lasting 1.5 s gives 3.5. The maximum runs over all
// actions because an early drag can outlast later ones; an empty script gives 0.
double InputScript::Length() const
{
    double length = 0;
    for (const InputAction& a : m_actions)
        length = std::max(length, a.time + (a.verb == InputAction::Verb::Drag ? a.duration : 0));
    return length;
}

InputScript::Parsed InputScript::Load(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Parsed p;
        p.result = InputScriptResult::FileUnreadable;
        p.message = path + ": cannot be read";
        return p;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    // The temporary string lives until Parse returns, and Parse keeps labels as std::string
    // copies, not as views into it.
    return Parse(ss.str(), path);
}

InputScript::Parsed InputScript::Parse(std::string_view text, std::string_view fileName)
{
    Parsed parsed;
    std::vector<std::string> down; // labels down at this point of the script
    double lastTime = 0;
    int lineNumber = 0;
    size_t pos = 0;
    // A newline at the end of the text leaves pos equal to the size, giving one last empty line,
    // and the eol test below ends the loop there. Empty text takes the same path and yields no
    // actions.
    while (pos <= text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos)
            eol = text.size();
        std::string_view line = text.substr(pos, eol - pos);
        pos = eol + 1;
        ++lineNumber;
        if (size_t hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        auto words = Words(line);
        if (words.empty()) {
            if (eol == text.size())
                break;
            continue;
        }
        std::string problem;
        InputAction action;
        action.line = lineNumber;
        LineParser p(words, 1);
        // Clears the actions read so far, so a failed parse does not hand back half a script, and
        // returns a copy of parsed.
        auto fail = [&](InputScriptResult r, std::string what) {
            parsed.result = r;
            parsed.line = lineNumber;
            parsed.message = std::string(fileName) + ":" + std::to_string(lineNumber) + ": " + what;
            parsed.script.m_actions.clear();
            return parsed;
        };
        if (!Number(words[0], action.time) || action.time < 0 || action.time > 1e7)
            return fail(InputScriptResult::BadTime, "\"" + std::string(words[0]) + "\" is no time in seconds");
        // Equal times are fine and keep their order in the text. The player stops at the first
        // action not yet due, so an earlier time further down would be played late.
        if (action.time < lastTime)
            return fail(InputScriptResult::BadTime, "the time " + std::string(words[0]) + " is earlier than the line before");
        lastTime = action.time;

        std::string_view verb, sub;
        p.Word(verb, problem, "action");
        auto isDown = [&](const std::string& label) { return std::find(down.begin(), down.end(), label) != down.end(); };
        bool ok = true;
        if (verb == "touch") {
            ok = p.Word(sub, problem, "touch action (begin, move, end or cancel)");
            std::string_view label;
            ok = ok && p.Word(label, problem, "touch label");
            action.label = std::string(label);
            if (ok && sub == "begin") {
                action.verb = InputAction::Verb::TouchBegin;
                action.hasPosition = true;
                ok = p.Point(action.position, problem, "touch position");
                if (ok && p.Peek() == "taps") {
                    std::string_view taps;
                    p.Word(taps, problem, "taps");
                    float count = 0;
                    ok = p.Float(count, problem, "tap count");
                    if (ok && (count < 1 || count > 1000 || count != std::floor(count))) {
                        p.Fail(InputScriptResult::BadArgument);
                        problem = "the tap count must be a whole number from 1";
                        ok = false;
                    }
                    // Float's limit of 1e9 fits int32_t, so the cast is defined even for a count
                    // just rejected.
                    action.tapCount = static_cast<int32_t>(count);
                }
                // One label names one touch at a time, which lets the player find a single handle
                // for it.
                if (ok && isDown(action.label)) {
                    p.Fail(InputScriptResult::LabelAlreadyDown);
                    problem = "touch " + action.label + " is already down";
                    ok = false;
                }
                if (ok)
                    down.push_back(action.label);
            } else if (ok && (sub == "move" || sub == "end" || sub == "cancel")) {
                action.verb = sub == "move" ? InputAction::Verb::TouchMove
                    : sub == "end"          ? InputAction::Verb::TouchEnd
                                            : InputAction::Verb::TouchCancel;
                // The end point is optional and a cancel takes none; a point after cancel fails in
                // End.
                if (sub == "move" || (sub == "end" && p.More())) {
                    action.hasPosition = true;
                    ok = p.Point(action.position, problem, "touch position");
                }
                if (ok && !isDown(action.label)) {
                    p.Fail(InputScriptResult::LabelNotDown);
                    problem = "touch " + action.label + " is not down";
                    ok = false;
                }
                if (ok && sub != "move")
                    std::erase(down, action.label);
            } else if (ok) {
                p.Fail(InputScriptResult::UnknownAction);
                problem = "unknown touch action \"" + std::string(sub) + "\"";
                ok = false;
            }
        } else if (verb == "drag") {
            action.verb = InputAction::Verb::Drag;
            std::string_view label;
            ok = p.Word(label, problem, "touch label") && p.Point(action.position, problem, "drag start")
                && p.Point(action.to, problem, "drag end") && p.Float(action.duration, problem, "drag duration");
            action.label = std::string(label);
            action.hasPosition = true;
            if (ok && action.duration < 0) {
                p.Fail(InputScriptResult::BadArgument);
                problem = "a drag cannot last less than 0 s";
                ok = false;
            }
            // A drag moves a touch that an earlier line began and leaves it down, so the label
            // stays in the list.
            if (ok && !isDown(action.label)) {
                p.Fail(InputScriptResult::LabelNotDown);
                problem = "touch " + action.label + " is not down";
                ok = false;
            }
        } else if (verb == "mouse") {
            ok = p.Word(sub, problem, "mouse action (down, up or move)");
            if (ok && (sub == "down" || sub == "move")) {
                action.verb = sub == "down" ? InputAction::Verb::MouseDown : InputAction::Verb::MouseMove;
                action.hasPosition = true;
                ok = p.Point(action.position, problem, "mouse position");
            } else if (ok && sub == "up") {
                action.verb = InputAction::Verb::MouseUp;
                if (p.More()) {
                    action.hasPosition = true;
                    ok = p.Point(action.position, problem, "mouse position");
                }
            } else if (ok) {
                p.Fail(InputScriptResult::UnknownAction);
                problem = "unknown mouse action \"" + std::string(sub) + "\"";
                ok = false;
            }
        } else if (verb == "key") {
            ok = p.Word(sub, problem, "key action (down or up)");
            std::string_view name;
            ok = ok && p.Word(name, problem, "key name");
            if (ok && sub != "down" && sub != "up") {
                p.Fail(InputScriptResult::UnknownAction);
                problem = "unknown key action \"" + std::string(sub) + "\"";
                ok = false;
            }
            action.verb = sub == "down" ? InputAction::Verb::KeyDown : InputAction::Verb::KeyUp;
            action.key = ok ? KeyCodeFromName(name) : KeyCode::None;
            if (ok && action.key == KeyCode::None) {
                p.Fail(InputScriptResult::UnknownKey);
                problem = "unknown key \"" + std::string(name) + "\"";
                ok = false;
            }
        } else if (ok) {
            p.Fail(InputScriptResult::UnknownAction);
            problem = "unknown action \"" + std::string(verb) + "\"";
            ok = false;
        }
        ok = ok && p.End(problem);
        if (!ok)
            return fail(p.Result(), problem);
        parsed.script.m_actions.push_back(std::move(action));
        if (eol == text.size())
            break;
    }
    return parsed;
}

// Rewinds the script and makes realNow its time zero. It queues nothing, and handles from an
// earlier run are forgotten.
void InputScriptPlayer::Start(double realNow)
{
    m_started = true;
    m_start = realNow;
    m_next = 0;
    m_drags.clear();
    m_held.clear();
}

// Means the player has no more to queue; Input may still be carrying events to a later frame.
// False before Start, even for an empty script.
bool InputScriptPlayer::Finished() const
{
    return m_started && m_next >= m_script.Actions().size() && m_drags.empty();
}

// Gives 0 for a label not held. Input's handles start at 1, so an event sent with 0 matches no
// touch and is dropped.
int32_t InputScriptPlayer::HandleOf(const std::string& label) const
{
    for (const Held& h : m_held)
        if (h.label == label)
            return h.handle;
    return 0;
}

void InputScriptPlayer::Feed(double realNow)
{
    if (!m_started)
        return;
    const double elapsed = realNow - m_start;
    // Running drags move before the due actions are queued. If a drag and its touch both end at
    // 1.5 s, a frame at 1.6 s has to queue the last move first, or a touch ended without a point
    // would lift where the frame before left it.
    for (auto it = m_drags.begin(); it != m_drags.end();) {
        const double t = it->duration > 0 ? (elapsed - it->start) / it->duration : 1.0;
        Input::Inject::TouchMove(HandleOf(it->label), Lerp(it->from, it->to, static_cast<float>(t)));
        it = t >= 1.0 ? m_drags.erase(it) : it + 1;
    }
    const auto& actions = m_script.Actions();
    // A slow frame queues several actions at once, in script order. The 1e-9 keeps rounding in
    // elapsed from delaying an action by a frame.
    while (m_next < actions.size() && actions[m_next].time <= elapsed + 1e-9) {
        const InputAction& a = actions[m_next++];
        using Verb = InputAction::Verb;
        switch (a.verb) {
        case Verb::TouchBegin: m_held.push_back({ a.label, Input::Inject::TouchBegin(a.position, a.tapCount) }); break;
        case Verb::TouchMove: Input::Inject::TouchMove(HandleOf(a.label), a.position); break;
        case Verb::TouchEnd:
        case Verb::TouchCancel: {
            const int32_t handle = HandleOf(a.label);
            if (a.verb == Verb::TouchCancel)
                Input::Inject::TouchCancel(handle);
            else if (a.hasPosition)
                Input::Inject::TouchEnd(handle, a.position);
            else
                Input::Inject::TouchEnd(handle);
            // The label may begin again later with a new handle, and a drag left running would
            // then move the new touch.
            std::erase_if(m_held, [&](const Held& h) { return h.label == a.label; });
            std::erase_if(m_drags, [&](const Drag& d) { return d.label == a.label; });
            break;
        }
        case Verb::Drag: {
            // A new drag on a label replaces the one under way, so two drags do not pull one touch
            // to different points.
            std::erase_if(m_drags, [&](const Drag& d) { return d.label == a.label; });
            // Measured from the scripted time, not from this frame: a drag at 1.0 s lasting 2 s
            // and first seen at 1.5 s starts at t = 0.25, so a late frame does not shift its
            // timing. A duration of 0 takes t = 1 and avoids dividing by zero.
            const double t = a.duration > 0 ? (elapsed - a.time) / a.duration : 1.0;
            Input::Inject::TouchMove(HandleOf(a.label), Lerp(a.position, a.to, static_cast<float>(t)));
            if (t < 1.0)
                m_drags.push_back({ a.label, a.time, a.position, a.to, a.duration });
            break;
        }
        case Verb::MouseDown: Input::Inject::MouseDown(a.position); break;
        case Verb::MouseUp:
            if (a.hasPosition)
                Input::Inject::MouseUp(a.position);
            else
                Input::Inject::MouseUp();
            break;
        case Verb::MouseMove: Input::Inject::MouseMove(a.position); break;
        case Verb::KeyDown: Input::Inject::KeyDown(a.key); break;
        case Verb::KeyUp: Input::Inject::KeyUp(a.key); break;
        }
    }
}

} // namespace Platform
