/*
 * Reads animation clips from JSON, writes them back and keeps their events in order. Parse checks
 * the document key by key, passes the event list to ParseEvents and builds the clip once
 * everything has passed, so a caller gets a complete clip or null. The constructor and later
 * replacements both go through SetEvents, which keeps the events and their times as two lists that
 * match index by index. ResolveObjectReferences is a separate step after loading, since Parse
 * stores just the asset names.
 */
#include "platform/AnimationClip.h"

#include "platform/TypeRegistry.h"

#include <nlohmann/json.hpp>
#include <algorithm>
#include <cmath>
#include <limits>

namespace Platform {

AnimationClip::AnimationClip(std::string name, float length, bool loop, std::vector<AnimationEvent> events)
    : Object(std::move(name)), m_length(length), m_loop(loop)
{
    // Not set in the initializer list, because SetEvents also sorts the events and fills
    // m_eventTimes.
    SetEvents(std::move(events));
}

void AnimationClip::SetEvents(std::vector<AnimationEvent> events)
{
    // The sort is stable: times 0.5, 0.2, 0.5 become 0.2, then the first 0.5, then the second.
    std::stable_sort(events.begin(), events.end(),
                     [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
    m_events = std::move(events);
    // Rebuilt from the sorted list, so index i names the same event in both; without the clear,
    // the times of replaced events would stay in front.
    m_eventTimes.clear();
    for (const AnimationEvent& e : m_events)
        m_eventTimes.push_back(e.time);
}

void AnimationClip::ResolveObjectReferences(const std::function<Object*(const std::string&)>& resolve)
{
    // Times are untouched, so the order and m_eventTimes stay valid. A name that resolve answers
    // with null leaves the reference as it was, so a second call with another resolver can fill
    // the gaps.
    for (AnimationEvent& e : m_events)
        if (e.objectReferenceParameter)
            if (Object* found = resolve(*e.objectReferenceParameter))
                e.objectReference = Ref<Object>(found);
}

namespace {

// The events of a clip document; false with the reason when one is malformed.
bool ParseEvents(const nlohmann::json& list, double length, std::vector<AnimationEvent>& out, std::string& why)
{
    if (!list.is_array()) {
        why = "\"events\" must be a list";
        return false;
    }
    for (size_t i = 0; i < list.size(); ++i) {
        const nlohmann::json& e = list[i];
        const std::string at = "event " + std::to_string(i) + ": ";
        if (!e.is_object()) {
            why = at + "not an object";
            return false;
        }
        AnimationEvent evt;
        const auto time = e.find("time");
        // The type test comes first because get<double> throws on a value that is not a number.
        // Both ends are allowed: in a clip of length 2, times 0 and 2 pass and 2.1 fails.
        if (time == e.end() || !time->is_number() || !std::isfinite(time->get<double>()) || time->get<double>() < 0
            || time->get<double>() > length) {
            why = at + "\"time\" must be a number from 0 to the clip's length";
            return false;
        }
        evt.time = static_cast<float>(time->get<double>());
        const auto name = e.find("functionName");
        if (name == e.end() || !name->is_string() || name->get_ref<const std::string&>().empty()) {
            why = at + "\"functionName\" must be a non-empty text";
            return false;
        }
        evt.functionName = name->get<std::string>();
        if (const auto v = e.find("intParameter"); v != e.end()) {
            // Large whole numbers are held as unsigned 64-bit: 18446744073709551615 would read as
            // -1 through int64_t and pass the first two range tests, so the last test looks at the
            // unsigned value. A number written as 1.0 is refused, being held as a float.
            if (!v->is_number_integer() || v->get<int64_t>() < std::numeric_limits<int32_t>::min()
                || v->get<int64_t>() > std::numeric_limits<int32_t>::max()
                || (v->is_number_unsigned() && v->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))) {
                why = at + "\"intParameter\" must be a 32-bit whole number";
                return false;
            }
            evt.intParameter = static_cast<int32_t>(v->get<int64_t>());
        }
        if (const auto v = e.find("floatParameter"); v != e.end()) {
            // Compared as a double before it is narrowed: 1e39 does not fit a float, and
            // converting it would be undefined.
            if (!v->is_number() || !std::isfinite(v->get<double>()) || std::abs(v->get<double>()) > std::numeric_limits<float>::max()) {
                why = at + "\"floatParameter\" must be a number";
                return false;
            }
            evt.floatParameter = static_cast<float>(v->get<double>());
        }
        if (const auto v = e.find("stringParameter"); v != e.end()) {
            if (!v->is_string()) {
                why = at + "\"stringParameter\" must be a text";
                return false;
            }
            evt.stringParameter = v->get<std::string>();
        }
        // Null counts as absent, which is what ToJson writes for an event without a reference.
        if (const auto v = e.find("objectReferenceParameter"); v != e.end() && !v->is_null()) {
            if (!v->is_string() || v->get_ref<const std::string&>().empty()) {
                why = at + "\"objectReferenceParameter\" must be an asset name or null";
                return false;
            }
            evt.objectReferenceParameter = v->get<std::string>();
        }
        out.push_back(std::move(evt));
    }
    return true;
}

} // namespace

std::unique_ptr<AnimationClip> AnimationClip::Parse(std::string_view assetName, std::string_view json, std::string* error)
{
    auto fail = [&](std::string why) -> std::unique_ptr<AnimationClip> {
        if (error)
            *error = "animation clip \"" + std::string(assetName) + "\": " + std::move(why);
        return nullptr;
    };
    // The false turns off exceptions: broken JSON comes back as a discarded value and fails like
    // any other wrong document.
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
    // Written as a negation so that NaN fails too. Animator divides by the clip's length, so 0
    // must not get through.
    if (!FieldCodec::Read(*length, seconds) || !(seconds > 0) || seconds > 1e6f)
        return fail("\"length\" must be above 0 seconds and at most 1000000");
    bool loop = false;
    if (const auto l = doc.find("loop"); l != doc.end()) {
        if (!l->is_boolean())
            return fail("\"loop\" must be true or false");
        loop = l->get<bool>();
    }
    std::vector<AnimationEvent> events;
    if (const auto list = doc.find("events"); list != doc.end() && !list->is_null()) {
        std::string why;
        // Checked against the length as stored (a float), so what was accepted reads back.
        if (!ParseEvents(*list, seconds, events, why))
            return fail(std::move(why));
    }
    return std::make_unique<AnimationClip>(name->get<std::string>(), seconds, loop, std::move(events));
}

std::string AnimationClip::ToJson() const
{
    nlohmann::ordered_json doc;
    doc["name"] = Name();
    // Widened to double on the way out: 0.8 is written as 0.800000011920929, which reads back as
    // the same float.
    doc["length"] = m_length;
    doc["loop"] = m_loop;
    if (!m_events.empty()) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const AnimationEvent& e : m_events) {
            nlohmann::ordered_json j;
            j["time"] = e.time;
            j["functionName"] = e.functionName;
            j["intParameter"] = e.intParameter;
            j["floatParameter"] = e.floatParameter;
            j["stringParameter"] = e.stringParameter;
            if (e.objectReferenceParameter)
                j["objectReferenceParameter"] = *e.objectReferenceParameter;
            else
                j["objectReferenceParameter"] = nullptr;
            list.push_back(std::move(j));
        }
        doc["events"] = std::move(list);
    }
    return doc.dump();
}

} // namespace Platform
