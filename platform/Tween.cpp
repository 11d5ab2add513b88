#include "platform/Tween.h"

#include "platform/Console.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace Platform {

namespace {

constexpr float PI = std::numbers::pi_v<float>;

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

struct Running {
    int32_t id = 0;
    Ref<GameObject> owner;
    bool hasOwner = false;
    float from = 0, to = 0, duration = 0, elapsed = 0;
    bool paused = false, forward = true, done = false;
    int64_t createdFrame = 0;
    TweenDesc desc;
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

Running* Find(int32_t id)
{
    for (Running& r : S().tweens)
        if (r.id == id && !r.done)
            return &r;
    return nullptr;
}

} // namespace

float EaseValue(Ease ease, float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    constexpr float BACK = 1.70158f;
    switch (ease) {
    case Ease::EaseInQuad: return t * t;
    case Ease::EaseOutQuad: return t * (2 - t);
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
    default: return t;
    }
}

int32_t Tween::Value(GameObject* owner, float from, float to, float duration, TweenDesc desc)
{
    TweenState& s = S();
    Running r;
    r.id = s.nextId++;
    r.owner = owner;
    r.hasOwner = owner != nullptr;
    r.from = from;
    r.to = to;
    r.duration = duration;
    r.createdFrame = Engine::Current() ? Engine::Current()->GetClocks().frameCount : 0;
    r.desc = std::move(desc);
    s.tweens.push_back(std::move(r));
    return s.tweens.back().id;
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
    if (Running* r = Find(id))
        r->done = true;
}

bool Tween::IsRunning(int32_t id) { return Find(id) != nullptr; }
bool Tween::IsPaused(int32_t id)
{
    const Running* r = Find(id);
    return r && r->paused;
}

int Tween::Count()
{
    const auto& t = S().tweens;
    return static_cast<int>(std::count_if(t.begin(), t.end(), [](const Running& r) { return !r.done; }));
}

void Tween::ResetForTests()
{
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
        if (r->done || r->paused || r->createdFrame >= frame)
            continue;
        if (r->hasOwner && !r->owner) {
            r->done = true;
            continue;
        }
        r->elapsed += scaledDelta;
        const bool atEnd = r->duration <= 0 || r->elapsed >= r->duration;
        const float t = r->duration <= 0 ? 1.0f : std::min(r->elapsed / r->duration, 1.0f);
        const float eased = EaseValue(r->desc.ease, r->forward ? t : 1 - t);
        const float value = r->from + (r->to - r->from) * eased;
        const int32_t id = r->id;
        if (r->desc.onUpdate) {
            auto update = r->desc.onUpdate; // the call may grow the vector
            try {
                update(value);
            } catch (...) {
                Console::LogException(std::current_exception());
            }
            r = &s.tweens[i];
        }
        if (r->done || !atEnd || r->id != id)
            continue;
        if (r->desc.loop == TweenLoop::None) {
            r->done = true;
            if (auto complete = r->desc.onComplete) {
                try {
                    complete();
                } catch (...) {
                    Console::LogException(std::current_exception());
                }
            }
            continue;
        }
        if (r->desc.loop == TweenLoop::PingPong)
            r->forward = !r->forward;
        r->elapsed = r->duration > 0 ? std::fmod(r->elapsed, r->duration) : 0;
    }
    std::erase_if(s.tweens, [](const Running& r) { return r.done; });
}

} // namespace Platform
