/*
 * Hands out references into one function-local static, so even a call from another file's static
 * initialiser finds the loggers built.
 */
#include "launcher/GameLog.h"

namespace Morrow {

namespace {
struct Loggers {
    Basalt::Logger launcher { "Launcher" };
    Basalt::Logger simulation { "Simulation" };
    Basalt::Logger link { "Link" };
    Basalt::Logger fight { "Fight" };
    Basalt::Logger ai { "AI" };
};

Loggers& All()
{
    // The language runs this construction once, even when several threads make the first call
    // together.
    static Loggers loggers;
    return loggers;
}
} // namespace

Basalt::Logger& GameLog::Launcher() { return All().launcher; }
Basalt::Logger& GameLog::Simulation() { return All().simulation; }
Basalt::Logger& GameLog::Link() { return All().link; }
Basalt::Logger& GameLog::Fight() { return All().fight; }
Basalt::Logger& GameLog::AI() { return All().ai; }

} // namespace Morrow
