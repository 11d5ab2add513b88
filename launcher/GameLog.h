#pragma once
// GameLog: the launcher's and the game code's named loggers.
//
//     Morrow::GameLog::Launcher().Info("UpdateManager.StartCheck() - checking {0}", url);
//     Morrow::GameLog::Simulation().Warning("tick took {0} ms", ms);
//
// Five Basalt::Logger objects, each named as its function ("Launcher", "Simulation", "Link",
// "Fight", "AI"), all made together the first time any of them is asked for. They behave like
// every framework logger: silent until "log.config" has a section of their name (Log.h).
// The launcher writes its own lines to Launcher. Any thread may log.
#include "framework/diagnostics/Logger.h"

namespace Morrow {

class GameLog {
public:
    GameLog() = delete;

    static Basalt::Logger& Launcher();
    static Basalt::Logger& Simulation();
    static Basalt::Logger& Link();
    static Basalt::Logger& Fight();
    static Basalt::Logger& AI();
};

} // namespace Morrow
