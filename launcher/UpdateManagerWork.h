#pragma once
// UpdateManagerWork: the worker threads behind the resource update's unpacking and installing.
//
//     Morrow::UpdateWorkers workers(0);                   // a thread per core but the main one
//     {
//         Morrow::WorkBatch batch(workers);
//         auto slot = std::make_shared<Morrow::WorkSlot<int>>();
//         batch.Post([slot](int worker, const std::atomic<bool>& cancel) { slot->Fill(42); });
//         // each frame: if (slot->Ready()) use slot->value;
//     }   // leaving the scope cancels what has not started and waits for what runs
//
// The update manager's frame routines post the heavy part of every entry and every file
// (inflating, patching, hashing, reading the package's directory) to a batch and, frame by
// frame, apply the finished results in order on the main thread. A job learns the index of the
// worker that runs it, so it may keep per-worker state (an open zip reader) without a lock.
//
// Workers run below the main thread's scheduling priority (`niceness` steps lower, as a phone
// runs background decoding below its UI thread): when the machine is busy the thread that draws
// the loading screen gets a core first, and the workers take what is left.
//
// Posting never waits for a worker: jobs go through a lock-free queue and a futex-backed
// signal, and the counters the main thread reads are atomics. A lock or condition variable
// shared with the workers would let a preempted worker (running below the main thread's
// priority on a busy machine) hold up the frame that posts or polls (a condition variable's
// notify itself can wait for woken waiters that have not run yet).
//
// Cancelling is cooperative: a job that has not started when its batch is cancelled is not run
// (its function is called with the flag set, so it only returns), and a running job may look at
// the flag between chunks. A batch's destructor waits for its running jobs: they write files
// that the next step deletes or reads, so none may outlive the step that posted it.
//
// What it will not do: order jobs (the caller applies results in its own order), stop a job
// that ignores the flag, or hold more than QUEUE_CAPACITY jobs queued (callers keep a window of
// jobs in flight; beyond it, posting waits for room).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace Morrow {

// A bounded queue that many threads push to and pop from without a lock (a sequence number per
// cell tells whether it is free or filled). Neither side ever sleeps in it.
template <class T>
class LockFreeQueue {
public:
    explicit LockFreeQueue(size_t capacity); // a power of two
    LockFreeQueue(const LockFreeQueue&) = delete;
    LockFreeQueue& operator=(const LockFreeQueue&) = delete;

    // False when full; `value` is then left as it was.
    bool TryPush(T& value);
    // False when empty.
    bool TryPop(T& out);

private:
    struct Cell {
        std::atomic<size_t> sequence { 0 };
        T value {};
    };
    std::unique_ptr<Cell[]> m_cells;
    size_t m_mask;
    alignas(64) std::atomic<size_t> m_tail { 0 };
    alignas(64) std::atomic<size_t> m_head { 0 };
};

template <class T>
LockFreeQueue<T>::LockFreeQueue(size_t capacity)
    : m_cells(new Cell[capacity])
    , m_mask(capacity - 1)
{
    for (size_t i = 0; i < capacity; ++i)
        m_cells[i].sequence.store(i, std::memory_order_relaxed);
}

template <class T>
bool LockFreeQueue<T>::TryPush(T& value)
{
    size_t position = m_tail.load(std::memory_order_relaxed);
    for (;;) {
        Cell& cell = m_cells[position & m_mask];
        const size_t sequence = cell.sequence.load(std::memory_order_acquire);
        const auto lag = static_cast<std::ptrdiff_t>(sequence - position);
        if (lag == 0) {
            if (m_tail.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
                cell.value = std::move(value);
                cell.sequence.store(position + 1, std::memory_order_release);
                return true;
            }
        } else if (lag < 0) {
            return false; // the cell still holds a value a whole lap ago: full
        } else {
            position = m_tail.load(std::memory_order_relaxed);
        }
    }
}

