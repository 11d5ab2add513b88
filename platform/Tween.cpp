/*
 * Runs value, move and path tweens from one shared list that Advance steps once per call. Starting
 * a tween appends a record and answers its id; the other calls look the record up by that id. Each
 * step turns elapsed time into a 0 to 1 fraction, eases it, then reports a value or places the
 * owner before calling the callbacks. Callbacks may add or cancel tweens in mid-step, so ending
 * one only marks it done, and Advance removes marked records after its walk.
 */
#include "platform/Tween.h"

#include "platform/Console.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <type_traits>
#include <vector>

namespace Platform {

namespace {

constexpr float PI = std::numbers::pi_v<float>;

// Four parabolas of equal steepness, each shifted along t and raised. The first reaches 1 at t =
// 1/2.75, because 7.5625 is 2.75 squared; the later ones dip to 0.75, 0.9375 and 0.984375 before
// returning to 1.
float BounceOut(float t)
{
    if (t < 1 / 2.75f)
        return 7.5625f * t * t;
    if (t < 2 / 2.75f) {
        t -= 1.5f / 2.75f;
        return 7.5625f * t * t + 0.75f;
    }
    if (t < 2.5f / 2.75f) {
        t -= 2.25f / 2.75f;
        return 7.5625f * t * t + 0.9375f;
    }
    t -= 2.625f / 2.75f;
    return 7.5625f * t * t + 0.984375f;
}

enum class Kind : uint8_t { Value, Move, MoveLocal, Path };

// One tween of whichever kind: value tweens use from, to and desc, while the others use move with
// either moveFrom and moveTo or path.
struct Running {
    int32_t id = 0;
    Kind kind = Kind::Value;
    Ref<GameObject> owner;
    // Tells a tween that never had an owner, which keeps running, from one whose owner has gone,
    // which must end.
    bool hasOwner = false;
    float from = 0, to = 0, duration = 0, elapsed = 0;
    bool paused = false, forward = true, done = false, started = false;
    int64_t createdFrame = 0;
    Vector3 moveFrom, moveTo;
    std::vector<Vector3> path;
    TweenDesc desc;
    MoveDesc move;
};

struct TweenState {
    std::vector<Running> tweens;
    int32_t nextId = 1;
};

TweenState& S()
{
    static TweenState s;
    return s;
}

// Finished records still in the list are passed over, so pausing, resuming or cancelling an ended
// tween does nothing.
Running* Find(int32_t id)
{
    for (Running& r : S().tweens)
        if (r.id == id && !r.done)
            return &r;
    return nullptr;
}

int32_t Add(Running r)
{
    TweenState& s = S();
    // Ids begin at 1, which leaves 0 free as the answer of a move that could not be started.
    r.id = s.nextId++;
    r.createdFrame = Engine::Current() ? Engine::Current()->GetClocks().frameCount : 0;
    s.tweens.push_back(std::move(r));
    return s.tweens.back().id;
}

// Calls a callback held by the running record without copying it (a copy could allocate): it
// is moved out for the call, since the call may grow the list and move the record, and put
// back unless the call replaced it.
template <class F, class... A>
void CallHeld(F Running::*group, std::function<void(A...)> F::*member, size_t index, std::type_identity_t<A>... args)
{
    auto& list = S().tweens;
    std::function<void(A...)> fn = std::move(list[index].*group.*member);
    if (!fn)
        return;
    // An exception from a callback is logged and goes no further, so the remaining tweens still
    // get their step.
    try {
        fn(args...);
    } catch (...) {
        Console::LogException(std::current_exception());
    }
    if (index < list.size() && !(list[index].*group.*member))
        list[index].*group.*member = std::move(fn);
}

void Place(Running& r, GameObject& go, float eased)
{
    Transform& t = go.GetTransform();
    if (r.kind == Kind::Path) {
        Vector3 tangent;
        // Eases that overshoot are held to the ends of a path. Straight moves below are not
        // clamped, so a back ease does carry the object past its target.
        const Vector3 p = SplinePoint(r.path.data(), r.path.size(), std::clamp(eased, 0.0f, 1.0f), &tangent);
        t.SetPosition(p);
        // A near-zero tangent gives no usable direction, so the rotation is left alone.
        if (r.move.orientToPath && tangent.SqrLength() > NEAR_ZERO_LENGTH * NEAR_ZERO_LENGTH)
            t.SetRotation(LookRotation(tangent, { 0, 1, 0 }, t.Rotation()));
        return;
    }
    const Vector3 p = r.moveFrom + (r.moveTo - r.moveFrom) * eased;
    if (r.kind == Kind::MoveLocal)
        t.SetLocalPosition(p);
    else
        t.SetPosition(p);
}

} // namespace

// Clamps the input only; the result can still leave 0 to 1 with the back, elastic, spring and
// shake eases.
float EaseValue(Ease ease, float t)
{
    return EaseCurve(ease, std::clamp(t, 0.0f, 1.0f));
}

float EaseCurve(Ease ease, float t)
{
    constexpr float BACK = 1.70158f;
    switch (ease) {
    case Ease::EaseInQuad: return t * t;
    case Ease::EaseOutQuad: return t * (2 - t);
    // The in-out eases join two mirrored halves at t = 0.5. Here 0.25 gives 0.125 and 0.75 gives
    // 0.875.
    case Ease::EaseInOutQuad: return t < 0.5f ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2.0f) / 2;
    case Ease::EaseInCubic: return t * t * t;
    case Ease::EaseOutCubic: return 1 - std::pow(1 - t, 3.0f);
    case Ease::EaseInOutCubic: return t < 0.5f ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3.0f) / 2;
    case Ease::EaseInQuart: return t * t * t * t;
    case Ease::EaseOutQuart: return 1 - std::pow(1 - t, 4.0f);
    case Ease::EaseInOutQuart: return t < 0.5f ? 8 * t * t * t * t : 1 - std::pow(-2 * t + 2, 4.0f) / 2;
    case Ease::EaseInQuint: return t * t * t * t * t;
    case Ease::EaseOutQuint: return 1 - std::pow(1 - t, 5.0f);
    case Ease::EaseInOutQuint: return t < 0.5f ? 16 * t * t * t * t * t : 1 - std::pow(-2 * t + 2, 5.0f) / 2;
    case Ease::EaseInSine: return 1 - std::cos(t * PI / 2);
    case Ease::EaseOutSine: return std::sin(t * PI / 2);
    case Ease::EaseInOutSine: return -(std::cos(PI * t) - 1) / 2;
    // The exponential alone would give 2 to the power -10, about 0.001, at the start, so zero is
    // answered exactly.
    case Ease::EaseInExpo: return t == 0 ? 0 : std::pow(2.0f, 10 * t - 10);
    case Ease::EaseOutExpo: return t == 1 ? 1 : 1 - std::pow(2.0f, -10 * t);
    case Ease::EaseInOutExpo:
        if (t == 0 || t == 1)
            return t;
        return t < 0.5f ? std::pow(2.0f, 20 * t - 10) / 2 : (2 - std::pow(2.0f, -20 * t + 10)) / 2;
    case Ease::EaseInCirc: return 1 - std::sqrt(1 - t * t);
    case Ease::EaseOutCirc: return std::sqrt(1 - (t - 1) * (t - 1));
    case Ease::EaseInOutCirc:
        return t < 0.5f ? (1 - std::sqrt(1 - 4 * t * t)) / 2 : (std::sqrt(1 - std::pow(-2 * t + 2, 2.0f)) + 1) / 2;
    case Ease::Spring:
        return (std::sin(t * PI * (0.2f + 2.5f * t * t * t)) * std::pow(1 - t, 2.2f) + t) * (1 + 1.2f * (1 - t));
    // The in form is the out form reversed in both time and value; the in-out form squeezes one of
    // each into half the range.
    case Ease::EaseInBounce: return 1 - BounceOut(1 - t);
    case Ease::EaseOutBounce: return BounceOut(t);
    case Ease::EaseInOutBounce: return t < 0.5f ? (1 - BounceOut(1 - 2 * t)) / 2 : (1 + BounceOut(2 * t - 1)) / 2;
    case Ease::EaseInBack: return (BACK + 1) * t * t * t - BACK * t * t;
    case Ease::EaseOutBack: return 1 + (BACK + 1) * std::pow(t - 1, 3.0f) + BACK * std::pow(t - 1, 2.0f);
    case Ease::EaseInOutBack: {
        constexpr float c = BACK * 1.525f;
        return t < 0.5f ? (std::pow(2 * t, 2.0f) * ((c + 1) * 2 * t - c)) / 2
                        : (std::pow(2 * t - 2, 2.0f) * ((c + 1) * (t * 2 - 2) + c) + 2) / 2;
    }
    case Ease::EaseInElastic:
        if (t == 0 || t == 1)
            return t;
        return -std::pow(2.0f, 10 * t - 10) * std::sin((t * 10 - 10.75f) * (2 * PI / 3));
    case Ease::EaseOutElastic:
        if (t == 0 || t == 1)
            return t;
        return std::pow(2.0f, -10 * t) * std::sin((t * 10 - 0.75f) * (2 * PI / 3)) + 1;
    case Ease::EaseInOutElastic:
        if (t == 0 || t == 1)
            return t;
        return t < 0.5f ? -(std::pow(2.0f, 20 * t - 10) * std::sin((20 * t - 11.125f) * (2 * PI / 4.5f))) / 2
                        : (std::pow(2.0f, -20 * t + 10) * std::sin((20 * t - 11.125f) * (2 * PI / 4.5f))) / 2 + 1;
    case Ease::Shake:
        // Three swings about the line, shrinking to nothing at the end.
        return t + 0.3f * std::sin(t * 6 * PI) * (1 - t);
    default: return t;
    }
}

