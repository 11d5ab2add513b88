#pragma once
// The listener list of a control's notification (a button's onClick, a toggle's or a
// slider's onValueChanged).
//
//     button->onClick.AddListener(Platform::Delegate<void()>(this, &Dialog::OnConfirm));
//     auto tap = Platform::Delegate<void()>::Lambda([&] { ++taps; });
//     button->onClick.AddListener(tap);
//     button->onClick.RemoveListener(tap);   // by identity: same function, same target
//
// Listeners run in the order they were added. A listener whose target object was
// destroyed is skipped. A listener that raises an error is reported on the console's
// exception channel and the following listeners still run, so one faulty handler does not
// silence a control. Adding or removing during a notification takes effect from the next.
#include "platform/Console.h"
#include "platform/Delegate.h"

#include <cstddef>
#include <exception>

namespace Platform::Ui {

template <class... A>
class Listeners {
public:
    using Listener = Delegate<void(A...)>;

    void AddListener(const Listener& listener) { m_event.Subscribe(listener); }
    // Removes the last added listener equal to this one; false when there was none.
    bool RemoveListener(const Listener& listener) { return m_event.Unsubscribe(listener); }
    void RemoveAllListeners() { m_event.Clear(); }
    size_t ListenerCount() const { return m_event.Count(); }

    void Invoke(A... args) const
    {
        auto list = m_event.Snapshot();
        for (const auto& listener : *list) {
            if (!listener.IsValid())
                continue;
            try {
                listener(args...);
            } catch (...) {
                Console::LogException(std::current_exception());
            }
        }
    }

private:
    Event<A...> m_event;
};

} // namespace Platform::Ui
