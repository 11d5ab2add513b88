/*
 * Runs the frame loop and owns the life of objects, components and routines. Step updates the
 * clocks, starts waiting components, calls the hooks of live ones, resumes coroutines, renders and
 * then carries out requested destruction. A component joins the per-slot hook lists once it is
 * both live and started; when it leaves, its entry becomes null and Compact closes the hole at the
 * end of the frame. Time, Destroy and the GameObject functions reach the engine through the one
 * pointer s_current, so an Engine must exist before objects are created. Errors thrown by hooks go
 * to the console and the frame goes on.
 */
#include "platform/Engine.h"

#include "platform/Animator.h"
#include "platform/Application.h"
#include "platform/Audio.h"
#include "platform/Camera.h"
#include "platform/Collider.h"
#include "platform/Graphics.h"
#include "platform/Screen.h"
#include "platform/Console.h"
#include "platform/GameObject.h"
#include "platform/Input.h"
#include "platform/Gui.h"
#include "platform/Application.h"
#include "platform/RenderSettings.h"
#include "platform/Routine.h"
#include "platform/Tween.h"
#include "platform/TypeRegistry.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>

namespace Platform {

namespace {
// Set near the end of the constructor and cleared at the very end of the destructor, so hooks that
// run during teardown can still reach the engine.
Engine* s_current = nullptr;

// Runs one engine-called hook; an error raised by it goes to the console and the frame goes on.
template <class F>
void Guarded(F&& f)
{
    try {
        f();
    } catch (...) {
        Console::LogException(std::current_exception());
    }
}
} // namespace

// Outlives the coroutine frame: after Finish has destroyed the frame, a RoutineHandle can still
// read done here.
struct RoutineState {
    Routine::Handle handle;
    Ref<Component> host;
    // Compared by address only and never dereferenced, so it can identify the host whatever state
    // the host is in.
    const Component* hostRaw = nullptr;
    bool done = false;
    // True only while control is inside resume(). A frame must not be destroyed while it runs, so
    // a stop request in that span sets stopRequested and Resume finishes the routine afterwards.
    bool running = false;
    bool stopRequested = false;
};

struct Engine::Impl {
    std::vector<std::shared_ptr<RoutineState>> routines;
    struct PendingDestroy {
        Ref<Object> object;
        // In scaled seconds, so a delayed destruction stretches with the time scale and stands
        // still at scale 0.
        double due;
    };
    std::vector<PendingDestroy> destroys;
    // Live animators in the order they went live; null where one left during the phase.
    std::vector<Animator*> animators;
    bool animating = false;

    // Destroys the frame if there still is one and marks the routine done. The handle is cleared,
    // so calling it again on a finished routine does nothing more.
    void Finish(RoutineState& s)
    {
        if (s.handle) {
            s.handle.destroy();
            s.handle = {};
        }
        s.done = true;
    }