// ---------------------------------------------------------------- splines

Vector3 SplinePoint(const Vector3* p, size_t count, float u, Vector3* tangent)
{
    if (tangent)
        *tangent = {};
    if (count < 4)
        return count > 0 ? p[0] : Vector3 {};
    // Each piece is a Catmull-Rom curve over four consecutive points, running between the middle
    // two. The whole curve therefore goes from the second point to the last but one, and the outer
    // points only shape it. Five points make two pieces: u = 0.75 gives x = 1.5, so piece 1 at s =
    // 0.5.
    const size_t pieces = count - 3;
    const float x = std::clamp(u, 0.0f, 1.0f) * static_cast<float>(pieces);
    // At u = 1, x equals the number of pieces; the cap picks the last piece with s = 1 instead of
    // reading past the points.
    const size_t i = std::min(static_cast<size_t>(x), pieces - 1);
    const float s = x - static_cast<float>(i);
    const Vector3 p0 = p[i], p1 = p[i + 1], p2 = p[i + 2], p3 = p[i + 3];
    const Vector3 b = p2 - p0;
    const Vector3 c = p0 * 2 - p1 * 5 + p2 * 4 - p3;
    const Vector3 d = p1 * 3 - p0 - p2 * 3 + p3;
    // The derivative of the position below with respect to s, so its length is not normalised.
    if (tangent)
        *tangent = (b + c * (2 * s) + d * (3 * s * s)) * 0.5f;
    return (p1 * 2 + b * s + c * (s * s) + d * (s * s * s)) * 0.5f;
}

