/*
 * Turns a queue of raw touch, mouse and key events into one stable snapshot per frame. The Inject
 * calls append to the queue of a single shared State; BeginFrame plays that queue into the same
 * State, and the getters read the result. BeginFrame runs the feed, retires last frame's finished
 * touches and one-frame flags, applies the events, then derives deltas and phases, each stage
 * relying on the ones before. An event that would hide a press or release within one frame is put
 * back for the next step.
 */
#include "platform/Input.h"

#include "platform/Application.h"
#include "platform/Engine.h"
#include "platform/VectorMath.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace Platform {

namespace {

enum class Kind : uint8_t { TouchBegin, TouchMove, TouchEnd, TouchCancel, MouseDown, MouseUp, MouseMove, KeyDown, KeyUp };

struct Queued {
    Kind kind;
    int32_t handle = 0; // touch handle, or the key code
    Vector2 position;
    // Stays false for a release queued without a point, and the touch or mouse then keeps its last
    // known position.
    bool hasPosition = false;
    int32_t tapCount = 0;
};

struct LiveTouch {
    int32_t handle = 0;
    Touch touch;
    Vector2 previous;
    double previousTime = 0;
    // Set only in the step that creates the touch; while it is set, that touch's further events
    // wait a step.
    bool beganNow = false;
};

struct LastTap {
    bool valid = false;
    double time = 0;
    Vector2 position;
    int32_t tapCount = 0;
};

struct State {
    std::vector<Queued> queue;
    std::vector<Queued> carried; // scratch: events that wait for the next frame
    std::vector<LiveTouch> touches;
    // Starts at 1, so 0 can stand for no touch. It runs on through resets, so a handle from before
    // a reset does not match a later touch.
    int32_t nextHandle = 1;
    LastTap lastTap;

    bool mouseHeld = false, mouseDown = false, mouseUp = false;
    Vector2 mousePosition;

    std::vector<KeyCode> keysHeld, keysDown, keysUp;

    std::map<std::string, AxisKeys, std::less<>> axes;
    InputSettings settings;
    Input::Feed feed;
    const Engine* engine = nullptr;

    State() { ResetTable(); }
    void ResetTable()
    {
        axes.clear();
        axes["Horizontal"] = { { KeyCode::LeftArrow, KeyCode::A }, { KeyCode::RightArrow, KeyCode::D } };
        axes["Vertical"] = { { KeyCode::DownArrow, KeyCode::S }, { KeyCode::UpArrow, KeyCode::W } };
    }
    // Clears what is held or in progress but leaves the queue, axes, settings, feed and mouse
    // position alone, since BeginFrame calls this when events for the new engine may already be
    // queued.
    void DropLive()
    {
        touches.clear();
        lastTap = {};
        mouseHeld = mouseDown = mouseUp = false;
        keysHeld.clear();
        keysDown.clear();
        keysUp.clear();
    }
};

State& S()
{
    static State s;
    return s;
}

bool Contains(const std::vector<KeyCode>& list, KeyCode k) { return std::find(list.begin(), list.end(), k) != list.end(); }

void Push(Kind kind, int32_t handle, Vector2 position = {}, bool hasPosition = false, int32_t tapCount = 0)
{
    Queued q;
    q.kind = kind;
    q.handle = handle;
    q.position = position;
    q.hasPosition = hasPosition;
    q.tapCount = tapCount;
    S().queue.push_back(q);
}

// Counts up from 0 until no listed touch has the id: with ids 0 and 2 in the list it returns 1.
// The list is finite, so the loop ends.
int32_t SmallestFreeId(const std::vector<LiveTouch>& touches)
{
    for (int32_t id = 0;; ++id)
        if (std::none_of(touches.begin(), touches.end(), [id](const LiveTouch& t) { return t.touch.fingerId == id; }))
            return id;
}

} // namespace

