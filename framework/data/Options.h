#pragma once

// Options: the named game options, their value types and defaults, and change listeners.
//
//   auto volume = Basalt::Options::Get().GetValue<float>(Basalt::Option::SOUND_VOLUME, 0.7f);   // 0.7
//   Basalt::Options::Get().RegisterChangedListener(Basalt::Option::HUD, callback);
//
// Options keeps no values of its own: a read answers the zero value of its type (0, false,
// none) or the caller's default, and SetValue is accepted and dropped. A game that keeps option
// values installs a store (SetValueStore); reads then answer what the store holds for the option
// when it holds a value of the asked type, writes go to it, and everything else stays as above.
// The listener lists are kept in registration order, duplicates refused; FireChangedEvent calls a
// snapshot of the option's listeners, then a snapshot of the global ones (a listener may
// unregister itself or others while being called). Nothing in the framework fires them.
//
// OptionDataTables holds each option's type and, where it has one, its default;
// OptionDescription gives the description values (the same types; defaults zero or false where
// the table has none, except LOCALE "testLocale" and GFX_QUALITY 0). Main thread only.

#include "framework/app/EventListener.h"
#include "framework/core/EnumUtils.h"
#include "platform/Delegate.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace Basalt {

enum class Option : int32_t {
    CLIENT_OPTIONS_VERSION = 0,
    SERVER_OPTIONS_VERSION = 1,
    HUD = 2,
    LOCALE = 3,
    ERROR_SCREEN = 4,
    TOUCH_MODE = 5,
    CURSOR = 6,
    SOUND = 7,
    MUSIC = 8,
    SOUND_VOLUME = 9,
    MUSIC_VOLUME = 10,
    BACKGROUND_SOUND = 11,
    GFX_WIDTH = 12,
    GFX_HEIGHT = 13,
    GFX_FULLSCREEN = 14,
    GFX_QUALITY = 15,
    GFX_WIN_CAMERA_CLEAR = 16,
    GFX_TARGET_FRAME_RATE = 17,
    GFX_MSAA = 18,
    GFX_FXAA = 19,
    GFX_VSYNC = 20,
    GFX_WIN_POSX = 21,
    GFX_WIN_POSY = 22,
    RECONNECT = 23,
    RECONNECT_TIMEOUT = 24,
    RECONNECT_RETRY_TIME = 25,
    PREFERRED_CDN_INDEX = 26,
    LAST_SCENE_MODE = 27,
    LOCAL_TUTORIAL_PROGRESS = 28,
    LAST_FAILED_DOP_VERSION = 29,
    TUTORIAL_LOST_PROGRESS = 30,
};

template <> struct EnumInfo<Option> {
    static constexpr std::string_view FULL_NAME = "Basalt.Option";
    static constexpr std::pair<std::string_view, Option> VALUES[] = {
        { "CLIENT_OPTIONS_VERSION", Option::CLIENT_OPTIONS_VERSION }, { "SERVER_OPTIONS_VERSION", Option::SERVER_OPTIONS_VERSION },
        { "HUD", Option::HUD }, { "LOCALE", Option::LOCALE }, { "ERROR_SCREEN", Option::ERROR_SCREEN },
        { "TOUCH_MODE", Option::TOUCH_MODE }, { "CURSOR", Option::CURSOR }, { "SOUND", Option::SOUND },
        { "MUSIC", Option::MUSIC }, { "SOUND_VOLUME", Option::SOUND_VOLUME }, { "MUSIC_VOLUME", Option::MUSIC_VOLUME },
        { "BACKGROUND_SOUND", Option::BACKGROUND_SOUND }, { "GFX_WIDTH", Option::GFX_WIDTH }, { "GFX_HEIGHT", Option::GFX_HEIGHT },
        { "GFX_FULLSCREEN", Option::GFX_FULLSCREEN }, { "GFX_QUALITY", Option::GFX_QUALITY },
        { "GFX_WIN_CAMERA_CLEAR", Option::GFX_WIN_CAMERA_CLEAR }, { "GFX_TARGET_FRAME_RATE", Option::GFX_TARGET_FRAME_RATE },
        { "GFX_MSAA", Option::GFX_MSAA }, { "GFX_FXAA", Option::GFX_FXAA }, { "GFX_VSYNC", Option::GFX_VSYNC },
        { "GFX_WIN_POSX", Option::GFX_WIN_POSX }, { "GFX_WIN_POSY", Option::GFX_WIN_POSY }, { "RECONNECT", Option::RECONNECT },
        { "RECONNECT_TIMEOUT", Option::RECONNECT_TIMEOUT }, { "RECONNECT_RETRY_TIME", Option::RECONNECT_RETRY_TIME },
        { "PREFERRED_CDN_INDEX", Option::PREFERRED_CDN_INDEX }, { "LAST_SCENE_MODE", Option::LAST_SCENE_MODE },
        { "LOCAL_TUTORIAL_PROGRESS", Option::LOCAL_TUTORIAL_PROGRESS }, { "LAST_FAILED_DOP_VERSION", Option::LAST_FAILED_DOP_VERSION },
        { "TUTORIAL_LOST_PROGRESS", Option::TUTORIAL_LOST_PROGRESS },
    };
};

