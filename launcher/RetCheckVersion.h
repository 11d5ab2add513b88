#pragma once
// retCheckVersion: the version server's reply to "server/checkVersion", and the language
// records carried inside it.
//
//     std::string error;
//     std::optional<Morrow::retCheckVersion> reply = Morrow::retCheckVersion::Parse(body, &error);
//     if (!reply) ... not a reply: the game starts with what it has
//     std::string reward;
//     std::optional<std::string> notice = Morrow::HttpLangue::GetDescReward(reply->desc, reward);
//
// The reply is one JSON object. Members, in the server's order:
//   retcode    integer   0 success, else an error code (ServerConst.h)
//   desc       text      with retcode ERROR_MAINTAIN: a language record, the maintenance notice
//   ip         text      handed to the game code when an application update is offered
//   update     text      a language record, the application-update notice
//   updateURL  text      the new application build; "" when there is none. A reply without the
//                        member has none, which the version check treats like an address
//   resURL     text      base address of the resource packages
//   resDesc    text      "full size|incremental size", e.g. "80M|12M"
//   resVer     integer   the newest resource version
//   isFource   integer   1: the application update is mandatory
//   isTest     integer   not read by the launcher
// A missing member keeps its default (0, ""; none for updateURL); a null member counts as
// missing. Integers may also come as decimal texts ("3"), as some server stacks send them;
// they must fit 32 bits. Parse refuses anything that is not a JSON object, and members of
// another type (a text where a number belongs, an object where a text belongs), naming the
// member in `error`: such a reply would otherwise be acted on with made-up values.
//
// A language record (LangueDesc) is itself a JSON object, sent as text inside `desc` or
// `update`: { "zhCN": ..., "zhTW": ..., "enUS": ..., "reward": ... }, all texts, each
// defaulting to "". HttpLangue picks the text for the current locale (Basalt::Localization):
// zhCN for simplified Chinese, zhTW for traditional Chinese, enUS for every other locale.
//
// Parse is safe on any thread; the locale choice (ForCurrentLocale, HttpLangue) is main-thread
// only, like Basalt::Localization.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Morrow {

struct retCheckVersion {
    int32_t retcode = 0;
    std::string desc;
    std::string ip;
    std::string update;
    std::optional<std::string> updateURL;
    std::string resURL;
    std::string resDesc;
    int32_t resVer = 0;
    int32_t isFource = 0;
    int32_t isTest = 0;

    // The reply, or none (and the reason in `error`) when `text` is not one (see the top).
    static std::optional<retCheckVersion> Parse(std::string_view text, std::string* error = nullptr);
};

struct LangueDesc {
    std::string zhCN;
    std::string zhTW;
    std::string enUS;
    std::string reward;

    // The record, or none (and the reason in `error`) when `text` is not a JSON object of texts.
    static std::optional<LangueDesc> Parse(std::string_view text, std::string* error = nullptr);
    // The text for the current locale.
    const std::string& ForCurrentLocale() const;
};

class HttpLangue {
public:
    HttpLangue() = delete;

    // The record's text for the current locale, its bonus text in `reward`; none when `text` is
    // not a language record (`reward` is then left as it was).
    static std::optional<std::string> GetDescReward(std::string_view text, std::string& reward);
    // The same text without the reward.
    static std::optional<std::string> GetDesc(std::string_view text);
};

} // namespace Morrow
