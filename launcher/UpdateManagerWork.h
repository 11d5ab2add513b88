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
// Cancelling is cooperative: a job that has not started when its batch is cancelled is not run
// (its function is called with the flag set, so it only returns), and a running job may look at
// the flag between chunks. A batch's destructor waits for its running jobs: they write files
// that the next step deletes or reads, so none may outlive the step that posted it.
//
// What it will not do: order jobs (the caller applies results in its own order), bound its
// queue (callers keep a window of jobs in flight), or stop a job that ignores the flag.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace Morrow {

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
    // `threads` workers, at most one per core; 0: one per core but one, which the main thread
    // keeps for itself (at least one worker).
    explicit UpdateWorkers(int threads);
    // Runs every job still queued (they see their batch cancelled) and joins the threads.
    ~UpdateWorkers();
    UpdateWorkers(const UpdateWorkers&) = delete;
    UpdateWorkers& operator=(const UpdateWorkers&) = delete;

    int Threads() const { return int(m_threads.size()); }
    // The number of workers `requested` gives on this machine: 1 to the number of cores.
    static int Bounded(int requested);

    // Jobs queued or running.
    int64_t Busy() const;
    // Waits until no job is queued or running, at most `seconds`; answers whether none is.
    bool WaitIdle(double seconds) const;
    // Waits until done() holds, at most `seconds`; done() is asked again whenever a job
    // finishes, under the workers' lock (so it must be quick and must not post).
    bool WaitFor(const std::function<bool()>& done, double seconds) const;

    struct Batch;
    void Post(std::shared_ptr<Batch> batch, WorkJob job);

private:
    void Run(int worker);

    struct Item {
        std::shared_ptr<Batch> batch;
        WorkJob job;
    };
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_wake;
    mutable std::condition_variable m_idle;
    mutable std::condition_variable m_finished;
    mutable int m_waiters = 0;
    std::deque<Item> m_queue;
    int64_t m_running = 0;
    bool m_stop = false;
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
    void Cancel();
    // Jobs of this batch posted and not finished yet.
    int64_t Pending() const;

private:
    UpdateWorkers& m_workers;
    std::shared_ptr<UpdateWorkers::Batch> m_batch;
};

} // namespace Morrow
