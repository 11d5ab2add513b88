// A Logger with file output against the least a program must do to put the same lines in a
// file with each line flushed: compose the line and write it with one write(2) call.
//
//   logging_bench [lines] [rounds]     (defaults: 1,000,000 lines, 5 rounds)
//
// Both sides write "I HH:MM:SS.fffffff Player {n} moved to zone-7 after 12.5 ms\n" into a file in a
// temporary folder, in alternating rounds of the same process; the medians and their ratio are
// printed. Then the cost of a message the level filter drops (its arguments are never formatted)
// and of one for a logger without settings. Prints figures only; asserts nothing.
#include "framework/diagnostics/Log.h"
#include "platform/Application.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/support/Median.h"

using BenchSupport::Median;

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A formatted argument whose formatting is counted, to show the dropped path never formats.
struct Counted {
    int* calls;
    std::string ToString() const
    {
        ++*calls;
        return "formatted";
    }
};

// The baseline: the same line, composed with snprintf (time of day cached per second, as the
// logger does), one write(2) per line.
double BaselineRun(const std::string& path, int lines)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror("open");
        std::exit(1);
    }
    char line[256];
    char timeOfDay[16] = {};
    int64_t cachedSecond = -1;
    const auto start = Clock::now();
    for (int i = 0; i < lines; ++i) {
        const int64_t ticks
            = std::chrono::duration_cast<std::chrono::duration<int64_t, std::ratio<1, 10000000>>>(
                std::chrono::system_clock::now().time_since_epoch())
                  .count();
        const int64_t second = ticks / 10000000;
        if (second != cachedSecond) {
            const std::time_t t = static_cast<std::time_t>(second);
            std::tm local {};
            localtime_r(&t, &local);
            std::strftime(timeOfDay, sizeof timeOfDay, "%H:%M:%S", &local);
            cachedSecond = second;
        }
        const int n
            = std::snprintf(line, sizeof line, "I %s.%07" PRId64 " Player %d moved to %s after %.1f ms\n",
                timeOfDay, ticks % 10000000, i, "zone-7", 12.5);
        if (::write(fd, line, static_cast<size_t>(n)) != n) {
            std::perror("write");
            std::exit(1);
        }
    }
    const double seconds = SecondsSince(start);
    ::close(fd);
    return seconds;
}

double LoggerRun(Basalt::Logger& logger, int lines)
{
    Basalt::Log::ResetFilesForTests(); // a fresh file, as a new run gets
    const auto start = Clock::now();
    for (int i = 0; i < lines; ++i)
        logger.Info("Player {0} moved to {1} after {2} ms", i, "zone-7", 12.5);
    return SecondsSince(start);
}

} // namespace

int main(int argc, char** argv)
{
    const int lines = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;

    const std::filesystem::path folder
        = std::filesystem::temp_directory_path() / ("logging-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "log.config") << "[Bench]\nFilePrinting = on\nMinLevel = Info\n"
                                            "[Config]\nMinLevel = Off\n";
    Platform::Application::SetPersistentDataPath(folder.string());
    Basalt::Log::Load();
    Basalt::Logger logger("Bench");

    std::printf("logging bench: %d lines per round, %d rounds, files in %s\n", lines, rounds, folder.c_str());
    std::vector<double> loggerSeconds, baselineSeconds;
    for (int r = 0; r < rounds; ++r) {
        baselineSeconds.push_back(BaselineRun((folder / "baseline.log").string(), lines));
        loggerSeconds.push_back(LoggerRun(logger, lines));
        std::printf("  round %d: logger %.3f s, baseline %.3f s\n", r + 1, loggerSeconds.back(),
            baselineSeconds.back());
    }
    const double loggerMedian = Median(loggerSeconds);
    const double baselineMedian = Median(baselineSeconds);
    std::printf("file output, median of %d rounds:\n", rounds);
    std::printf("  Logger.Info     %8.3f s  %7.1f ns/line\n", loggerMedian, loggerMedian * 1e9 / lines);
    std::printf("  write(2)/line   %8.3f s  %7.1f ns/line\n", baselineMedian, baselineMedian * 1e9 / lines);
    std::printf("  ratio           %8.2fx  (target <= 1.30x)\n", loggerMedian / baselineMedian);

    // Dropped by the level filter: Debug below MinLevel Info; and a logger with no settings.
    int formats = 0;
    const Counted counted { &formats };
    constexpr int DROPPED = 20000000;
    std::vector<double> droppedNs, unknownNs;
    Basalt::Logger& unknown = Basalt::Log::Net(); // no section: no settings entry
    for (int r = 0; r < rounds; ++r) {
        auto start = Clock::now();
        for (int i = 0; i < DROPPED; ++i)
            logger.Debug("Player {0} moved to {1} after {2} ms {3}", i, "zone-7", 12.5, counted);
        droppedNs.push_back(SecondsSince(start) * 1e9 / DROPPED);
        start = Clock::now();
        for (int i = 0; i < DROPPED; ++i)
            unknown.Info("Player {0} moved to {1} after {2} ms {3}", i, "zone-7", 12.5, counted);
        unknownNs.push_back(SecondsSince(start) * 1e9 / DROPPED);
    }
    std::printf("dropped messages, median of %d rounds of %d calls:\n", rounds, DROPPED);
    std::printf("  below MinLevel  %7.2f ns/call\n", Median(droppedNs));
    std::printf("  no settings     %7.2f ns/call\n", Median(unknownNs));
    std::printf("  arguments formatted by dropped calls: %d\n", formats);

    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return 0;
}
