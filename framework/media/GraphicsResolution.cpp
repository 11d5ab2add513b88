/*
 * Keeps one process-wide, sorted list of screen sizes without duplicates, shared by all callers
 * behind a mutex. list() fills it from the platform's screen modes when it is empty and returns a
 * copy, and add() puts in a further size; both insert through AddLocked.
 */
#include "framework/media/GraphicsResolution.h"

#include "platform/Screen.h"

#include <algorithm>
#include <mutex>

namespace Basalt {

namespace {

struct ResolutionList {
    std::mutex lock;
    std::vector<GraphicsResolution> resolutions;
};

ResolutionList& Resolutions()
{
    static ResolutionList s_list;
    return s_list;
}

// The caller must hold the lock. The binary search works only on a sorted list, so each insertion
// is followed by a sort; a size already present changes nothing and returns false.
bool AddLocked(std::vector<GraphicsResolution>& list, int32_t width, int32_t height)
{
    const GraphicsResolution r(width, height);
    if (std::binary_search(list.begin(), list.end(), r))
        return false;
    list.push_back(r);
    std::sort(list.begin(), list.end());
    return true;
}

} // namespace

GraphicsResolution::GraphicsResolution(int32_t width, int32_t height)
    : x(width)
    , y(height)
    , aspectRatio(height != 0 ? static_cast<float>(width) / static_cast<float>(height) : 0.0f)
{
}

std::vector<GraphicsResolution> GraphicsResolution::list()
{
    ResolutionList& l = Resolutions();
    std::lock_guard guard(l.lock);
    if (l.resolutions.empty())
        for (const Platform::Resolution& r : Platform::Screen::Resolutions())
            AddLocked(l.resolutions, r.width, r.height);
    return l.resolutions;
}

GraphicsResolution GraphicsResolution::current() { return { Platform::Screen::Width(), Platform::Screen::Height() }; }

bool GraphicsResolution::add(int32_t width, int32_t height)
{
    ResolutionList& l = Resolutions();
    std::lock_guard guard(l.lock);
    return AddLocked(l.resolutions, width, height);
}

void GraphicsResolution::ResetForTests()
{
    ResolutionList& l = Resolutions();
    std::lock_guard guard(l.lock);
    l.resolutions.clear();
}

// Width decides before height, so 1280x720 comes before 1280x800, and a null argument sorts before
// every size.
int GraphicsResolution::CompareTo(const GraphicsResolution* other) const
{
    if (!other)
        return 1;
    if (x != other->x)
        return x < other->x ? -1 : 1;
    if (y != other->y)
        return y < other->y ? -1 : 1;
    return 0;
}

// For 1920x1080 the sum is 1080 + 32640 + 6647 = 40367.
int32_t GraphicsResolution::GetHashCode() const
{
    // Wrapping arithmetic, as the hash of a 32-bit value is.
    const uint32_t h = static_cast<uint32_t>(y) + 17u * static_cast<uint32_t>(x) + 6647u;
    return static_cast<int32_t>(h);
}

} // namespace Basalt
