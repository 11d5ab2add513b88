#pragma once
// HandOverException: why the first hand-over to the game module could not go on.
//
// Raised inside Main's first hand-over (Main.h) after the reason was written to GameLog::Launcher
// at Error, and caught there: Main keeps it (Main::HandOverFailure) and shows the failure dialog.
// code() tells the reasons apart; what() is the logged line. When it is raised nothing of the
// module has run unless code() is MISSING_GAME_MANAGER_TYPE, MISSING_BASE_TYPE or
// NOT_A_GAME_MANAGER (the module was loaded, but offers no usable manager).
#include <cstdint>
#include <stdexcept>
#include <string>

namespace Morrow {

enum class HandOverError : int32_t {
    MISSING_CODE_ASSET = 1,        // the code bundle holds no game module asset
    MISSING_SIGNATURE = 2,         // no signature beside the module
    BAD_SIGNATURE = 3,             // a signature that does not verify (wrong size, wrong key, changed bytes)
    NO_PUBLIC_KEY = 4,             // the launcher has no usable public key to verify with
    MODULE_LOAD_FAILED = 5,        // the hot-code runtime refused the module
    MISSING_GAME_MANAGER_TYPE = 6, // the module registered no "Morrow.GameManager"
    MISSING_BASE_TYPE = 7,         // that type has no registered base type
    NOT_A_GAME_MANAGER = 8,        // "Instance" answered something that is not an IGameManager
};

// "MISSING_CODE_ASSET", ... for log lines.
const char* HandOverErrorName(HandOverError error);

class HandOverException : public std::runtime_error {
public:
    HandOverException(HandOverError code, const std::string& message) : std::runtime_error(message), m_code(code) {}
    HandOverError code() const noexcept { return m_code; }

private:
    HandOverError m_code;
};

} // namespace Morrow
