// Times CryptoUtils::MD5Encrypt(stream) and CryptoUtils::MD5File against md5sum on one file, with
// the file already in the page cache, and prints the medians and the ratios (md5sum time / ours:
// above 1 means ours is faster).
//
//     md5_bench <file> [repetitions]
#include "framework/files/CryptoUtils.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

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

// Takes a copy so the caller's order survives the sort. Needs at least one value: with 4, mid is 2
// and sorted items 1 and 2 are averaged; with 7, item 3 is returned.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "usage: md5_bench <file> [repetitions]\n";
        return 2;
    }
    const std::string path = argv[1];
    // Text that is not a number becomes 0 and is raised to 1, so Median never gets an empty list.
    const int repetitions = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    const double mebibytes = static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * 1024.0);

    // md5sum must stay last: the digest check and the ratios both take contenders.back() as the
    // reference.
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
            // The length test catches a contender that fails every time, since its empty digest
            // would equal the empty one from the warm-up.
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
    std::printf("file: %s (%.0f MiB), %d repetitions, digest %s\n", path.c_str(), mebibytes, repetitions,
                contenders.back().digest.c_str());
    std::printf("%-20s %12s %12s %22s\n", "", "median (s)", "MiB/s", "ratio (md5sum / this)");
    for (const Contender& c : contenders) {
        const double median = Median(c.seconds);
        // With md5sum at 0.30 s and a contender at 0.20 s the ratio is 1.500; md5sum's own row
        // shows 1.000.
        std::printf("%-20s %12.4f %12.1f %22.3f\n", c.name.c_str(), median, mebibytes / median, baseline / median);
    }
    return 0;
}
