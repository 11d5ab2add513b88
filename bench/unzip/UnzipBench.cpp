// Data generator and runner for the extraction benchmark (run.sh times it against unzip -q).
//   bench_unzip gen <folder>                 folder/src: 2,000 files, 200 MiB; folder/package.zip
//   bench_unzip extract <zip> <target> [threads]
#include "platform/zip/ZipArchive.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

constexpr int FILES = 2000;
constexpr uint64_t TOTAL_BYTES = 200ull << 20;

// Mixed content as in a resource package: text-like tables, noise (already-compressed
// textures and audio) and zero padding, in different proportions per file.
std::string MakeFile(std::mt19937_64& rng, size_t size)
{
    static const char* const WORDS[] = {"texture", "mesh", "bundle", "shader", "clip", "0.500", "true", "\n", "\t"};
    std::string out;
    out.reserve(size);
    // Each run draws 0 to 99: values below the share give noise, the next ten zeros, the rest
    // words. With a share of 25, 0 to 24 is noise, 25 to 34 zeros and 35 to 99 words; at the top
    // share of 59, words still get 31 in 100.
    unsigned noiseShare = static_cast<unsigned>(rng() % 60);
    while (out.size() < size) {
        size_t run = 256 + rng() % 4096;
        unsigned pick = static_cast<unsigned>(rng() % 100);
        if (pick < noiseShare) {
            for (size_t i = 0; i < run; ++i)
                out += static_cast<char>(rng());
        } else if (pick < noiseShare + 10) {
            out.append(run, '\0');
        } else {
            while (run > 0) {
                const char* w = WORDS[rng() % 9];
                out += w;
                out += ' ';
                // run is unsigned, so the last word is clamped to what is left; subtracting its
                // full length could wrap round and keep the loop going.
                run -= std::min(run, std::char_traits<char>::length(w) + 1);
            }
        }
    }
    // The last run can overshoot, and this cuts the file to the exact size the total depends on.
    out.resize(size);
    return out;
}

int Generate(const std::filesystem::path& folder)
{
    // The seed is fixed, so repeated runs draw the same sizes and contents.
    std::mt19937_64 rng(7);
    std::filesystem::path src = folder / "src";
    Platform::ZipWriter writer;
    if (writer.Create((folder / "package.zip").string(), 6) != Platform::ZipResult::Ok)
        return 1;
    const uint64_t average = TOTAL_BYTES / FILES;
    uint64_t written = 0;
    for (int i = 0; i < FILES; ++i) {
        // average is 104,857, so sizes run from 26,214 to 183,498 bytes and centre on the average,
        // which keeps the sum close to the total.
        uint64_t size = average / 4 + rng() % (average * 3 / 2);
        // If the earlier files already reached the total, the unsigned difference would wrap, so
        // the average is used instead.
        if (i == FILES - 1) // the last file evens the total out
            size = written < TOTAL_BYTES ? TOTAL_BYTES - written : average;
        written += size;
        std::string rel = "assets" + std::to_string(i % 25) + "/group" + std::to_string(i % 7) + "/file"
            + std::to_string(i) + ".bin";
        std::filesystem::create_directories((src / rel).parent_path());
        std::ofstream out(src / rel, std::ios::binary);
        std::string data = MakeFile(rng, static_cast<size_t>(size));
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
        // Closed first so that the buffered bytes are written out when AddFile is given the path.
        out.close();
        if (writer.AddFile(rel, (src / rel).string()) != Platform::ZipResult::Ok)
            return 1;
    }
    if (writer.Close() != Platform::ZipResult::Ok) {
        std::fprintf(stderr, "%s\n", writer.ErrorText().c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "gen" && argc == 3)
        return Generate(argv[2]);
    if (mode == "extract" && (argc == 4 || argc == 5)) {
        Platform::ZipReader reader;
        Platform::ExtractLimits limits;
        limits.threads = argc == 5 ? std::atoi(argv[4]) : 0;
        Platform::ZipResult r = reader.Open(argv[2]);
        // r keeps the first failure, so extraction runs only on an opened archive and one report
        // covers both steps.
        if (r == Platform::ZipResult::Ok)
            r = reader.ExtractAll(argv[3], {}, nullptr, limits);
        if (r != Platform::ZipResult::Ok) {
            std::fprintf(stderr, "%s: %s\n", Platform::ZipResultName(r), reader.ErrorText().c_str());
            return 1;
        }
        return 0;
    }
    std::fprintf(stderr, "usage: %s gen <folder> | extract <zip> <target> [threads]\n", argv[0]);
    return 2;
}