template <class T>
bool LockFreeQueue<T>::TryPop(T& out)
{
    size_t position = m_head.load(std::memory_order_relaxed);
    for (;;) {
        Cell& cell = m_cells[position & m_mask];
        const size_t sequence = cell.sequence.load(std::memory_order_acquire);
        const auto lag = static_cast<std::ptrdiff_t>(sequence - (position + 1));
        if (lag == 0) {
            if (m_head.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
                out = std::move(cell.value);
                cell.value = T {};
                cell.sequence.store(position + m_mask + 1, std::memory_order_release);
                return true;
            }
        } else if (lag < 0) {
            return false; // not filled yet: empty
        } else {
            position = m_head.load(std::memory_order_relaxed);
        }
    }
}

using WorkJob = std::function<void(int worker, const std::atomic<bool>& cancel)>;

// A result a job fills and the main thread reads once Ready() says so.
template <class T>
struct WorkSlot {
    T value {};
    std::atomic<bool> ready { false };

    void Fill(T result)
    {
        value = std::move(result);
        ready.store(true, std::memory_order_release);
    }
    bool Ready() const { return ready.load(std::memory_order_acquire); }
};

class UpdateWorkers {
public:
    static constexpr size_t QUEUE_CAPACITY = 4096;

    // `threads` workers, at most one per core; 0: one per core but one, which the main thread
    // keeps for itself (at least one worker). Each runs `niceness` steps below the priority of
    // the thread that makes the pool (0: the same; never above it).
    explicit UpdateWorkers(int threads, int niceness = 0);
    // Runs every job still queued (they see their batch cancelled) and joins the threads.
    ~UpdateWorkers();
    UpdateWorkers(const UpdateWorkers&) = delete;
    UpdateWorkers& operator=(const UpdateWorkers&) = delete;

    int Threads() const { return int(m_threads.size()); }
    int Niceness() const { return m_niceness; }
    // The number of workers `requested` gives on this machine: 1 to the number of cores.
    static int Bounded(int requested);

    // Jobs queued or running.
    int64_t Busy() const;
    // Waits until no job is queued or running, at most `seconds`; answers whether none is.
    bool WaitIdle(double seconds) const;
    // Waits until done() holds, at most `seconds`; done() is asked again whenever a job
    // finishes and every few milliseconds, under the workers' lock (so it must be quick and
    // must not post). For tests and the end of a step; a frame never waits here.
    bool WaitFor(const std::function<bool()>& done, double seconds) const;

    struct Batch;
    void Post(std::shared_ptr<Batch> batch, WorkJob job);
    // Several jobs at once, queued in their order under one lock.
    void Post(const std::shared_ptr<Batch>& batch, std::vector<WorkJob> jobs);

private:
    void Run(int worker);

    struct Item {
        std::shared_ptr<Batch> batch;
        WorkJob job;
    };
    void Push(Item item);
    void Wake();

    LockFreeQueue<Item> m_queue { QUEUE_CAPACITY };
    // Bumped whenever there is something new for idle workers (a job, the stop); they sleep on it.
    std::atomic<int> m_signal { 0 };
    std::atomic<bool> m_stop { false };
    // Jobs queued or running.
    std::atomic<int64_t> m_busy { 0 };
    // Only WaitIdle and WaitFor sleep on these; a worker takes the lock after a job when either
    // has a waiter.
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_finished;
    mutable std::atomic<int> m_waiters { 0 };
    int m_niceness = 0;
    int m_basePriority = 0;
    std::vector<std::thread> m_threads;
};

// The jobs of one step. Destroying it cancels the jobs that have not started and waits for the
// running ones.
class WorkBatch {
public:
    explicit WorkBatch(UpdateWorkers& workers);
    ~WorkBatch();
    WorkBatch(const WorkBatch&) = delete;
    WorkBatch& operator=(const WorkBatch&) = delete;

    void Post(WorkJob job);
    // A frame posts its jobs together: one lock and one wake-up instead of one per job, so the
    // main thread does not queue behind the workers for each.
    void Post(std::vector<WorkJob> jobs);
    void Cancel();
    // Jobs of this batch posted and not finished yet.
    int64_t Pending() const;

private:
    UpdateWorkers& m_workers;
    std::shared_ptr<UpdateWorkers::Batch> m_batch;
};

} // namespace Morrow
