#include "platform/Component.h"

#include <cstdlib>
#include <new>
#include <vector>

namespace Platform {

namespace {
// Size classes of 16 bytes up to 1 KiB; larger components use the general heap.
constexpr std::size_t GRANULE = 16;
constexpr std::size_t MAX_POOLED = 1024;
constexpr std::size_t CLASSES = MAX_POOLED / GRANULE;
constexpr std::size_t SLAB_BYTES = 64 * 1024;

struct FreeNode {
    FreeNode* next;
};

struct Pools {
    FreeNode* free[CLASSES] = {};
    char* cursor[CLASSES] = {};
    char* end[CLASSES] = {};
    std::vector<void*> slabs;
    ~Pools()
    {
        for (void* s : slabs)
            std::free(s);
    }
};

Pools& GetPools()
{
    // Never destroyed: components of static objects may be freed during exit.
    static Pools* p = new Pools();
    return *p;
}

// Rounds up to whole granules: 72 bytes gives class 4, whose blocks are 80 bytes.
std::size_t ClassOf(std::size_t size) { return (size + GRANULE - 1) / GRANULE - 1; }
} // namespace

void* Component::operator new(std::size_t size)
{
    if (size > MAX_POOLED)
        return ::operator new(size);
    auto& p = GetPools();
    std::size_t c = ClassOf(size);
    if (FreeNode* n = p.free[c]) {
        p.free[c] = n->next;
        return n;
    }
    std::size_t bytes = (c + 1) * GRANULE;
    // The null test first: adding to the null cursor of an unused class is undefined.
    if (!p.cursor[c] || bytes > static_cast<std::size_t>(p.end[c] - p.cursor[c])) {
        void* slab = std::aligned_alloc(64, SLAB_BYTES);
        if (!slab)
            throw std::bad_alloc();
        p.slabs.push_back(slab);
        p.cursor[c] = static_cast<char*>(slab);
        p.end[c] = p.cursor[c] + SLAB_BYTES;
    }
    void* out = p.cursor[c];
    p.cursor[c] += bytes;
    return out;
}

void Component::operator delete(void* ptr, std::size_t size) noexcept
{
    if (!ptr)
        return;
    if (size > MAX_POOLED) {
        ::operator delete(ptr);
        return;
    }
    auto& p = GetPools();
    auto* n = static_cast<FreeNode*>(ptr);
    std::size_t c = ClassOf(size);
    // The link overwrites the dead component's first bytes, so size must give the same class as at
    // allocation.
    n->next = p.free[c];
    p.free[c] = n;
}

} // namespace Platform
