// The counting operator new pairs malloc with free on purpose; GCC cannot see that and warns.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "bench/support/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<int64_t> g_allocations { 0 };
std::atomic<bool> g_counting { false };
} // namespace

void* operator new(std::size_t size)
{
    if (g_counting.load(std::memory_order_relaxed))
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace BenchSupport {

void StartCountingAllocations()
{
    g_allocations.store(0);
    g_counting.store(true);
}

int64_t StopCountingAllocations()
{
    g_counting.store(false);
    return g_allocations.load();
}

} // namespace BenchSupport