KeyCode KeyCodeFromName(std::string_view name)
{
    std::string n(name);
    for (char& c : n)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Relies on A to Z being consecutive in KeyCode: "d" gives 97 + 3 = 100, which is KeyCode::D.
    if (n.size() == 1 && n[0] >= 'a' && n[0] <= 'z')
        return static_cast<KeyCode>(static_cast<int32_t>(KeyCode::A) + (n[0] - 'a'));
    if (n.size() == 1 && n[0] >= '0' && n[0] <= '9')
        return static_cast<KeyCode>(static_cast<int32_t>(KeyCode::Alpha0) + (n[0] - '0'));
    static const std::pair<std::string_view, KeyCode> named[] = {
        { "space", KeyCode::Space }, { "return", KeyCode::Return }, { "escape", KeyCode::Escape },
        { "tab", KeyCode::Tab }, { "backspace", KeyCode::Backspace }, { "up", KeyCode::UpArrow },
        { "down", KeyCode::DownArrow }, { "left", KeyCode::LeftArrow }, { "right", KeyCode::RightArrow },
    };
    for (const auto& [text, key] : named)
        if (n == text)
            return key;
    return KeyCode::None;
}

bool Input::TouchSupported() { return Device::Get().touchSupported; }
void Input::SetTouchSupported(bool supported)
{
    DeviceInfo info = Device::Get();
    info.touchSupported = supported;
    Device::Set(std::move(info));
}
bool Input::IsMobilePlatform() { return Application::IsMobilePlatform(); }

int Input::TouchCount() { return static_cast<int>(S().touches.size()); }
Touch Input::GetTouch(int index)
{
    const auto& t = S().touches;
    if (index < 0 || index >= static_cast<int>(t.size()))
        return {};
    return t[static_cast<size_t>(index)].touch;
}

bool Input::GetMouseButton(int button) { return button == 0 && S().mouseHeld; }
bool Input::GetMouseButtonDown(int button) { return button == 0 && S().mouseDown; }
bool Input::GetMouseButtonUp(int button) { return button == 0 && S().mouseUp; }
Vector2 Input::MousePosition() { return S().mousePosition; }

bool Input::GetKey(KeyCode key) { return Contains(S().keysHeld, key); }
bool Input::GetKeyDown(KeyCode key) { return Contains(S().keysDown, key); }
bool Input::GetKeyUp(KeyCode key) { return Contains(S().keysUp, key); }

float Input::GetAxisRaw(std::string_view name)
{
    const State& s = S();
    auto it = s.axes.find(name);
    if (it == s.axes.end())
        return 0;
    auto anyHeld = [&](const std::vector<KeyCode>& keys) {
        return std::any_of(keys.begin(), keys.end(), [&](KeyCode k) { return Contains(s.keysHeld, k); });
    };
    const bool negative = anyHeld(it->second.negative);
    const bool positive = anyHeld(it->second.positive);
    // Opposite keys held together cancel out: LeftArrow with D gives true and true, hence 0, while
    // D alone gives 1.
    return negative == positive ? 0.0f : positive ? 1.0f : -1.0f;
}

void Input::SetAxis(std::string name, AxisKeys keys) { S().axes[std::move(name)] = std::move(keys); }

const InputSettings& Input::Settings() { return S().settings; }
void Input::SetSettings(InputSettings settings) { S().settings = settings; }
void Input::SetFeed(Feed feed) { S().feed = std::move(feed); }

