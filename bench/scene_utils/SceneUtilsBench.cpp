// SceneUtils::FindChild against the plainest search there is, in one process.
//
//   bench_scene_utils [runs]
//
// A hierarchy of 10,000 objects (every object has up to four children, filled level by level),
// each with its own name. Both searches look for the last object in depth-first order, so both
// visit every object:
//   ours      SceneUtils::FindChild(root, name)
//   baseline  a recursive walk over Transform::Children() comparing names
// Prints the medians per search and "ratio find_child/hand_dfs <value>": above 1 FindChild is
// slower. Target: at most 1.2.
#include "framework/assets/SceneUtils.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "bench/support/Median.h"

using BenchSupport::Median;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int OBJECTS = 10'000;
constexpr int SEARCHES = 200;

const Platform::Transform* HandDfs(const Platform::Transform* t, std::string_view name)
{
    if (t->GetGameObject().Name() == name)
        return t;
    for (const Platform::Transform* child : t->Children())
        if (const Platform::Transform* found = HandDfs(child, name))
            return found;
    return nullptr;
}

const Platform::Transform* LastInDfs(const Platform::Transform* t)
{
    while (t->ChildCount() > 0)
        t = t->GetChild(t->ChildCount() - 1);
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    Platform::ManualClock clock;
    Platform::Engine engine({ .clock = &clock });
    Platform::GameObject* root = Platform::GameObject::Create("Object0");
    std::deque<Platform::GameObject*> open { root };
    for (int i = 1; i < OBJECTS; ++i) {
        Platform::GameObject* parent = open.front();
        Platform::GameObject* child = Platform::GameObject::Create("Object" + std::to_string(i), parent);
        open.push_back(child);
        if (parent->GetTransform().ChildCount() == 4)
            open.pop_front();
    }
    const std::string target = LastInDfs(&root->GetTransform())->GetGameObject().Name();

    std::vector<double> ours, base;
    const void* sink = nullptr;
    for (int run = 0; run < runs; ++run) {
        // Alternate which goes first, so that neither always runs on a warmer cache.
        for (int order = 0; order < 2; ++order) {
            auto t0 = Clock::now();
            for (int i = 0; i < SEARCHES; ++i) {
                if (order == 0)
                    sink = Basalt::SceneUtils::FindChild(root, target);
                else
                    sink = HandDfs(&root->GetTransform(), target);
                if (!sink)
                    return 1;
            }
            const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / SEARCHES;
            (order == 0 ? ours : base).push_back(ns);
        }
    }
    const double o = Median(ours), b = Median(base);
    std::printf("scene_utils: FindChild of the last of %d objects, %d searches x %d runs\n", OBJECTS, SEARCHES, runs);
    std::printf("  SceneUtils::FindChild median %9.0f ns/search\n", o);
    std::printf("  hand-written DFS      median %9.0f ns/search\n", b);
    std::printf("ratio find_child/hand_dfs %.3f (above 1: FindChild is slower; target at most 1.2)\n", o / b);
    return sink ? 0 : 1;
}
