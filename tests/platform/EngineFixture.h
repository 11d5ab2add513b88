#pragma once
// A manual-clock engine for tests: Frame(dt) advances the clock and runs one frame.
#include "platform/Engine.h"
#include "platform/GameObject.h"

#include <string>
#include <vector>

namespace TestSupport {

class EngineTest : public ::testing::Test {
protected:
    Platform::ManualClock clock;
    Platform::Engine engine { Platform::EngineDesc { .clock = &clock } };

    void Frame(double dt = 0.016)
    {
        clock.Advance(dt);
        engine.Step();
    }
    void Frames(int n, double dt = 0.016)
    {
        for (int i = 0; i < n; ++i)
            Frame(dt);
    }
};

} // namespace TestSupport
