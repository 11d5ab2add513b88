/*
 * Holds the fixed table of option types and defaults, and the listener lists and value store
 * behind Options. Type, default and description queries all look up one row of the table, while
 * values are passed to the installed store and never touch the table. Listeners live in one list
 * per option plus a global list, and a list is removed from the map when its last listener goes.
 * Writing a value does not notify anyone: FireChangedEvent is a separate call.
 */
#include "framework/data/Options.h"

#include "framework/diagnostics/Log.h"

#include <algorithm>

namespace Basalt {

namespace {

// An empty defaultValue means that the table has no default, which differs from a default of zero
// or false. The value's kind need not match type, as the LOCAL_TUTORIAL_PROGRESS row shows.
struct OptionRow {
    Option option;
    OptionType type;
    std::optional<OptionValue> defaultValue;
};

const std::vector<OptionRow>& Rows()
{
    using O = Option;
    using T = OptionType;
    // The literal's C++ type picks the variant's kind, so 0.85f is stored as a float and int32_t {
    // 1 } as a 32-bit integer. Rows are found by their option, not by position, so a new option
    // needs a row but not a particular place.
    static const std::vector<OptionRow> s_rows = {
        { O::CLIENT_OPTIONS_VERSION, T::Int, std::nullopt },
        { O::SERVER_OPTIONS_VERSION, T::Int, std::nullopt },
        { O::HUD, T::Bool, true },
        { O::LOCALE, T::String, std::nullopt },
        { O::ERROR_SCREEN, T::Bool, true },
        { O::TOUCH_MODE, T::Bool, false },
        { O::CURSOR, T::Bool, true },
        { O::SOUND, T::Bool, true },
        { O::MUSIC, T::Bool, true },
        { O::SOUND_VOLUME, T::Float, 0.85f },
        { O::MUSIC_VOLUME, T::Float, 0.5f },
        { O::BACKGROUND_SOUND, T::Bool, true },
        { O::GFX_WIDTH, T::Int, std::nullopt },
        { O::GFX_HEIGHT, T::Int, std::nullopt },
        { O::GFX_FULLSCREEN, T::Bool, std::nullopt },
        { O::GFX_QUALITY, T::Int, int32_t { 1 } },
        { O::GFX_WIN_CAMERA_CLEAR, T::Bool, std::nullopt },
        { O::GFX_TARGET_FRAME_RATE, T::Int, std::nullopt },
        { O::GFX_MSAA, T::Int, std::nullopt },
        { O::GFX_FXAA, T::Bool, std::nullopt },
        { O::GFX_VSYNC, T::Int, std::nullopt },
        { O::GFX_WIN_POSX, T::Int, std::nullopt },
        { O::GFX_WIN_POSY, T::Int, std::nullopt },
        { O::RECONNECT, T::Bool, true },
        { O::RECONNECT_TIMEOUT, T::Float, 60.0f },
        { O::RECONNECT_RETRY_TIME, T::Float, 5.0f },
        { O::PREFERRED_CDN_INDEX, T::Int, std::nullopt },
        { O::LAST_SCENE_MODE, T::Int, std::nullopt },
        { O::LOCAL_TUTORIAL_PROGRESS, T::Long, int32_t { 0 } }, // the table stores a 32-bit 0
        { O::LAST_FAILED_DOP_VERSION, T::Int, std::nullopt },
        { O::TUTORIAL_LOST_PROGRESS, T::Int, int32_t { 0 } },
    };
    return s_rows;
}

const OptionRow* RowOf(Option option)
{
    // A linear search over 31 rows. The returned pointer stays valid because the table is const
    // and lives until the program ends.
    for (const OptionRow& row : Rows())
        if (row.option == option)
            return &row;
    return nullptr;
}

OptionValue ZeroOf(OptionType type)
{
    switch (type) {
    case OptionType::Bool: return false;
    case OptionType::Int: return int32_t { 0 };
    case OptionType::Long: return int64_t { 0 };
    case OptionType::ULong: return uint64_t { 0 };
    case OptionType::Float: return 0.0f;
    case OptionType::String: return std::string();
    }
    // Reached just for a type outside the enumeration.
    return false;
}

template <class List, class Listener> bool AddOnce(List& list, Listener listener)
{
    // Refuses a listener equal to one already in the list, which keeps registration order and lets
    // the unregister methods erase a single match.
    if (std::find(list.begin(), list.end(), listener) != list.end())
        return false;
    list.push_back(std::move(listener));
    return true;
}

} // namespace

std::optional<OptionType> OptionDataTables::TypeOf(Option option)
{
    const OptionRow* row = RowOf(option);
    return row ? std::optional(row->type) : std::nullopt;
}

std::optional<OptionValue> OptionDataTables::DefaultOf(Option option)
{
    const OptionRow* row = RowOf(option);
    // None can mean an unknown option or a known one without a default; TypeOf tells the two
    // apart.
    return row ? row->defaultValue : std::nullopt;
}

std::optional<OptionDescriptionAttribute> OptionDescription(Option option)
{
    const OptionRow* row = RowOf(option);
    if (!row)
        return std::nullopt;
    // Three options describe a value other than the table's: LOCALE has no default there,
    // GFX_QUALITY has 1 there and 0 here, and LOCAL_TUTORIAL_PROGRESS has a 32-bit 0 there and a
    // 64-bit one here.
    if (option == Option::LOCALE)
        return OptionDescriptionAttribute { row->type, std::string("testLocale") };
    if (option == Option::GFX_QUALITY)
        return OptionDescriptionAttribute { row->type, int32_t { 0 } };
    if (option == Option::LOCAL_TUTORIAL_PROGRESS)
        return OptionDescriptionAttribute { row->type, int64_t { 0 } };
    // SOUND_VOLUME gives its table default 0.85; GFX_WIDTH has none, so ZeroOf(Int) supplies a
    // 32-bit 0.
    return OptionDescriptionAttribute { row->type, row->defaultValue.value_or(ZeroOf(row->type)) };
}

Options& Options::Get()
{
    static Options s_instance;
    return s_instance;
}

std::optional<OptionType> Options::GetOptionType(Option option) const
{
    std::optional<OptionType> type = OptionDataTables::TypeOf(option);
    if (!type)
        Log::System().Error("Options.GetOptionType() - {0} does not have an option type!", EnumUtils::GetName(option));
    return type;
}

void Options::SetValue(Option option, const OptionValue& value)
{
    // Without a store the value is dropped silently. Listeners are not called in either case.
    if (m_store)
        m_store->Set(option, value);
}

bool Options::RegisterChangedListener(Option option, ChangedCallback callback, Platform::UserData userData)
{
    // The index operator creates the list on an option's first registration. A new list has no
    // duplicate to refuse, so it never stays empty.
    return AddOnce(m_changedListeners[static_cast<int32_t>(option)], ChangedListener(std::move(callback), std::move(userData)));
}

bool Options::UnregisterChangedListener(Option option, const ChangedCallback& callback, const Platform::UserData& userData)
{
    auto it = m_changedListeners.find(static_cast<int32_t>(option));
    if (it == m_changedListeners.end())
        return false;
    auto& list = it->second;
    // Builds a temporary listener to compare with, so the caller must pass the same callback and
    // user data as at registration.
    auto found = std::find(list.begin(), list.end(), ChangedListener(callback, userData));
    if (found == list.end())
        return false;
    list.erase(found);
    // HasListeners tests just for the key, so an empty list left in the map would make it answer
    // true.
    if (list.empty())
        m_changedListeners.erase(it);
    return true;
}

bool Options::RegisterGlobalChangedListener(ChangedCallback callback, Platform::UserData userData)
{
    return AddOnce(m_globalChangedListeners, ChangedListener(std::move(callback), std::move(userData)));
}

bool Options::UnregisterGlobalChangedListener(const ChangedCallback& callback, const Platform::UserData& userData)
{
    auto found = std::find(m_globalChangedListeners.begin(), m_globalChangedListeners.end(), ChangedListener(callback, userData));
    if (found == m_globalChangedListeners.end())
        return false;
    m_globalChangedListeners.erase(found);
    return true;
}

void Options::FireChangedEvent(Option option, const std::optional<OptionValue>& prevValue, bool existed) const
{
    if (auto it = m_changedListeners.find(static_cast<int32_t>(option)); it != m_changedListeners.end()) {
        // The copy is needed because a callback may unregister and so erase this list and its map
        // entry during the loop. A listener removed meanwhile is still called from the copy.
        const std::vector<ChangedListener> snapshot = it->second;
        for (const ChangedListener& listener : snapshot)
            listener.Fire(option, prevValue, existed);
    }
    // Copied after the option's own listeners have run, so a global listener that one of them adds
    // is called in this same round, and one they remove is not.
    const std::vector<ChangedListener> global = m_globalChangedListeners;
    for (const ChangedListener& listener : global)
        listener.Fire(option, prevValue, existed);
}

void Options::RemoveListeners(Option option, const std::optional<OptionValue>& prevValue)
{
    // Fires before erasing, so that the option's listeners hear of the removal; existed is passed
    // as true. Global listeners are called too but stay registered.
    FireChangedEvent(option, prevValue, true);
    // Erases by key, not through an iterator, since callbacks may have changed the map. A listener
    // they registered for this option during the call goes as well.
    m_changedListeners.erase(static_cast<int32_t>(option));
}

void Options::ResetForTests()
{
    m_changedListeners.clear();
    m_globalChangedListeners.clear();
    m_store.reset();
}

} // namespace Basalt
