#include "platform/Object.h"

namespace Platform {

namespace {
std::atomic<uint64_t> s_nextInstanceId { 1 };
}

Object::Object(std::string name)
    : m_instanceId(s_nextInstanceId.fetch_add(1, std::memory_order_relaxed))
    , m_name(std::move(name))
    , m_life(std::make_shared<Detail::Life>(this))
{
}

Object::~Object()
{
    MarkDestroyed();
}

} // namespace Platform