// The kinds an option value has, and the kinds "options.txt" stores.
enum class OptionType : int32_t { Bool, Int, Long, ULong, Float, String };
using OptionValue = std::variant<bool, int32_t, int64_t, uint64_t, float, std::string>;

class OptionDataTables final {
public:
    OptionDataTables() = delete;
    // The option's value type; none for a value outside the enumeration.
    static std::optional<OptionType> TypeOf(Option option);
    // The table's default; none where it has none.
    static std::optional<OptionValue> DefaultOf(Option option);
};

struct OptionDescriptionAttribute {
    OptionType DataType;
    OptionValue Value;
};
// The option's description values; none for a value outside the enumeration.
std::optional<OptionDescriptionAttribute> OptionDescription(Option option);

// What a game that keeps option values supplies (see the top).
class OptionValueStore {
public:
    virtual ~OptionValueStore() = default;
    virtual std::optional<OptionValue> Get(Option option) const = 0;
    virtual void Set(Option option, const OptionValue& value) = 0;
};

class Options final {
public:
    static constexpr std::string_view DEPRECATED_NAME_PREFIX = "DEPRECATED";

    using ChangedCallback
        = Platform::Delegate<void(Option option, const std::optional<OptionValue>& prevValue, bool existed, const Platform::UserData& userData)>;
    struct ChangedListener : EventListener<ChangedCallback> {
        using EventListener::EventListener;
        void Fire(Option option, const std::optional<OptionValue>& prevValue, bool existed) const
        {
            GetCallback()(option, prevValue, existed, GetUserData());
        }
    };

    static Options& Get();

    // The type from OptionDataTables; none (with "Options.GetOptionType() - {0} does not have an
    // option type!" on System at Error) for a value outside the enumeration.
    std::optional<OptionType> GetOptionType(Option option) const;
    bool HasOption(Option) const { return true; }

    // T is bool, int32_t, int64_t, uint64_t, float or std::optional<std::string>.
    template <class T> T GetValue(Option option) const { return GetValue<T>(option, T {}); }
    template <class T> T GetValue(Option option, T defValue) const;
    void SetValue(Option option, const OptionValue& value);

    bool RegisterChangedListener(Option option, ChangedCallback callback, Platform::UserData userData = {});
    bool UnregisterChangedListener(Option option, const ChangedCallback& callback, const Platform::UserData& userData = {});
    bool RegisterGlobalChangedListener(ChangedCallback callback, Platform::UserData userData = {});
    bool UnregisterGlobalChangedListener(const ChangedCallback& callback, const Platform::UserData& userData = {});
    bool HasListeners(Option option) const { return m_changedListeners.contains(static_cast<int32_t>(option)); }

    void FireChangedEvent(Option option, const std::optional<OptionValue>& prevValue, bool existed) const;
    void RemoveListeners(Option option, const std::optional<OptionValue>& prevValue);

    void SetValueStore(std::shared_ptr<OptionValueStore> store) { m_store = std::move(store); }
    // What the store holds for the option; none without a store or a value (an option counts as
    // set exactly when this answers a value).
    std::optional<OptionValue> StoredValue(Option option) const { return m_store ? m_store->Get(option) : std::nullopt; }
    // Every listener and the store dropped (tests).
    void ResetForTests();

private:
    Options() = default;

    std::map<int32_t, std::vector<ChangedListener>> m_changedListeners;
    std::vector<ChangedListener> m_globalChangedListeners;
    std::shared_ptr<OptionValueStore> m_store;
};

template <class T> T Options::GetValue(Option option, T defValue) const
{
    if (!m_store)
        return defValue;
    const std::optional<OptionValue> held = m_store->Get(option);
    if (!held)
        return defValue;
    if constexpr (std::is_same_v<T, std::optional<std::string>>) {
        if (const auto* text = std::get_if<std::string>(&*held))
            return *text;
    } else if (const auto* value = std::get_if<T>(&*held)) {
        return *value;
    }
    return defValue;
}

} // namespace Basalt
