#pragma once
// GraphicsResolution: a screen size, and the sorted list of the sizes the screen offers.
//
//     for (const auto& r : Basalt::GraphicsResolution::list()) ...   // filled once, sorted
//     Basalt::GraphicsResolution::add(1280, 720);                     // false when already listed
//
// Order: by x, then by y; compared with anything that is not a resolution (CompareTo with none),
// a resolution sorts after it. Equal when x and y are; the hash is hash(y) + 17 x hash(x) + 6647
// (hash of an int32 is the value itself). The list is filled from the screen's resolutions the
// first time it is asked for while empty, under a lock on the list (the emptiness test inside
// the lock, so two threads never fill it twice); add and the list itself share that lock.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Basalt {

class GraphicsResolution {
public:
    int32_t x = 0;
    int32_t y = 0;
    float aspectRatio = 0;

    GraphicsResolution() = default;
    GraphicsResolution(int32_t width, int32_t height);

    static std::vector<GraphicsResolution> list();
    static GraphicsResolution current();
    static GraphicsResolution create(int32_t width, int32_t height) { return { width, height }; }
    static bool add(int32_t width, int32_t height);
    // Empties the list (tests).
    static void ResetForTests();

    // < 0, 0, > 0; `other` null: this sorts after it (1).
    int CompareTo(const GraphicsResolution* other) const;
    bool Equals(const GraphicsResolution& other) const { return x == other.x && y == other.y; }
    int32_t GetHashCode() const;
    bool operator==(const GraphicsResolution& o) const { return Equals(o); }
    bool operator<(const GraphicsResolution& o) const { return CompareTo(&o) < 0; }
};

struct GraphicsResolutionHash {
    size_t operator()(const GraphicsResolution& r) const { return static_cast<size_t>(static_cast<uint32_t>(r.GetHashCode())); }
};

} // namespace Basalt
