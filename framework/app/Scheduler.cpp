/*
 * Keeps callbacks waiting on a real or a game clock and hands them back once they are due. Nodes
 * and contexts share an index; a hash table finds an entry by callback and user data, and two
 * heaps find the next due time. While the time scale stays the same, order is just a sort by
 * estimate and sequence. When an entry is scheduled under another scale, EnterTreeMode() freezes
 * the order in a treap sorted by label, and this mode lasts until an entry is scheduled into an
 * empty scheduler. Heap keys of removed entries stay behind and are recognised by their
 * generation.
 */
#include "framework/app/Scheduler.h"

#include <algorithm>
#include <functional>
#include <limits>

namespace Basalt {

namespace {
// Real and game clocks are summed in double while waits are floats; a due check allows
// for the rounding between the two.
constexpr double DUE_TOLERANCE = 1e-6;
constexpr double LABEL_STEP = 1024.0;
// Halving a gap of 1024 takes 34 insertions at the same spot to fall to about 6e-8, below this
// limit; the next one there renumbers the labels.
constexpr double MIN_LABEL_GAP = 1e-7;
constexpr size_t SWEEP_PER_PASS = 1;
// The pass counter is masked with this value minus one, which works as a modulo only for a power
// of two.
constexpr uint64_t SWEEP_EVERY_PASSES = 8; // a power of two
} // namespace

// Takes a freed slot if there is one, else grows both arrays together so that an index fits
// either. Growing can move the elements, so references into m_nodes or m_contexts must be taken
// after this call.
int32_t Scheduler::NewNode()
{
    int32_t n;
    if (!m_free.empty()) {
        n = m_free.back();
        m_free.pop_back();
    } else {
        n = static_cast<int32_t>(m_nodes.size());
        m_nodes.emplace_back();
        m_contexts.emplace_back();
    }
    Node& node = m_nodes[static_cast<size_t>(n)];
    // The generation survives the reset and goes up by one, so heap keys pushed for the slot's
    // previous entry no longer match.
    uint32_t gen = node.generation + 1;
    node = Node {};
    node.generation = gen;
    node.used = true;
    // xorshift: treap priorities only need to be well spread.
    m_rng ^= m_rng << 13;
    m_rng ^= m_rng >> 17;
    m_rng ^= m_rng << 5;
    node.priority = m_rng;
    return n;
}

void Scheduler::FreeNode(int32_t n)
{
    Node& node = m_nodes[static_cast<size_t>(n)];
    node.used = false;
    // Lets go of the callback and user data now rather than when the slot is reused.
    m_contexts[static_cast<size_t>(n)] = SchedulerContext {};
    m_free.push_back(n);
}

// Recomputes the smallest estimate in the subtree from the node and its direct children. The
// children must be right already, so callers work from the bottom up.
void Scheduler::Pull(int32_t n)
{
    Node& node = m_nodes[static_cast<size_t>(n)];
    float m = node.estimate;
    if (node.left >= 0)
        m = std::min(m, m_nodes[static_cast<size_t>(node.left)].minEstimate);
    if (node.right >= 0)
        m = std::min(m, m_nodes[static_cast<size_t>(node.right)].minEstimate);
    node.minEstimate = m;
}

int32_t Scheduler::RefreshSubtree(int32_t n)
{
    if (n < 0)
        return n;
    Node& node = m_nodes[static_cast<size_t>(n)];
    node.estimate = m_contexts[static_cast<size_t>(n)].EstimateTargetTime(m_cachedScale);
    RefreshSubtree(node.left);
    RefreshSubtree(node.right);
    Pull(n);
    return n;
}

// Recomputes the estimates for a new time scale without moving any node. Afterwards estimates need
// not rise along the tree, which is why insertion searches by subtree minimum and not by plain
// comparison.
void Scheduler::RefreshEstimates(float timeScale)
{
    if (timeScale == m_cachedScale && !m_estimatesStale)
        return;
    m_cachedScale = timeScale;
    m_estimatesStale = false;
    RefreshSubtree(m_root);
}

// Finds the last entry in tree order whose estimate is not above the given one, and the entry
// right after it; -1 stands for none. With estimates 5, 9, 3 in order, a new 6 goes after the 3,
// at the end, and not between 5 and 9. An equal estimate counts as a candidate, so ties stay in
// order of arrival.
void Scheduler::FindInsertionPoint(float estimate, int32_t& after, int32_t& successor) const
{
    // Descend towards the right as long as the right part holds a candidate; every node
    // passed on the way left lies after the answer, the last of them right after it.
    after = -1;
    int32_t lastLeft = -1;
    int32_t n = m_root;
    while (n >= 0) {
        const Node& node = m_nodes[static_cast<size_t>(n)];
        // The right part comes later in the order, so a candidate there beats this node and
        // everything to its left.
        if (node.right >= 0 && m_nodes[static_cast<size_t>(node.right)].minEstimate <= estimate) {
            n = node.right;
        } else if (node.estimate <= estimate) {
            after = n;
            break;
        } else {
            lastLeft = n;
            n = node.left >= 0 && m_nodes[static_cast<size_t>(node.left)].minEstimate <= estimate ? node.left : -1;
            if (n < 0) {
                // Nothing qualifies: the new entry goes to the front.
                int32_t first = m_root;
                while (first >= 0 && m_nodes[static_cast<size_t>(first)].left >= 0)
                    first = m_nodes[static_cast<size_t>(first)].left;
                successor = first;
                return;
            }
        }
    }
    // Only an empty tree gets here: the search above either finds a candidate or returns with the
    // front entry.
    if (after < 0) {
        successor = -1;
        return;
    }
    // The successor is the leftmost node of the right subtree or, without one, the nearest
    // ancestor passed on the way left.
    int32_t r = m_nodes[static_cast<size_t>(after)].right;
    if (r < 0) {
        successor = lastLeft;
        return;
    }
    while (m_nodes[static_cast<size_t>(r)].left >= 0)
        r = m_nodes[static_cast<size_t>(r)].left;
    successor = r;
}

// Divides a subtree into labels below the given one and the rest. The child links double as output
// parameters, so each recursion stores its half straight where it belongs; m_nodes must not grow
// meanwhile.
void Scheduler::Split(int32_t t, double label, int32_t& less, int32_t& greater)
{
    if (t < 0) {
        less = greater = -1;
        return;
    }
    Node& tn = m_nodes[static_cast<size_t>(t)];
    if (tn.label < label) {
        Split(tn.right, label, tn.right, greater);
        less = t;
    } else {
        Split(tn.left, label, less, tn.left);
        greater = t;
    }
    Pull(t);
}

// Joins two trees, where every label in a must be below every label in b. The higher priority
// becomes the root, which keeps the expected depth logarithmic.
int32_t Scheduler::Merge(int32_t a, int32_t b)
{
    if (a < 0)
        return b;
    if (b < 0)
        return a;
    Node& an = m_nodes[static_cast<size_t>(a)];
    Node& bn = m_nodes[static_cast<size_t>(b)];
    if (an.priority > bn.priority) {
        an.right = Merge(an.right, b);
        Pull(a);
        return a;
    }
    bn.left = Merge(a, bn.left);
    Pull(b);
    return b;
}

// Descends by label until the new node's priority beats the subtree's root, then splits that
// subtree into its children. The node must arrive without children, since on an empty spot its
// links stay as they are.
int32_t Scheduler::Insert(int32_t root, int32_t n)
{
    if (root < 0) {
        Pull(n);
        return n;
    }
    Node& r = m_nodes[static_cast<size_t>(root)];
    Node& x = m_nodes[static_cast<size_t>(n)];
    if (x.priority > r.priority) {
        // x becomes the root of this subtree.
        Split(root, x.label, x.left, x.right);
        Pull(n);
        return n;
    }
    if (x.label < r.label)
        r.left = Insert(r.left, n);
    else
        r.right = Insert(r.right, n);
    Pull(root);
    return root;
}

// Finds the node by its exact label, so labels must be distinct and a node must keep its label
// while it is in the tree, except in Relabel(). The minimums are repaired on the way back up.
int32_t Scheduler::Erase(int32_t root, double label)
{
    if (root < 0)
        return root;
    Node& r = m_nodes[static_cast<size_t>(root)];
    if (r.label == label)
        return Merge(r.left, r.right);
    if (label < r.label)
        r.left = Erase(r.left, label);
    else
        r.right = Erase(r.right, label);
    Pull(root);
    return root;
}

void Scheduler::CollectInOrder(int32_t n, std::vector<int32_t>& out) const
{
    // Iterative: the tree is balanced in expectation, but be safe on deep trees.
    std::vector<int32_t> stack;
    while (n >= 0 || !stack.empty()) {
        while (n >= 0) {
            stack.push_back(n);
            n = m_nodes[static_cast<size_t>(n)].left;
        }
        n = stack.back();
        stack.pop_back();
        out.push_back(n);
        n = m_nodes[static_cast<size_t>(n)].right;
    }
}

// Spaces the labels evenly again along the present order. As the order doesn't change, the tree
// keeps its shape and only the numbers differ.
void Scheduler::Relabel()
{
    std::vector<int32_t> order;
    CollectInOrder(m_root, order);
    for (size_t i = 0; i < order.size(); ++i)
        m_nodes[static_cast<size_t>(order[i])].label = static_cast<double>(i + 1) * LABEL_STEP;
    // Rebuilt so that no stale entry of a freed node outlives the relabelling.
    DueHeap real, game;
    for (int32_t n : order) {
        const Node& node = m_nodes[static_cast<size_t>(n)];
        const auto& c = m_contexts[static_cast<size_t>(n)];
        if (c.m_realTime)
            real.push({ static_cast<double>(c.m_startTime) + c.m_secondsToWait, static_cast<double>(node.sequence), n, node.generation });
        else
            game.push({ c.m_gameStart + c.m_secondsToWait, static_cast<double>(node.sequence), n, node.generation });
    }
    m_realDue = std::move(real);
    m_gameDue = std::move(game);
}

size_t Scheduler::KeyOf(const ScheduledCallback& cb, const Platform::UserData& u) const
{
    // Mixed so that the low bits the table uses depend on every input bit.
    uint64_t h = cb.Hash() * 31 + reinterpret_cast<uintptr_t>(u.Identity());
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return static_cast<size_t>(h);
}

int32_t Scheduler::Find(const ScheduledCallback& cb, const Platform::UserData& u) const
{
    if (m_slots.empty())
        return -1;
    // The full key is stored beside each slot, so callback and user data are compared only when
    // the keys agree.
    size_t key = KeyOf(cb, u);
    size_t mask = m_slots.size() - 1;
    // Ends at an empty slot; IndexInsert() keeps at least half of them empty, so there always is
    // one.
    for (size_t i = key & mask;; i = (i + 1) & mask) {
        int32_t n = m_slots[i];
        if (n < 0)
            return -1;
        if (m_slotKeys[i] == key) {
            const auto& c = m_contexts[static_cast<size_t>(n)];
            if (c.m_callback == cb && c.m_userData == u)
                return n;
        }
    }
}

void Scheduler::IndexGrow()
{
    std::vector<int32_t> oldSlots = std::move(m_slots);
    std::vector<size_t> oldKeys = std::move(m_slotKeys);
    // The size starts at 64 and doubles, staying a power of two as the masks require.
    size_t size = oldSlots.empty() ? 64 : oldSlots.size() * 2;
    m_slots.assign(size, -1);
    m_slotKeys.assign(size, 0);
    // Set to zero because IndexInsert() counts the entries again; the doubled table has room for
    // them, so this doesn't recurse.
    m_slotCount = 0;
    for (size_t i = 0; i < oldSlots.size(); ++i)
        if (oldSlots[i] >= 0)
            IndexInsert(oldKeys[i], oldSlots[i]);
}

void Scheduler::IndexInsert(size_t key, int32_t n)
{
    // Keeps the table at most half full: with 64 slots, the 33rd entry makes 66 > 64 and grows it
    // to 128. An empty table grows here too, before the mask is taken.
    if ((m_slotCount + 1) * 2 > m_slots.size())
        IndexGrow();
    size_t mask = m_slots.size() - 1;
    size_t i = key & mask;
    while (m_slots[i] >= 0)
        i = (i + 1) & mask;
    m_slots[i] = n;
    m_slotKeys[i] = key;
    ++m_slotCount;
}

void Scheduler::IndexErase(size_t key, int32_t n)
{
    size_t mask = m_slots.size() - 1;
    size_t i = key & mask;
    while (m_slots[i] != n) {
        if (m_slots[i] < 0)
            return;
        i = (i + 1) & mask;
    }
    // Backward-shift deletion keeps every probe chain unbroken without tombstones.
    size_t hole = i;
    for (size_t j = (hole + 1) & mask; m_slots[j] >= 0; j = (j + 1) & mask) {
        size_t home = m_slotKeys[j] & mask;
        // An entry may fill the hole only if its home slot does not lie after the hole, up to the
        // entry itself, counted around the end of the table. With the hole at 5 and an entry in
        // slot 7, home 4 moves, but home 6 stays, because a search starting at 6 would never see
        // slot 5. The second form covers a chain that wraps past the last slot.
        bool movable = hole <= j ? (home <= hole || home > j) : (home <= hole && home > j);
        if (movable) {
            m_slots[hole] = m_slots[j];
            m_slotKeys[hole] = m_slotKeys[j];
            hole = j;
        }
    }
    m_slots[hole] = -1;
    --m_slotCount;
}

bool Scheduler::Contains(const ScheduledCallback& cb, const Platform::UserData& u) const { return Find(cb, u) >= 0; }

// Refuses a callback and user data pair that is already pending and leaves that entry's wait
// unchanged.
bool Scheduler::Schedule(float secondsToWait, bool realTime, const ScheduledCallback& cb, const Platform::UserData& userData,
    float realNow, float timeScale)
{
    if (Find(cb, userData) >= 0)
        return false;
    // An empty scheduler returns to the simple order and adopts the current time scale as its
    // reference.
    if (m_count == 0) {
        m_treeMode = false;
        m_root = -1;
        m_fastScale = timeScale;
    } else if (!m_treeMode && timeScale != m_fastScale) {
        EnterTreeMode();
    }
    if (m_treeMode)
        RefreshEstimates(timeScale);
    else
        m_cachedScale = timeScale;

    int32_t n = NewNode();
    SchedulerContext& c = m_contexts[static_cast<size_t>(n)];
    c.m_startTime = realNow;
    c.m_secondsToWait = secondsToWait;
    c.m_realTime = realTime;
    c.m_callback = cb;
    c.m_userData = userData;
    // Game waits count from the clock as the last TakeDue() left it.
    c.m_gameStart = m_gameClock;
    Node& node = m_nodes[static_cast<size_t>(n)];
    node.estimate = c.EstimateTargetTime(m_cachedScale);
    node.minEstimate = node.estimate;

    node.sequence = ++m_sequence;
    if (m_treeMode) {
        // Label between the entry to follow and its successor.
        int32_t after = -1, succ = -1;
        FindInsertionPoint(node.estimate, after, succ);
        double lo = after >= 0 ? m_nodes[static_cast<size_t>(after)].label : 0.0;
        double hi = succ >= 0 ? m_nodes[static_cast<size_t>(succ)].label : 0.0;
        double label;
        if (after < 0 && succ < 0)
            label = LABEL_STEP;
        else if (after < 0)
            label = hi - LABEL_STEP;
        else if (succ < 0)
            label = lo + LABEL_STEP;
        else
            label = lo + (hi - lo) / 2;
        if (after >= 0 && succ >= 0 && hi - lo < MIN_LABEL_GAP) {
            // The new node is not in the tree yet, so it is neither numbered here nor given a heap
            // key; its key is pushed below. The neighbours' labels have to be read again.
            Relabel();
            lo = m_nodes[static_cast<size_t>(after)].label;
            hi = m_nodes[static_cast<size_t>(succ)].label;
            label = lo + (hi - lo) / 2;
        }
        m_nodes[static_cast<size_t>(n)].label = label;
        m_root = Insert(m_root, n);
    }
    IndexInsert(KeyOf(cb, userData), n);
    ++m_count;
    const double tie = static_cast<double>(node.sequence);
    // A real wait of 2.5 s started at 10 is due at 12.5. The key carries the generation so it can
    // be told from keys of later entries in the same slot.
    if (realTime)
        m_realDue.push({ static_cast<double>(c.m_startTime) + c.m_secondsToWait, tie, n, m_nodes[static_cast<size_t>(n)].generation });
    else
        m_gameDue.push({ c.m_gameStart + c.m_secondsToWait, tie, n, m_nodes[static_cast<size_t>(n)].generation });
    return true;
}

// The tree needs the label and the index needs the callback and user data, so the slot is freed
// last. The heap key stays and is discarded when it is popped.
void Scheduler::Remove(int32_t n)
{
    Node& node = m_nodes[static_cast<size_t>(n)];
    if (m_treeMode)
        m_root = Erase(m_root, node.label);
    const SchedulerContext& c = m_contexts[static_cast<size_t>(n)];
    IndexErase(KeyOf(c.m_callback, c.m_userData), n);
    --m_count;
    FreeNode(n);
    // The removed node's estimate may have been a subtree minimum; Pull() on the way
    // back up in Erase kept the tree right.
}

bool Scheduler::Cancel(const ScheduledCallback& cb, const Platform::UserData& userData)
{
    int32_t n = Find(cb, userData);
    if (n < 0)
        return false;
    Remove(n);
    return true;
}

void Scheduler::Clear()
{
    m_nodes.clear();
    m_contexts.clear();
    m_free.clear();
    m_root = -1;
    m_count = 0;
    m_slots.clear();
    m_slotKeys.clear();
    m_slotCount = 0;
    // The nodes are gone and their generations start over, so an old key left here could match a
    // new entry.
    m_realDue = {};
    m_gameDue = {};
}

// Advances the game clock and returns the due entries in scheduler order, already removed. Call it
// once per frame, since each call adds its delta. The caller can schedule the same callback and
// user data again while it runs them.
std::vector<SchedulerContext> Scheduler::TakeDue(float realNow, float scaledDelta, std::vector<SchedulerContext>* dropped)
{
    m_gameClock += scaledDelta;
    const bool sweep = !m_nodes.empty() && (++m_passes & (SWEEP_EVERY_PASSES - 1)) == 0;
    auto isDue = [](const DueHeap& heap, double now) { return !heap.empty() && heap.top().due <= now + DUE_TOLERANCE; };
    if (!sweep && !isDue(m_realDue, realNow) && !isDue(m_gameDue, m_gameClock))
        return {}; // the common frame: nothing to do
    std::vector<int32_t> due;
    auto collect = [&](DueHeap& heap, double now) {
        while (!heap.empty() && heap.top().due <= now + DUE_TOLERANCE) {
            DueKey k = heap.top();
            heap.pop();
            const Node& node = m_nodes[static_cast<size_t>(k.node)];
            // Skips keys whose entry was cancelled or whose slot has since been given to another
            // entry.
            if (node.used && node.generation == k.generation)
                due.push_back(k.node);
        }
    };
    collect(m_realDue, realNow);
    collect(m_gameDue, m_gameClock);
    // The two heaps were emptied one after the other, so the list is sorted back into the common
    // order before any entry is removed.
    std::sort(due.begin(), due.end(), [&](int32_t a, int32_t b) { return Before(a, b); });

    std::vector<SchedulerContext> out;
    out.reserve(due.size());
    for (int32_t n : due) {
        // Copied first, because Remove() resets the stored context.
        SchedulerContext c = m_contexts[static_cast<size_t>(n)];
        c.m_secondsWaited = c.m_realTime ? realNow - c.m_startTime : static_cast<float>(m_gameClock - c.m_gameStart);
        Remove(n);
        out.push_back(std::move(c));
    }

    // Now and then a pending entry is checked for a destroyed callback target (each check
    // reaches into the callback's target, so it is kept off most passes).
    if (sweep) {
        for (size_t i = 0; i < SWEEP_PER_PASS && m_count > 0; ++i) {
            // Visits one slot every eighth pass, free slots included: with 10 slots a full round
            // takes 80 passes. The modulo also brings the position back in range after Clear().
            m_sweep = (m_sweep + 1) % m_nodes.size();
            Node& node = m_nodes[m_sweep];
            if (node.used && !m_contexts[m_sweep].m_callback.IsValid()) {
                if (dropped)
                    dropped->push_back(m_contexts[m_sweep]);
                Remove(static_cast<int32_t>(m_sweep));
            }
        }
    }
    return out;
}

// In the simple order the sequence breaks ties between equal estimates, so the earlier scheduled
// entry comes first. In tree mode only labels count, as estimates may have changed since
// insertion.
bool Scheduler::Before(int32_t a, int32_t b) const
{
    const Node& x = m_nodes[static_cast<size_t>(a)];
    const Node& y = m_nodes[static_cast<size_t>(b)];
    if (m_treeMode)
        return x.label < y.label;
    return x.estimate < y.estimate || (x.estimate == y.estimate && x.sequence < y.sequence);
}

void Scheduler::EnterTreeMode()
{
    // Build the tree from the simple order: labels along it, then insert by label.
    std::vector<int32_t> order;
    for (size_t i = 0; i < m_nodes.size(); ++i)
        if (m_nodes[i].used)
            order.push_back(static_cast<int32_t>(i));
    // Must run before the mode switches, because Before() would otherwise compare labels that
    // aren't set yet.
    std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return Before(a, b); });
    m_treeMode = true;
    m_root = -1;
    for (size_t i = 0; i < order.size(); ++i) {
        Node& node = m_nodes[static_cast<size_t>(order[i])];
        node.label = static_cast<double>(i + 1) * LABEL_STEP;
        node.left = node.right = -1;
        m_root = Insert(m_root, order[i]);
    }
    // Makes the next RefreshEstimates() recompute even if the time scale equals the cached one.
    m_estimatesStale = true;
}

// Lists the waiting entries in the order Before() defines. The pointers lead into m_contexts, so
// use them before the next call that adds or removes entries.
std::vector<const SchedulerContext*> Scheduler::Pending() const
{
    std::vector<int32_t> order;
    if (m_treeMode) {
        CollectInOrder(m_root, order);
    } else {
        for (size_t i = 0; i < m_nodes.size(); ++i)
            if (m_nodes[i].used)
                order.push_back(static_cast<int32_t>(i));
        std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return Before(a, b); });
    }
    std::vector<const SchedulerContext*> out;
    for (int32_t n : order)
        out.push_back(&m_contexts[static_cast<size_t>(n)]);
    return out;
}

} // namespace Basalt
