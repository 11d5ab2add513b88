#include "launcher/UpdateManagerWork.h"

#include <algorithm>
#include <chrono>

namespace Morrow {

struct UpdateWorkers::Batch {
    std::atomic<bool> cancel { false };
    std::mutex mutex;
    std::condition_variable done;
    int64_t pending = 0;
};

int UpdateWorkers::Bounded(int requested)
{
    const int cores = std::max(1, int(std::thread::hardware_concurrency()));
    // By default the main thread keeps a core of its own: it draws the loading screen.
    return requested <= 0 ? std::max(1, cores - 1) : std::min(requested, cores);
}

UpdateWorkers::UpdateWorkers(int threads)
{
    const int count = Bounded(threads);
    m_threads.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        m_threads.emplace_back([this, i] { Run(i); });
}

UpdateWorkers::~UpdateWorkers()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

int64_t UpdateWorkers::Busy() const
{
    std::lock_guard lock(m_mutex);
    return int64_t(m_queue.size()) + m_running;
}

bool UpdateWorkers::WaitIdle(double seconds) const
{
    std::unique_lock lock(m_mutex);
    return m_idle.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return m_queue.empty() && m_running == 0; });
}

bool UpdateWorkers::WaitFor(const std::function<bool()>& done, double seconds) const
{
    if (seconds <= 0)
        return done();
    std::unique_lock lock(m_mutex);
    ++m_waiters;
    const bool met = m_finished.wait_for(lock, std::chrono::duration<double>(seconds), done);
    --m_waiters;
    return met;
}

void UpdateWorkers::Post(std::shared_ptr<Batch> batch, WorkJob job)
{
    {
        std::lock_guard batchLock(batch->mutex);
        ++batch->pending;
    }
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back({ std::move(batch), std::move(job) });
    }
    m_wake.notify_one();
}

void UpdateWorkers::Run(int worker)
{
    for (;;) {
        Item item;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            if (m_queue.empty())
                return; // stopping, and nothing left to run
            item = std::move(m_queue.front());
            m_queue.pop_front();
            ++m_running;
        }
        // A job that throws must still count as finished, or its batch would wait for ever.
        try {
            item.job(worker, item.batch->cancel);
        } catch (...) {
        }
        item.job = nullptr; // what it captured goes before the batch hears it is done
        {
            std::lock_guard batchLock(item.batch->mutex);
            --item.batch->pending;
        }
        item.batch->done.notify_all();
        {
            std::lock_guard lock(m_mutex);
            --m_running;
            if (m_queue.empty() && m_running == 0)
                m_idle.notify_all();
            if (m_waiters > 0)
                m_finished.notify_all();
        }
    }
}

WorkBatch::WorkBatch(UpdateWorkers& workers) : m_workers(workers), m_batch(std::make_shared<UpdateWorkers::Batch>()) {}

WorkBatch::~WorkBatch()
{
    Cancel();
    std::unique_lock lock(m_batch->mutex);
    m_batch->done.wait(lock, [this] { return m_batch->pending == 0; });
}

void WorkBatch::Post(WorkJob job) { m_workers.Post(m_batch, std::move(job)); }

void WorkBatch::Cancel() { m_batch->cancel.store(true, std::memory_order_release); }

int64_t WorkBatch::Pending() const
{
    std::lock_guard lock(m_batch->mutex);
    return m_batch->pending;
}

} // namespace Morrow
