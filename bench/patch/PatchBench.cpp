// Data generator and runner for the bspath benchmark (run.sh times it against bspatch).
//   bench_patch gen <folder> [MiB]           old.bin (64 MiB) and new.bin (about 10% changed)
//   bench_patch diff <old> <new> <patch>     our bsdiff
//   bench_patch apply <old> <new> <patch> [sequential]
//   bench_patch apply-many <old> <new-prefix> <patch> <count> <threads>
//                                            the patch applied count times (to <new-prefix><i>),
//                                            on that many threads, each decoding sequentially
#include "platform/patch/PatchTools.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>
#include <fstream>
#include <random>
#include <string>

namespace {

size_t OLD_BYTES = 64u << 20;

bool Write(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Looks like a build product: runs of machine-code-like noise, tables of small records and
// padding, rather than pure noise.
std::string MakeOld(std::mt19937_64& rng)
{
    std::string out;
    out.reserve(OLD_BYTES);
    uint32_t counter = 0;
    while (out.size() < OLD_BYTES) {
        size_t run = 512 + rng() % 8192;
        switch (rng() % 3) {
        case 0:
            for (size_t i = 0; i < run; ++i)
                out += static_cast<char>(rng());
            break;
        case 1:
            for (size_t i = 0; i < run / 16; ++i) {
                char record[16];
                std::snprintf(record, sizeof(record), "id%08u;v%03u", counter++, static_cast<unsigned>(rng() % 1000));
                out.append(record, 16);
            }
            break;
        default:
            out.append(run / 4, '\0');
            break;
        }
    }
    out.resize(OLD_BYTES);
    return out;
}

// About 10% of the bytes change: mostly changed runs, some insertions and deletions.
std::string MakeNew(const std::string& old, std::mt19937_64& rng)
{
    std::string out;
    out.reserve(old.size() + old.size() / 20);
    size_t pos = 0;
    while (pos < old.size()) {
        size_t keep = std::min(old.size() - pos, static_cast<size_t>(2000 + rng() % 16000));
        out.append(old, pos, keep);
        pos += keep;
        size_t change = 100 + rng() % 1900;
        switch (rng() % 4) {
        case 0: // insertion
            for (size_t i = 0; i < change; ++i)
                out += static_cast<char>(rng());
            break;
        case 1: // deletion
            pos += std::min(change, old.size() - pos);
            break;
        default: // modification of what follows
            for (size_t i = 0; i < change && pos < old.size(); ++i, ++pos)
                out += static_cast<char>(old[pos] + 1 + static_cast<char>(rng() % 4));
            break;
        }
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "gen" && (argc == 3 || argc == 4)) {
        if (argc == 4)
            OLD_BYTES = size_t(std::atoi(argv[3])) << 20;
        std::mt19937_64 rng(20240601);
        std::string old = MakeOld(rng);
        std::string now = MakeNew(old, rng);
        std::string folder = argv[2];
        return Write(folder + "/old.bin", old) && Write(folder + "/new.bin", now) ? 0 : 1;
    }
    if (mode == "diff" && argc == 5) {
        std::string error = Platform::bsdiff(argv[2], argv[3], argv[4]);
        if (!error.empty())
            std::fprintf(stderr, "bsdiff: %s\n", error.c_str());
        return error.empty() ? 0 : 1;
    }
    if (mode == "apply" && (argc == 5 || argc == 6)) {
        Platform::BspatchOptions options;
        options.sequentialDecode = argc == 6 && std::strcmp(argv[5], "sequential") == 0;
        std::string error = Platform::bspath(argv[2], argv[3], argv[4], options);
        if (!error.empty())
            std::fprintf(stderr, "bspath: %s\n", error.c_str());
        return error.empty() ? 0 : 1;
    }
    if (mode == "apply-many" && argc == 7) {
        const int count = std::atoi(argv[5]);
        const int threads = std::max(1, std::atoi(argv[6]));
        std::atomic<int> next { 0 };
        std::atomic<bool> failed { false };
        auto work = [&] {
            Platform::BspatchOptions options;
            options.sequentialDecode = true;
            for (int i; (i = next.fetch_add(1)) < count;) {
                const std::string error = Platform::bspath(argv[2], argv[3] + std::to_string(i), argv[4], options);
                if (!error.empty()) {
                    std::fprintf(stderr, "bspath: %s\n", error.c_str());
                    failed = true;
                }
            }
        };
        std::vector<std::thread> pool;
        for (int t = 1; t < threads; ++t)
            pool.emplace_back(work);
        work();
        for (std::thread& t : pool)
            t.join();
        return failed ? 1 : 0;
    }
    std::fprintf(stderr,
        "usage: %s gen <folder> [MiB] | diff <old> <new> <patch> | apply <old> <new> <patch> [sequential]\n"
        "       | apply-many <old> <new-prefix> <patch> <count> <threads>\n",
        argv[0]);
    return 2;
}
