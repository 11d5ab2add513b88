#pragma once
// Helpers for the patch tests: test data, files, shell commands and hand-made bsdiff patches.
#include <cstdint>
#include <string>
#include <vector>

namespace PatchTest {

std::string RandomBytes(uint32_t seed, size_t size);

// A copy of data with about `fraction` of it changed: overwritten runs, insertions and
// deletions at random places, the way a rebuilt binary differs from the last one.
std::string Edit(const std::string& data, uint32_t seed, double fraction);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
bool Exists(const std::string& path);
int Shell(const std::string& command);

struct Control {
    int64_t add;
    int64_t copy;
    int64_t seek;
};

// The classic tool's 8-byte sign-magnitude number.
std::string OffOut(int64_t value);
std::string Bzip2(const std::string& data);

// A bsdiff 4 patch from its parts. The block lengths in the header are the true ones unless
// given; `trailing` is appended after the extra block.
struct CraftedPatch {
    CraftedPatch(std::vector<Control> c, std::string d, std::string e, int64_t size, std::string trail = {},
                 std::string tail = {})
        : controls(std::move(c)), diff(std::move(d)), extra(std::move(e)), newSize(size), trailing(std::move(trail)),
          controlTail(std::move(tail))
    {
    }
    std::vector<Control> controls;
    std::string diff;
    std::string extra;
    int64_t newSize = 0;
    std::string trailing;
    // Raw control block bytes (before compression) appended after the triples.
    std::string controlTail;
};
std::string BuildPatch(const CraftedPatch& patch);
// Header with arbitrary numbers followed by the given body.
std::string BuildHeader(int64_t ctrlLen, int64_t diffLen, int64_t newSize);

} // namespace PatchTest
