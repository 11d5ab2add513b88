#pragma once
// Time as the frame loop sees it, and the clocks behind it.
//
// The engine reads a clock once per frame. RealClock is the machine's monotonic clock;
// ManualClock only moves when told, so a test can say "advance 3 s" and see exactly
// what fires:
//
//     Platform::ManualClock clock;
//     Platform::Engine engine({ .clock = &clock });
//     clock.Advance(3.0); engine.Step();      // one frame of 3 s
//
// Time:: reads the state of the current engine (see Engine.h). Scaled values follow the
// time scale (0 stops scaled time); real values ignore it.
#include <cstdint>

namespace Platform {

class IClock {
public:
    virtual ~IClock() = default;
    // Seconds since an arbitrary fixed origin; never decreases.
    virtual double Now() const = 0;
};

class RealClock final : public IClock {
public:
    double Now() const override;
};

class ManualClock final : public IClock {
public:
    explicit ManualClock(double start = 0) : m_now(start) {}
    double Now() const override { return m_now; }
    void Advance(double seconds) { m_now += seconds > 0 ? seconds : 0; }

private:
    double m_now;
};

// The frame clock of the current engine.
class Time {
public:
    // Scaled seconds of the current frame (0 while the time scale is 0).
    static float DeltaTime();
    // Real seconds of the current frame.
    static float UnscaledDeltaTime();
    // Scaled seconds since start (sum of DeltaTime).
    static double TimeSinceStart();
    // Real seconds since the engine started, read from the clock now.
    static double RealtimeSinceStartup();
    static float TimeScale();
    static void SetTimeScale(float scale);
    // Frames begun so far: 0 before the first frame, 1 during the first.
    static int64_t FrameCount();
    static float FixedDeltaTime();
    static void SetFixedDeltaTime(float seconds);
};

} // namespace Platform
