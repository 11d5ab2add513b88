#include "platform/bundle/detail/Workers.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace Platform::Detail {

namespace {

// Two workers: opening a bundle is mostly waiting on the disk and inflating a small index, so a
// couple of threads keep a burst of asynchronous loads moving without competing with the frame.
constexpr int WORKER_COUNT = 2;

class Workers {
public:
    Workers()
    {
        for (int i = 0; i < WORKER_COUNT; ++i)
            m_threads.emplace_back([this] { Run(); });
    }
    ~Workers()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        for (auto& t : m_threads)
            t.join();
    }
    void Push(std::function<void()> job)
    {
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        m_wake.notify_one();
    }

private:
    void Run()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
                // Queued jobs still run at shutdown: each one only finishes the state of a
                // request, and a request left half-done would never report done.
                if (m_jobs.empty())
                    return;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

} // namespace

void RunOnBundleWorker(std::function<void()> job)
{
    static Workers workers;
    workers.Push(std::move(job));
}

} // namespace Platform::Detail