// The handle can be used at once to queue moves and the end, though the touch is not listed until
// BeginFrame applies the event.
int32_t Input::Inject::TouchBegin(Vector2 position, int32_t tapCount)
{
    const int32_t handle = S().nextHandle++;
    Push(Kind::TouchBegin, handle, position, true, tapCount);
    return handle;
}
void Input::Inject::TouchMove(int32_t handle, Vector2 position) { Push(Kind::TouchMove, handle, position, true); }
void Input::Inject::TouchEnd(int32_t handle) { Push(Kind::TouchEnd, handle); }
void Input::Inject::TouchEnd(int32_t handle, Vector2 position) { Push(Kind::TouchEnd, handle, position, true); }
void Input::Inject::TouchCancel(int32_t handle) { Push(Kind::TouchCancel, handle); }
void Input::Inject::MouseDown(Vector2 position) { Push(Kind::MouseDown, 0, position, true); }
void Input::Inject::MouseUp(Vector2 position) { Push(Kind::MouseUp, 0, position, true); }
void Input::Inject::MouseUp() { Push(Kind::MouseUp, 0); }
void Input::Inject::MouseMove(Vector2 position) { Push(Kind::MouseMove, 0, position, true); }
void Input::Inject::KeyDown(KeyCode key) { Push(Kind::KeyDown, static_cast<int32_t>(key)); }
void Input::Inject::KeyUp(KeyCode key) { Push(Kind::KeyUp, static_cast<int32_t>(key)); }

void Input::ResetForTests()
{
    State& s = S();
    s.DropLive();
    s.queue.clear();
    s.feed = nullptr;
    s.settings = {};
    s.ResetTable();
    s.engine = nullptr;
}

