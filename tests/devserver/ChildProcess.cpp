/*
 * Starts programs with posix_spawn, without a shell, and makes sure each is waited for or killed.
 * Run sends the output to two files in a temporary folder and reads them once the program has
 * ended, so a program with much output never blocks on a full pipe. Child instead keeps a pipe to
 * the program's stdout, so a test can read lines while it runs. Both build their argument list
 * with Argv and wait through WaitFor, which enforces the time limit.
 */
#include "ChildProcess.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace DevServerTests {

namespace {

using Clock = std::chrono::steady_clock;

// The pointers lead into the caller's strings, so that vector must stay alive and unchanged until
// the program is spawned. posix_spawn finds the end of the list by its null pointer.
std::vector<char*> Argv(const std::vector<std::string>& argv)
{
    std::vector<char*> out;
    for (const auto& a : argv)
        out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

// Waits for the process up to the limit; kills it then. Answers the exit code or -1.
int WaitFor(int pid, double limitSeconds, bool* timedOut)
{
    const auto deadline = Clock::now() + std::chrono::duration<double>(limitSeconds);
    int status = 0;
    for (;;) {
        // WNOHANG makes waitpid answer 0 while the program still runs, which is what lets the loop
        // watch the deadline.
        const int done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0)
            return -1;
        // After SIGKILL a blocking waitpid collects the process; without it a zombie would remain
        // until the tests end.
        if (Clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            // Child::Wait passes null, because it reports no separate timeout.
            if (timedOut)
                *timedOut = true;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A program ended by a signal has no exit code, so it answers -1 as well.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

ProcessResult Run(const std::vector<std::string>& argv, double limitSeconds)
{
    // mkdtemp replaces the X's in place, so this must be a writable array, and folder points into
    // it.
    char pattern[] = "/tmp/devserver-test-XXXXXX";
    const char* folder = ::mkdtemp(pattern);
    if (folder == nullptr)
        throw std::runtime_error("mkdtemp failed");
    const std::string outPath = std::string(folder) + "/out";
    const std::string errPath = std::string(folder) + "/err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A program that reads its input sees the end at once and cannot wait on the terminal of the
    // test run.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    auto args = Argv(argv);
    const auto start = Clock::now();
    int pid = -1;
    // posix_spawn does not search PATH, so argv[0] has to be a path. It returns an error number
    // and does not set errno.
    const int spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ProcessResult result;
    if (spawned != 0) {
        // The folder has to go before the throw, since no destructor removes it.
        std::filesystem::remove_all(folder);
        throw std::runtime_error("cannot start " + argv[0]);
    }
    result.exitCode = WaitFor(pid, limitSeconds, &result.timedOut);
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.out = ReadAll(outPath);
    result.err = ReadAll(errPath);
    std::filesystem::remove_all(folder);
    return result;
}

ProcessResult Curl(const std::vector<std::string>& args, double limitSeconds)
{
    std::vector<std::string> argv { "/usr/bin/curl", "--silent", "--show-error" };
    argv.insert(argv.end(), args.begin(), args.end());
    return Run(argv, limitSeconds);
}

Child::Child(const std::vector<std::string>& argv)
{
    int pipeFds[2];
    // O_CLOEXEC closes both pipe ends in the started program. The copy that dup2 places on
    // descriptor 1 does not inherit the flag and stays open as its stdout.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    auto args = Argv(argv);
    const int spawned = ::posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    // With our write end closed above, read reports the end of the stream once the program and its
    // heirs have closed theirs.
    m_out = pipeFds[0];
    // The destructor does not run when a constructor throws, so the read end is closed here.
    if (spawned != 0) {
        ::close(m_out);
        throw std::runtime_error("cannot start " + argv[0]);
    }
}

Child::~Child()
{
    // Wait sets m_pid to -1, so a process already collected is not signalled again under an id the
    // system may have given to another.
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0)
        ::close(m_out);
}

std::string Child::ReadLine(double limitSeconds)
{
    const auto deadline = Clock::now() + std::chrono::duration<double>(limitSeconds);
    for (;;) {
        // One read can bring several lines, so the buffer is searched before waiting for more.
        if (const size_t end = m_buffered.find('\n'); end != std::string::npos) {
            std::string line = m_buffered.substr(0, end);
            m_buffered.erase(0, end + 1);
            return line;
        }
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // A part of a line that has arrived stays in m_buffered for the next call.
        if (left <= 0)
            return {};
        pollfd readable { m_out, POLLIN, 0 };
        // A timeout or an interrupted poll goes round again, where the remaining time is worked
        // out anew and ends the loop if none is left.
        if (::poll(&readable, 1, int(left)) <= 0)
            continue;
        char buffer[256];
        const ssize_t got = ::read(m_out, buffer, sizeof buffer);
        // At the end of the stream an unfinished last line is not returned.
        if (got <= 0)
            return {};
        m_buffered.append(buffer, size_t(got));
    }
}

void Child::Signal(int signal)
{
    if (m_pid > 0)
        ::kill(m_pid, signal);
}

int Child::Wait(double limitSeconds)
{
    if (m_pid <= 0)
        return -1;
    const int code = WaitFor(m_pid, limitSeconds, nullptr);
    m_pid = -1;
    return code;
}

} // namespace DevServerTests