    // Runs the coroutine up to its next wait or its end. A routine that asked to stop itself
    // therefore still executes everything up to that wait.
    void Resume(RoutineState& s)
    {
        if (s.done || !s.handle)
            return;
        s.running = true;
        s.handle.resume();
        s.running = false;
        if (s.handle.done()) {
            // The promise lives inside the frame, so its error has to be read before Finish
            // destroys it.
            if (auto err = s.handle.promise().error)
                Console::LogException(err);
            Finish(s);
        } else if (s.stopRequested) {
            Finish(s);
        }
    }
};

// ---------------------------------------------------------------- time

double RealClock::Now() const
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

float Time::DeltaTime() { return s_current ? s_current->GetClocks().delta : 0.f; }
float Time::UnscaledDeltaTime() { return s_current ? s_current->GetClocks().unscaledDelta : 0.f; }
double Time::TimeSinceStart() { return s_current ? s_current->GetClocks().scaledTime : 0.0; }
// Reads the clock at each call and so moves on within a frame, while TimeSinceStart and the deltas
// keep the values Step gave them.
double Time::RealtimeSinceStartup() { return s_current ? s_current->RealNow() : 0.0; }
float Time::TimeScale() { return s_current ? s_current->GetClocks().timeScale : 1.f; }
void Time::SetTimeScale(float scale)
{
    if (s_current)
        s_current->MutableClocks().timeScale = scale < 0 ? 0 : scale;
}
int64_t Time::FrameCount() { return s_current ? s_current->GetClocks().frameCount : 0; }
float Time::FixedDeltaTime() { return s_current ? s_current->GetClocks().fixedDelta : 0.02f; }
void Time::SetFixedDeltaTime(float seconds)
{
    // RunPhysics subtracts this step repeatedly and divides by it in fmod, so zero and negative
    // values are ignored.
    if (s_current && seconds > 0)
        s_current->MutableClocks().fixedDelta = seconds;
}

// ---------------------------------------------------------------- engine

Engine::Engine(EngineDesc desc)
    : m_desc(desc)
    , m_impl(std::make_unique<Impl>())
{
    // Throwing here leaves s_current untouched: the destructor does not run for a half-built
    // object, so the existing engine stays current.
    if (s_current)
        throw std::logic_error("Engine: only one engine may exist at a time");
    if (!m_desc.clock)
        m_ownClock = std::make_unique<RealClock>();
    // A clock passed in the description is only pointed to and has to outlive the engine; without
    // one the engine owns a RealClock.
    m_clock = m_desc.clock ? m_desc.clock : m_ownClock.get();
    m_clocks.realStart = m_clock->Now();
    m_clocks.fixedDelta = m_desc.fixedDeltaTime > 0 ? m_desc.fixedDeltaTime : 0.02f;
    ResetSceneLighting(); // a new engine starts with a scene of its own
    s_current = this;
    Console::BindMainThread();
}

Engine::~Engine()
{
    // Objects are destroyed newest root first, so children of late objects go before
    // the objects they may refer to.
    while (!m_objects.empty()) {
        GameObject* root = nullptr;
        for (auto it = m_objects.rbegin(); it != m_objects.rend(); ++it)
            if (!(*it)->m_transform->m_parent) {
                root = it->get();
                break;
            }
        if (!root)
            root = m_objects.back().get();
        DestroyTree(root);
    }
    // Objects are gone by now. Frames still left are destroyed while s_current is set, because
    // destructors of their locals may call the static functions.
    for (auto& r : m_impl->routines)
        m_impl->Finish(*r);
    m_impl->routines.clear();
    Console::UnbindMainThread();
    s_current = nullptr;
}

Engine* Engine::Current() { return s_current; }

double Engine::RealNow() const { return m_clock->Now() - m_clocks.realStart; }

// The phase order decides when new components first run. One attached before this call gets
// OnStart in phase 2 and its first OnUpdate in the same frame; one attached from an OnUpdate waits
// for the start phase of the next frame.
void Engine::Step()
{
    if (!m_firstFrameDone) {
        // Set before the call, so a handler that throws is not run again on the next frame.
        m_firstFrameDone = true;
        Guarded([&] { m_beforeFirstFrame.Invoke(); });
    }
    Screen::BeginFrame(); // 0: a requested rotation takes effect
    // 1. time
    double now = RealNow();
    double unscaled = now - m_clocks.realNow;
    if (m_clocks.frameCount == 0)
        unscaled = now; // the first frame spans the time since start
    // A clock that went backwards counts as no time passed, so scaled time never decreases.
    if (unscaled < 0)
        unscaled = 0;
    m_clocks.realNow = now;
    m_clocks.unscaledDelta = static_cast<float>(unscaled);
    m_clocks.delta = static_cast<float>(unscaled * m_clocks.timeScale);
    m_clocks.scaledTime += unscaled * m_clocks.timeScale;
    // Counted before any hook runs. Routines note this number when they suspend, which is how
    // phase 5 tells a wait begun earlier in this frame from an older one.
    m_clocks.frameCount++;
    Console::DeliverPending(); // 1a
    Input::BeginFrame(m_clocks.realNow); // 1b
    DispatchPointerHooks();              // 1c

    RunStartPhase();   // 2
    RunPhysics();      // 3
    RunHookPhase(0);   // 4
    Tween::Advance(m_clocks.delta, m_clocks.frameCount); // 4b
    RunRoutines(false); // 5
    RunAnimation();    // 6
    RunHookPhase(2);   // 7
    RunGuiPass();      // 7b
    Graphics::RenderFrame();                               // 7c
    Audio::EndFrame(unscaled, m_paused);                   // 7d
    RunRoutines(true); // 8
    RenderTexture::CheckTemporariesAtEndOfFrame();         // 8b
    // Destruction comes after the end-of-frame routines, so objects marked during the frame stay
    // usable throughout it. Compact follows because destruction leaves null hooks and finished
    // routines behind.
    RunDestruction();  // 9
    Compact();
}

// Steps until Quit is called or maxFrames is reached, and returns the number of frames made by
// this call. Zero or a negative maxFrames means no limit.
int64_t Engine::Run(int64_t maxFrames)
{
    using namespace std::chrono;
    int64_t frames = 0;
    auto next = steady_clock::now();
    while (!m_quitRequested) {
        Step();
        ++frames;
        if (m_quitRequested || (maxFrames > 0 && frames >= maxFrames))
            break;
        // Vertical sync waits for every n-th refresh of a 60 Hz display and overrides the target.
        const int vsync = Application::VSyncCount();
        // A sync count of 2 gives 2 / 60 = 0.033 s whatever the target is; a count of 0 with a
        // target of 50 gives 0.02 s. With neither set the interval is 0 and the loop does not
        // wait.
        const double interval = vsync > 0 ? vsync / 60.0 : m_desc.targetFrameRate > 0 ? 1.0 / m_desc.targetFrameRate : 0;
        if (interval > 0) {
            // The deadline advances from the previous deadline rather than from the present time,
            // so small oversleeps do not add up.
            next += duration_cast<steady_clock::duration>(duration<double>(interval));
            auto now = steady_clock::now();
            if (next > now)
                std::this_thread::sleep_until(next);
            else
                next = now; // running late: don't try to catch up
        }
    }
    return frames;
}

void Engine::RunStartPhase()
{
    if (m_pendingStart.empty())
        return;
    std::vector<Component*> pending;
    // OnStart may attach components, which append to m_pendingStart. Swapping keeps this loop off
    // the growing vector and leaves the newcomers for the next start phase.
    pending.swap(m_pendingStart);
    for (Component* c : pending) {
        // Going out of use does not remove a component from the queue, and coming back queues it
        // again. A component disabled and re-enabled before its start is thus listed twice, and
        // m_started makes the second entry a no-op.
        if (!c->m_live || c->m_started)
            continue;
        // Set before OnStart, so a component whose OnStart throws still counts as started and
        // still gets its frame hooks.
        c->m_started = true;
        Guarded([&] { c->OnStart(); });
        if (c->IsAlive() && c->m_live)
            RegisterHooks(c);
    }
}

// m_slots holds the component's index in each hook list, or a negative value when it is not in it.
// That makes removal a direct write, and makes a second call harmless, for instance when OnStart
// has already switched the component off and on.
void Engine::RegisterHooks(Component* c)
{
    for (int slot = 0; slot < 3; ++slot) {
        uint32_t bit = slot == 0 ? Component::HOOK_UPDATE : slot == 1 ? Component::HOOK_PHYSICS : Component::HOOK_LATE;
        if ((c->m_hooks & bit) && c->m_slots[slot] < 0) {
            c->m_slots[slot] = static_cast<int32_t>(m_hooks[slot].size());
            m_hooks[slot].push_back(c);
        }
    }
}

void Engine::RunHookPhase(int slot)
{
    switch (slot) {
    case 0: RunHooks<0>(); break;
    case 1: RunHooks<1>(); break;
    default: RunHooks<2>(); break;
    }
}

template <int SLOT>
void Engine::RunHooks()
{
    // Only started, live components are in the lists, so the loop is a null test and a
    // virtual call; removals leave null holes that Compact() closes at the end of the frame.
    auto& list = m_hooks[SLOT];
    // The count is fixed up front: a component that joins the list during the phase is first
    // called the next time the phase runs.
    const size_t n = list.size();
    Component* const* data = list.data();
    for (size_t i = 0; i < n; ++i) {
        Component* c = data[i];
        if (!c)
            continue;
        try {
            if constexpr (SLOT == 0)
                c->OnUpdate();
            else if constexpr (SLOT == 1)
                c->OnPhysicsStep();
            else
                c->OnLateUpdate();
        } catch (...) {
            Console::LogException(std::current_exception());
        }
        // A hook may have added components and grown the list.
        data = list.data();
    }
}

void Engine::RunGuiPass()
{
    Gui::BeginPass(Application::RenderWidth(), Application::RenderHeight());
    // A component that leaves while drawing leaves a null behind (see SetComponentLive); one
    // that joins draws from the next pass on.
    m_inGuiPass = true;
    const size_t n = m_guiHooks.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = m_guiHooks[i];
        // GUI hooks are registered as soon as a component is live, which can be before its
        // OnStart, so the started test has to be made here.
        if (!c || !c->m_started)
            continue;
        try {
            c->OnGUI();
        } catch (...) {
            Console::LogException(std::current_exception());
        }
    }
    m_inGuiPass = false;
    std::erase(m_guiHooks, nullptr);
    Gui::EndPass();
}

