#pragma once
// AnimatorEventEmitter: fires authored events as an animator's states pass their times.
//
//     Basalt::RegisterAnimationTypes();                  // once, with the event kinds
//     auto* animator = hero->AddComponent<Platform::Animator>();
//     animator->SetController(*controller, clips);
//     auto* emitter = hero->AddComponent<Basalt::AnimatorEventEmitter>();  // finds the animator
//     emitter->dataSource = eventAsset;                  // AnimatorEventAsset.h
//     emitter->LoadData(false);
//     emitter->set_handler(&gameHandler);                // optional: enter/exit reports and vetoes
//
// The emitter sits beside the animator on one scene object and takes it when created (an
// animator added later is not seen). When created with preloadAllTemplates set (the default)
// it calls LoadData(false): an object template sets dataSource before that (its objects are
// created when activated, after their fields are set); code that adds the component sets
// dataSource afterwards and calls LoadData itself.
//
// Once per frame, in the late hooks (so after the animation step of Engine.h it sees this
// frame's animator), it walks every layer: the current state's events whose normalizedTime
// the state's normalized time passed this frame fire once; a looping state fires them again
// on every loop (windows end at 1.00001, so an event at 1.0 fires at each loop's end); when
// two or more loops pass in one frame every event fires once; a non-looping state fires up to
// the end of its first pass, then nothing; events placed after 1 are delayed by
// (normalizedTime − 1) × the state's length. A state left before its end fires its critical
// events at once (non-looping states only) and stops its stopByAnimator events. A transition's
// target fires while the transition runs and does not fire those events again when it becomes
// current. Then the delayed events count down in game time and fire.
//
// Variants: SetStateIndex(name, n) makes the events of the state stored under key
// hash × 1000 + n the ones in force the next time that state starts (not while it plays on
// layer 0). A variant's events are timed by the clock from the moment of entry and fire only
// while a handler is set.
//
// Firing one event: its condition is tested on this emitter's animator; with UseOwner the
// handler may veto it (OnEventStart false), then Start(own scene object); with
// SpecifySceneObject, Start(object) for each listed object, skipping those whose own emitter's
// handler vetoes it. The handler hears OnStateEnter when a state is first processed while no
// state name is held, OnStateExit(held name) when a new current state or transition target
// shows up that was not being followed.
//
// Ownership: states and events are shared. Every delayed item holds its state and event, and
// a lookup that LoadData reloads or drops while the per-frame step runs is kept until the step
// ends, so LoadData(true), ClearDelayEvent or Platform::Destroy of the emitter from inside an
// event's Start (or a handler's report) leave nothing dangling; the delay pass tolerates its
// list changing under it. The handler is not owned: clear it before it goes away.
//
// Cost: a layer whose state keeps playing reads only the emitter's own record of it and that
// state's event times; no hash look-up, no reference count and no heap allocation per frame
// while nothing is delayed. The animator is reached through its handle only after some object
// was destroyed (Platform::Object::DestroyedCount). Up to 4 layers are tracked inside the
// emitter; more take one heap block when first seen.
//
// Messages go to the AnimatorEvent logger at Error:
//   "Failed to Load AnimatorStates on {0}."          unparsable state data (asset name)
//   "{0} - {1}({2}) and {3}({4}) has same hash!"     a duplicate key; the first state is kept
//   "event data is null!", "LoadTemplates - event load failed. ({0})"
// Main thread only, like every component.
#include "framework/animation/AnimatorEvent.h"
#include "framework/animation/AnimatorEventAsset.h"
#include "framework/animation/AnimatorStates.h"
#include "framework/animation/Variables.h"
#include "platform/Animator.h"
#include "platform/Component.h"
#include "platform/Object.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Basalt {

struct DelayItem {
    float time = 0; // seconds of game time left
    std::shared_ptr<AnimatorState> state;
    std::shared_ptr<AnimatorEvent> evt;
};

