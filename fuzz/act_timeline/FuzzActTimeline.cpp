// An action timeline fed arbitrary text, with three registered kinds: a plain one, one whose
// hooks stop, pause or replay its own timeline, and one with a duration of its own. A text either
// is refused (the list stays as it was: empty) or reads to events whose written form reads to the
// same written form; then plays run with every step, stop and pause, and must end: the finish
// callback runs at most once per play, an event never triggers twice in one play, and a play
// without looping events ends once its clock passes Duration.
#include "framework/animation/AnimatorEvent.h"
#include "framework/animation/act/ActObject.h"
#include "platform/Console.h"
#include "platform/TypeRegistry.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

int g_triggers = 0;

class PlainEvent : public Basalt::Act::ActEvent {
public:
    int32_t value = 0;
    int triggered = 0;
    void OnTrigger() override
    {
        ++g_triggers;
        Require(++triggered == 1);
    }
};

// Hooks that act on their own timeline, chosen by `action`.
class MeddlingEvent final : public Basalt::Act::ActEvent {
public:
    int32_t action = 0;
    void OnTrigger() override
    {
        ++g_triggers;
        Basalt::Act::ActObject* act = ActObj();
        switch (action % 5) {
        case 1: act->Stop(false); break;
        case 2: act->Stop(true); break;
        case 3: act->Pause(true); break;
        case 4: act->StopEvents(Basalt::Act::TypesOf<PlainEvent>()); break;
        default: break;
        }
    }
    void OnUpdate(float dt) override { Require(std::isfinite(dt) || !std::isfinite(m_triggerTime)); }
};

class LongEvent final : public Basalt::Act::ActEvent {
public:
    float extra = 1;
    float Duration() const override { return m_duration + extra; }
    void OnTrigger() override { ++g_triggers; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool registered = [] {
        Basalt::RegisterAnimationTypes();
        Platform::TypeRegistry::Register<PlainEvent, Basalt::Act::ActEvent>("Fuzz.Plain").Field("value", &PlainEvent::value);
        Platform::TypeRegistry::Register<MeddlingEvent, Basalt::Act::ActEvent>("Fuzz.Meddling").Field("action", &MeddlingEvent::action);
        Platform::TypeRegistry::Register<LongEvent, Basalt::Act::ActEvent>("Fuzz.Long").Field("extra", &LongEvent::extra);
        return true;
    }();
    (void)registered;
    const std::string text(reinterpret_cast<const char*>(data), size);
    Basalt::Act::ActObject act;
    act.Init("Fuzz", nullptr, text);
    Platform::Console::ClearRecent();
    if (act.EventList().empty())
        return 0;
    const std::string written = act.GetEventsString();
    Basalt::Act::ActObject again;
    again.Init("Again", nullptr, written);
    Require(again.EventList().size() == act.EventList().size() && again.GetEventsString() == written);

    bool finiteTimes = true, loops = false;
    for (const auto& e : act.EventList()) {
        finiteTimes = finiteTimes && std::isfinite(e->m_triggerTime) && std::isfinite(e->Duration());
        loops = loops || e->m_isLoop;
    }
    const float duration = act.Duration();
    for (int play = 0; play < 3; ++play) {
        for (const auto& e : act.EventList())
            if (auto* p = dynamic_cast<PlainEvent*>(e.get()))
                p->triggered = 0;
        int finished = 0;
        act.AddParam("play", play);
        act.Play(play == 2 ? 3.0f : 1.0f, [&](Basalt::Act::ActObject& a) {
            ++finished;
            Require(!a.Enable());
        });
        for (int step = 0; step < 200 && act.Enable(); ++step) {
            act.Update(0.05f);
            if (play == 1 && step == 20)
                act.Stop(true);
            if (step == 10)
                act.Pause(step % 2 == 0);
        }
        if (act.Enable() && finiteTimes && !loops && duration < 5 && play != 1)
            Require(false); // a play without looping events ends by time
        act.Stop(false);
        Require(!act.Enable() && finished == 1 && !act.HasParam("play"));
    }
    act.Destroy();
    again.Destroy();
    return 0;
}
