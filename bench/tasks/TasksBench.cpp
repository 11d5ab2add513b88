// Tasks and the main-thread dispatcher against their plain baselines, in the same run:
//   1. Task<>::Run then Wait, 10,000 empty actions one after another, against creating and
//      joining 10,000 std::threads the same way (a task is one thread plus its bookkeeping).
//   2. 1,000,000 Dispatcher::ToMainThread calls from four threads, drained by engine frames,
//      against a mutex-guarded std::deque<std::function<void()>> filled by four threads and
//      drained by a component in the same frames, the same way (take everything, run it, again
//      until empty).
// Each action bumps a counter the drain checks, so neither side can be optimised away. Prints
// medians and `ratio <name> <ours / baseline>`: lower is better, 1.0 is parity.
#include "framework/app/Dispatcher.h"
#include "framework/app/Task.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/support/Median.h"

using BenchSupport::Median;

using namespace Basalt;

namespace {

constexpr int THREAD_COUNT = 10'000;
constexpr int DISPATCH_COUNT = 1'000'000;
constexpr int PRODUCERS = 4;
constexpr int ROUNDS = 7;

template <class F>
double Millis(F&& f)
{
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

std::atomic<int64_t> g_sink { 0 };

// Baseline of the second benchmark: the plain queue, drained every frame by a component.
struct PlainQueue {
    std::mutex lock;
    std::deque<std::function<void()>> items;
};

class PlainDrain final : public Platform::Component {
public:
    PlainQueue* queue = nullptr;
    std::deque<std::function<void()>> batch;
    void OnUpdate() override
    {
        for (;;) {
            {
                std::lock_guard l(queue->lock);
                if (queue->items.empty())
                    return;
                batch.swap(queue->items);
            }
            for (auto& a : batch)
                if (a)
                    a();
            batch.clear();
        }
    }
};

double DispatcherRound(Platform::Engine& engine)
{
    int64_t ran = 0;
    return Millis([&] {
        std::vector<std::thread> producers;
        for (int p = 0; p < PRODUCERS; ++p)
            producers.emplace_back([&ran] {
                for (int i = 0; i < DISPATCH_COUNT / PRODUCERS; ++i)
                    Dispatcher::ToMainThread([&ran] { ++ran; });
            });
        while (ran < DISPATCH_COUNT)
            engine.Step();
        for (auto& t : producers)
            t.join();
        g_sink += ran;
    });
}

double PlainRound(Platform::Engine& engine, PlainQueue& queue)
{
    int64_t ran = 0;
    return Millis([&] {
        std::vector<std::thread> producers;
        for (int p = 0; p < PRODUCERS; ++p)
            producers.emplace_back([&ran, &queue] {
                for (int i = 0; i < DISPATCH_COUNT / PRODUCERS; ++i) {
                    std::function<void()> a = [&ran] { ++ran; };
                    std::lock_guard l(queue.lock);
                    queue.items.push_back(std::move(a));
                }
            });
        while (ran < DISPATCH_COUNT)
            engine.Step();
        for (auto& t : producers)
            t.join();
        g_sink += ran;
    });
}

} // namespace

int main()
{
    std::vector<double> taskMs, threadMs;
    for (int r = 0; r < ROUNDS; ++r) {
        taskMs.push_back(Millis([] {
            for (int i = 0; i < THREAD_COUNT; ++i) {
                TaskPtr<> t = Task<>::Run([] { g_sink.fetch_add(1, std::memory_order_relaxed); });
                t->Wait();
            }
        }));
        threadMs.push_back(Millis([] {
            for (int i = 0; i < THREAD_COUNT; ++i) {
                std::thread t([] { g_sink.fetch_add(1, std::memory_order_relaxed); });
                t.join();
            }
        }));
    }

    std::vector<double> dispatchMs, plainMs;
    {
        Platform::ManualClock clock;
        Platform::Engine engine({ .clock = &clock });
        Dispatcher::Initialize();
        PlainQueue queue;
        auto* drain = Platform::GameObject::Create("PlainDrain")->AddComponent<PlainDrain>();
        drain->queue = &queue;
        for (int r = 0; r < ROUNDS; ++r) {
            dispatchMs.push_back(DispatcherRound(engine));
            plainMs.push_back(PlainRound(engine, queue));
        }
    }

    const double task = Median(taskMs), thread = Median(threadMs);
    const double dispatch = Median(dispatchMs), plain = Median(plainMs);
    std::printf("tasks, medians of %d rounds (ours / baseline: lower is better)\n", ROUNDS);
    std::printf("  Task<>::Run + Wait x %d       %9.2f ms   std::thread + join %9.2f ms\n", THREAD_COUNT, task, thread);
    std::printf("  ToMainThread x %d, %d threads %9.2f ms   mutex + deque      %9.2f ms\n", DISPATCH_COUNT, PRODUCERS, dispatch, plain);
    std::printf("ratio task_run_wait_vs_thread_join %.2f (target <= 1.20)\n", task / thread);
    std::printf("ratio dispatcher_vs_mutex_deque %.2f (target <= 1.50)\n", dispatch / plain);
    return g_sink.load() > 0 ? 0 : 1;
}
