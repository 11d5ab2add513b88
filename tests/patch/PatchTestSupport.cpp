/*
 * Supplies repeatable test data, small file and shell helpers, and a writer for bsdiff patches
 * that does not go through the code under test. BuildPatch encodes the control triples with
 * OffOut, compresses the three blocks with Bzip2 and puts BuildHeader's output in front. It checks
 * none of the values, so a test can write lengths that no real tool would produce.
 */
#include "PatchTestSupport.h"

#include <bzlib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace PatchTest {

std::string RandomBytes(uint32_t seed, size_t size)
{
    std::mt19937 rng(seed);
    std::string out(size, '\0');
    for (char& c : out)
        c = static_cast<char>(rng());
    return out;
}

std::string Edit(const std::string& data, uint32_t seed, double fraction)
{
    std::mt19937 rng(seed);
    std::string out = data;
    size_t budget = static_cast<size_t>(static_cast<double>(data.size()) * fraction);
    // The budget shrinks by the full run even if a deletion or overwrite hits the end early, so
    // the loop always ends. The check for empty avoids a modulo by zero.
    while (budget > 0 && !out.empty()) {
        size_t run = std::min<size_t>(budget, 1 + rng() % 64);
        size_t at = rng() % out.size();
        switch (rng() % 4) {
        case 0: // insertion
            out.insert(at, RandomBytes(rng(), run));
            break;
        case 1: // deletion
            out.erase(at, run);
            break;
        default: // overwrite
            for (size_t i = at; i < std::min(out.size(), at + run); ++i)
                out[i] = static_cast<char>(out[i] + 1 + rng() % 3);
            break;
        }
        budget -= run;
    }
    return out;
}

// A file that cannot be opened reads as "", just like an empty one; use Exists to tell them apart.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

bool Exists(const std::string& path)
{
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link still counts as existing.
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

int Shell(const std::string& command)
{
    int status = std::system(command.c_str());
    // A command killed by a signal has no exit code and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string OffOut(int64_t value)
{
    // Negating as unsigned avoids signed overflow. For example, -3 is stored as 03, six zero bytes
    // and 80.
    uint64_t y = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    std::string b(8, '\0');
    for (int i = 0; i < 8; ++i) {
        b[static_cast<size_t>(i)] = static_cast<char>(y & 0xff);
        y >>= 8;
    }
    if (value < 0)
        b[7] = static_cast<char>(b[7] | 0x80);
    return b;
}

std::string Bzip2(const std::string& data)
{
    // libbzip2 asks for 1% more than the input plus 600 bytes for the worst case.
    std::string out(data.size() + data.size() / 100 + 700, '\0');
    unsigned length = static_cast<unsigned>(out.size());
    int rc = BZ2_bzBuffToBuffCompress(out.data(), &length, const_cast<char*>(data.data()),
                                      static_cast<unsigned>(data.size()), 9, 0, 0);
    EXPECT_EQ(rc, BZ_OK);
    out.resize(length);
    return out;
}

std::string BuildHeader(int64_t ctrlLen, int64_t diffLen, int64_t newSize)
{
    return "BSDIFF40" + OffOut(ctrlLen) + OffOut(diffLen) + OffOut(newSize);
}

std::string BuildPatch(const CraftedPatch& patch)
{
    std::string ctrl;
    for (const Control& c : patch.controls)
        ctrl += OffOut(c.add) + OffOut(c.copy) + OffOut(c.seek);
    ctrl += patch.controlTail;
    std::string zCtrl = Bzip2(ctrl);
    std::string zDiff = Bzip2(patch.diff);
    std::string zExtra = Bzip2(patch.extra);
    // The header has no length for the extra block, which simply starts where the diff block ends.
    return BuildHeader(static_cast<int64_t>(zCtrl.size()), static_cast<int64_t>(zDiff.size()), patch.newSize)
        + zCtrl + zDiff + zExtra + patch.trailing;
}

} // namespace PatchTest
