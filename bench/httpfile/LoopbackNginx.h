#pragma once
// nginx on a free port of 127.0.0.1 serving one folder, for the benchmarks (stopped when
// destroyed), and the small timing helpers they share.
#include "bench/support/Median.h"

#include <string>
#include <vector>

namespace Bench {

using BenchSupport::Median;

class LoopbackNginx {
public:
    LoopbackNginx(const std::string& root, const std::string& workFolder);
    ~LoopbackNginx();
    LoopbackNginx(const LoopbackNginx&) = delete;
    LoopbackNginx& operator=(const LoopbackNginx&) = delete;
    bool Started() const { return m_pid > 0; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

private:
    int m_pid = -1;
    int m_port = 0;
};

double Now(); // monotonic seconds
// Runs a command (argv[0] looked up on PATH), waits; its exit status.
int RunCommand(const std::vector<std::string>& argv);
// `size` pseudo-random bytes into `path`, written in large blocks.
void WriteNoise(const std::string& path, long long size, unsigned seed);

} // namespace Bench