class AnimatorEventEmitter final : public Platform::Component {
public:
    // A lookup entry: the state, and where its events sit in the emitter's event table (their
    // times in one array, the events in a parallel one, in list order as they were when the data
    // loaded), so that a frame's window test reads a few floats and an event object is reached
    // only when it fires. The times are the loaded ones: an event's normalizedTime changed after
    // loading, or an event added to a list, counts from the next LoadData. What fires is still
    // the state's own list at that place (a list cleared or shortened since stops there; one
    // whose length changed is read event by event), so an event put in the place of another
    // without changing the length counts from the next LoadData too. isEnable and critical are
    // read from the events themselves when they fire.
    struct IndexedState {
        std::shared_ptr<AnimatorState> state;
        uint32_t first = 0;     // the first of its events in the table
        uint32_t count = 0;
        bool hasEvents = false; // the state has an event list (when the data loaded)
    };

    static constexpr const char* TYPE_NAME = "Basalt.AnimatorEventEmitter";

    // The emitter that is preloading or running its per-frame step; null otherwise.
    static inline AnimatorEventEmitter* current = nullptr;

    bool preloadAllTemplates = true;
    bool usePool = false;
    int32_t preloadAmount = 1;
    Platform::Ref<AnimatorEventAsset> dataSource;
    Platform::Ref<AnimatorEventAsset> extensionData;

    AnimatorEventEmitter();
    ~AnimatorEventEmitter() override;

    // Properties.
    const AnimatorStates& states() const { return m_states; }
    void set_states(AnimatorStates states) { m_states = std::move(states); }
    const std::shared_ptr<Variables>& variables() const { return m_variables; }
    void set_variables(std::shared_ptr<Variables> variables) { m_variables = std::move(variables); }
    // The state being fired (only while firing), the name of the state last processed (none,
    // or the empty text after a delayed event), and the variant in force.
    AnimatorState* fireingState() const { return m_firingState; }
    std::optional<std::string_view> firingStateName() const
    {
        return m_firingName ? std::optional<std::string_view>(*m_firingName) : std::nullopt;
    }
    int32_t firingStateIndex() const { return m_firingIndex; }
    IAnimatorEventHandler* handler() const { return m_handler; }
    void set_handler(IAnimatorEventHandler* handler) { m_handler = handler; }

    // Loads (with force: reloads) the data of dataSource, then extensionData. True when it loaded.
    bool LoadData(bool force);
    void LoadAllTemplates() { LoadTemplates(nullptr); }
    // Preloads the states with these names; null: every state.
    void LoadTemplates(const std::vector<std::string>* stateNames);
    void LoadTemplates(std::string_view stateName, int32_t stateIndex);
    // Adds the variable "Owner" (this scene object, useVariable set) unless one of that name exists.
    void AddGlobalVariables();
    // Authoring: writes the states (events sorted by time) and variables (without "Owner")
    // back into dataSource.
    void SaveData();

    // The range of the first enabled HitDetectEvent of the state with this name and index (its
    // GetRange), 0 when there is none; a state without an event list is reported and passed over.
    float GetDetectRange(std::string_view stateName, int32_t stateIndex) const;
    void SetStateIndex(std::string_view stateName, int32_t index);
    bool HasDelayEvent(std::string_view stateName, int32_t& stateIndex) const;
    void ClearDelayEvent() { m_delayList.clear(); }

    // Read-only views for tools and tests.
    const std::unordered_map<int32_t, IndexedState>& DataDict() const { return m_dataDict; }
    const std::vector<DelayItem>& DelayList() const { return m_delayList; }
    Platform::Animator* GetAnimator() const { return m_animator.Get(); }

    // The per-frame step with an explicit game-time step (OnLateUpdate passes the frame's).
    void Tick(float deltaTime);

