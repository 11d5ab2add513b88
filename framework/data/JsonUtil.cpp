/*
 * Converts engine values to and from compact JSON strings through nlohmann's serializer hooks.
 * Writers format through Invariant; readers split the string into views and turn each piece into a
 * number with NumberAt, which yields 0 instead of failing. Curves nest three separators: the bar
 * parts modes from key frames, '@' parts frames, and commas part the numbers within each. Writer
 * and reader of a type must keep the same component order, since the text carries no field names.
 */
#include "framework/data/JsonUtil.h"

#include "framework/core/Culture.h"
#include "framework/core/GeneralUtils.h"
#include "framework/core/SafeFormat.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr char COMPONENT_SEPARATOR = ',';
constexpr char CURVE_PART_SEPARATOR = '|';
constexpr char KEYFRAME_SEPARATOR = '@';

// Gives one part more than there are separators, so empty text yields one empty part and "1,,2"
// yields three. The parts are views into text, which must outlive them.
std::vector<std::string_view> Split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        const size_t hit = text.find(separator, start);
        parts.push_back(text.substr(start, hit == std::string_view::npos ? std::string_view::npos : hit - start));
        if (hit == std::string_view::npos)
            return parts;
        // After a trailing separator start equals the text's size, which find and substr both
        // accept, so "1," ends with an empty part.
        start = hit + 1;
    }
}

// Invariant on purpose: these texts are stored and exchanged, and under a culture with a decimal
// comma the current culture's numbers would run into the component separator.
template <class T>
T ParseNumber(std::string_view text)
{
    // Kept as a named local because digits points into it until the parse is over.
    const std::string trimmed = Basalt::GeneralUtils::Trim(text);
    std::string_view digits = trimmed;
    // from_chars does not accept a leading '+', so one is dropped: "+1.5" reads as 1.5.
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    T value {};
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole text must be consumed, so "1.5x" gives 0 rather than 1.5, and "1.0" read as an
    // integer gives 0 too. A number out of range for T also gives 0.
    if (error != std::errc() || end != digits.data() + digits.size())
        return T {};
    return value;
}

// The i-th part as a number, 0 when it is missing.
template <class T>
T NumberAt(const std::vector<std::string_view>& parts, size_t i)
{
    return i < parts.size() ? ParseNumber<T>(parts[i]) : T {};
}

// The views point into the string held by j, so j must stay alive and unchanged while they are
// used. Surplus parts are ignored by the callers: "1,2,3" read as a Vector2 gives 1 and 2.
std::vector<std::string_view> ComponentsOf(const nlohmann::json& j)
{
    if (!j.is_string())
        return {};
    return Split(j.get_ref<const std::string&>(), COMPONENT_SEPARATOR);
}

// With a decimal comma, 1.5 and 2 would be written "1,5,2" and read back as three components; the
// invariant form is "1.5,2".
template <Basalt::Formattable... A>
std::string Invariant(std::string_view format, const A&... args)
{
    return Basalt::SafeFormat(*Basalt::Culture::Invariant(), format, args...);
}

} // namespace

namespace nlohmann {

void adl_serializer<Platform::Vector2>::to_json(json& j, const Platform::Vector2& value)
{
    j = Invariant("{0},{1}", value.x, value.y);
}

void adl_serializer<Platform::Vector2>::from_json(const json& j, Platform::Vector2& value)
{
    const auto parts = ComponentsOf(j);
    value = Platform::Vector2(NumberAt<float>(parts, 0), NumberAt<float>(parts, 1));
}

void adl_serializer<Platform::Vector3>::to_json(json& j, const Platform::Vector3& value)
{
    j = Invariant("{0},{1},{2}", value.x, value.y, value.z);
}

void adl_serializer<Platform::Vector3>::from_json(const json& j, Platform::Vector3& value)
{
    const auto parts = ComponentsOf(j);
    value = Platform::Vector3(NumberAt<float>(parts, 0), NumberAt<float>(parts, 1), NumberAt<float>(parts, 2));
}

void adl_serializer<Platform::Quaternion>::to_json(json& j, const Platform::Quaternion& value)
{
    j = Invariant("{0},{1},{2},{3}", value.x, value.y, value.z, value.w);
}

void adl_serializer<Platform::Quaternion>::from_json(const json& j, Platform::Quaternion& value)
{
    const auto parts = ComponentsOf(j);
    value = Platform::Quaternion(NumberAt<float>(parts, 0), NumberAt<float>(parts, 1), NumberAt<float>(parts, 2),
                                 NumberAt<float>(parts, 3));
}

void adl_serializer<Platform::GameObject*>::to_json(json& j, Platform::GameObject*) { j = nullptr; }

// Overwrites whatever pointer the caller passed in without deleting the object.
void adl_serializer<Platform::GameObject*>::from_json(const json&, Platform::GameObject*& value) { value = nullptr; }

// Modes 1 and 2 with two frames at times 0 and 1, the second of value 5 and all else zero, give
// "1,2|0,0,0,0,0@1,5,0,0,0". Without frames the text ends at the bar: "1,2|".
void adl_serializer<Basalt::AnimationCurve>::to_json(json& j, const Basalt::AnimationCurve& value)
{
    // Pre-wrap first: that is the order every reader takes them in.
    std::string text = Invariant("{0},{1}", value.preWrapMode, value.postWrapMode);
    text += CURVE_PART_SEPARATOR;
    // Separators go between frames only, because a trailing '@' would read back as an extra
    // all-zero frame.
    bool first = true;
    for (const Basalt::Keyframe& key : value.keys) {
        if (!first)
            text += KEYFRAME_SEPARATOR;
        first = false;
        text += Invariant("{0},{1},{2},{3},{4}", key.time, key.value, key.inTangent, key.outTangent, key.tangentMode);
    }
    j = std::move(text);
}

void adl_serializer<Basalt::AnimationCurve>::from_json(const json& j, Basalt::AnimationCurve& value)
{
    // Resetting first means the early returns leave a defined curve, and new frames are not
    // appended to old ones.
    value = Basalt::AnimationCurve {};
    if (!j.is_string())
        return;
    const std::string& text = j.get_ref<const std::string&>();
    const size_t bar = text.find(CURVE_PART_SEPARATOR);
    // Without a bar, substr takes the whole text, so "1,2" still sets both modes and leaves the
    // curve without keys.
    const auto modes = Split(std::string_view(text).substr(0, bar), COMPONENT_SEPARATOR);
    value.preWrapMode = NumberAt<int32_t>(modes, 0);
    value.postWrapMode = NumberAt<int32_t>(modes, 1);
    if (bar == std::string::npos)
        return;
    const std::string_view keysText = std::string_view(text).substr(bar + 1);
    // A curve without key frames is written as nothing after the bar, not as one empty frame.
    if (Basalt::GeneralUtils::Trim(keysText).empty())
        return;
    // Frames keep their stored order and are not sorted by time. An empty piece between two '@'
    // becomes an all-zero frame.
    for (std::string_view keyText : Split(keysText, KEYFRAME_SEPARATOR)) {
        const auto parts = Split(keyText, COMPONENT_SEPARATOR);
        value.keys.push_back(Basalt::Keyframe { NumberAt<float>(parts, 0), NumberAt<float>(parts, 1),
                                                NumberAt<float>(parts, 2), NumberAt<float>(parts, 3),
                                                NumberAt<int32_t>(parts, 4) });
    }
}

} // namespace nlohmann
