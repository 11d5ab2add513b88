/*
 * Mixes the sound of all live audio sources into one stereo buffer per frame. Sources and
 * listeners enter themselves in global lists when constructed and leave when destroyed. EndFrame
 * turns elapsed time into a number of output frames and has MixInto fill them; MixInto runs each
 * voice through RenderVoice, which adds its samples and moves its position on. Voices advance even
 * when nobody hears them, so playback time does not depend on muting or on a listener. The
 * finished mix stays readable until the next EndFrame and is appended to the capture while one
 * runs.
 */
#include "platform/Audio.h"

#include "platform/GameObject.h"
#include "platform/Wav.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace Platform {

namespace {

// The list does not own its entries; it relies on the constructor and destructor to keep the
// pointers valid.
std::vector<AudioSource*>& Sources()
{
    static std::vector<AudioSource*> s_sources;
    return s_sources;
}

std::vector<AudioListener*>& Listeners()
{
    static std::vector<AudioListener*> s_listeners;
    return s_listeners;
}

struct MixState {
    std::vector<float> last;
    // Grows through every capture: stopping and starting again appends, and only ResetForTests
    // empties it.
    std::vector<float> captured;
    bool capturing = false;
    double seconds = 0;  // real time mixed so far
    int64_t emitted = 0; // output frames made so far
};

MixState& Mix()
{
    static MixState s_mix;
    return s_mix;
}

// Adds `frames` output frames of one voice into out (stereo) and advances its position.
// Answers false when a non-looping voice reached the end of its clip.
bool RenderVoice(const AudioClip& clip, double& position, float* out, int64_t frames, float pitch, float gain, bool loop, bool audible)
{
    const int64_t total = clip.Samples();
    if (total <= 0)
        return false;
    // Clip frames per output frame: a clip at half the output rate has a step of 0.5 at pitch 1
    // and of 1 at pitch 2. A negative pitch counts as 0 and holds the position.
    const double step = static_cast<double>(clip.Frequency()) * std::max(pitch, 0.0f) / Audio::OUTPUT_RATE;
    const std::span<const float> data = clip.Data();
    const auto length = static_cast<double>(total);
    // An unheard voice only moves on, so it resumes at the right place when unmuted and still ends
    // on time.
    if (!audible || data.empty() || gain <= 0) {
        position += step * static_cast<double>(frames);
        if (position < length)
            return true;
        if (!loop)
            return false;
        // Keeps the overshoot: with a length of 100, position 230 becomes 30.
        position = std::fmod(position, length);
        return true;
    }
    const int channels = clip.Channels();
    // A whole position with a step of 1 lands on a clip sample each time, so there is nothing to
    // interpolate.
    if (step == 1.0 && position == std::floor(position)) {
        // Clip at the output rate: a straight copy, no interpolation.
        int64_t at = static_cast<int64_t>(position);
        int64_t done = 0;
        while (done < frames) {
            // Limited by both the output left and the clip left, so a loop shorter than the frame
            // wraps several times within it.
            const int64_t run = std::min(frames - done, total - at);
            float* o = out + 2 * done;
            const float* in = data.data() + at * channels;
            if (channels == 1)
                for (int64_t i = 0; i < run; ++i) {
                    const float v = in[i] * gain;
                    o[2 * i] += v;
                    o[2 * i + 1] += v;
                }
            else
                for (int64_t i = 0; i < 2 * run; ++i)
                    o[i] += in[i] * gain;
            done += run;
            at += run;
            if (at >= total) {
                if (!loop) {
                    position = static_cast<double>(total);
                    return false;
                }
                at = 0;
            }
        }
        position = static_cast<double>(at);
        return true;
    }
    for (int64_t i = 0; i < frames; ++i) {
        const auto i0 = static_cast<int64_t>(position);
        const auto frac = static_cast<float>(position - static_cast<double>(i0));
        int64_t i1 = i0 + 1;
        const bool past = i1 >= total;
        // At the last sample a loop blends towards its first one, while other voices hold the
        // last. With 4 samples and position 3.25, a loop gives 0.75 of sample 3 plus 0.25 of
        // sample 0; otherwise sample 3 plays alone.
        if (past)
            i1 = loop ? 0 : i0;
        const float w1 = past && !loop ? 0.0f : frac;
        for (int c = 0; c < 2; ++c) {
            // A mono clip feeds its single channel to both sides.
            const int ch = channels == 1 ? 0 : c;
            const float a = data[static_cast<size_t>(i0 * channels + ch)];
            const float b = data[static_cast<size_t>(i1 * channels + ch)];
            out[2 * i + c] += (a + (b - a) * w1) * gain;
        }
        position += step;
        if (position >= length) {
            if (!loop)
                return false;
            // A remainder rather than one subtraction, because a high pitch can step over a short
            // clip more than once.
            position = std::fmod(position, length);
        }
    }
    return true;
}

} // namespace

AudioSource::AudioSource() { Sources().push_back(this); }
AudioSource::~AudioSource() { std::erase(Sources(), this); }
const std::vector<AudioSource*>& AudioSource::All() { return Sources(); }

