// Sound mix cost: 32 playing voices mixed for one frame at 60 frames per second (800 stereo
// frames at 48 kHz) by the engine's mixer (Audio::MixInto, the work of the frame's sound step),
// against a plain loop that sums the same samples with the same gains into the same buffer and
// clips it. Prints the medians and "ratio audio_mix <ours / baseline>" (lower is better, target
// <= 1.5).
#include "platform/Audio.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/support/Median.h"

using BenchSupport::Median;

namespace {

constexpr int VOICES = 32;
constexpr int64_t FRAMES = 800; // one frame at 60 fps
constexpr int REPEAT = 200;
constexpr int ROUNDS = 15;

volatile float g_sink = 0;

template <class F>
double TimeOf(F&& f)
{
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

int main()
{
    Platform::ManualClock clock;
    Platform::Engine engine({ .clock = &clock });
    Platform::GameObject::Create("Ears")->AddComponent<Platform::AudioListener>();
    std::vector<std::shared_ptr<Platform::AudioClip>> clips;
    std::vector<float> gains;
    constexpr int64_t CLIP_FRAMES = 48000 * 4;
    for (int v = 0; v < VOICES; ++v) {
        std::vector<float> samples(static_cast<size_t>(CLIP_FRAMES));
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<float>((i * (v + 3)) % 200) / 400.0f - 0.25f;
        clips.push_back(std::shared_ptr<Platform::AudioClip>(Platform::AudioClip::FromSamples("v", 1, 48000, std::move(samples))));
        auto* s = Platform::GameObject::Create("Voice")->AddComponent<Platform::AudioSource>();
        s->clip = clips.back().get();
        s->loop = true;
        s->volume = 0.5f + 0.01f * static_cast<float>(v);
        gains.push_back(s->volume);
        s->Play();
    }
    std::vector<float> out(static_cast<size_t>(FRAMES * 2));
    std::vector<int64_t> positions(VOICES, 0);

    auto baseline = [&] {
        std::fill(out.begin(), out.end(), 0.0f);
        for (int v = 0; v < VOICES; ++v) {
            const float* in = clips[static_cast<size_t>(v)]->Data().data();
            const float g = gains[static_cast<size_t>(v)];
            int64_t at = positions[static_cast<size_t>(v)];
            // Straight runs up to the clip's end, then wrap: no test per sample.
            for (int64_t done = 0; done < FRAMES;) {
                const int64_t run = std::min(FRAMES - done, CLIP_FRAMES - at);
                float* o = out.data() + 2 * done;
                for (int64_t i = 0; i < run; ++i) {
                    const float x = in[at + i] * g;
                    o[2 * i] += x;
                    o[2 * i + 1] += x;
                }
                done += run;
                at += run;
                if (at == CLIP_FRAMES)
                    at = 0;
            }
            positions[static_cast<size_t>(v)] = at;
        }
        for (float& x : out)
            x = std::clamp(x, -1.0f, 1.0f);
        g_sink = g_sink + out[7];
    };
    auto ours = [&] {
        Platform::Audio::MixInto(out, FRAMES);
        g_sink = g_sink + out[7];
    };

    std::vector<double> o, b;
    for (int r = 0; r < ROUNDS; ++r) {
        o.push_back(TimeOf([&] {
            for (int i = 0; i < REPEAT; ++i)
                ours();
        }) / REPEAT);
        b.push_back(TimeOf([&] {
            for (int i = 0; i < REPEAT; ++i)
                baseline();
        }) / REPEAT);
    }
    const double om = Median(o), bm = Median(b);
    std::printf("audio mix, %d voices, one 60 fps frame (%lld stereo frames at 48 kHz)\n", VOICES, static_cast<long long>(FRAMES));
    std::printf("  engine mix:              median %8.2f us\n", om);
    std::printf("  baseline summing loop:   median %8.2f us\n", bm);
    std::printf("ratio audio_mix %.3f (ours / baseline, lower is better, target <= 1.5)\n", om / bm);
    return 0;
}
