#pragma once
// Animation clips: what an animator state or a clip player plays, as far as a headless engine
// needs to know it — a name, a length in seconds, whether it loops, and the events embedded in it.
//
//     std::string error;
//     auto clip = Platform::AnimationClip::Parse("Run", R"({"name":"Run","length":0.8,"loop":true})", &error);
//     clip->Length();      // 0.8
//
// Clips are bundle assets of the type "AnimationClip" (platform/bundle/Assets.h); bundletool
// refuses a malformed one. The document is a JSON object:
//     { "name": "Run",        the clip's name, a non-empty text (animator controllers refer to it)
//       "length": 0.8,        seconds, above 0 (as a float: not so small it rounds to 0)
//                             and at most 1000000
//       "loop": true,         optional, default false
//       "events": [           optional, default none
//         { "time": 0.25,                       seconds into the clip, 0 ≤ time ≤ length
//           "functionName": "OnFootstep",       the receiving method's name, a non-empty text
//           "intParameter": 1,                  optional (0), a 32-bit whole number
//           "floatParameter": 0.5,              optional (0)
//           "stringParameter": "Left",          optional ("")
//           "objectReferenceParameter": "Dust"  optional (null): the name of an asset, or null
//         } ] }
// Other keys are ignored. Events are kept ordered by time (events at the same time in their
// written order). The object reference is stored by asset name; whoever loads the clip may
// resolve it (AnimationEvent::objectReference) — the engine passes that object, or none, to a
// receiver that takes an object.
//
// A clip holds no samples: an animator or a clip player only advances time through it
// (Animator.h, PlayableGraph.h); the embedded events are dispatched by whoever plays it.
#include "platform/Object.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

// One event embedded in a clip.
struct AnimationEvent {
    float time = 0;
    std::string functionName;
    int32_t intParameter = 0;
    float floatParameter = 0;
    std::string stringParameter;
    std::optional<std::string> objectReferenceParameter; // an asset's name, or none
    Ref<Object> objectReference;                          // that asset once resolved (not stored)
};

class AnimationClip final : public Object {
public:
    static constexpr std::string_view TYPE_NAME = "AnimationClip";

    AnimationClip(std::string name, float length, bool loop, std::vector<AnimationEvent> events = {});

    // The clip of a document; null with the reason in *error when it is malformed.
    // assetName only labels the error text.
    static std::unique_ptr<AnimationClip> Parse(std::string_view assetName, std::string_view json,
                                                std::string* error = nullptr);
    std::string ToJson() const;

    float Length() const { return m_length; }
    bool IsLooping() const { return m_loop; }
    // Ordered by time.
    const std::vector<AnimationEvent>& Events() const { return m_events; }
    // The events' times, in the same order (compact, for players that test every frame).
    const std::vector<float>& EventTimes() const { return m_eventTimes; }
    // Replaces the events (ordered by time, as Parse orders them).
    void SetEvents(std::vector<AnimationEvent> events);
    // Fills objectReference of every event whose referenced name `resolve` knows.
    void ResolveObjectReferences(const std::function<Object*(const std::string& assetName)>& resolve);

private:
    float m_length;
    bool m_loop;
    std::vector<AnimationEvent> m_events;
    std::vector<float> m_eventTimes;
};

} // namespace Platform