// Turns the variable frame time into whole fixed steps and carries the rest over. With a step of
// 0.02 s, a delta of 0.05 s runs two steps and leaves 0.01 s for the next frame. The step is read
// once, so a change made by a hook applies from the next frame.
void Engine::RunPhysics()
{
    const double step = m_clocks.fixedDelta;
    m_clocks.physicsAccumulator += m_clocks.delta;
    int steps = 0;
    // A small tolerance keeps 0.1 s from counting as 4.999 steps of 0.02 s.
    while (m_clocks.physicsAccumulator + 1e-7 >= step) {
        if (steps >= m_desc.maxPhysicsStepsPerFrame) {
            // Past the limit the whole steps are dropped and only the fraction is kept, so one
            // slow frame does not burden the following ones. With a limit of 5 and 0.25 s
            // accumulated, five steps leave 0.15 s, which is cut to 0.01 s.
            m_clocks.physicsAccumulator = std::fmod(m_clocks.physicsAccumulator, step);
            break;
        }
        m_clocks.physicsAccumulator -= step;
        ++steps;
        RunHookPhase(1);
    }
    // The tolerance can admit a step that is up to 1e-7 s short, which leaves the remainder
    // slightly negative.
    if (m_clocks.physicsAccumulator < 0)
        m_clocks.physicsAccumulator = 0;
}

// Safe to repeat: an animator already in the list is not added twice, and removing one that is
// absent does nothing.
void Engine::SetAnimatorLive(Animator* animator, bool live)
{
    auto& list = m_impl->animators;
    const auto it = std::find(list.begin(), list.end(), animator);
    if (live) {
        if (it == list.end())
            list.push_back(animator);
    } else if (it != list.end()) {
        // Leaving during the phase: keep the indices of the others stable until it ends.
        if (m_impl->animating)
            *it = nullptr;
        else
            list.erase(it);
    }
}

void Engine::RunAnimation()
{
    auto& list = m_impl->animators;
    if (list.empty())
        return;
    m_impl->animating = true;
    const float delta = m_clocks.delta;
    // By index: an animator that goes live during the phase joins it at the end of the list.
    for (size_t i = 0; i < list.size(); ++i)
        if (Animator* a = list[i])
            a->Update(delta);
    m_impl->animating = false;
    std::erase(list, nullptr);
}

