#pragma once
// The frame loop.
//
// One Engine per process owns every scene object and steps frames:
//
//     Platform::ManualClock clock;
//     Platform::Engine engine({ .clock = &clock });       // becomes Engine::Current()
//     auto* go = Platform::GameObject::Create("Player");
//     go->AddComponent<Mover>();
//     clock.Advance(1.0 / 60); engine.Step();             // one frame
//     engine.Run();                                        // real clock: until Quit()
//
// Inside one frame, in this order:
//   0. screen: a requested rotation swaps the screen's width and height (Screen.h)
//   1. time: the clock is read once; delta, scaled delta and frame count advance
//   1a. console: messages other threads logged since the last frame are raised on this
//      thread, in order (Console.h)
//   1b. input: queued input is applied and this frame's touches, mouse and keys are
//      sampled (Input.h)
//   1c. pointer hooks: OnPointerPressed / OnPointerReleasedOver on the components of the
//      object whose collider the pointer went down or up on (Collider.h)
//   2. start: OnStart of every live component that has not started yet
//   3. physics: as many fixed steps as the accumulated scaled time holds (none, one or
//      several; at most maxPhysicsStepsPerFrame), each calling OnPhysicsStep
//   4. update: OnUpdate of every live component
//   4b. tweens: value tweens advance by the scaled delta (Tween.h)
//   5. routines: routines whose wait is over resume
//   6. animation: every enabled Animator on an active object advances by the scaled delta
//      (Animator.h), in the order the animators became live
//   7. late update: OnLateUpdate of every live component
//   7b. drawing: one immediate-mode pass (Gui.h) at the render size, calling OnGUI of every
//      live, started component that overrides it
//   7c. rendering: every enabled camera renders, in depth order (Graphics.h)
//   7d. sound: every voice advances by the unscaled delta (not while paused) and the
//      listener's mix is made (Audio.h)
//   8. end of frame: routines waiting for the end of the frame resume
//   8b. a temporary render texture still in use is a console warning (RenderTexture.h)
//   9. destruction: requested and due delayed destructions are carried out
//      (OnDisable, then OnDestroy, then the object is freed; children before parents)
// Within a phase, components run in the order they became live. A component added
// during a frame gets OnCreate and OnEnable at once and OnStart in the next frame.
// A component that is disabled, or whose object is inactive, gets no frame hooks.
//
// Notices from the platform: NotifyFocus, NotifyPause (OnFocusChanged, OnPauseChanged on
// every live component), NotifyLowMemory (the message "OnLowMemory" sent by name to
// every object), Quit (OnQuit on every live component, then the loop ends after the
// current frame).
#include "platform/Delegate.h"
#include "platform/Time.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

class Animator;
class Component;
class GameObject;
class Routine;
class RoutineHandle;

struct EngineDesc {
    IClock* clock = nullptr;              // null: a real clock owned by the engine
    float fixedDeltaTime = 0.02f;         // seconds of one physics step
    int maxPhysicsStepsPerFrame = 50;     // a long frame never runs more steps than this
    int targetFrameRate = -1;             // Run() paces frames to this rate; -1: as fast as possible
};

class Engine {
public:
    explicit Engine(EngineDesc desc = {});
    // Destroys every object that is left (OnDisable, OnDestroy) and ends every routine.
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine of this process, or null.
    static Engine* Current();

    // Runs one frame.
    void Step();
    // Runs frames until Quit was requested (or maxFrames have run, when positive),
    // pacing to the target frame rate. Returns the number of frames run.
    int64_t Run(int64_t maxFrames = 0);

    void SetTargetFrameRate(int fps) { m_desc.targetFrameRate = fps; }
    int TargetFrameRate() const { return m_desc.targetFrameRate; }

    // Platform notices.
    void NotifyFocus(bool focused);
    void NotifyPause(bool paused);
    bool Paused() const { return m_paused; }
    void NotifyLowMemory();
    // Asks the loop to end after the current frame; OnQuit runs on every live component.
    void Quit();
    bool QuitRequested() const { return m_quitRequested; }

    // Runs before the first frame of the next Step (for example the splash hook).
    Event<>& BeforeFirstFrame() { return m_beforeFirstFrame; }

    // Scene objects, in creation order.
    std::vector<GameObject*> Objects() const;
    std::vector<GameObject*> RootObjects() const;
    size_t ObjectCount() const { return m_objects.size(); }
    // The scene that new objects join; single scene loads advance it.
    int CurrentScene() const { return m_currentScene; }
    // Destroys every object not marked to survive scene loads and starts a new scene.
    int BeginSingleScene();
    // Number of live routines.
    size_t RoutineCount() const;

    // Time state (read through Time::).
    struct Clocks {
        double realStart = 0;
        double realNow = 0;      // real seconds since start at the beginning of this frame
        float delta = 0;
        float unscaledDelta = 0;
        double scaledTime = 0;
        float timeScale = 1;
        int64_t frameCount = 0;
        float fixedDelta = 0.02f;
        double physicsAccumulator = 0;
    };
    const Clocks& GetClocks() const { return m_clocks; }
    Clocks& MutableClocks() { return m_clocks; }
    double RealNow() const;

    // Engine-internal entry points used by GameObject, Component and Routine.
    GameObject* CreateObject(std::string name, GameObject* parent);
    void RequestDestroy(Object* object, float delay);
    void DestroyNow(Object* object);
    void OnComponentAttached(Component* c);
    void SetComponentLive(Component* c, bool live);
    RoutineHandle StartRoutine(Component* host, Routine routine);
    void StopRoutine(Component* host, const RoutineHandle& routine);
    void StopAllRoutines(const Component* host);
    // Animators join the animation phase while live (Animator::OnEnable / OnDisable).
    void SetAnimatorLive(Animator* animator, bool live);

private:
    struct Impl;
    void RunStartPhase();
    void RunHookPhase(int slot);
    template <int SLOT>
    void RunHooks();
    void RegisterHooks(Component* c);
    void RunPhysics();
    void RunRoutines(bool endOfFrame);
    void RunAnimation();
    void RunDestruction();
    void RunGuiPass();
    void DispatchPointerHooks();
    void Compact();
    void DestroyTree(GameObject* go);
    void DestroyComponent(Component* c, bool removeFromOwner);

    EngineDesc m_desc;
    std::unique_ptr<IClock> m_ownClock;
    IClock* m_clock;
    Clocks m_clocks;
    std::vector<std::unique_ptr<GameObject>> m_objects;
    std::vector<Component*> m_hooks[3];  // update, physics, late; null where removed
    bool m_hooksDirty = false;
    std::vector<Component*> m_appHooks;
    std::vector<Component*> m_guiHooks;
    std::vector<Component*> m_pendingStart;
    std::unique_ptr<Impl> m_impl;
    Event<> m_beforeFirstFrame;
    bool m_firstFrameDone = false;
    bool m_quitRequested = false;
    bool m_paused = false;
    bool m_inHookPhase = false;
    bool m_inGuiPass = false;
    int m_currentScene = 1;
};

} // namespace Platform
