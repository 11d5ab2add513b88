/*
 * Creates each object's life record with a fresh id; the destructor nulls the record's pointer for
 * weak handles.
 */
#include "platform/Object.h"

namespace Platform {

namespace {
std::atomic<uint64_t> s_nextInstanceId { 1 };
}

Object::Object(std::string name)
    : m_life(new Detail::Life(this))
{
    m_life->id = s_nextInstanceId.fetch_add(1, std::memory_order_relaxed);
    m_life->name = std::move(name);
}

Object::~Object()
{
    MarkDestroyed();
}

} // namespace Platform
