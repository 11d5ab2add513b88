/*
 * Converts between an asset's JSON bytes and its two embedded texts, which are carried as plain
 * strings and not parsed here. Parse answers null on bad input and fills error when the caller
 * passed one.
 */
#include "framework/animation/AnimatorEventAsset.h"

#include <nlohmann/json.hpp>

namespace Basalt {

std::unique_ptr<AnimatorEventAsset> AnimatorEventAsset::Parse(std::string name, std::string_view bytes, std::string* error)
{
    auto fail = [&](const char* why) -> std::unique_ptr<AnimatorEventAsset> {
        if (error)
            *error = "animator event asset \"" + name + "\": " + why;
        return nullptr;
    };
    // The last argument turns exceptions off; malformed bytes give a discarded value, tested next.
    const nlohmann::json doc = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        return fail("not a JSON object");
    const auto states = doc.find("stateJson");
    const auto variables = doc.find("variableJson");
    if (states == doc.end() || !states->is_string() || variables == doc.end() || !variables->is_string())
        return fail("\"stateJson\" and \"variableJson\" must be texts");
    auto asset = std::make_unique<AnimatorEventAsset>(std::move(name));
    // A missing or non-integer version is tolerated and leaves the default 1.
    if (const auto v = doc.find("version"); v != doc.end() && v->is_number_integer())
        asset->version = static_cast<int32_t>(v->get<int64_t>());
    asset->stateJson = states->get<std::string>();
    asset->variableJson = variables->get<std::string>();
    return asset;
}

std::string AnimatorEventAsset::ToJson() const
{
    // The ordered kind writes keys as inserted, so version stays first instead of being sorted
    // behind the texts.
    nlohmann::ordered_json doc;
    doc["version"] = version;
    doc["stateJson"] = stateJson;
    doc["variableJson"] = variableJson;
    return doc.dump(2);
}

} // namespace Basalt
