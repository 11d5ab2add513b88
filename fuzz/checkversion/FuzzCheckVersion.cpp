// The version server's reply under arbitrary bytes. The rules of launcher/RetCheckVersion.h are
// applied here independently, member by member, to the same JSON document, and the parser must
// agree: a reply whose members all follow them is taken with exactly those values; any other is
// refused, with a reason that names an offending member. The language records carried in `desc`
// and `update` are held to the same standard, and a record that does not parse leaves the
// caller's reward text alone.
#include "launcher/RetCheckVersion.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Json = nlohmann::json;

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// A member absent or null keeps the default.
const Json* Present(const Json& object, const char* name)
{
    const auto found = object.find(name);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

// Why a document is refused: the members that break a rule.
struct Expectation {
    std::vector<std::string> offending;
    void Offends(const char* name) { offending.emplace_back(name); }
};

// An integer member: a JSON integer or a decimal text ("-12"), within 32 bits.
int32_t ExpectInt(const Json& object, const char* name, Expectation& e)
{
    const Json* value = Present(object, name);
    if (!value)
        return 0;
    long long wide = 0;
    if (value->is_number_unsigned()) {
        const uint64_t u = value->get<uint64_t>();
        if (u > uint64_t(std::numeric_limits<int32_t>::max())) {
            e.Offends(name);
            return 0;
        }
        return int32_t(u);
    }
    if (value->is_number_integer()) {
        wide = value->get<int64_t>();
    } else if (value->is_string()) {
        const std::string& text = value->get_ref<const std::string&>();
        const size_t first = text.starts_with('-') ? 1 : 0;
        if (text.size() == first || text.find_first_not_of("0123456789", first) != std::string::npos) {
            e.Offends(name);
            return 0;
        }
        // Saturates far beyond 32 bits, however many digits follow.
        for (size_t i = first; i < text.size(); ++i)
            wide = std::min(wide * 10 + (text[i] - '0'), 1ll << 40);
        if (first)
            wide = -wide;
    } else {
        e.Offends(name);
        return 0;
    }
    if (wide < std::numeric_limits<int32_t>::min() || wide > std::numeric_limits<int32_t>::max()) {
        e.Offends(name);
        return 0;
    }
    return int32_t(wide);
}

std::string ExpectText(const Json& object, const char* name, Expectation& e)
{
    const Json* value = Present(object, name);
    if (!value)
        return {};
    if (!value->is_string()) {
        e.Offends(name);
        return {};
    }
    return value->get<std::string>();
}

bool NamesOneOf(const std::string& error, const Expectation& e)
{
    for (const std::string& name : e.offending)
        if (error.find('"' + name + '"') != std::string::npos)
            return true;
    return false;
}

void CheckLanguageRecord(const std::string& text)
{
    const Json document = Json::parse(text, nullptr, false);
    Expectation e;
    Morrow::LangueDesc expected;
    const bool object = !document.is_discarded() && document.is_object();
    if (object) {
        expected.zhCN = ExpectText(document, "zhCN", e);
        expected.zhTW = ExpectText(document, "zhTW", e);
        expected.enUS = ExpectText(document, "enUS", e);
        expected.reward = ExpectText(document, "reward", e);
    }
    std::string error;
    const std::optional<Morrow::LangueDesc> record = Morrow::LangueDesc::Parse(text, &error);
    std::string reward = "\x01untouched";
    const std::optional<std::string> shown = Morrow::HttpLangue::GetDescReward(text, reward);
    Require(record.has_value() == shown.has_value());
    if (!object || !e.offending.empty()) {
        Require(!record && !error.empty());
        Require(!object || NamesOneOf(error, e));
        Require(reward == "\x01untouched");
        return;
    }
    Require(record.has_value());
    Require(record->zhCN == expected.zhCN && record->zhTW == expected.zhTW && record->enUS == expected.enUS
            && record->reward == expected.reward);
    Require(reward == expected.reward && *shown == record->ForCurrentLocale());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Json document = Json::parse(text.begin(), text.end(), nullptr, false);
    const bool object = !document.is_discarded() && document.is_object();

    Expectation e;
    Morrow::retCheckVersion expected;
    bool hasUpdateURL = false;
    if (object) {
        expected.retcode = ExpectInt(document, "retcode", e);
        expected.desc = ExpectText(document, "desc", e);
        expected.ip = ExpectText(document, "ip", e);
        expected.update = ExpectText(document, "update", e);
        hasUpdateURL = Present(document, "updateURL") != nullptr;
        expected.updateURL = ExpectText(document, "updateURL", e);
        expected.resURL = ExpectText(document, "resURL", e);
        expected.resDesc = ExpectText(document, "resDesc", e);
        expected.resVer = ExpectInt(document, "resVer", e);
        expected.isFource = ExpectInt(document, "isFource", e);
        expected.isTest = ExpectInt(document, "isTest", e);
    }

    std::string error;
    const std::optional<Morrow::retCheckVersion> reply = Morrow::retCheckVersion::Parse(text, &error);
    if (!object || !e.offending.empty()) {
        Require(!reply && !error.empty());
        Require(!object || NamesOneOf(error, e));
        return 0;
    }
    Require(reply.has_value());
    Require(reply->retcode == expected.retcode && reply->resVer == expected.resVer && reply->isFource == expected.isFource
            && reply->isTest == expected.isTest);
    Require(reply->desc == expected.desc && reply->ip == expected.ip && reply->update == expected.update
            && reply->resURL == expected.resURL && reply->resDesc == expected.resDesc);
    Require(reply->updateURL.has_value() == hasUpdateURL);
    Require(!hasUpdateURL || *reply->updateURL == *expected.updateURL);
    // Parsing needs no state: the same bytes give the same reply.
    const std::optional<Morrow::retCheckVersion> again = Morrow::retCheckVersion::Parse(text);
    Require(again && again->resVer == reply->resVer && again->resURL == reply->resURL);

    CheckLanguageRecord(reply->desc);
    CheckLanguageRecord(reply->update);
    return 0;
}
