/*
 * Holds a duplicate-free list of transform paths and answers whether a path is in it. Parsing
 * checks the whole JSON document before building a mask, so a bad entry yields null and no partial
 * mask; writing produces the same two keys that parsing reads.
 */
#include "platform/BodyMask.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace Platform {

BodyMask::BodyMask(std::string name, std::vector<std::string> paths) : Object(std::move(name))
{
    // The first of equal paths keeps its place: A, B, A becomes A, B. Each text is moved only
    // after the search has compared it.
    for (std::string& p : paths)
        if (std::find(m_paths.begin(), m_paths.end(), p) == m_paths.end())
            m_paths.push_back(std::move(p));
}

bool BodyMask::IsTransformActive(std::string_view path) const
{
    // Only the listed path itself matches: "Hips" in the list does not let "Hips/Spine" through.
    return std::find(m_paths.begin(), m_paths.end(), path) != m_paths.end();
}

namespace {
bool IsPath(const std::string& p)
{
    if (p.empty())
        return true; // the character itself
    if (p.front() == '/' || p.back() == '/')
        return false;
    // A doubled slash would mean an empty name, as in "Hips//Spine".
    return p.find("//") == std::string::npos;
}
} // namespace

std::unique_ptr<BodyMask> BodyMask::Parse(std::string_view assetName, std::string_view json, std::string* error)
{
    auto fail = [&](std::string why) -> std::unique_ptr<BodyMask> {
        if (error)
            *error = "body mask \"" + std::string(assetName) + "\": " + std::move(why);
        return nullptr;
    };
    // The false argument turns off exceptions, so broken JSON comes back as a discarded value,
    // tested below.
    const nlohmann::json doc = nlohmann::json::parse(json, nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        return fail("not a JSON object");
    const auto name = doc.find("name");
    if (name == doc.end() || !name->is_string() || name->get_ref<const std::string&>().empty())
        return fail("\"name\" must be a non-empty text");
    const auto list = doc.find("paths");
    if (list == doc.end() || !list->is_array())
        return fail("\"paths\" must be a list of texts");
    std::vector<std::string> paths;
    for (const auto& p : *list) {
        if (!p.is_string())
            return fail("\"paths\" must be a list of texts");
        if (!IsPath(p.get_ref<const std::string&>()))
            return fail("\"" + p.get<std::string>() + "\" is not a path of names");
        paths.push_back(p.get<std::string>());
    }
    // The mask is named by the document; the asset name serves only in error texts.
    return std::make_unique<BodyMask>(name->get<std::string>(), std::move(paths));
}

std::string BodyMask::ToJson() const
{
    // The ordered variant keeps insertion order, so the name is written before the paths.
    nlohmann::ordered_json doc;
    doc["name"] = Name();
    doc["paths"] = m_paths;
    return doc.dump();
}

} // namespace Platform