// Called twice per frame: first for routines whose frame, time or predicate wait is over, then for
// those waiting for the end of the frame. Routines started during the pass lie beyond n; they have
// already run their first part in StartRoutine.
void Engine::RunRoutines(bool endOfFrame)
{
    auto& list = m_impl->routines;
    const size_t n = list.size();
    const int64_t frame = m_clocks.frameCount;
    for (size_t i = 0; i < n; ++i) {
        // The copy keeps the state alive and reachable when a resumed routine starts another and
        // the list reallocates.
        std::shared_ptr<RoutineState> s = list[i];
        if (s->done)
            continue;
        // The host no longer exists, so the routine is ended without being resumed.
        if (!s->host) {
            m_impl->Finish(*s);
            continue;
        }
        auto& p = s->handle.promise();
        bool due = false;
        if (endOfFrame) {
            // There is no suspendFrame test here: a routine that began this wait earlier in the
            // frame resumes in the same frame. One that waits for the end of the frame again gets
            // its turn in the next frame, as each entry is visited once.
            due = p.waitKind == WaitKind::EndOfFrame;
        } else if (p.suspendFrame < frame) {
            switch (p.waitKind) {
            case WaitKind::NextFrame: due = true; break;
            // The small allowance absorbs rounding in the summed time, which could otherwise cost
            // the wait one more frame.
            case WaitKind::ScaledUntil: due = m_clocks.scaledTime + 1e-9 >= p.waitTarget; break;
            case WaitKind::RealUntil: due = m_clocks.realNow + 1e-9 >= p.waitTarget; break;
            case WaitKind::Predicate:
                try {
                    // An empty predicate counts as fulfilled, so such a wait lasts just until the
                    // next frame.
                    due = !p.waitPredicate || p.waitPredicate();
                } catch (...) {
                    Console::LogException(std::current_exception());
                    // A predicate that throws ends its routine; kept, it would be asked again in
                    // each later frame. The continue then moves to the next routine and skips the
                    // resume below.
                    m_impl->Finish(*s);
                    continue;
                }
                break;
            default: break;
            }
        }
        if (due)
            m_impl->Resume(*s);
    }
}

size_t Engine::RoutineCount() const
{
    size_t n = 0;
    for (const auto& r : m_impl->routines)
        n += r->done ? 0 : 1;
    return n;
}

// Takes over the coroutine and runs it at once up to its first wait, before returning. The
// returned handle may therefore already be done.
RoutineHandle Engine::StartRoutine(Component* host, Routine routine)
{
    Routine::Handle h = routine.Release();
    if (!h)
        return {};
    if (!host || !host->IsAlive()) {
        // Release gave up the Routine's ownership, so the frame must be destroyed here.
        h.destroy();
        return {};
    }
    auto s = std::make_shared<RoutineState>();
    s->handle = h;
    s->host = Ref<Component>(host);
    s->hostRaw = host;
    // Lets an await inside the coroutine find its host, which starting a nested routine needs.
    h.promise().state = s.get();
    // Listed before the first resume, so StopAllRoutines called from within the routine finds it.
    m_impl->routines.push_back(s);
    m_impl->Resume(*s);
    return RoutineHandle(s);
}

void Engine::StopRoutine(Component* host, const RoutineHandle& routine)
{
    auto& s = routine.m_state;
    // A routine can be stopped only through the host that started it; other hosts are ignored
    // without an error.
    if (!s || s->done || s->hostRaw != host)
        return;
    if (s->running)
        s->stopRequested = true;
    else
        m_impl->Finish(*s);
}

void Engine::StopAllRoutines(const Component* host)
{
    for (auto& s : m_impl->routines) {
        if (s->done || s->hostRaw != host)
            continue;
        if (s->running)
            s->stopRequested = true;
        else
            m_impl->Finish(*s);
    }
}

void Engine::RequestDestroy(Object* object, float delay)
{
    if (!object || !object->IsAlive())
        return;
    double due = m_clocks.scaledTime + (delay > 0 ? delay : 0);
    // An immediate request hides the object from Find and FindWithTag right away, although it
    // lives until the destruction phase. A delayed request does not set the flag.
    if (delay <= 0)
        object->m_destroyRequested = true;
    for (auto& d : m_impl->destroys)
        if (d.object.Get() == object) {
            // Repeated requests share one entry and the earliest time wins: a delay of 3 s
            // followed at once by one of 1 s destroys after 1 s.
            d.due = std::min(d.due, due);
            return;
        }
    m_impl->destroys.push_back({ Ref<Object>(object), due });
}

void Engine::RunDestruction()
{
    // Destroying may request more destruction (OnDestroy of one object destroying
    // another); those join the same pass.
    for (int round = 0; round < 16 && !m_impl->destroys.empty(); ++round) {
        std::vector<Object*> due;
        auto& list = m_impl->destroys;
        for (auto it = list.begin(); it != list.end();) {
            Object* o = it->object.Get();
            if (!o) {
                it = list.erase(it);
            } else if (it->due <= m_clocks.scaledTime + 1e-9) {
                due.push_back(o);
                // Entries leave the list before anything is destroyed, because OnDestroy may add
                // new requests to that same list.
                it = list.erase(it);
            } else {
                ++it;
            }
        }
        if (due.empty())
            break;
        for (Object* o : due) {
            // An earlier entry may have destroyed this one with its parent.
            bool alive = false;
            for (auto& g : m_objects)
                if (g.get() == o) {
                    alive = true;
                    break;
                }
            if (!alive && !dynamic_cast<Component*>(o))
                continue;
            DestroyNow(o);
        }
    }
}

