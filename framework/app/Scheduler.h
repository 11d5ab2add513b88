#pragma once
// The application manager's frame scheduler, apart from the component so it can be
// tested and measured on its own.
//
// Pending entries are kept in schedule order: by estimated target time (start + wait,
// the wait scaled by the time scale current at insertion for game-time entries), equal
// estimates in scheduling order. An insertion goes right after the last pending entry
// whose estimate — recomputed with the current time scale — is not greater than the new
// one's, or at the front. An equal entry (equal callback and the same user data) is
// never pending twice.
//
// A pass hands back, in schedule order, every entry whose wait is over: real-time
// entries by the real time since their start, game-time entries by the sum of the
// scaled frame deltas of the passes since they were scheduled.
//
// Cost: insertion, cancellation and the due look-up are O(log n), not a walk of the
// whole list. Two heaps keyed by due time find what is due without visiting what is not.
// While every pending entry was scheduled under one time scale, the schedule order is
// simply (estimate, scheduling sequence), so nothing else is kept. Once the time scale
// changes with entries pending, estimates recomputed under the new scale no longer follow
// the list, and the order moves into a tree in schedule order (a treap over order labels)
// whose nodes carry the smallest estimate of their subtree, which finds the insertion
// point of the backward walk directly; it is used until the schedule is empty again.
// Entries whose callback target has been destroyed are dropped without being called when
// they come due, and one is checked every few passes so that dead entries do not linger.
#include "platform/Delegate.h"

#include <cstdint>
#include <queue>
#include <vector>

namespace Basalt {

using ScheduledCallback = Platform::Delegate<void(const Platform::UserData&)>;

struct SchedulerContext {
    float m_startTime = 0;      // real seconds since start when scheduled
    float m_secondsToWait = 0;
    bool m_realTime = false;
    ScheduledCallback m_callback;
    Platform::UserData m_userData;
    float m_secondsWaited = 0;  // as of the last pass
    double m_gameStart = 0;     // the scheduler's game clock when scheduled

    float EstimateTargetTime(float timeScale) const
    {
        return m_startTime + m_secondsToWait * (m_realTime ? 1.0f : timeScale);
    }
};

class Scheduler {
public:
    // False when an equal entry is pending.
    bool Schedule(float secondsToWait, bool realTime, const ScheduledCallback& cb, const Platform::UserData& userData,
        float realNow, float timeScale);
    // Removes the pending entry with an equal callback and the same user data.
    bool Cancel(const ScheduledCallback& cb, const Platform::UserData& userData);
    void Clear();
    size_t Count() const { return m_count; }
    bool Contains(const ScheduledCallback& cb, const Platform::UserData& userData) const;

    // One pass: advances the game clock by scaledDelta, removes and returns the entries
    // whose wait is over (schedule order), and those found invalid in `dropped`.
    std::vector<SchedulerContext> TakeDue(float realNow, float scaledDelta, std::vector<SchedulerContext>* dropped = nullptr);

    // The pending entries in schedule order (tests, diagnostics).
    std::vector<const SchedulerContext*> Pending() const;

private:
    // Tree nodes are kept small and apart from the contexts: a descent touches only these.
    struct Node {
        double label = 0;     // schedule order: labels grow along the list
        float estimate = 0;   // under m_cachedScale
        float minEstimate = 0;
        uint32_t priority = 0;
        int32_t left = -1, right = -1;
        uint32_t generation = 0;
        bool used = false;
        uint64_t sequence = 0; // scheduling order, for the simple order
    };
    struct DueKey {
        double due;
        double label;
        int32_t node;
        uint32_t generation;
        bool operator>(const DueKey& o) const { return due > o.due || (due == o.due && label > o.label); }
    };
    using DueHeap = std::priority_queue<DueKey, std::vector<DueKey>, std::greater<DueKey>>;

    int32_t NewNode();
    void FreeNode(int32_t n);
    void Pull(int32_t n);
    void RefreshEstimates(float timeScale);
    int32_t RefreshSubtree(int32_t n);
    // The last node whose estimate is not after `estimate`, and the node that follows it.
    void FindInsertionPoint(float estimate, int32_t& after, int32_t& successor) const;
    void Split(int32_t t, double label, int32_t& less, int32_t& greater);
    int32_t Merge(int32_t a, int32_t b);
    int32_t Insert(int32_t root, int32_t n);
    int32_t Erase(int32_t root, double label);
    void Relabel();
    void CollectInOrder(int32_t n, std::vector<int32_t>& out) const;
    size_t KeyOf(const ScheduledCallback& cb, const Platform::UserData& u) const;
    int32_t Find(const ScheduledCallback& cb, const Platform::UserData& u) const;
    void Remove(int32_t n);

    std::vector<Node> m_nodes;
    std::vector<SchedulerContext> m_contexts; // by node index
    std::vector<int32_t> m_free;
    int32_t m_root = -1;
    size_t m_count = 0;
    bool m_treeMode = false;   // see the cost note above
    float m_fastScale = 1;     // the time scale every pending entry was scheduled under
    uint64_t m_sequence = 0;
    void EnterTreeMode();
    bool Before(int32_t a, int32_t b) const;
    float m_cachedScale = 1;
    bool m_estimatesStale = false;
    double m_gameClock = 0;
    uint32_t m_rng = 0x9E3779B9u;
    size_t m_sweep = 0;
    uint64_t m_passes = 0;
    // Open-addressing index from (callback, user data) to node, for the duplicate rule and
    // cancellation: no allocation per entry.
    std::vector<int32_t> m_slots;
    std::vector<size_t> m_slotKeys;
    size_t m_slotCount = 0;
    void IndexInsert(size_t key, int32_t n);
    void IndexErase(size_t key, int32_t n);
    void IndexGrow();
    DueHeap m_realDue;
    DueHeap m_gameDue;
};

} // namespace Basalt
