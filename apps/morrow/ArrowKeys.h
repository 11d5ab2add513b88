#pragma once
// ArrowKeys: the arrow keys of a terminal as held keys of the engine's input, so the named axes
// ("Horizontal", "Vertical") and the joystick's keyboard simulation answer them.
//
//     Morrow::TerminalInput terminal;
//     Morrow::ArrowKeys keys(terminal);           // the view reads what is not an arrow key
//     Morrow::TerminalView view(engine, { .input = &keys });
//
// A terminal sends no key releases, only a key's sequence (ESC [ A..D, or ESC O A..D) once per
// press and again while it auto-repeats. So an arrow is held from its sequence until HOLD_SECONDS
// of real time pass without another one; then it is released. Bytes of other keys pass through
// to the reader in their order. Main thread (it injects into Platform::Input).
#include "apps/morrow/TerminalInput.h"
#include "platform/Input.h"

#include <array>
#include <functional>
#include <string>

namespace Morrow {

class ArrowKeys final : public InputSource {
public:
    static constexpr double HOLD_SECONDS = 0.25;
    using Clock = std::function<double()>;

    // clock: seconds, never decreasing (null: the machine's steady clock).
    explicit ArrowKeys(InputSource& source, Clock clock = nullptr);
    std::string Read() override;

private:
    InputSource& m_source;
    Clock m_clock;
    std::string m_pending; // an escape sequence cut between two reads
    std::array<double, 4> m_releaseAt { -1, -1, -1, -1 }; // up, down, right, left
};

} // namespace Morrow