void Input::BeginFrame(double realNow)
{
    State& s = S();
    // A new engine starts from nothing held; what was queued for it still applies.
    if (s.engine != Engine::Current()) {
        s.DropLive();
        s.engine = Engine::Current();
    }
    // Runs before the loop over the queue, so what the feed injects applies in this same step.
    // Injecting during the loop would grow the vector being iterated and invalidate its iterators.
    if (s.feed)
        s.feed(realNow);

    // Finished touches leave before new ones are added, which frees their ids and indices for this
    // frame.
    std::erase_if(s.touches, [](const LiveTouch& t) {
        return t.touch.phase == TouchPhase::Ended || t.touch.phase == TouchPhase::Canceled;
    });
    for (LiveTouch& t : s.touches) {
        t.previous = t.touch.position;
        t.beganNow = false;
    }
    // Cleared before events apply, because the cases below read these flags as changes made in
    // this step.
    s.mouseDown = s.mouseUp = false;
    s.keysDown.clear();
    s.keysUp.clear();

    // Events of a channel (a touch, the mouse, a key) that must wait for the next frame hold
    // back every later event of that channel, so each channel keeps its order.
    s.carried.clear();
    std::vector<int64_t> blocked;
    // Gives each channel a number of its own: touch handles count up from 1, the mouse is -1 and
    // keys start at -2, so KeyCode::A (97) becomes -99. The 64-bit type keeps the subtraction from
    // overflowing.
    auto channel = [](const Queued& q) -> int64_t {
        switch (q.kind) {
        case Kind::MouseDown:
        case Kind::MouseUp:
        case Kind::MouseMove: return -1;
        case Kind::KeyDown:
        case Kind::KeyUp: return -2 - static_cast<int64_t>(q.handle);
        default: return q.handle;
        }
    };
    auto find = [&](int32_t handle) -> LiveTouch* {
        for (LiveTouch& t : s.touches)
            if (t.handle == handle)
                return &t;
        return nullptr;
    };
    auto finished = [](const LiveTouch& t) {
        return t.touch.phase == TouchPhase::Ended || t.touch.phase == TouchPhase::Canceled;
    };
    for (const Queued& q : s.queue) {
        const int64_t ch = channel(q);
        // With a key's down, up and down queued together, the first down applies, the up is
        // deferred and the second down is carried here. The next step applies the up and defers
        // the down, so the three changes show in three frames.
        if (std::find(blocked.begin(), blocked.end(), ch) != blocked.end()) {
            s.carried.push_back(q);
            continue;
        }
        auto defer = [&] {
            blocked.push_back(ch);
            s.carried.push_back(q);
        };
        switch (q.kind) {
        case Kind::TouchBegin: {
            LiveTouch t;
            t.handle = q.handle;
            t.beganNow = true;
            t.previousTime = realNow;
            t.touch.fingerId = SmallestFreeId(s.touches);
            t.touch.position = t.previous = q.position;
            t.touch.phase = TouchPhase::Began;
            if (q.tapCount > 0) {
                t.touch.tapCount = q.tapCount;
            } else {
                const LastTap& last = s.lastTap;
                // Both times are step times, not injection times. With the default 0.5 s, a tap
                // that ended at 2.0 is continued by a touch beginning at 2.5; the 1e-9 absorbs
                // rounding in the subtraction.
                const bool again = last.valid && realNow - last.time <= s.settings.multiTapTime + 1e-9
                    && Distance(last.position, q.position) <= s.settings.multiTapDistance;
                t.touch.tapCount = again ? last.tapCount + 1 : 1;
            }
            s.touches.push_back(t);
            break;
        }
        case Kind::TouchMove:
        case Kind::TouchEnd:
        case Kind::TouchCancel: {
            LiveTouch* t = find(q.handle);
            if (!t || finished(*t))
                break; // an unknown or finished touch: nothing to do
            // Moves wait too, so the touch shows its starting point in its Began frame.
            if (t->beganNow) {
                defer();
                break;
            }
            // Several moves in one frame overwrite each other and the last one counts; whether the
            // touch Moved is decided after the loop.
            if (q.hasPosition)
                t->touch.position = q.position;
            if (q.kind == Kind::TouchEnd)
                t->touch.phase = TouchPhase::Ended;
            else if (q.kind == Kind::TouchCancel)
                t->touch.phase = TouchPhase::Canceled;
            break;
        }
        case Kind::MouseDown:
            if (s.mouseUp) {
                defer(); // released this frame: the next press is the next frame's
            } else if (!s.mouseHeld) {
                // A press while already held changes nothing, not even the position.
                s.mouseHeld = s.mouseDown = true;
                s.mousePosition = q.position;
            }
            break;
        case Kind::MouseUp:
            // The press was applied in this step, so the release waits; GetMouseButtonDown and
            // GetMouseButtonUp are then not both true in one frame.
            if (s.mouseDown) {
                defer();
            } else if (s.mouseHeld) {
                if (q.hasPosition)
                    s.mousePosition = q.position;
                s.mouseHeld = false;
                s.mouseUp = true;
            }
            break;
        case Kind::MouseMove: s.mousePosition = q.position; break;
        case Kind::KeyDown: {
            const auto key = static_cast<KeyCode>(q.handle);
            if (Contains(s.keysUp, key)) {
                defer();
            } else if (!Contains(s.keysHeld, key)) {
                s.keysHeld.push_back(key);
                s.keysDown.push_back(key);
            }
            break;
        }
        case Kind::KeyUp: {
            const auto key = static_cast<KeyCode>(q.handle);
            if (Contains(s.keysDown, key)) {
                defer();
            } else if (Contains(s.keysHeld, key)) {
                std::erase(s.keysHeld, key);
                s.keysUp.push_back(key);
            }
            break;
        }
        }
    }
    // Deferred events become the head of the next queue, ahead of anything injected later. The old
    // queue lands in carried, which the next step clears before use.
    s.queue.swap(s.carried);

    for (LiveTouch& t : s.touches) {
        if (t.beganNow) {
            t.touch.deltaPosition = {};
            t.touch.deltaTime = 0;
            continue;
        }
        t.touch.deltaPosition = t.touch.position - t.previous;
        t.touch.deltaTime = static_cast<float>(realNow - t.previousTime);
        t.previousTime = realNow;
        if (t.touch.phase == TouchPhase::Ended) {
            // Recorded after the loop, so a touch beginning in this same step was compared with
            // the tap before. Keeping tapCount lets a chain run 1, 2, 3.
            s.lastTap = { true, realNow, t.touch.position, t.touch.tapCount };
        } else if (t.touch.phase != TouchPhase::Canceled) {
            // Also replaces Began in the touch's second frame. Moves that return to the starting
            // point within one frame count as Stationary.
            t.touch.phase = t.touch.position == t.previous ? TouchPhase::Stationary : TouchPhase::Moved;
        }
    }
}

} // namespace Platform
