#pragma once
// TerminalInput: keys a person types, read without waiting, for the terminal view.
//
//     Morrow::TerminalInput keys;                 // raw mode on standard input, if it is a terminal
//     Morrow::TerminalView view(engine, { .input = keys.Active() ? &keys : nullptr });
//     ...                                         // the view calls keys.Read() once per frame
//     // leaving scope puts the terminal back as it was
//
// InputSource is the view's seam: it asks for the bytes typed since it last asked and must never
// wait, because it is asked from the frame loop. Tests give the view a scripted source.
//
// TerminalInput switches its terminal to raw input (no line buffering, no echo; Ctrl-C and the
// other signal keys still signal) while it lives and reads with a zero-timeout poll. It only does
// so when the descriptor is a terminal and the process runs in its foreground: a background
// process changing terminal modes would be stopped by the system. The saved modes come back when
// it is destroyed, when the process exits through exit(), and on the signals that end or stop a
// process (interrupt, quit, hang-up, termination, abort; after a stop in the foreground raw input
// resumes). One TerminalInput at a time per process; a second one stays inactive.
#include <string>

namespace Morrow {

class InputSource {
public:
    virtual ~InputSource() = default;
    // The bytes typed since the last call, oldest first; empty when there are none. Never waits.
    virtual std::string Read() = 0;
};

class TerminalInput final : public InputSource {
public:
    // Standard input by default.
    explicit TerminalInput(int fd = 0);
    ~TerminalInput() override;
    TerminalInput(const TerminalInput&) = delete;
    TerminalInput& operator=(const TerminalInput&) = delete;

    // Raw input is on: the descriptor is a terminal in the foreground.
    bool Active() const { return m_active; }

    std::string Read() override;

private:
    int m_fd;
    bool m_active = false;
};

} // namespace Morrow