void AudioSource::Play()
{
    // Leaves the position alone, so a time set beforehand is where playback starts.
    if (clip.Get())
        m_playing = true;
}

void AudioSource::Stop()
{
    m_playing = false;
    m_position = 0;
    m_oneShots.clear();
}

void AudioSource::PlayOneShot(AudioClip* oneShot, float volumeScale)
{
    // Each call adds a voice with its own position, so repeated shots overlap. A null or empty
    // clip is ignored.
    if (oneShot && oneShot->Samples() > 0)
        m_oneShots.push_back({ Ref<AudioClip>(oneShot), 0, volumeScale });
}

float AudioSource::Time() const
{
    const AudioClip* c = clip.Get();
    return c ? static_cast<float>(m_position / c->Frequency()) : 0.0f;
}

void AudioSource::SetTime(float seconds)
{
    const AudioClip* c = clip.Get();
    // NaN is refused here because the clamp below would let it through.
    if (!c || std::isnan(seconds))
        return;
    m_position = std::clamp(static_cast<double>(seconds) * c->Frequency(), 0.0, static_cast<double>(c->Samples()));
}

void AudioSource::OnDisable() { Stop(); }

AudioListener::AudioListener() { Listeners().push_back(this); }
AudioListener::~AudioListener() { std::erase(Listeners(), this); }
const std::vector<AudioListener*>& AudioListener::All() { return Listeners(); }

AudioListener* AudioListener::Heard()
{
    // The list is in order of construction, so the oldest usable listener wins and the next takes
    // over when it goes.
    for (AudioListener* l : Listeners())
        if (l->IsActiveAndEnabled() && !l->IsDestroyRequested())
            return l;
    return nullptr;
}

void Audio::MixInto(std::span<float> out, int64_t frames, bool audible)
{
    // Voices add to the buffer, so it must start at zero.
    std::fill(out.begin(), out.end(), 0.0f);
    float* o = out.data();
    bool mixed = false;
    for (AudioSource* s : Sources()) {
        if (!s->m_playing && s->m_oneShots.empty())
            continue;
        mixed = true;
        const bool heard = audible && !s->mute && s->IsActiveAndEnabled();
        const float volume = std::clamp(s->volume, 0.0f, 1.0f);
        if (s->m_playing) {
            const AudioClip* c = s->clip.Get();
            // A finished voice, or one whose clip is gone, is rewound so that the next Play starts
            // from the beginning.
            if (!c || !RenderVoice(*c, s->m_position, o, frames, s->pitch, volume, s->loop, heard)) {
                s->m_playing = false;
                s->m_position = 0;
            }
        }
        // The predicate does the rendering: each one-shot is mixed once and removed if it ended.
        // They share the source's pitch and volume but never loop.
        std::erase_if(s->m_oneShots, [&](AudioSource::Voice& v) {
            const AudioClip* c = v.clip.Get();
            return !c || !RenderVoice(*c, v.position, o, frames, s->pitch, volume * v.scale, false, heard);
        });
    }
    // Silence needs no clamping: a frame with nothing playing (most frames of a loading
    // screen) costs one fill.
    if (mixed) {
        for (float& v : out)
            v = std::clamp(v, -1.0f, 1.0f);
    }
}

void Audio::EndFrame(double seconds, bool paused)
{
    MixState& m = Mix();
    // Counted from the run's total so that no fraction is lost; the small allowance keeps a
    // frame time such as 1/60 s, which is not exact in binary, from coming out one short.
    m.seconds += std::max(seconds, 0.0);
    // At a rate of 100, frames of 0.025 s bring the total to 2.5, 5, 7.5 and 10, so 2, 3, 2 and 3
    // output frames are made, 10 in all; rounding each frame down alone would make 8.
    const auto target = static_cast<int64_t>(std::floor(m.seconds * OUTPUT_RATE + 1e-6));
    const int64_t frames = std::max<int64_t>(target - m.emitted, 0);
    m.emitted += frames;
    if (paused) {
        // A pause yields silence of the full length without touching the voices, so they resume
        // where they stopped and a capture keeps pace with real time.
        m.last.assign(static_cast<size_t>(frames * OUTPUT_CHANNELS), 0.0f);
    } else {
        m.last.resize(static_cast<size_t>(frames * OUTPUT_CHANNELS)); // MixInto fills it
        MixInto(m.last, frames, AudioListener::Heard() != nullptr);
    }
    if (m.capturing)
        m.captured.insert(m.captured.end(), m.last.begin(), m.last.end());
}

std::span<const float> Audio::LastMix() { return Mix().last; }
void Audio::StartCapture() { Mix().capturing = true; }
void Audio::StopCapture() { Mix().capturing = false; }
const std::vector<float>& Audio::Captured() { return Mix().captured; }

bool Audio::WriteCapture(const std::string& path)
{
    const std::string bytes = WriteWav16(Mix().captured, OUTPUT_CHANNELS, OUTPUT_RATE);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file that could not be opened leaves the stream failed, which makes this false.
    return static_cast<bool>(f);
}

// Clears the mix, the capture and the clock; sources and listeners stay registered.
void Audio::ResetForTests() { Mix() = {}; }

} // namespace Platform
