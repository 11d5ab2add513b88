// Times CryptoUtils::MD5Encrypt(stream) and CryptoUtils::MD5File against md5sum on one file, with
// the file already in the page cache, and prints the medians and the ratios ours ÷ md5sum (below
// 1: ours is faster). With a folder of many files it also hashes all of them, as the launcher's
// install does: MD5File on one thread against one md5sum over every file, and MD5File on every
// core against `xargs -P <cores> md5sum` (the same thread count on both sides).
//
//     md5_bench <file> [repetitions] [<folder of many files>]
#include "framework/files/CryptoUtils.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/Median.h"

using BenchSupport::Median;

namespace {

using Clock = std::chrono::steady_clock;

// One competitor in the timing. `digest` holds the result of the untimed first run, which each
// timed run must reproduce; `seconds` gains one entry per repetition.
struct Contender {
    std::string name;
    std::function<std::string()> run;
    std::vector<double> seconds;
    std::string digest;
};

// Hashes the file through a shell pipe, so its timing also includes starting the processes. A
// failed popen or empty output yields an empty string, which main rejects by its length.
std::string RunMd5sum(const std::string& path)
{
    const std::string command = "md5sum '" + path + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return {};
    char line[512] = {};
    std::string digest;
    // The digest comes first on the line, before the file name, so the first 32 characters are
    // kept, or fewer if the line is shorter.
    if (std::fgets(line, sizeof line, pipe) != nullptr)
        digest.assign(line, std::min<std::size_t>(32, std::char_traits<char>::length(line)));
    ::pclose(pipe);
    return digest;
}

// Runs a shell command, its output discarded; false when it fails.
bool Shell(const std::string& command) { return std::system((command + " > /dev/null").c_str()) == 0; }

// MD5File over every file on `threads` threads; the digests, in the files' order.
std::vector<std::string> HashAll(const std::vector<std::string>& files, int threads)
{
    std::vector<std::string> digests(files.size());
    std::atomic<size_t> next { 0 };
    auto work = [&] {
        for (size_t i; (i = next.fetch_add(1)) < files.size();)
            digests[i] = Basalt::CryptoUtils::MD5File(files[i]).value_or("");
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& t : pool)
        t.join();
    return digests;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "usage: md5_bench <file> [repetitions]\n";
        return 2;
    }
    const std::string path = argv[1];
    const int repetitions = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    const double mebibytes = static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * 1024.0);

    std::vector<Contender> contenders = {
        {"MD5Encrypt(stream)", [&] {
             std::ifstream stream(path, std::ios::binary);
             return Basalt::CryptoUtils::MD5Encrypt(stream);
         }, {}, {}},
        {"MD5File(path)", [&] { return Basalt::CryptoUtils::MD5File(path).value_or(""); }, {}, {}},
        {"md5sum", [&] { return RunMd5sum(path); }, {}, {}},
    };

    for (Contender& c : contenders)   // warm the page cache and every code path once
        c.digest = c.run();
    for (int rep = 0; rep < repetitions; ++rep) {
        for (Contender& c : contenders) {   // interleaved, so drift hits everyone alike
            const auto start = Clock::now();
            const std::string digest = c.run();
            c.seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
            if (digest != c.digest || digest.size() != 32) {
                std::cerr << c.name << ": digest changed or missing (" << digest << ")\n";
                return 1;
            }
        }
    }
    for (const Contender& c : contenders) {
        if (c.digest != contenders.back().digest) {
            std::cerr << c.name << " gives " << c.digest << ", md5sum gives " << contenders.back().digest << "\n";
            return 1;
        }
    }

    const double baseline = Median(contenders.back().seconds);
    std::printf("file: %s (%.0f MiB), %d repetitions, digest %s, one thread each\n", path.c_str(), mebibytes, repetitions,
                contenders.back().digest.c_str());
    std::printf("%-20s %12s %12s %28s\n", "", "median (s)", "MiB/s", "ratio ours/md5sum (lower: ours faster)");
    for (const Contender& c : contenders) {
        const double median = Median(c.seconds);
        std::printf("%-20s %12.4f %12.1f %28.3f\n", c.name.c_str(), median, mebibytes / median, median / baseline);
    }
    if (argc < 4)
        return 0;

    const std::string folder = argv[3];
    std::vector<std::string> files;
    double bytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file()) {
            files.push_back(entry.path().string());
            bytes += double(entry.file_size());
        }
    std::sort(files.begin(), files.end());
    const int cores = std::max(1, int(std::thread::hardware_concurrency()));
    const std::string list = "find '" + folder + "' -maxdepth 1 -type f -print0 | ";
    struct Side {
        const char* name;
        std::function<bool()> run;
        std::vector<double> seconds;
    };
    std::vector<std::string> expected = HashAll(files, 1);
    bool same = true;
    std::vector<Side> sides = {
        { "MD5File, 1 thread", [&] { return HashAll(files, 1) == expected; }, {} },
        { "md5sum, 1 process", [&] { return Shell(list + "xargs -0 md5sum"); }, {} },
        { "MD5File, all cores", [&] { return HashAll(files, cores) == expected; }, {} },
        { "xargs -P md5sum", [&] { return Shell(list + "xargs -0 -n 32 -P " + std::to_string(cores) + " md5sum"); }, {} },
    };
    for (Side& side : sides)
        same = side.run() && same;
    for (int rep = 0; rep < repetitions; ++rep)
        for (Side& side : sides) {
            const auto start = Clock::now();
            same = side.run() && same;
            side.seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        }
    if (!same) {
        std::cerr << "md5_bench: a run over the folder failed or gave other digests\n";
        return 1;
    }
    std::printf("\nfolder: %s (%zu files, %.0f MiB), %d repetitions, %d cores\n", folder.c_str(), files.size(),
        bytes / (1024.0 * 1024.0), repetitions, cores);
    for (const Side& side : sides)
        std::printf("%-20s %12.4f s\n", side.name, Median(side.seconds));
    std::printf("ratio ours/md5sum, one thread each:        %.3f (lower: ours faster)\n", Median(sides[0].seconds) / Median(sides[1].seconds));
    std::printf("ratio ours/xargs -P %d md5sum, all cores:  %.3f (lower: ours faster)\n", cores,
        Median(sides[2].seconds) / Median(sides[3].seconds));
    return 0;
}