void Engine::DestroyNow(Object* object)
{
    if (!object || !object->IsAlive())
        return;
    if (auto* go = dynamic_cast<GameObject*>(object)) {
        DestroyTree(go);
    } else if (auto* t = dynamic_cast<Transform*>(object)) {
        // A transform cannot go alone, so destroying it takes its game object and all children
        // with it.
        DestroyTree(&t->GetGameObject());
    } else if (auto* c = dynamic_cast<Component*>(object)) {
        DestroyComponent(c, true);
    } else {
        object->MarkDestroyed();
    }
}

// OnDisable and OnDestroy run before the component is marked destroyed. Routines are stopped after
// OnDestroy so that those started in it end too. Removing the component from its owner frees it,
// so c must not be used after that.
void Engine::DestroyComponent(Component* c, bool removeFromOwner)
{
    if (!c->IsAlive())
        return;
    SetComponentLive(c, false);
    // OnDestroy pairs with OnCreate: a component whose object was never active has had neither.
    if (c->m_created)
        Guarded([&] { c->OnDestroy(); });
    StopAllRoutines(c);
    std::erase(m_pendingStart, c);
    c->MarkDestroyed();
    if (removeFromOwner && c->m_gameObject) {
        auto& comps = c->m_gameObject->m_components;
        auto it = std::find_if(comps.begin(), comps.end(), [c](const auto& p) { return p.get() == c; });
        if (it != comps.end())
            comps.erase(it);
    }
}

void Engine::DestroyTree(GameObject* go)
{
    if (!go->IsAlive())
        return;
    // A copy, because each destroyed child erases itself from m_children.
    auto children = go->m_transform->m_children;
    for (Transform* child : children)
        DestroyTree(&child->GetGameObject());
    // Disable everything first, then destroy, as a whole object goes at once.
    for (auto& c : go->m_components)
        SetComponentLive(c.get(), false);
    // The owner's list is being walked, so the components stay in it and are freed together with
    // the object.
    for (auto it = go->m_components.rbegin(); it != go->m_components.rend(); ++it)
        DestroyComponent(it->get(), false);
    if (Transform* parent = go->m_transform->m_parent)
        std::erase(parent->m_children, go->m_transform);
    go->MarkDestroyed();
    // Swap-remove from the object list.
    size_t index = go->m_engineIndex;
    if (index < m_objects.size() && m_objects[index].get() == go) {
        std::unique_ptr<GameObject> doomed = std::move(m_objects[index]);
        // The last object fills the gap and its stored index must follow. Removing index 1 of 4
        // moves the object at 3 to 1 and sets its m_engineIndex to 1.
        if (index != m_objects.size() - 1) {
            m_objects[index] = std::move(m_objects.back());
            m_objects[index]->m_engineIndex = index;
        }
        m_objects.pop_back();
        // Creation order is part of Objects(); keep it by re-sorting lazily there.
        doomed.reset();
    }
}

// Closes the holes in place and keeps the call order: for A, null, B the slot of B goes from 2 to
// 1. It must not run inside a hook phase, where the loops rely on stable positions.
void Engine::Compact()
{
    if (m_hooksDirty) {
        for (int slot = 0; slot < 3; ++slot) {
            auto& list = m_hooks[slot];
            size_t out = 0;
            for (size_t i = 0; i < list.size(); ++i)
                if (Component* c = list[i]) {
                    c->m_slots[slot] = static_cast<int32_t>(out);
                    list[out++] = c;
                }
            list.resize(out);
        }
        m_hooksDirty = false;
    }
    // Finished routines are erased only here, since RunRoutines walks the list by index.
    std::erase_if(m_impl->routines, [](const auto& r) { return r->done; });
}

GameObject* Engine::CreateObject(std::string name, GameObject* parent)
{
    auto go = std::unique_ptr<GameObject>(new GameObject(std::move(name)));
    GameObject* raw = go.get();
    raw->m_scene = m_currentScene;
    // Must equal the object's position in m_objects, as DestroyTree uses it to find the entry to
    // remove.
    raw->m_engineIndex = m_objects.size();
    m_objects.push_back(std::move(go));
    auto t = std::unique_ptr<Transform>(new Transform());
    raw->m_transform = t.get();
    raw->Attach(std::move(t), 0);
    if (parent)
        raw->m_transform->SetParent(&parent->GetTransform(), false);
    return raw;
}

void Engine::OnComponentAttached(Component* c)
{
    if (!c->m_gameObject->m_activeInHierarchy)
        return; // created when its object first becomes active
    // Set before the hook, so a change of activity made inside OnCreate does not call OnCreate a
    // second time.
    c->m_created = true;
    Guarded([&] { c->OnCreate(); });
    // Checked afresh because OnCreate may have disabled the component or deactivated its object.
    if (c->IsAlive() && c->m_enabled && c->m_gameObject->m_activeInHierarchy)
        SetComponentLive(c, true);
}

void Engine::SetComponentLive(Component* c, bool live)
{
    if (c->m_live == live)
        return;
    // Changed before the lists and the hooks, so an OnEnable that disables its own component
    // passes the test above and undoes the registration made here.
    c->m_live = live;
    if (live) {
        // Frame hooks join only once the component has started (see RunStartPhase).
        if (c->m_started)
            RegisterHooks(c);
        else
            m_pendingStart.push_back(c);
        if (c->m_hooks & Component::HOOK_APP)
            m_appHooks.push_back(c);
        if (c->m_hooks & Component::HOOK_GUI)
            m_guiHooks.push_back(c);
        Guarded([&] { c->OnEnable(); });
    } else {
        for (int slot = 0; slot < 3; ++slot)
            if (c->m_slots[slot] >= 0) {
                // Nulled rather than erased, because RunHooks may be walking this list and the
                // other components' slots must stay right.
                m_hooks[slot][c->m_slots[slot]] = nullptr;
                c->m_slots[slot] = -1;
                m_hooksDirty = true;
            }
        if (c->m_hooks & Component::HOOK_APP)
            std::erase(m_appHooks, c);
        if (c->m_hooks & Component::HOOK_GUI) {
            if (m_inGuiPass)
                std::replace(m_guiHooks.begin(), m_guiHooks.end(), c, static_cast<Component*>(nullptr));
            else
                std::erase(m_guiHooks, c);
        }
        Guarded([&] { c->OnDisable(); });
    }
}

