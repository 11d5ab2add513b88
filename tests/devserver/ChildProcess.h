#pragma once
// Child processes for the development server's tests: curl as the client, and the server's own
// executable. Programs are started from an argument vector (no shell), with a time limit.
#include <string>
#include <vector>

namespace DevServerTests {

struct ProcessResult {
    int exitCode = -1; // -1 when killed at the time limit or by a signal
    bool timedOut = false;
    std::string out; // everything written to stdout
    std::string err; // and to stderr
    double seconds = 0; // how long it ran
};

// Runs argv[0] with the arguments and waits up to limitSeconds; a program still running then is
// killed (timedOut).
ProcessResult Run(const std::vector<std::string>& argv, double limitSeconds = 20);

// "/usr/bin/curl" with "--silent --show-error" and the arguments.
ProcessResult Curl(const std::vector<std::string>& args, double limitSeconds = 20);

// A program that keeps running while the test talks to it; killed when the object goes.
class Child {
public:
    explicit Child(const std::vector<std::string>& argv);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The next line of its stdout (without the line feed); empty after limitSeconds or at the end.
    std::string ReadLine(double limitSeconds);
    void Signal(int signal);
    // Its exit code, or -1 when it did not end in time (it is killed then) or ended by a signal.
    int Wait(double limitSeconds);

private:
    int m_pid = -1;
    int m_out = -1;
    std::string m_buffered;
};

} // namespace DevServerTests
