#include "framework/core/Culture.h"

#include <mutex>
#include <utility>

namespace Basalt {

namespace {

// The current culture behind a mutex held only for a pointer copy. (GCC 12's
// std::atomic<std::shared_ptr> guards its pointer with a lock bit ThreadSanitizer cannot see, so
// a plain mutex keeps the threaded tests' reports clean at the same cost.)
struct CurrentSlot {
    std::mutex m_lock;
    std::shared_ptr<const ICulture> m_culture = Culture::Invariant();
};

CurrentSlot& Slot()
{
    // A function-local static so that formatting during other static initialisers is safe.
    static CurrentSlot s_slot;
    return s_slot;
}

} // namespace

Culture::Culture(std::string name, NumberFormat numbers)
    : m_name(std::move(name))
    , m_numbers(std::move(numbers))
{ }

const std::shared_ptr<const ICulture>& Culture::Invariant()
{
    static const std::shared_ptr<const ICulture> s_invariant
        = std::make_shared<const Culture>(std::string(), NumberFormat {});
    return s_invariant;
}

std::shared_ptr<const ICulture> Culture::Current()
{
    CurrentSlot& slot = Slot();
    const std::lock_guard<std::mutex> hold(slot.m_lock);
    return slot.m_culture;
}

void Culture::SetCurrent(std::shared_ptr<const ICulture> culture)
{
    if (!culture)
        culture = Invariant();
    CurrentSlot& slot = Slot();
    {
        const std::lock_guard<std::mutex> hold(slot.m_lock);
        slot.m_culture.swap(culture);
    }
    // The previous culture is released here, outside the lock.
}

} // namespace Basalt
