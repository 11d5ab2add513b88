#include "launcher/RetCheckVersion.h"

#include "framework/data/Localization.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <limits>

namespace Morrow {

namespace {

using Json = nlohmann::json;

void SetError(std::string* error, std::string text)
{
    // Callers may pass no error target, so the readers hand the pointer on without checking it.
    if (error)
        *error = std::move(text);
}

// A refused value for the error text: a scalar as sent (cut short), a structure by its kind
// only. Printing a structure would recurse as deep as the sender nested it and can exhaust the
// stack; it would also copy an arbitrarily large value into the log.
std::string Describe(const Json& value)
{
    if (value.is_structured())
        return std::string("a JSON ") + value.type_name();
    std::string text = value.dump();
    if (text.size() > 64)
        text = text.substr(0, 60) + " ...";
    return text;
}

// A member that is absent or null: the default stays.
const Json* Member(const Json& object, const char* name)
{
    const auto found = object.find(name);
    if (found == object.end() || found->is_null())
        return nullptr;
    // Points into the caller's document and is valid only while that document lives unchanged.
    return &*found;
}

bool ReadText(const Json& object, const char* name, std::string& out, std::string* error)
{
    const Json* value = Member(object, name);
    if (!value)
        return true;
    // False is kept for a wrong type. An absent member has already returned true above, with out
    // untouched.
    if (!value->is_string()) {
        SetError(error, std::string("member \"") + name + "\" is a " + value->type_name() + ", not a text");
        return false;
    }
    out = value->get<std::string>();
    return true;
}

bool ReadInt(const Json& object, const char* name, int32_t& out, std::string* error)
{
    const Json* value = Member(object, name);
    if (!value)
        return true;
    int64_t wide = 0;
    bool ok = false;
    if (value->is_number_integer()) {
        if (value->is_number_unsigned()) {
            const uint64_t u = value->get<uint64_t>();
            ok = u <= uint64_t(std::numeric_limits<int32_t>::max());
            wide = int64_t(u);
        } else {
            wide = value->get<int64_t>();
            ok = true;
        }
    } else if (value->is_string()) {
        const std::string& text = value->get_ref<const std::string&>();
        const char* begin = text.data();
        const char* end = begin + text.size();
        const auto [stop, ec] = std::from_chars(begin, end, wide);
        ok = ec == std::errc() && stop == end && !text.empty();
    }
    if (ok && (wide < std::numeric_limits<int32_t>::min() || wide > std::numeric_limits<int32_t>::max()))
        ok = false;
    if (!ok) {
        SetError(error, std::string("member \"") + name + "\" is not a 32-bit integer: " + Describe(*value));
        return false;
    }
    out = int32_t(wide);
    return true;
}

std::optional<Json> ParseObject(std::string_view text, std::string* error)
{
    // The last argument turns exceptions off: malformed text yields a discarded value, which the
    // next check catches.
    Json document = Json::parse(text.begin(), text.end(), nullptr, false);
    if (document.is_discarded()) {
        SetError(error, "not JSON");
        return std::nullopt;
    }
    if (!document.is_object()) {
        SetError(error, std::string("a JSON ") + document.type_name() + ", not an object");
        return std::nullopt;
    }
    return document;
}

} // namespace

std::optional<retCheckVersion> retCheckVersion::Parse(std::string_view text, std::string* error)
{
    std::optional<Json> document = ParseObject(text, error);
    if (!document)
        return std::nullopt;
    const Json& o = *document;
    retCheckVersion reply;
    // Read into a local because ReadText fills a plain string, while the field must tell a missing
    // member from an empty one.
    std::string updateURL;
    const bool ok = ReadInt(o, "retcode", reply.retcode, error) && ReadText(o, "desc", reply.desc, error)
        && ReadText(o, "ip", reply.ip, error) && ReadText(o, "update", reply.update, error)
        && ReadText(o, "updateURL", updateURL, error) && ReadText(o, "resURL", reply.resURL, error)
        && ReadText(o, "resDesc", reply.resDesc, error) && ReadInt(o, "resVer", reply.resVer, error)
        && ReadInt(o, "isFource", reply.isFource, error) && ReadInt(o, "isTest", reply.isTest, error);
    if (!ok)
        return std::nullopt;
    // Set only when the member is present and not null, so "" from the server stays distinct from
    // none.
    if (Member(o, "updateURL"))
        reply.updateURL = std::move(updateURL);
    return reply;
}

std::optional<LangueDesc> LangueDesc::Parse(std::string_view text, std::string* error)
{
    std::optional<Json> document = ParseObject(text, error);
    if (!document)
        return std::nullopt;
    LangueDesc record;
    const bool ok = ReadText(*document, "zhCN", record.zhCN, error) && ReadText(*document, "zhTW", record.zhTW, error)
        && ReadText(*document, "enUS", record.enUS, error) && ReadText(*document, "reward", record.reward, error);
    if (!ok)
        return std::nullopt;
    return record;
}

const std::string& LangueDesc::ForCurrentLocale() const
{
    switch (Basalt::Localization::GetLocale()) {
    case Basalt::Locale::zhCN: return zhCN;
    case Basalt::Locale::zhTW: return zhTW;
    default: return enUS;
    }
}

std::optional<std::string> HttpLangue::GetDescReward(std::string_view text, std::string& reward)
{
    std::optional<LangueDesc> record = LangueDesc::Parse(text);
    if (!record)
        return std::nullopt;
    // Written only after the parse succeeded, which leaves the caller's text alone on failure.
    reward = record->reward;
    // ForCurrentLocale returns a reference into the local record; the optional copies the text
    // before that record is destroyed.
    return record->ForCurrentLocale();
}

std::optional<std::string> HttpLangue::GetDesc(std::string_view text)
{
    std::string reward;
    return GetDescReward(text, reward);
}

} // namespace Morrow