float SplineLength(const Vector3* p, size_t count)
{
    if (count < 4)
        return 0;
    constexpr int CHORDS = 16;
    // Sums straight chords, 16 to a piece, so the result is an approximation that cuts slightly
    // inside the curve's bends.
    const int steps = static_cast<int>(count - 3) * CHORDS;
    float length = 0;
    Vector3 last = SplinePoint(p, count, 0);
    for (int k = 1; k <= steps; ++k) {
        const Vector3 next = SplinePoint(p, count, static_cast<float>(k) / static_cast<float>(steps));
        length += (next - last).Length();
        last = next;
    }
    return length;
}

// ---------------------------------------------------------------- the service

int32_t Tween::Value(GameObject* owner, float from, float to, float duration, TweenDesc desc)
{
    Running r;
    r.owner = owner;
    r.hasOwner = owner != nullptr;
    r.from = from;
    r.to = to;
    r.duration = duration;
    r.desc = std::move(desc);
    return Add(std::move(r));
}

namespace {
// The starting position is not recorded here: Advance reads it on the first step, so movement made
// before then is respected.
int32_t AddMove(Kind kind, GameObject* target, Vector3 to, float duration, MoveDesc desc)
{
    if (!target)
        return 0;
    Running r;
    r.kind = kind;
    r.owner = target;
    r.hasOwner = true;
    r.moveTo = to;
    r.duration = duration;
    r.move = std::move(desc);
    return Add(std::move(r));
}
} // namespace

int32_t Tween::Move(GameObject* target, Vector3 to, float duration, MoveDesc desc)
{
    return AddMove(Kind::Move, target, to, duration, std::move(desc));
}

int32_t Tween::MoveLocal(GameObject* target, Vector3 to, float duration, MoveDesc desc)
{
    return AddMove(Kind::MoveLocal, target, to, duration, std::move(desc));
}

int32_t Tween::MovePath(GameObject* target, std::vector<Vector3> points, float duration, MoveDesc desc)
{
    if (!target || points.size() < 4)
        return 0;
    Running r;
    r.kind = Kind::Path;
    r.owner = target;
    r.hasOwner = true;
    // A positive speed overrides the duration: length 10 at speed 2 takes 5 seconds. The points
    // must be measured before they are moved into the record.
    r.duration = desc.speed > 0 ? SplineLength(points.data(), points.size()) / desc.speed : duration;
    r.path = std::move(points);
    r.move = std::move(desc);
    return Add(std::move(r));
}

void Tween::Pause(int32_t id)
{
    if (Running* r = Find(id))
        r->paused = true;
}

void Tween::Resume(int32_t id)
{
    if (Running* r = Find(id))
        r->paused = false;
}

void Tween::Cancel(int32_t id)
{
    // Only marks the record, since the call may come from a callback while Advance walks the list.
    // No completion callback runs.
    if (Running* r = Find(id))
        r->done = true;
}

