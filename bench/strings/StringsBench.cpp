// Loads a 20,000-line string file through GameStrings, then times 1,000,000 GameStrings::Format
// calls on texts with one placeholder and one plural rule, against the same number of look-ups
// in a std::unordered_map followed by fmt::format of the same texts (which fills the
// placeholder but leaves the rule as it is), in one run. Prints the medians of several rounds
// and the ratio (ours / baseline: below 1 means ours is faster).
//
//     strings_bench [rounds]
#include "framework/data/GameStrings.h"
#include "framework/data/Localization.h"
#include "platform/Application.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "bench/support/Median.h"

using BenchSupport::Median;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int LINES = 20000;
constexpr int CALLS = 1000000;
// Texts take these in turn by index modulo eight. Entry 1 therefore gets "iron", which the check
// of the sample text relies on.
const char* const WORDS[] = { "oak", "iron", "golden", "dusty", "sealed", "hidden", "royal", "sunken" };

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Entry {
    std::string tag;
    std::string text;
};

} // namespace

int main(int argc, char** argv)
{
    // atoi yields 0 for text that is not a number; the lower bound turns that or a negative count
    // into one round.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;

    // The process id keeps runs going at the same time out of each other's folder.
    const std::filesystem::path root = std::filesystem::temp_directory_path() / ("strings_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "Strings/enUS");
    std::vector<Entry> entries;
    entries.reserve(LINES);
    {
        // The stream lives in its own block so that it is flushed and closed before the loading
        // rounds read the file.
        std::ofstream out(root / "Strings/enUS/BENCH.txt", std::ios::binary);
        out << "# benchmark strings\nTAG\tNOTE\tTEXT\n";
        for (int i = 0; i < LINES; ++i) {
            // Doubled braces come out of fmt::format as single ones, so the stored text keeps a
            // literal {0} for the timed calls to fill.
            Entry entry { fmt::format("BENCH_TEXT_{:05}", i),
                fmt::format("The {} chest holds {{0}} |4(coin,coins) for you.", WORDS[i % std::size(WORDS)]) };
            out << entry.tag << "\tline " << i << '\t' << entry.text << '\n';
            entries.push_back(std::move(entry));
        }
    }
    Platform::Application::SetStreamingAssetsPath(root.string());
    Platform::Application::SetPersistentDataPath((root / "persistent").string());
    Basalt::Localization::SetLocale(Basalt::Locale::enUS);

    // Loading: the file read and parsed into a table, against reading it into a plain map.
    std::vector<double> load;
    std::vector<double> loadBaseline;
    for (int r = 0; r < rounds; ++r) {
        // Resetting before the clock starts keeps its cost out of the load time. The table loaded
        // in the last round stays for the Format calls further down.
        Basalt::GameStrings::ResetForTests();
        const Clock::time_point start = Clock::now();
        if (!Basalt::GameStrings::LoadCategory("BENCH")) {
            std::fprintf(stderr, "loading the string file failed\n");
            return 1;
        }
        load.push_back(SecondsSince(start));

        const Clock::time_point baseStart = Clock::now();
        std::unordered_map<std::string, std::string> plain;
        std::ifstream in(root / "Strings/enUS/BENCH.txt", std::ios::binary);
        std::string line;
        std::getline(in, line); // comment
        std::getline(in, line); // header
        while (std::getline(in, line)) {
            const std::size_t a = line.find('\t');
            const std::size_t b = line.find('\t', a + 1);
            plain.insert_or_assign(line.substr(0, a), line.substr(b + 1));
        }
        loadBaseline.push_back(SecondsSince(baseStart));
    }

    std::unordered_map<std::string, std::string> baselineMap;
    for (const Entry& entry : entries)
        baselineMap.emplace(entry.tag, entry.text);
    std::vector<std::string> keys;
    keys.reserve(entries.size());
    for (const Entry& entry : entries)
        keys.push_back(entry.tag);

    // The two give different texts (only ours applies the rule); check ours once.
    const std::string sample = Basalt::GameStrings::Format(keys[1], 1);
    if (sample != "The iron chest holds 1 coin for you.") {
        std::fprintf(stderr, "unexpected text: %s\n", sample.c_str());
        return 1;
    }

    std::vector<double> ours;
    std::vector<double> baseline;
    // Adds up the text lengths of both loops and is printed at the end, so the compiler cannot
    // drop the calls as unused.
    std::size_t sink = 0;
    for (int r = 0; r < rounds; ++r) {
        Clock::time_point start = Clock::now();
        // The keys wrap round after 20,000 calls, so each is used 50 times a round. The number
        // runs from 0 to 6, which brings in both the singular and the plural.
        for (int i = 0; i < CALLS; ++i)
            sink += Basalt::GameStrings::Format(keys[static_cast<std::size_t>(i) % keys.size()], i % 7).size();
        ours.push_back(SecondsSince(start) / CALLS);

        start = Clock::now();
        for (int i = 0; i < CALLS; ++i) {
            const auto found = baselineMap.find(keys[static_cast<std::size_t>(i) % keys.size()]);
            // The format is known only at run time, hence fmt::runtime. The rule has no braces, so
            // fmt copies it: "The iron chest holds 1 |4(coin,coins) for you."
            sink += fmt::format(fmt::runtime(found->second), i % 7).size();
        }
        baseline.push_back(SecondsSince(start) / CALLS);
    }

    Basalt::GameStrings::ResetForTests();
    std::filesystem::remove_all(root);

    const double oursNs = Median(ours) * 1e9;
    const double baseNs = Median(baseline) * 1e9;
    std::printf("rounds                         %d (median of each)\n", rounds);
    std::printf("load %d lines, GameStrings   %.2f ms\n", LINES, Median(load) * 1e3);
    std::printf("load %d lines, plain map     %.2f ms\n", LINES, Median(loadBaseline) * 1e3);
    std::printf("GameStrings::Format            %.1f ns/call\n", oursNs);
    std::printf("unordered_map + fmt::format    %.1f ns/call\n", baseNs);
    std::printf("ratio (ours / baseline)        %.2f  (target <= 3.00)\n", oursNs / baseNs);
    std::printf("checksum                       %zu\n", sink);
    return 0;
}
