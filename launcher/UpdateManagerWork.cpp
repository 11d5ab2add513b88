#include "launcher/UpdateManagerWork.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace Morrow {

struct UpdateWorkers::Batch {
    std::atomic<bool> cancel { false };
    std::atomic<int64_t> pending { 0 };
    // Only the batch's end sleeps on these (WorkBatch's destructor).
    std::mutex mutex;
    std::condition_variable done;
};

int UpdateWorkers::Bounded(int requested)
{
    const int cores = std::max(1, int(std::thread::hardware_concurrency()));
    // By default the main thread keeps a core of its own: it draws the loading screen.
    return requested <= 0 ? std::max(1, cores - 1) : std::min(requested, cores);
}

namespace {

#if defined(__linux__)
// Linux keeps a priority per thread: PRIO_PROCESS with a thread's id names that thread alone.
int ThreadPriority()
{
    errno = 0;
    const int priority = ::getpriority(PRIO_PROCESS, id_t(::gettid()));
    return errno == 0 ? priority : 0;
}

void SetThreadPriority(int priority) { ::setpriority(PRIO_PROCESS, id_t(::gettid()), std::min(priority, 19)); }
#else
int ThreadPriority() { return 0; }
void SetThreadPriority(int) {}
#endif

} // namespace

UpdateWorkers::UpdateWorkers(int threads, int niceness)
    : m_niceness(std::max(niceness, 0))
    , m_basePriority(ThreadPriority())
{
    const int count = Bounded(threads);
    m_threads.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        m_threads.emplace_back([this, i] { Run(i); });
}

UpdateWorkers::~UpdateWorkers()
{
    m_stop.store(true);
    Wake();
    for (std::thread& thread : m_threads)
        thread.join();
}

int64_t UpdateWorkers::Busy() const { return m_busy.load(); }

bool UpdateWorkers::WaitIdle(double seconds) const
{
    return WaitFor([this] { return m_busy.load() == 0; }, seconds);
}

bool UpdateWorkers::WaitFor(const std::function<bool()>& done, double seconds) const
{
    if (seconds <= 0)
        return done();
    std::unique_lock lock(m_mutex);
    m_waiters.fetch_add(1);
    // Pairs with the fence a worker passes after a job: either it sees this waiter and
    // notifies, or done() below sees what the job did.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // Also asked every few milliseconds: done() may wait for something other than a job's end
    // (a job that has started, say).
    const auto deadline = std::chrono::steady_clock::now()
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    bool met = done();
    while (!met && std::chrono::steady_clock::now() < deadline) {
        m_finished.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(5)));
        met = done();
    }
    m_waiters.fetch_sub(1);
    return met;
}

void UpdateWorkers::Wake()
{
    m_signal.fetch_add(1);
    m_signal.notify_all();
}

void UpdateWorkers::Push(Item item)
{
    // Full only when a caller keeps more than QUEUE_CAPACITY jobs in flight: then it waits for
    // the workers to make room.
    while (!m_queue.TryPush(item))
        std::this_thread::yield();
}

void UpdateWorkers::Post(std::shared_ptr<Batch> batch, WorkJob job)
{
    batch->pending.fetch_add(1);
    m_busy.fetch_add(1);
    Push({ std::move(batch), std::move(job) });
    Wake();
}

void UpdateWorkers::Post(const std::shared_ptr<Batch>& batch, std::vector<WorkJob> jobs)
{
    if (jobs.empty())
        return;
    batch->pending.fetch_add(int64_t(jobs.size()));
    m_busy.fetch_add(int64_t(jobs.size()));
    for (WorkJob& job : jobs)
        Push({ batch, std::move(job) });
    Wake();
}

void UpdateWorkers::Run(int worker)
{
    if (m_niceness > 0)
        SetThreadPriority(m_basePriority + m_niceness);
    for (;;) {
        Item item;
        if (!m_queue.TryPop(item)) {
            // The signal is read before the last look at the queue, so a job pushed after that
            // look has changed it and the wait returns at once.
            const int signal = m_signal.load();
            if (m_queue.TryPop(item)) {
                // got one after all
            } else if (m_stop.load()) {
                return; // stopping, and nothing left to run
            } else {
                m_signal.wait(signal);
                continue;
            }
        }
        // A job that throws must still count as finished, or its batch would wait for ever.
        try {
            item.job(worker, item.batch->cancel);
        } catch (...) {
        }
        item.job = nullptr; // what it captured goes before the batch hears it is done
        if (item.batch->pending.fetch_sub(1) == 1) {
            std::lock_guard batchLock(item.batch->mutex);
            item.batch->done.notify_all();
        }
        item.batch.reset();
        m_busy.fetch_sub(1);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (m_waiters.load() > 0) {
            std::lock_guard lock(m_mutex);
            m_finished.notify_all();
        }
    }
}

WorkBatch::WorkBatch(UpdateWorkers& workers) : m_workers(workers), m_batch(std::make_shared<UpdateWorkers::Batch>()) {}

WorkBatch::~WorkBatch()
{
    Cancel();
    std::unique_lock lock(m_batch->mutex);
    m_batch->done.wait(lock, [this] { return m_batch->pending.load() == 0; });
}

void WorkBatch::Post(WorkJob job) { m_workers.Post(m_batch, std::move(job)); }

void WorkBatch::Post(std::vector<WorkJob> jobs) { m_workers.Post(m_batch, std::move(jobs)); }

void WorkBatch::Cancel() { m_batch->cancel.store(true, std::memory_order_release); }

int64_t WorkBatch::Pending() const { return m_batch->pending.load(); }

} // namespace Morrow