bool Tween::IsRunning(int32_t id) { return Find(id) != nullptr; }
bool Tween::IsPaused(int32_t id)
{
    const Running* r = Find(id);
    return r && r->paused;
}

float Tween::Duration(int32_t id)
{
    const Running* r = Find(id);
    // For a straight move given a speed, this is the duration passed in until the first step works
    // out the real one.
    return r ? r->duration : -1.0f;
}

int Tween::Count()
{
    const auto& t = S().tweens;
    return static_cast<int>(std::count_if(t.begin(), t.end(), [](const Running& r) { return !r.done; }));
}

void Tween::ResetForTests()
{
    // The id counter is left running, so ids handed out earlier do not come to name new tweens.
    S().tweens.clear();
}

void Tween::Advance(float scaledDelta, int64_t frame)
{
    TweenState& s = S();
    // Callbacks may add tweens (the vector grows) or end them (marked done): walk by index
    // and only over the tweens that existed when the step began.
    const size_t n = s.tweens.size();
    for (size_t i = 0; i < n; ++i) {
        Running* r = &s.tweens[i];
        // A tween added during a frame waits for a later one, and a paused tween gathers no
        // elapsed time.
        if (r->done || r->paused || r->createdFrame >= frame)
            continue;
        GameObject* owner = r->owner.Get();
        if (r->hasOwner && !owner) {
            // Ends without a completion callback, as there is no object left to place.
            r->done = true;
            continue;
        }
        const int32_t id = r->id;
        const bool isMove = r->kind != Kind::Value;
        if (isMove && !r->started) {
            r->started = true;
            CallHeld(&Running::move, &MoveDesc::onStart, i);
            // The pointer is fetched again after a callback, which may have added a tween and made
            // the vector move its records. The owner may also have gone.
            r = &s.tweens[i];
            owner = r->owner.Get();
            if (r->done || r->id != id || !owner)
                continue;
            if (r->kind != Kind::Path) {
                const Transform& t = owner->GetTransform();
                // Read after onStart, so a position set by that callback becomes the starting
                // point. With a speed, the duration follows from it: 6 units at speed 2 take 3
                // seconds.
                r->moveFrom = r->kind == Kind::MoveLocal ? t.LocalPosition() : t.Position();
                if (r->move.speed > 0)
                    r->duration = (r->moveTo - r->moveFrom).Length() / r->move.speed;
            }
        }
        r->elapsed += scaledDelta;
        const bool atEnd = r->duration <= 0 || r->elapsed >= r->duration;
        // A zero or negative duration counts as finished at once, which also avoids the division.
        const float t = r->duration <= 0 ? 1.0f : std::min(r->elapsed / r->duration, 1.0f);
        if (isMove) {
            const float eased = EaseValue(r->move.ease, t);
            Place(*r, *owner, eased);
            CallHeld(&Running::move, &MoveDesc::onUpdate, i, eased);
            r = &s.tweens[i];
            // A tween cancelled from its own onUpdate stops here and does not report completion.
            if (r->done || !atEnd || r->id != id)
                continue;
            // Marked before the completion callbacks, so IsRunning already answers false inside
            // them.
            r->done = true;
            CallHeld(&Running::move, &MoveDesc::onComplete, i);
            r = &s.tweens[i];
            if (r->move.onCompleteParam) {
                // Copied out of the record, which may move while the callback runs.
                const UserData param = r->move.completeParam;
                CallHeld(&Running::move, &MoveDesc::onCompleteParam, i, param);
            }
            continue;
        }
        // The return leg feeds the curve 1 - t, retracing the outward values in reverse.
        const float eased = EaseValue(r->desc.ease, r->forward ? t : 1 - t);
        const float value = r->from + (r->to - r->from) * eased;
        CallHeld(&Running::desc, &TweenDesc::onUpdate, i, value);
        r = &s.tweens[i];
        if (r->done || !atEnd || r->id != id)
            continue;
        if (r->desc.loop == TweenLoop::None) {
            r->done = true;
            CallHeld(&Running::desc, &TweenDesc::onComplete, i);
            continue;
        }
        // Looping tweens never reach onComplete; one step flips the direction at most once,
        // however long it is.
        if (r->desc.loop == TweenLoop::PingPong)
            r->forward = !r->forward;
        // Keeps the time beyond the end so that loops do not drift: 1.2 seconds into a 1 second
        // tween starts the next leg at 0.2.
        r->elapsed = r->duration > 0 ? std::fmod(r->elapsed, r->duration) : 0;
    }
    // Removal waits until the walk is over because erasing earlier would shift the indexes it
    // uses.
    std::erase_if(s.tweens, [](const Running& r) { return r.done; });
}

} // namespace Platform