    void OnCreate() override;
    void OnLateUpdate() override;
    void OnDestroy() override;

private:
    // One lookup the per-frame step made, kept per layer while the key and the lookup stand: a
    // state that keeps playing costs no hash look-up per frame, and its window test reads only
    // this and its times.
    struct CachedLookup {
        AnimatorState* state = nullptr; // none: no state under the key, or one without a list
        int32_t key = 0;
        uint32_t first = 0; // its events in the table
        uint32_t count = 0;
        bool filled = false;
    };
    // What the step reads of the transition target seen last.
    struct FollowedTarget {
        int32_t fullPathHash = 0;
        float normalizedTime = 0;
    };
    // Per layer: the current state seen last frame (m_lastLayerState), the transition target seen
    // last (m_nextLayerState), and the lookups of the (mostly two) states a layer fires in a frame.
    // Kept together and small, so that a layer's step reads one or two cache lines.
    struct LayerTrack {
        Platform::AnimatorStateInfo last;
        FollowedTarget next;
        uint32_t generation = 0; // of both lookups; 0: never filled
        uint8_t newest = 0;      // the lookup used last; a miss replaces the other
        CachedLookup lookups[2];
    };
    // What a rebuild or drop of the lookup leaves behind while the step runs: a firing in
    // progress still reads its state, its times and its events, so it goes when the step ends.
    struct Retired {
        std::unordered_map<int32_t, IndexedState> dict;
        std::vector<float> times;
        std::vector<std::shared_ptr<AnimatorEvent>> events;
    };
    static constexpr size_t INLINE_LAYERS = 4;

    void BindVariableFields();
    void BindObject(Platform::Object& object);
    void ProcessCurrent(Platform::Animator& animator, int layer);
    void ProcessNext(Platform::Animator& animator, int layer);
    void FireWindow(int32_t fullPathHash, float start, float end, bool criticalOnly);
    void FireRestOfList(AnimatorState& state, const std::shared_ptr<AnimatorState>& hold, size_t from, float start,
                        float end, bool criticalOnly, float length);
    void FireEvent(AnimatorEvent& evt);
    void StopEvents(int32_t fullPathHash);
    void RunDelayPass(float deltaTime);
    void UseVariantOf(int32_t shortNameHash);
    // Points the firing name at a loaded state's name (no copy per frame).
    void SetFiringName(const std::string& name) { m_firingName = &name; }
    void ClearFiringName() { m_firingName = nullptr; }
    // Copies a name that points into the loaded states before they may go.
    void KeepFiringName();
    void ReportExit();
    // Empties the lookup and the event table (kept until the step ends when it is running).
    void DropLookup();
    const CachedLookup& Find(int32_t key);
    // The animator, read through its handle only when some object was destroyed since the last
    // read: otherwise the pointer read then is still the animator's.
    Platform::Animator* LiveAnimator();
    void ForgetAnimator();
    LayerTrack& Track(size_t layer) { return m_tracks[layer]; }
    void GrowTracks(size_t layers);
    void TableChanged();

    // Read by every frame's step; kept together.
    Platform::Animator* m_animatorSeen = nullptr;
    uint64_t m_destroyedSeen = ~uint64_t { 0 };
    LayerTrack* m_tracks = m_inlineTracks;
    uint32_t m_trackCount = 1;
    uint32_t m_generation = 1; // changes whenever the lookup is rebuilt or dropped; never 0
    uint32_t m_callouts = 0;   // counts calls out to handlers and events
    uint32_t m_stepDepth = 0;  // steps of this emitter running (a Start may run another)
    int32_t m_firingIndex = 0;
    int32_t m_firingLayer = 0;
    float m_fireStateLength = 0;
    bool m_anyVariant = false; // m_indexMap is not empty
    const std::string* m_firingName = nullptr;
    AnimatorState* m_firingState = nullptr;
    IAnimatorEventHandler* m_handler = nullptr;
    const float* m_times = nullptr;                        // m_eventTimes.data()
    const std::shared_ptr<AnimatorEvent>* m_events = nullptr; // m_eventList.data()
    std::vector<DelayItem> m_delayList;
    LayerTrack m_inlineTracks[INLINE_LAYERS];

    std::unique_ptr<LayerTrack[]> m_heapTracks; // beyond INLINE_LAYERS layers
    // The event table: every state's events, a state's together, in list order as loaded.
    std::vector<float> m_eventTimes;
    std::vector<std::shared_ptr<AnimatorEvent>> m_eventList;
    std::unordered_map<int32_t, int32_t> m_indexMap;
    AnimatorStates m_states;
    std::shared_ptr<Variables> m_variables;
    std::unordered_map<int32_t, IndexedState> m_dataDict;
    Platform::Ref<Platform::Animator> m_animator;
    std::vector<Retired> m_retired;
    // The firing name: none (null), a state's own name while that state is loaded, or the
    // emitter's copy (m_firingStateName) once the states it named may be gone.
    std::string m_firingStateName;
};

} // namespace Basalt