std::vector<GameObject*> Engine::Objects() const
{
    std::vector<GameObject*> out;
    out.reserve(m_objects.size());
    for (auto& g : m_objects)
        if (!g->IsHidden())
            out.push_back(g.get());
    // DestroyTree moves the last object into a freed place, so the stored order is not reliable
    // and is restored by instance id. Each call sorts anew.
    std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->InstanceId() < b->InstanceId(); });
    return out;
}

std::vector<GameObject*> Engine::RootObjects() const
{
    auto all = Objects();
    std::erase_if(all, [](GameObject* g) { return g->GetTransform().Parent() != nullptr; });
    return all;
}

// Destroys the listed roots, with their subtrees, unless they are marked to survive or never
// saved. Hidden objects are not listed and so remain. The new number is stamped on objects created
// from then on.
int Engine::BeginSingleScene()
{
    for (GameObject* root : RootObjects())
        if (!root->m_surviveSceneLoad && !root->IsNeverSaved())
            DestroyTree(root);
    return ++m_currentScene;
}

namespace {

// The object the pointer went down on, while it is held.
Ref<GameObject>& PressedObject()
{
    // Held as a Ref, so an object destroyed while the pointer is down yields null at release and
    // gets no hook.
    static Ref<GameObject> s_pressed;
    return s_pressed;
}

GameObject* ObjectUnderPointer(Vector2 position)
{
    Camera* camera = Camera::Main();
    if (!camera)
        return nullptr;
    RaycastHit hit;
    if (!Physics::Raycast(camera->ScreenPointToRay(position), hit, camera->farClipPlane))
        return nullptr;
    return &hit.collider->GetGameObject();
}

} // namespace

void Engine::DispatchPointerHooks()
{
    bool down = false, up = false;
    Vector2 position;
    // Touch takes precedence over the mouse, and only the first touch is followed.
    if (Input::TouchCount() > 0) {
        const Touch t = Input::GetTouch(0);
        position = t.position;
        down = t.phase == TouchPhase::Began;
        up = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    } else {
        position = Input::MousePosition();
        down = Input::GetMouseButtonDown(0);
        up = Input::GetMouseButtonUp(0);
    }
    if (!down && !up)
        return;
    auto send = [](GameObject* go, void (Component::*hook)()) {
        // The targets are collected first because a hook may add or remove components of the same
        // object.
        std::vector<Ref<Component>> targets;
        for (const auto& c : go->Components())
            targets.emplace_back(c.get());
        for (const Ref<Component>& r : targets)
            if (Component* c = r.Get(); c && c->m_live && !c->IsDestroyRequested())
                Guarded([&] { (c->*hook)(); });
    };
    if (down) {
        GameObject* hit = ObjectUnderPointer(position);
        PressedObject() = Ref<GameObject>(hit);
        if (hit)
            send(hit, &Component::OnPointerPressed);
    }
    if (up) {
        GameObject* pressed = PressedObject().Get();
        PressedObject().Reset();
        // The release counts only over the object that was pressed: pressing one, sliding to
        // another and letting go there calls neither.
        if (pressed && ObjectUnderPointer(position) == pressed)
            send(pressed, &Component::OnPointerReleasedOver);
    }
}

void Engine::NotifyFocus(bool focused)
{
    // A copy, because a hook that enables or disables a component changes m_appHooks.
    auto list = m_appHooks;
    for (Component* c : list)
        if (c->IsAlive() && c->m_live)
            Guarded([&] { c->OnFocusChanged(focused); });
}

void Engine::NotifyPause(bool paused)
{
    // Does not stop Step; the frame loop only hands the flag to the audio.
    m_paused = paused;
    auto list = m_appHooks;
    for (Component* c : list)
        if (c->IsAlive() && c->m_live)
            Guarded([&] { c->OnPauseChanged(paused); });
}

void Engine::NotifyLowMemory()
{
    for (GameObject* go : Objects())
        if (go->IsAlive())
            go->SendMessage("OnLowMemory");
}

void Engine::Quit()
{
    if (m_quitRequested)
        return;
    // Only a request: Run leaves after the current frame. The test above keeps OnQuit from being
    // sent twice.
    m_quitRequested = true;
    auto list = m_appHooks;
    for (Component* c : list)
        if (c->IsAlive() && c->m_live)
            Guarded([&] { c->OnQuit(); });
}

// ---------------------------------------------------------------- game objects

GameObject::GameObject(std::string name) : Object(std::move(name)) {}

GameObject* GameObject::Create(std::string name, GameObject* parent)
{
    Engine* e = Engine::Current();
    if (!e)
        throw std::logic_error("GameObject::Create: no engine");
    return e->CreateObject(std::move(name), parent);
}

