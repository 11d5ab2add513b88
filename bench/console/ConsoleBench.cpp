// The on-screen console against the plain ways of doing its two jobs, in one process:
//
//   1. A drawing pass of a shown console holding 999 messages of 100 characters (what the engine
//      runs each frame: the pass begins, the console draws, the pass ends and its layout is
//      resolved), against joining the same 999 texts with line breaks into one std::string, as a
//      console that rebuilt its text every frame would. Target: at most 0.1.
//   2. 1,000,000 AddMessage calls from four threads (250,000 each) on a console at its bound,
//      against the same calls on a std::deque<std::string> guarded by one mutex, dropping the
//      oldest at 999. Target: at most 1.5.
//
//   bench_console [rounds]     (default 7; the rounds alternate ours and the baseline)
//
// Prints the medians and "ratio <name> <ours / baseline>": below 1 ours is faster.
#include "framework/app/ApplicationMgr.h"
#include "framework/diagnostics/ingame/SceneConsole.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Gui.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/Median.h"

using BenchSupport::Median;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

std::string Message(int i)
{
    std::string text = "[Net] message " + std::to_string(i) + " ";
    text.resize(100, char('a' + i % 26));
    return text;
}

// What the baseline builds must be used, or the compiler may drop the work.
volatile size_t g_sink = 0;

constexpr int PASSES = 2000;
constexpr int THREADS = 4;
constexpr int CALLS = 1'000'000;

double OurPasses(Basalt::SceneConsole& console)
{
    const auto start = Clock::now();
    for (int i = 0; i < PASSES; ++i) {
        Platform::Gui::BeginPass(1920, 1080);
        console.OnGUI();
        Platform::Gui::EndPass();
        g_sink = g_sink + Platform::Gui::LastPass().size();
    }
    return Seconds(start) / PASSES;
}

double JoinEachFrame(const std::vector<std::string>& texts)
{
    const auto start = Clock::now();
    for (int i = 0; i < PASSES; ++i) {
        std::string joined;
        for (const std::string& t : texts) {
            joined += t;
            joined += '\n';
        }
        g_sink = g_sink + joined.size();
    }
    return Seconds(start) / PASSES;
}

template <class Add>
double FromFourThreads(Add add, const std::vector<std::string>& texts)
{
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < CALLS / THREADS; ++i)
                add(texts[size_t((i + t * 7) % int(texts.size()))]);
        });
    for (auto& t : threads)
        t.join();
    return Seconds(start);
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    Basalt::ApplicationMgr::SetModeTextSource([] { return std::string("Internal"); });
    Platform::ManualClock clock;
    Platform::Engine engine({ .clock = &clock });
    auto* console = Platform::GameObject::Create("Console")->AddComponent<Basalt::SceneConsole>();
    console->SetHidden(false);

    std::vector<std::string> texts;
    for (int i = 0; i < int(Basalt::SceneConsole::MAX_MESSAGES); ++i)
        texts.push_back(Message(i));
    for (const std::string& t : texts)
        console->AddMessage(t);
    OurPasses(*console); // the first pass joins once and measures once

    std::vector<double> ours, join;
    for (int r = 0; r < rounds; ++r) {
        ours.push_back(OurPasses(*console));
        join.push_back(JoinEachFrame(texts));
    }
    const double o = Median(ours), j = Median(join);
    std::printf("console pass (999 x 100 chars)  median %9.3f us\n", o * 1e6);
    std::printf("join each frame                 median %9.3f us\n", j * 1e6);
    std::printf("ratio console_pass/join_each_frame %.4f (ours / baseline; below 1 ours is faster; target at most 0.1)\n", o / j);

    std::mutex lock;
    std::deque<std::string> deque;
    auto baseline = [&](const std::string& text) {
        std::lock_guard guard(lock);
        if (deque.size() >= Basalt::SceneConsole::MAX_MESSAGES)
            deque.pop_front();
        deque.push_back(text);
    };
    auto add = [&](const std::string& text) { console->AddMessage(text); };
    std::vector<double> adds, deques;
    for (int r = 0; r < rounds; ++r) {
        adds.push_back(FromFourThreads(add, texts));
        deques.push_back(FromFourThreads(baseline, texts));
    }
    g_sink = g_sink + deque.size() + console->MessageCount();
    const double a = Median(adds), d = Median(deques);
    std::printf("AddMessage x 1,000,000 (4 threads)     median %8.2f ms\n", a * 1e3);
    std::printf("mutex-guarded deque x 1,000,000        median %8.2f ms\n", d * 1e3);
    std::printf("ratio add_message/mutex_deque %.3f (ours / baseline; below 1 ours is faster; target at most 1.5)\n", a / d);
    return 0;
}
