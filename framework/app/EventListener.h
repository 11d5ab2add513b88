#pragma once
// EventListener<Callback>: a callback paired with the caller's user data.
//
// Two listeners are equal when their callbacks are equal (the same function on the same
// target) and their user data is the very same object (or both none), so registration
// lists can refuse duplicates and remove a registration by (callback, user data). A
// listener without a callback equals no other listener. Framework listener types derive
// from it and add a Fire(...) that passes the user data last:
//
//     using FocusChangedCallback = Platform::Delegate<void(bool, const Platform::UserData&)>;
//     struct FocusChangedListener : Basalt::EventListener<FocusChangedCallback> {
//         using EventListener::EventListener;
//         void Fire(bool focused) const { GetCallback()(focused, GetUserData()); }
//     };
#include "platform/Delegate.h"

#include <cstddef>
#include <functional>

namespace Basalt {

template <class Callback>
class EventListener {
public:
    EventListener() = default;
    EventListener(Callback callback, Platform::UserData userData = {})
        : m_callback(std::move(callback)), m_userData(std::move(userData)) {}

    const Callback& GetCallback() const { return m_callback; }
    void SetCallback(Callback callback) { m_callback = std::move(callback); }
    const Platform::UserData& GetUserData() const { return m_userData; }
    void SetUserData(Platform::UserData userData) { m_userData = std::move(userData); }

    bool Equals(const EventListener& other) const
    {
        if (this == &other)
            return true;
        if (!m_callback.IsSet() || !other.m_callback.IsSet())
            return false;
        return m_callback == other.m_callback && m_userData == other.m_userData;
    }
    bool operator==(const EventListener& other) const { return Equals(other); }

    // 23, then × 17 + the callback's hash, then × 17 + the user data's hash.
    size_t GetHashCode() const
    {
        size_t h = 23;
        if (m_callback.IsSet())
            h = h * 17 + m_callback.Hash();
        if (m_userData)
            h = h * 17 + std::hash<const void*>()(m_userData.Identity());
        return h;
    }

protected:
    Callback m_callback;
    Platform::UserData m_userData;
};

} // namespace Basalt
