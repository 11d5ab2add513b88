/*
 * Gives delegates readable type names, falling back to the raw name if demangling fails, and
 * process-wide callable ids from an atomic counter starting at 1.
 */
#include "platform/Delegate.h"

#include <cxxabi.h>

#include <cstdlib>

namespace Platform::Detail {

std::string DemangledName(const std::type_info& type)
{
    int status = 0;
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string result = (status == 0 && name) ? name : type.name();
    std::free(name);
    return result;
}

uint64_t NextCallableId()
{
    static std::atomic<uint64_t> s_next { 1 };
    return s_next.fetch_add(1, std::memory_order_relaxed);
}

} // namespace Platform::Detail
