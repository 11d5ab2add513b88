#include "platform/AnimationClip.h"

#include "platform/TypeRegistry.h"

#include <nlohmann/json.hpp>

namespace Platform {

AnimationClip::AnimationClip(std::string name, float length, bool loop)
    : Object(std::move(name)), m_length(length), m_loop(loop)
{
}

std::unique_ptr<AnimationClip> AnimationClip::Parse(std::string_view assetName, std::string_view json, std::string* error)
{
    auto fail = [&](std::string why) -> std::unique_ptr<AnimationClip> {
        if (error)
            *error = "animation clip \"" + std::string(assetName) + "\": " + std::move(why);
        return nullptr;
    };
    const nlohmann::json doc = nlohmann::json::parse(json, nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        return fail("not a JSON object");
    const auto name = doc.find("name");
    if (name == doc.end() || !name->is_string() || name->get_ref<const std::string&>().empty())
        return fail("\"name\" must be a non-empty text");
    const auto length = doc.find("length");
    if (length == doc.end() || !length->is_number())
        return fail("\"length\" must be a number");
    // The range is checked on the float the clip keeps: a length too small for a float becomes
    // 0, which is not a length, however far above 0 the written number was.
    float seconds = 0;
    if (!FieldCodec::Read(*length, seconds) || !(seconds > 0) || seconds > 1e6f)
        return fail("\"length\" must be above 0 seconds and at most 1000000");
    bool loop = false;
    if (const auto l = doc.find("loop"); l != doc.end()) {
        if (!l->is_boolean())
            return fail("\"loop\" must be true or false");
        loop = l->get<bool>();
    }
    return std::make_unique<AnimationClip>(name->get<std::string>(), seconds, loop);
}

std::string AnimationClip::ToJson() const
{
    nlohmann::ordered_json doc;
    doc["name"] = Name();
    doc["length"] = m_length;
    doc["loop"] = m_loop;
    return doc.dump();
}

} // namespace Platform