GameObject* GameObject::Find(std::string_view name)
{
    Engine* e = Engine::Current();
    if (!e)
        return nullptr;
    // Objects are visited by instance id, so among equal names the active one with the lowest id
    // is returned.
    for (GameObject* g : e->Objects())
        if (g->m_activeInHierarchy && !g->IsDestroyRequested() && g->Name() == name)
            return g;
    return nullptr;
}

void GameObject::Attach(std::unique_ptr<Component> component, uint32_t hooks)
{
    Component* c = component.get();
    // The owner and the hook bits must be in place before the engine is told, since
    // OnComponentAttached reads both and may call OnCreate at once.
    c->m_gameObject = this;
    c->m_hooks = static_cast<uint8_t>(hooks);
    c->SetName(Name());
    m_components.push_back(std::move(component));
    if (Engine* e = Engine::Current())
        e->OnComponentAttached(c);
}

Component* GameObject::AddComponent(const TypeInfo& type)
{
    return type.Create(*this);
}

// Changes only the object's own flag. A child set active under an inactive parent stays inactive
// until the parent is activated, which then reaches it through UpdateActiveInHierarchy.
void GameObject::SetActive(bool active)
{
    if (m_activeSelf == active)
        return;
    m_activeSelf = active;
    Transform* parent = m_transform->m_parent;
    UpdateActiveInHierarchy(parent ? parent->GetGameObject().m_activeInHierarchy : true);
}

void GameObject::UpdateActiveInHierarchy(bool parentActive)
{
    bool now = parentActive && m_activeSelf;
    // Descendants depend on this object only through this value, so an unchanged value ends the
    // walk for the whole subtree.
    if (now == m_activeInHierarchy)
        return;
    m_activeInHierarchy = now;
    Engine* e = Engine::Current();
    if (e) {
        // Index loop: a hook may add components.
        for (size_t i = 0; i < m_components.size(); ++i) {
            Component* c = m_components[i].get();
            if (now) {
                if (!c->m_created) {
                    c->m_created = true;
                    Guarded([&] { c->OnCreate(); });
                }
                // OnCreate may have disabled the component or deactivated the object again, so
                // both are tested after it.
                if (c->m_enabled && m_activeInHierarchy)
                    e->SetComponentLive(c, true);
            } else {
                e->SetComponentLive(c, false);
            }
        }
    }
    auto children = m_transform->m_children;
    // Passes on the member rather than the local, because a hook above may have changed the
    // activity in the meantime.
    for (Transform* child : children)
        child->GetGameObject().UpdateActiveInHierarchy(m_activeInHierarchy);
}

void GameObject::MarkSurviveSceneLoad(bool survive)
{
    // The flag is kept on the root because a scene change examines only roots; marking any child
    // therefore keeps the whole tree.
    m_transform->Root()->GetGameObject().m_surviveSceneLoad = survive;
}

bool GameObject::SurvivesSceneLoad() const
{
    return m_transform->Root()->GetGameObject().m_surviveSceneLoad;
}

// Returns how many components took the message. A method without parameters is called even when an
// argument is given, which is then dropped; a method with parameters is skipped when none is
// given.
int GameObject::Deliver(std::string_view method, const Value* argument)
{
    int count = 0;
    // Index loop: a receiver may add components.
    for (size_t i = 0; i < m_components.size(); ++i) {
        Component* c = m_components[i].get();
        if (!c->IsAlive())
            continue;
        const TypeInfo* t = TypeRegistry::OfObject(*c);
        const MethodInfo* m = t ? t->FindMethod(method) : nullptr;
        if (!m || (m->argumentCount != 0 && !argument))
            continue;
        std::vector<Value> args;
        if (argument && m->argumentCount == 1)
            args.push_back(*argument);
        try {
            m->invoke(*c, args);
            ++count;
        } catch (const ArgumentMismatch&) {
            // The argument does not fit this receiver's method: not a receiver.
        } catch (...) {
            // A receiver that throws did take the message, so it still counts.
            ++count;
            Console::LogException(std::current_exception());
        }
    }
    return count;
}

int GameObject::SendMessage(std::string_view method)
{
    return Deliver(method, nullptr);
}

int GameObject::SendMessage(std::string_view method, const Value& argument)
{
    return Deliver(method, &argument);
}

namespace {
// Gathers the object and its descendants, parents first, before anything is sent. As they are
// Refs, DeliverAll skips those destroyed by an earlier receiver.
void CollectSubtree(GameObject& go, std::vector<Ref<GameObject>>& out)
{
    out.emplace_back(&go);
    for (Transform* child : go.GetTransform().Children())
        CollectSubtree(child->GetGameObject(), out);
}

int DeliverAll(const std::vector<Ref<GameObject>>& objects, std::string_view method, const Value* argument)
{
    int count = 0;
    for (const Ref<GameObject>& ref : objects)
        if (GameObject* go = ref.Get())
            count += argument ? go->SendMessage(method, *argument) : go->SendMessage(method);
    return count;
}
} // namespace

int GameObject::BroadcastMessage(std::string_view method)
{
    std::vector<Ref<GameObject>> objects;
    CollectSubtree(*this, objects);
    return DeliverAll(objects, method, nullptr);
}

int GameObject::BroadcastMessage(std::string_view method, const Value& argument)
{
    std::vector<Ref<GameObject>> objects;
    CollectSubtree(*this, objects);
    return DeliverAll(objects, method, &argument);
}

