// demo_sounds — writes the demo's generated sound clips as WAV files for bundletool.
//
//   demo_sounds <folder>
//       Writes <folder>/Swing.wav: a quarter-second swoosh (a falling tone under a quick rise
//       and a slow fall) that the sample hero's attack plays through an AudioEvent.
//
// Made at build time, like the demo's event asset and signing key, so no sound file is kept
// in the repository; the samples are computed, so every build writes the same bytes.
#include "platform/Wav.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int RATE = 22050;

std::vector<float> Swing()
{
    constexpr float seconds = 0.25f;
    std::vector<float> s(static_cast<size_t>(seconds * RATE));
    double phase = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const float t = static_cast<float>(i) / RATE;
        const float x = t / seconds;
        const float frequency = 900 - 700 * x;
        phase += 2 * std::numbers::pi * frequency / RATE;
        const float envelope = std::min(1.0f, x * 20) * (1 - x) * (1 - x);
        // Odd harmonics give the tone some edge.
        s[i] = 0.45f * envelope * static_cast<float>(std::sin(phase) + 0.3 * std::sin(3 * phase));
    }
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: demo_sounds <folder>\n", stderr);
        return 64;
    }
    const std::string path = std::string(argv[1]) + "/Swing.wav";
    const std::string bytes = Platform::WriteWav16(Swing(), 1, RATE);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
        std::fprintf(stderr, "demo_sounds: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
