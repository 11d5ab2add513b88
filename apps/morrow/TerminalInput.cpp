#include "apps/morrow/TerminalInput.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iterator>
#include <termios.h>
#include <unistd.h>

namespace Morrow {

namespace {

constexpr int HANDLED_SIGNALS[] = { SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGABRT, SIGTSTP };

// Shared with the signal handler, so plain data written before the handler is installed.
int s_fd = -1;
termios s_original {};
termios s_raw {};
volatile std::sig_atomic_t s_active = 0;
// Raw modes are set on the terminal now (a stop puts the saved ones back for the shell).
volatile std::sig_atomic_t s_rawSet = 0;
struct sigaction s_previous[std::size(HANDLED_SIGNALS)] {};
bool s_atExitRegistered = false;

bool InForeground(int fd)
{
    return tcgetpgrp(fd) == getpgrp();
}

void RestoreModes()
{
    if (s_active && s_rawSet) {
        tcsetattr(s_fd, TCSANOW, &s_original);
        s_rawSet = 0;
    }
}

void RestoreAtExit()
{
    RestoreModes();
}

void OnSignal(int signal)
{
    const int savedErrno = errno;
    RestoreModes();
    if (signal == SIGTSTP) {
        // Stop now with the terminal as the shell expects it; Read takes raw input back once
        // the process runs in the foreground again.
        std::signal(SIGTSTP, SIG_DFL);
        sigset_t stop;
        sigemptyset(&stop);
        sigaddset(&stop, SIGTSTP);
        sigprocmask(SIG_UNBLOCK, &stop, nullptr);
        raise(SIGTSTP);
        struct sigaction again { };
        again.sa_handler = OnSignal;
        sigemptyset(&again.sa_mask);
        sigaction(SIGTSTP, &again, nullptr);
        errno = savedErrno;
        return;
    }
    // The signal is blocked while this runs: raised again it is delivered with the previous
    // disposition as soon as the handler returns.
    for (size_t i = 0; i < std::size(HANDLED_SIGNALS); ++i)
        if (HANDLED_SIGNALS[i] == signal)
            sigaction(signal, &s_previous[i], nullptr);
    s_active = 0;
    raise(signal);
    errno = savedErrno;
}

} // namespace

TerminalInput::TerminalInput(int fd)
    : m_fd(fd)
{
    if (s_active || !isatty(fd) || !InForeground(fd))
        return;
    termios original {};
    if (tcgetattr(fd, &original) != 0)
        return;
    termios raw = original;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    s_fd = fd;
    s_original = original;
    s_raw = raw;
    struct sigaction handler { };
    handler.sa_handler = OnSignal;
    sigemptyset(&handler.sa_mask);
    for (size_t i = 0; i < std::size(HANDLED_SIGNALS); ++i)
        sigaction(HANDLED_SIGNALS[i], &handler, &s_previous[i]);
    if (!s_atExitRegistered) {
        s_atExitRegistered = true;
        std::atexit(RestoreAtExit);
    }
    s_active = 1;
    s_rawSet = 1;
    if (tcsetattr(fd, TCSANOW, &raw) != 0) {
        s_rawSet = 0;
        s_active = 0;
        for (size_t i = 0; i < std::size(HANDLED_SIGNALS); ++i)
            sigaction(HANDLED_SIGNALS[i], &s_previous[i], nullptr);
        return;
    }
    m_active = true;
}

TerminalInput::~TerminalInput()
{
    if (!m_active)
        return;
    RestoreModes();
    s_active = 0;
    for (size_t i = 0; i < std::size(HANDLED_SIGNALS); ++i)
        sigaction(HANDLED_SIGNALS[i], &s_previous[i], nullptr);
}

std::string TerminalInput::Read()
{
    std::string typed;
    // Reading the terminal from the background would stop the process.
    if (!m_active || !InForeground(m_fd))
        return typed;
    if (!s_rawSet && tcsetattr(m_fd, TCSANOW, &s_raw) == 0)
        s_rawSet = 1;
    // VMIN and VTIME are 0: read answers at once with what is there, 0 bytes when nothing is.
    char buffer[64];
    for (;;) {
        const ssize_t n = read(m_fd, buffer, sizeof(buffer));
        if (n <= 0)
            break;
        typed.append(buffer, static_cast<size_t>(n));
    }
    return typed;
}

} // namespace Morrow