int GameObject::SendMessageUpwards(std::string_view method)
{
    std::vector<Ref<GameObject>> objects;
    // Starts with this object itself and ends at the root.
    for (Transform* t = m_transform; t; t = t->Parent())
        objects.emplace_back(&t->GetGameObject());
    return DeliverAll(objects, method, nullptr);
}

int GameObject::SendMessageUpwards(std::string_view method, const Value& argument)
{
    std::vector<Ref<GameObject>> objects;
    for (Transform* t = m_transform; t; t = t->Parent())
        objects.emplace_back(&t->GetGameObject());
    return DeliverAll(objects, method, &argument);
}

GameObject* GameObject::FindWithTag(std::string_view tag)
{
    Engine* e = Engine::Current();
    if (!e)
        return nullptr;
    for (GameObject* g : e->Objects())
        if (g->m_activeInHierarchy && !g->IsDestroyRequested() && g->Tag() == tag)
            return g;
    return nullptr;
}

void Destroy(Object* object, float delay)
{
    if (Engine* e = Engine::Current())
        e->RequestDestroy(object, delay);
}

void DestroyImmediate(Object* object)
{
    // Takes effect before returning, so pointers to a game object or component must not be used
    // afterwards, unlike with Destroy, which waits for the end of a frame.
    if (Engine* e = Engine::Current())
        e->DestroyNow(object);
}

// ---------------------------------------------------------------- components

Transform& Component::GetTransform() const { return m_gameObject->GetTransform(); }

void Component::SetEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    Engine* e = Engine::Current();
    // Otherwise only the flag is stored, and it is applied when the object becomes active.
    if (e && m_created && m_gameObject && m_gameObject->ActiveInHierarchy())
        e->SetComponentLive(this, enabled);
}

bool Component::IsActiveAndEnabled() const
{
    return m_enabled && m_gameObject && m_gameObject->ActiveInHierarchy() && IsAlive();
}

const TypeInfo* Component::GetTypeInfo() const { return TypeRegistry::OfObject(*this); }

RoutineHandle Component::StartRoutine(Routine routine)
{
    Engine* e = Engine::Current();
    if (!e)
        return {};
    return e->StartRoutine(this, std::move(routine));
}

void Component::StopRoutine(const RoutineHandle& routine)
{
    if (Engine* e = Engine::Current())
        e->StopRoutine(this, routine);
}

void Component::StopAllRoutines()
{
    if (Engine* e = Engine::Current())
        e->StopAllRoutines(this);
}

// ---------------------------------------------------------------- routines

bool RoutineHandle::IsDone() const { return !m_state || m_state->done; }

Routine& Routine::operator=(Routine&& o) noexcept
{
    if (this != &o) {
        if (m_handle)
            m_handle.destroy();
        m_handle = o.m_handle;
        // Leaves one owner of the frame; otherwise both destructors would destroy it.
        o.m_handle = {};
    }
    return *this;
}

Routine::~Routine()
{
    if (m_handle)
        m_handle.destroy();
}

void Routine::promise_type::MarkSuspended(WaitKind kind)
{
    waitKind = kind;
    // Drops the predicate of an earlier wait and whatever it captured, so SetPredicate has to
    // store its own after this call.
    waitPredicate = nullptr;
    suspendFrame = Time::FrameCount();
}

WaitAwaiter Routine::promise_type::await_transform(Wait::NextFrame)
{
    MarkSuspended(WaitKind::NextFrame);
    return {};
}

WaitAwaiter Routine::promise_type::await_transform(Wait::EndOfFrame)
{
    MarkSuspended(WaitKind::EndOfFrame);
    return {};
}

WaitAwaiter Routine::promise_type::await_transform(Wait::Seconds w)
{
    MarkSuspended(WaitKind::ScaledUntil);
    // Waiting 0.5 s at scaled time 2.0 sets the target to 2.5, and the first routine phase that
    // reaches it resumes.
    waitTarget = Time::TimeSinceStart() + w.seconds;
    return {};
}

WaitAwaiter Routine::promise_type::await_transform(Wait::RealSeconds w)
{
    MarkSuspended(WaitKind::RealUntil);
    waitTarget = Time::RealtimeSinceStartup() + w.seconds;
    return {};
}

WaitAwaiter Routine::promise_type::await_transform(Wait::Until w)
{
    return SetPredicate(std::move(w.predicate));
}

WaitAwaiter Routine::promise_type::await_transform(const RoutineHandle& other)
{
    if (other.IsDone())
        return { true };
    // The captured state stays readable after the other routine's frame is gone. Stopping that
    // routine also sets done, so the waiter goes on in that case too.
    auto s = other.m_state;
    return SetPredicate([s] { return s->done; });
}

WaitAwaiter Routine::promise_type::await_transform(Routine&& nested)
{
    Engine* e = Engine::Current();
    Component* host = state ? state->host.Get() : nullptr;
    if (!e || !host)
        return { true };
    // The nested routine becomes an independent one on the same host and runs at once to its first
    // wait. If it is already done by then, no wait is set up; stopping the outer routine does not
    // stop it.
    RoutineHandle h = e->StartRoutine(host, std::move(nested));
    return await_transform(h);
}

WaitAwaiter Routine::promise_type::SetPredicate(std::function<bool()> p)
{
    MarkSuspended(WaitKind::Predicate);
    waitPredicate = std::move(p);
    return {};
}

} // namespace Platform
