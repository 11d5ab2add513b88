#pragma once
// Sound output: audio sources, audio listeners and the mix of what the listener hears.
//
//     auto* source = go->AddComponent<Platform::AudioSource>();
//     source->clip = clip;                    // a Ref<AudioClip>: the clip stays its owner's
//     source->loop = true;
//     source->Play();
//     camera->GetGameObject().AddComponent<Platform::AudioListener>();
//     clock.Advance(1.0 / 60); engine.Step();
//     std::span<const float> mix = Platform::Audio::LastMix();   // this frame, 48 kHz stereo
//
// Sources. Play starts the source's own clip from its current position (from 0 once it was
// stopped or ran to its end); Stop ends it and every one-shot it plays. PlayOneShot plays a
// clip once on a voice of its own at volume x scale; the voice ends by itself and follows the
// source's mute, pitch and volume while it sounds. Time (the play position in seconds) may be
// set; IsPlaying says whether the source's own clip is playing, not its one-shots. A source that
// is disabled, or whose object becomes inactive, stops.
//
// Each frame, after the late tick (Engine.h), every voice advances by the frame's unscaled time
// x pitch, so sound does not slow with the time scale; while the application is paused nothing
// advances and the mix is silent. A non-looping voice ends at its clip's end, a looping one
// wraps. The mix is what the first active, enabled listener hears: each voice of an active,
// enabled, unmuted source, times its volume (and a one-shot's scale), resampled from clip rate
// x pitch to 48 kHz by linear interpolation, summed and clipped to [-1, 1]; a mono clip sounds
// on both channels. Without a listener the mix is silence. The frame's sample count follows
// real time exactly (fractions carry into the next frame). Spatial blend and priority are kept
// for the code that sets them and play no part in this two-dimensional mix.
//
// Capture: StartCapture keeps every frame's mix until StopCapture, for a WAV file of a run
// (WriteCapture; the morrow host's --audio-out). Main thread only.
#include "platform/AudioClip.h"
#include "platform/Component.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Platform {

class AudioSource : public Component {
public:
    Ref<AudioClip> clip;
    float volume = 1;        // 0..1
    float pitch = 1;         // playback speed, not below 0
    bool mute = false;
    bool loop = false;
    int32_t priority = 128;  // 0 (highest) .. 256
    float spatialBlend = 0;  // 0: two-dimensional .. 1: fully positional

    AudioSource();
    ~AudioSource() override;

    void Play();
    void Stop();
    void PlayOneShot(AudioClip* oneShot, float volumeScale = 1);
    bool IsPlaying() const { return m_playing; }
    // Seconds into the source's own clip.
    float Time() const;
    void SetTime(float seconds);
    // Voices sounding now: the own clip (when playing) and the one-shots.
    int VoiceCount() const { return static_cast<int>(m_oneShots.size()) + (m_playing ? 1 : 0); }

    void OnDisable() override;

    // Every source that exists, in creation order.
    static const std::vector<AudioSource*>& All();

private:
    friend class Audio;
    struct Voice {
        Ref<AudioClip> clip;
        double position = 0; // frames into the clip
        float scale = 1;
    };
    bool m_playing = false;
    double m_position = 0; // frames into the own clip
    std::vector<Voice> m_oneShots;
};

class AudioListener : public Component {
public:
    AudioListener();
    ~AudioListener() override;
    // Every listener that exists, in creation order.
    static const std::vector<AudioListener*>& All();
    // The first active, enabled listener, or null.
    static AudioListener* Heard();
};

class Audio {
public:
    static constexpr int32_t OUTPUT_RATE = 48000;
    static constexpr int32_t OUTPUT_CHANNELS = 2;

    // This frame's mix, interleaved stereo.
    static std::span<const float> LastMix();
    static void StartCapture();
    static void StopCapture();
    static const std::vector<float>& Captured();
    // Writes the captured mix as a 16-bit WAV file; false when the file cannot be written.
    static bool WriteCapture(const std::string& path);

    // The frame's mix step (Engine::Step only): advances every voice by `seconds` and mixes.
    static void EndFrame(double seconds, bool paused);
    // Mixes `frames` output frames into `out` (2 x frames floats) from the current voices and
    // advances them: the work of one frame, for callers that drive the mix themselves.
    static void MixInto(std::span<float> out, int64_t frames, bool audible = true);
    // Drops the mix, the capture and the sample-count remainder (tests).
    static void ResetForTests();
};

} // namespace Platform
