#pragma once
// Animation clips: what an animator state plays, as far as a headless engine needs to know it —
// a name, a length in seconds and whether it loops.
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
//       "loop": true }        optional, default false
// Other keys are ignored (later clip data such as embedded events may add some).
//
// A clip holds no samples: an animator only advances time through it (Animator.h).
#include "platform/Object.h"

#include <memory>
#include <string>
#include <string_view>

namespace Platform {

class AnimationClip final : public Object {
public:
    static constexpr std::string_view TYPE_NAME = "AnimationClip";

    AnimationClip(std::string name, float length, bool loop);

    // The clip of a document; null with the reason in *error when it is malformed.
    // assetName only labels the error text.
    static std::unique_ptr<AnimationClip> Parse(std::string_view assetName, std::string_view json,
                                                std::string* error = nullptr);
    std::string ToJson() const;

    float Length() const { return m_length; }
    bool IsLooping() const { return m_loop; }

private:
    float m_length;
    bool m_loop;
};

} // namespace Platform
