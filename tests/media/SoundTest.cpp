// Sound clips, sources, listeners and the mix; the sound manager and AudioBase on real sources.
#include "MediaFixture.h"

#include "framework/media/AudioBase.h"
#include "platform/Collider.h"
#include "platform/Wav.h"
#include "platform/bundle/Assets.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Toggle.h"
#include "support/TempDir.h"

#include <fstream>

using namespace MediaTests;
using Basalt::AudioBase;
using Basalt::AudioType;
using Basalt::SoundManager;
using Basalt::Trigger;
using Platform::Audio;
using Platform::AudioClip;
using Platform::AudioListener;
using Platform::AudioSource;
using Platform::GameObject;
using Platform::WavResult;

// ---- WAV clips ---------------------------------------------------------------------------------

TEST(AudioClip, ReadsPcmOfEachKind)
{
    // The extensible file is assembled field by field. Its fmt chunk comes to 40 bytes: 16 for the
    // basic fields, 2 for cbSize and the 22 bytes that cbSize announces.
    std::string extensible;
    {
        // Extensible format: cbSize 22, then valid bits, channel mask and the PCM sub-format.
        std::string fmt;
        // Tag 0xFFFE marks the extensible format. The rest must agree with each other: one channel
        // of 16 bits is a 2-byte block, and 22050 blocks a second make 44100 bytes a second.
        PutU16(fmt, 0xFFFE), PutU16(fmt, 1), PutU32(fmt, 22050), PutU32(fmt, 44100), PutU16(fmt, 2), PutU16(fmt, 16);
        PutU16(fmt, 22), PutU16(fmt, 16), PutU32(fmt, 4), PutU16(fmt, 1);
        // The sub-format is a 16-byte GUID whose leading two bytes carry the format code, 1 for
        // PCM. These 14 bytes fill it up, so cbSize adds up as 2 + 4 + 2 + 14 = 22.
        fmt += std::string(14, '\0');
        const std::string data = Pcm16({ -32768, 16384 });
        extensible = "RIFF";
        // The RIFF size counts what follows the size field itself: "WAVE" (4), the fmt header and
        // body (8 + 40), the data header and body (8 + 4), 64 in all.
        PutU32(extensible, static_cast<uint32_t>(4 + 8 + fmt.size() + 8 + data.size()));
        extensible += "WAVEfmt ";
        PutU32(extensible, static_cast<uint32_t>(fmt.size()));
        extensible += fmt + "data";
        PutU32(extensible, static_cast<uint32_t>(data.size()));
        extensible += data;
    }
    // An odd-sized chunk before the data is padded to a word.
    std::string padded = Wav(1, 8000, 8, std::string("\x00\xff", 2));
    // Offset 36 is where the data chunk starts: 12 bytes of RIFF header, 8 of fmt header, 16 of
    // fmt body. The chunk states size 3 but takes 4 bytes, so a reader that skips only 3 misses
    // "data". The literal is split because "\x00abc" would be read as one long hex escape, and the
    // length 12 is given because the text contains zero bytes.
    padded.insert(36, std::string("LIST\x03\x00\x00\x00" "abc\x00", 12));
    // The insertion made the file longer, so the RIFF size has to be written again: 58 bytes less
    // 8 gives 50. Two bytes are enough for a file this small; the upper two stay zero.
    const uint32_t riff = static_cast<uint32_t>(padded.size() - 8);
    padded.replace(4, 4, std::string { char(riff & 0xff), char((riff >> 8) & 0xff), 0, 0 });

    // Expected samples are interleaved floats. 16-bit values are divided by 32768. 8-bit values
    // are unsigned around 128, so 0x80 is 0, 0x00 is -1 and 0xc0 is (192 - 128) / 128 = 0.5.
    struct Case {
        const char* name;
        std::string bytes;
        int channels, rate;
        std::vector<float> samples;
    } cases[] = {
        { "16-bit mono", Wav(1, 48000, 16, Pcm16({ 0, 16384, -16384, 32767 })), 1, 48000, { 0, 0.5f, -0.5f, 32767 / 32768.0f } },
        { "16-bit stereo", Wav(2, 44100, 16, Pcm16({ 8192, -8192 })), 2, 44100, { 0.25f, -0.25f } },
        { "8-bit stereo", Wav(2, 11025, 8, std::string("\x80\x00\xc0\xff", 4)), 2, 11025, { 0, -1, 0.5f, 127 / 128.0f } },
        { "extensible PCM", extensible, 1, 22050, { -1, 0.5f } },
        { "padded chunk before data", padded, 1, 8000, { -1, 127 / 128.0f } },
    };
    for (const Case& c : cases) {
        std::string error;
        auto clip = AudioClip::FromWav("c", c.bytes, &error);
        ASSERT_TRUE(clip) << c.name << ": " << error;
        EXPECT_EQ(clip->Channels(), c.channels) << c.name;
        EXPECT_EQ(clip->Frequency(), c.rate) << c.name;
        // Samples() counts per channel, while Data() holds the values of all channels: the 8-bit
        // stereo case has 4 values but 2 samples.
        EXPECT_EQ(clip->Samples(), static_cast<int64_t>(c.samples.size()) / c.channels) << c.name;
        EXPECT_FLOAT_EQ(clip->Length(), static_cast<float>(clip->Samples()) / c.rate) << c.name;
        // Exact comparison works here because the divisors are powers of two, so each expected
        // value is representable as a float.
        EXPECT_EQ(std::vector<float>(clip->Data().begin(), clip->Data().end()), c.samples) << c.name;
    }
}

TEST(AudioClip, RefusesMalformedFilesWithTheirReason)
{
    // The intact file is 48 bytes: fmt body at 20 to 35, data header at 36, data size at 40, 4
    // bytes of samples from 44. The cuts and patches below rely on these offsets.
    const std::string good = Wav(1, 48000, 16, Pcm16({ 1, 2 }));
    // A cut keeps the old RIFF size in the header, yet the expected reason names the chunk that is
    // broken or absent, not the wrong total. 30 bytes end inside the fmt body, 12 end before any
    // chunk, and 36 end just before the data chunk.
    auto cut = [&](size_t n) { return good.substr(0, n); };
    std::string bigData = good;
    bigData[40] = '\x7f'; // data size far past the end
    std::string badAlign = good;
    badAlign[32] = 4; // block size that does not fit one channel of 16 bits
    // Each row is wrong in one respect, so that the reason it gets is unambiguous. In the last one
    // a stereo 16-bit frame takes 4 bytes and 6 bytes of data leave half a frame over.
    const struct {
        std::string bytes;
        WavResult result;
    } cases[] = {
        { "", WavResult::NotRiff },
        { "RIFX" + good.substr(4), WavResult::NotRiff },
        { good.substr(0, 8) + "AVI " + good.substr(12), WavResult::NotWave },
        { cut(30), WavResult::BadChunk },
        { bigData, WavResult::BadChunk },
        { cut(12), WavResult::MissingFormat },
        { Wav(1, 48000, 32, std::string(8, '\0'), 3), WavResult::NotPcm },
        { Wav(3, 48000, 16, std::string(6, '\0')), WavResult::BadChannels },
        { Wav(1, 0, 16, std::string(2, '\0')), WavResult::BadRate },
        { Wav(1, 48000, 24, std::string(3, '\0')), WavResult::BadBits },
        { badAlign, WavResult::BadFormat },
        { cut(36), WavResult::MissingData },
        { Wav(2, 48000, 16, std::string(6, '\0')), WavResult::PartialFrame },
    };
    // The same bytes go through the raw reader and through the clip factory. The factory has to
    // return nothing and pass on the reader's reason behind the clip's name.
    for (const auto& c : cases) {
        Platform::WavData wav;
        const auto* p = reinterpret_cast<const uint8_t*>(c.bytes.data());
        EXPECT_EQ(Platform::ReadWav({ p, c.bytes.size() }, wav), c.result) << Platform::WavResultText(c.result);
        std::string error;
        EXPECT_FALSE(AudioClip::FromWav("broken", c.bytes, &error));
        EXPECT_EQ(error, "AudioClip \"broken\": " + std::string(Platform::WavResultText(c.result)));
    }
}

TEST(AudioClip, IsABundleAssetTypeWhoseMalformedBytesFailTheLoad)
{
    std::string error;
    auto ok = Platform::CreateAsset("AudioClip", "click", Wav(1, 48000, 16, Pcm16({ 100, 200, 300 })), &error);
    // If creation fails the cast of a null pointer gives null again, so the assertion below also
    // covers that case and prints the error.
    auto* clip = dynamic_cast<AudioClip*>(ok.get());
    ASSERT_TRUE(clip) << error;
    EXPECT_EQ(clip->Name(), "click");
    EXPECT_EQ(clip->Samples(), 3);
    // Four bytes are too few for a RIFF header, so even the right magic is reported as not being a
    // RIFF file.
    EXPECT_FALSE(Platform::CreateAsset("AudioClip", "bad", "RIFF", &error));
    EXPECT_EQ(error, "AudioClip \"bad\": not a RIFF file");
}

TEST(AudioClip, WriterAndReaderAgree)
{
    // Three stereo frames. The last value lies outside the range on purpose: the writer has to
    // clamp 2 to 1 instead of letting the 16-bit value overflow.
    const std::vector<float> samples { 0, 0.5f, -0.5f, 1, -1, 2 };
    const std::string bytes = Platform::WriteWav16(samples, 2, 48000);
    Platform::WavData wav;
    ASSERT_EQ(Platform::ReadWav({ reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size() }, wav), WavResult::Ok);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.rate, 48000);
    ASSERT_EQ(wav.samples.size(), samples.size());
    // One 16-bit step is the tolerance, since full scale may come back as 32767 / 32768, which is
    // about 0.00003 short of 1.
    for (size_t i = 0; i < samples.size(); ++i)
        EXPECT_NEAR(wav.samples[i], std::clamp(samples[i], -1.0f, 1.0f), 1.0 / 32767) << i;
}

// ---- sources, listeners and the mix ----------------------------------------------------------

class AudioSourceTest : public MediaTest {
protected:
    // Each call makes a new object, which owns the returned source. Clip and volume are set before
    // Play, and tests that need an idle source pass false for play.
    AudioSource* Source(AudioClip* clip, float volume = 1, bool play = true)
    {
        auto* s = GameObject::Create("Source")->AddComponent<AudioSource>();
        s->clip = clip;
        s->volume = volume;
        if (play)
            s->Play();
        return s;
    }
    // Without an active, enabled listener the mix is silent, so tests that check levels call this
    // first.
    static void Listen() { GameObject::Create("Ears")->AddComponent<AudioListener>(); }
};

// Every case builds its own world and mixes a sixtieth of a second: 48000 / 60 = 800 frames of two
// channels, each at one constant level. The clip lasts 10 s, so it can't end on its own.
TEST_F(AudioSourceTest, MixFollowsVolumeMuteAndTheListener)
{
    auto* clip = Level(0.5f, 10);
    const struct {
        const char* name;
        bool listener;
        float volume;
        bool mute;
        float level;
    } cases[] = {
        { "full volume", true, 1, false, 0.5f },
        { "half volume", true, 0.5f, false, 0.25f },
        { "volume above 1 counts as 1", true, 3, false, 0.5f },
        { "muted", true, 1, true, 0 },
        { "no listener", false, 1, false, 0 },
    };
    for (const auto& c : cases) {
        GameObject* ears = nullptr;
        if (c.listener)
            ears = GameObject::Create("Ears");
        if (ears)
            ears->AddComponent<AudioListener>();
        auto* s = Source(clip, c.volume);
        s->mute = c.mute;
        Frame(1.0 / 60);
        const auto mix = Audio::LastMix();
        ASSERT_EQ(mix.size(), 2u * 800) << c.name;
        for (float v : mix)
            ASSERT_FLOAT_EQ(v, c.level) << c.name;
        EXPECT_TRUE(s->IsPlaying()) << c.name; // heard or not, it plays on
        // Destroyed at once so that nothing leaks into the next case: a leftover source would add
        // to the level, and a leftover listener would make the last case audible.
        Platform::DestroyImmediate(&s->GetGameObject());
        if (ears)
            Platform::DestroyImmediate(ears);
    }
}

// The number of frames mixed is the elapsed real time times 48000, with fractions of a frame kept
// for later. The sum over several uneven frames is what must come out right.
TEST_F(AudioSourceTest, SampleCountFollowsRealTimeExactly)
{
    Listen();
    Frame(0.01);  // 480 frames
    EXPECT_EQ(Audio::LastMix().size(), 960u);
    int64_t total = 0;
    for (int i = 0; i < 3; ++i) {
        // After the whole 480 frames above, three sevenths of a second make 20571.43 frames in
        // total; the 0.43 is still pending when the loop ends.
        Frame(1.0 / 7); // 6857.14... frames: the fraction carries
        total += static_cast<int64_t>(Audio::LastMix().size()) / 2;
    }
    EXPECT_EQ(total, 20571); // floor(3 / 7 x 48000)
}

// The sum is limited once, after all voices are added: 1.3 becomes 1. Limiting after each voice
// would give 1 - 0.3 = 0.7 instead.
TEST_F(AudioSourceTest, VoicesSumAndClip)
{
    Listen();
    auto* a = Level(0.8f, 1);
    Source(a);
    Source(a);
    Source(Level(-0.3f, 1, 48000, 1, "neg"));
    Frame(0.01);
    for (float v : Audio::LastMix())
        ASSERT_FLOAT_EQ(v, 1.0f); // 0.8 + 0.8 - 0.3 clipped
}

TEST_F(AudioSourceTest, StereoClipKeepsItsChannelsAndMonoFeedsBoth)
{
    Listen();
    // The test keeps this clip alive through the shared pointer while the source plays it. Its
    // data is interleaved left, right, so these are two frames, just as many as the mix below asks
    // for.
    auto stereo = std::shared_ptr<AudioClip>(AudioClip::FromSamples("st", 2, 48000, { 0.25f, -0.5f, 0.25f, -0.5f }));
    Source(stereo.get());
    Source(Level(0.1f, 1));
    Frame(2.0 / 48000);
    const auto mix = Audio::LastMix();
    ASSERT_EQ(mix.size(), 4u);
    // Left is 0.25 + 0.1 and right is -0.5 + 0.1: the mono clip reaches both sides at full level
    // instead of being split between them.
    EXPECT_FLOAT_EQ(mix[0], 0.35f);
    EXPECT_FLOAT_EQ(mix[1], -0.4f);
}

// The play position moves by clip rate x pitch / 48000 clip samples per output frame, with linear
// interpolation in between. At pitch 1 that is 0.5 here, so output i reads the ramp at i / 2 and
// gets 0.005 x i.
TEST_F(AudioSourceTest, ResamplesByRateTimesPitch)
{
    Listen();
    // A ramp at 24 kHz: every output sample lies halfway between two clip samples.
    std::vector<float> ramp;
    for (int i = 0; i < 100; ++i)
        ramp.push_back(static_cast<float>(i) / 100);
    auto clip = std::shared_ptr<AudioClip>(AudioClip::FromSamples("ramp", 1, 24000, ramp));
    auto* s = Source(clip.get());
    Frame(8.0 / 48000);
    const auto mix = Audio::LastMix();
    ASSERT_EQ(mix.size(), 16u);
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(mix[2 * i], i * 0.005f, 1e-6f) << i;
    // Time() is in seconds of the clip: 8 output frames moved it by 4 clip samples.
    EXPECT_NEAR(s->Time(), 4.0f / 24000, 1e-9f);
    // The new pitch applies from the position reached, clip sample 4, with a step of 1. The second
    // frame therefore reads sample 5, which is 0.05, and four frames end at sample 8.
    s->pitch = 2; // now one clip sample per output sample
    Frame(4.0 / 48000);
    EXPECT_NEAR(Audio::LastMix()[2], 0.05f, 1e-6f);
    EXPECT_NEAR(s->Time(), 8.0f / 24000, 1e-9f);
}

// The clip has 4800 frames and each mix takes 2880. The second mix therefore finds 1920 left; the
// looping source wraps inside it and ends at 5760 - 4800 = 960 frames, or 0.02 s.
TEST_F(AudioSourceTest, EndsAtTheClipsEndOrWraps)
{
    Listen();
    auto* clip = Level(0.5f, 0.1);
    auto* once = Source(clip);
    auto* looped = Source(clip);
    looped->loop = true;
    Frame(0.06);
    EXPECT_TRUE(once->IsPlaying());
    Frame(0.06);
    EXPECT_FALSE(once->IsPlaying());
    // Reaching the end stops the source and rewinds it, so a later Play starts from the beginning.
    EXPECT_FLOAT_EQ(once->Time(), 0);
    EXPECT_TRUE(looped->IsPlaying());
    EXPECT_NEAR(looped->Time(), 0.02f, 1e-5f);
    // The frame it ended in: the first 0.04 s sound both, the rest the looping one only.
    const auto mix = Audio::LastMix();
    EXPECT_FLOAT_EQ(mix[0], 1.0f);
    EXPECT_FLOAT_EQ(mix[mix.size() - 1], 0.5f);
    once->Play(); // from 0 once ended
    Frame(0.05);
    EXPECT_TRUE(once->IsPlaying());
    EXPECT_NEAR(once->Time(), 0.05f, 1e-5f);
}

// Sound follows real time, so a time scale of 0 doesn't hold it. Only an application pause does.
TEST_F(AudioSourceTest, SoundsThroughATimeScaleOfZeroButNotWhilePaused)
{
    Listen();
    auto* s = Source(Level(0.5f, 10));
    s->loop = true;
    Platform::Time::SetTimeScale(0);
    Frame(0.1);
    EXPECT_FLOAT_EQ(Peak(), 0.5f);
    EXPECT_NEAR(s->Time(), 0.1f, 1e-5f);
    engine.NotifyPause(true);
    Frame(0.1);
    // A pause still yields a mix of full length, filled with silence, and the play position stays
    // where it was so the sound resumes there.
    EXPECT_EQ(Audio::LastMix().size(), 2u * 4800);
    EXPECT_FLOAT_EQ(Peak(), 0);
    EXPECT_NEAR(s->Time(), 0.1f, 1e-5f);
    engine.NotifyPause(false);
    Frame(0.1);
    EXPECT_NEAR(s->Time(), 0.2f, 1e-5f);
}

// A one-shot is a voice beside the source's own clip: VoiceCount() includes it, but IsPlaying()
// reports only the clip started by Play().
TEST_F(AudioSourceTest, OneShotsHaveVoicesOfTheirOwn)
{
    Listen();
    auto* s = Source(Level(0.25f, 10), 0.5f, false);
    s->PlayOneShot(Level(1, 0.05, 48000, 1, "shot"), 0.5f);
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_EQ(s->VoiceCount(), 1);
    Frame(0.01);
    EXPECT_FLOAT_EQ(Peak(), 0.25f); // 1 x volume 0.5 x scale 0.5
    // Mute acts on a shot already running, and can be lifted again while the shot lasts.
    s->mute = true;
    Frame(0.01);
    EXPECT_FLOAT_EQ(Peak(), 0);
    s->mute = false;
    // The mixes since the shot began now add up to 0.07 s, more than its 0.05 s, so its voice is
    // gone without a call to Stop.
    Frame(0.05);
    EXPECT_EQ(s->VoiceCount(), 0); // ended by itself
    s->Play();
    s->PlayOneShot(Level(1, 1, 48000, 1, "long"));
    // One voice for the clip and one for the shot; Stop ends both.
    EXPECT_EQ(s->VoiceCount(), 2);
    s->Stop();
    EXPECT_EQ(s->VoiceCount(), 0);
}

TEST_F(AudioSourceTest, DisabledOrInactiveSourcesStop)
{
    Listen();
    auto* a = Source(Level(0.5f, 10));
    auto* b = Source(Level(0.5f, 10));
    Frame(0.1);
    // Both ways of switching off are covered, the component and its whole object. Each must stop
    // the source at once, before the next mix.
    a->SetEnabled(false);
    b->GetGameObject().SetActive(false);
    EXPECT_FALSE(a->IsPlaying());
    EXPECT_FALSE(b->IsPlaying());
    Frame(0.1);
    EXPECT_FLOAT_EQ(Peak(), 0);
}

// The position can be set on a source that isn't playing. It is limited to the clip's length, so 9
// becomes 1 for a clip of one second.
TEST_F(AudioSourceTest, PlayPositionCanBeSet)
{
    Listen();
    auto* s = Source(Level(0.5f, 1), 1, false);
    s->SetTime(0.5f);
    EXPECT_FLOAT_EQ(s->Time(), 0.5f);
    s->SetTime(9);
    EXPECT_FLOAT_EQ(s->Time(), 1);
    s->SetTime(0.25f);
    s->Play(); // from the current position
    Frame(0.25);
    EXPECT_NEAR(s->Time(), 0.5f, 1e-5f);
}

// The listener heard is the first that is both enabled and on an active object, not simply the
// first created. All() lists them regardless of that state.
TEST_F(AudioSourceTest, TheFirstActiveEnabledListenerIsHeard)
{
    auto* off = GameObject::Create("Off")->AddComponent<AudioListener>();
    off->SetEnabled(false);
    auto* inactive = GameObject::Create("Inactive")->AddComponent<AudioListener>();
    inactive->GetGameObject().SetActive(false);
    EXPECT_EQ(AudioListener::Heard(), nullptr);
    auto* on = GameObject::Create("On")->AddComponent<AudioListener>();
    EXPECT_EQ(AudioListener::Heard(), on);
    EXPECT_EQ(AudioListener::All().size(), 3u);
}

TEST_F(AudioSourceTest, CaptureWritesTheRunsSound)
{
    TestSupport::TempDir dir;
    Listen();
    Source(Level(0.5f, 1));
    Audio::StartCapture();
    Frame(0.01);
    Frame(0.01);
    Audio::StopCapture();
    Frame(0.01);
    // The two frames between start and stop give 2 x 480 = 960 stereo frames. The third one, mixed
    // after StopCapture, must not be added.
    ASSERT_EQ(Audio::Captured().size(), 2u * 960);
    const std::string path = (dir.Path() / "run.wav").string();
    ASSERT_TRUE(Audio::WriteCapture(path));
    std::ifstream f(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(f)), {});
    Platform::WavData wav;
    ASSERT_EQ(Platform::ReadWav({ reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size() }, wav), WavResult::Ok);
    EXPECT_EQ(wav.rate, 48000);
    EXPECT_EQ(wav.channels, 2);
    ASSERT_EQ(wav.samples.size(), 2u * 960);
    // The small tolerance covers rounding to 16 bits, whose step is about 0.00003.
    EXPECT_NEAR(wav.samples[100], 0.5f, 1e-4f);
}

// ---- the sound manager -----------------------------------------------------------------------

class SoundManagerTest : public MediaTest {
protected:
    // Adding the component already runs Init, so a test that wants an initialised manager must
    // create a camera or a listener before calling this.
    SoundManager* Manager() { return GameObject::Create("Managers")->AddComponent<SoundManager>(); }

    // The fields are set after AddComponent, so the component's first enabling happens before it
    // knows its clip or trigger. Tests of the enable trigger have to disable and enable it again.
    AudioBase* Sound(AudioClip* clip, AudioType type = AudioType::audio_UI, Trigger trigger = Trigger::None, float volume = 1,
        const char* name = "Sound")
    {
        auto* a = GameObject::Create(name)->AddComponent<AudioBase>();
        a->audioClip = clip;
        a->audioType = type;
        a->trigger = trigger;
        a->volume = volume;
        return a;
    }
    // Objects whose destruction has been requested stay in the engine's list until a later frame,
    // so they are left out of the count.
    static int CountObjects(const std::string& name)
    {
        int n = 0;
        for (GameObject* g : Platform::Engine::Current()->Objects())
            if (g->Name() == name && !g->IsDestroyRequested())
                ++n;
        return n;
    }
};

TEST_F(SoundManagerTest, CreationSetsGameModeAndInitialisesThroughTheListener)
{
    EXPECT_FALSE(SoundManager::GameMode());
    // The camera has to come before the manager: with no listener in the world, Init puts one on
    // it, and without either Init fails.
    MainCamera();
    auto* m = Manager();
    EXPECT_TRUE(SoundManager::GameMode());
    EXPECT_EQ(SoundManager::Get(), m);
    EXPECT_TRUE(m->Inited());
    ASSERT_TRUE(m->BGMSource());
    EXPECT_EQ(m->BGMSource()->GetGameObject().Name(), "AudioModule_audio_BGM");
    EXPECT_TRUE(m->BGMSource()->loop);
    EXPECT_EQ(m->BGMSource()->priority, 50);
    EXPECT_EQ(m->BGMSource()->GetTransform().Parent(), m->PoolTransform());
    ASSERT_TRUE(m->PoolTransform());
    EXPECT_EQ(m->PoolTransform()->GetGameObject().Name(), "SoundManagerPool");
    // A Ref turns false once its object is destroyed, which makes it a fit check that the pool
    // outlasts the change of scene.
    Platform::Ref<Platform::Transform> pool = m->PoolTransform();
    engine.BeginSingleScene();
    Frame();
    EXPECT_TRUE(pool) << "the pool survives scene loads";
}

// Each case sets up a world, then creates a manager and checks which object's listener it settled
// on. The order of preference is the remembered one, the first active one, a new one on the main
// camera, then a new one on any camera.
TEST_F(SoundManagerTest, ListenerSearch)
{
    enum class World { RememberedListener, SeveralListeners, MainCamera, OtherCameraOnly, Nothing };
    const struct {
        const char* name;
        World world;
        bool inits;
        const char* heardOn;
    } cases[] = {
        { "a remembered active listener is kept", World::RememberedListener, true, "First" },
        { "the first active of several", World::SeveralListeners, true, "Second" },
        { "none: one added to the main camera", World::MainCamera, true, "Main Camera" },
        { "no main camera: the first camera", World::OtherCameraOnly, true, "Side Camera" },
        { "no camera at all: Init answers false", World::Nothing, false, nullptr },
    };
    for (const auto& c : cases) {
        Reset();
        // Objects left from the previous case would offer their listeners and cameras to the next
        // search, so the scene is emptied first.
        for (GameObject* g : engine.RootObjects())
            Platform::DestroyImmediate(g);
        switch (c.world) {
        // The first manager picks "First" because "Early" is disabled at that point. The choice is
        // static and outlives that manager, so the second one must keep it, although a fresh
        // search would now find "Early".
        case World::RememberedListener: {
            auto* early = GameObject::Create("Early")->AddComponent<AudioListener>();
            early->SetEnabled(false);
            GameObject::Create("First")->AddComponent<AudioListener>();
            auto* first = Manager();
            ASSERT_EQ(SoundManager::Listener()->GetGameObject().Name(), "First");
            early->SetEnabled(true); // now the first active one, but the remembered one stays
            Platform::DestroyImmediate(&first->GetGameObject());
            break;
        }
        case World::SeveralListeners: {
            auto* off = GameObject::Create("First")->AddComponent<AudioListener>();
            off->SetEnabled(false);
            GameObject::Create("Second")->AddComponent<AudioListener>();
            GameObject::Create("Third")->AddComponent<AudioListener>();
            break;
        }
        // The side camera is created first, so the result shows that the main camera is chosen for
        // what it is and not for its place in the order.
        case World::MainCamera:
            GameObject::Create("Side Camera")->AddComponent<Platform::Camera>();
            MainCamera();
            break;
        case World::OtherCameraOnly:
            GameObject::Create("Side Camera")->AddComponent<Platform::Camera>();
            break;
        case World::Nothing:
            break;
        }
        auto* m = Manager();
        EXPECT_EQ(m->Inited(), c.inits) << c.name;
        // Calling Init again gives the same answer, whether it succeeded or failed the first time.
        EXPECT_EQ(m->Init(), c.inits) << c.name;
        if (c.heardOn) {
            ASSERT_TRUE(SoundManager::Listener()) << c.name;
            EXPECT_EQ(SoundManager::Listener()->GetGameObject().Name(), c.heardOn) << c.name;
        } else {
            EXPECT_FALSE(SoundManager::Listener()) << c.name;
        }
    }
}

// With neither listener nor camera every attempt fails, but settings made meanwhile must survive
// until one succeeds, and the repeated attempts must share a single pool object.
TEST_F(SoundManagerTest, InitIsRetriedWithOnePoolObjectAndTheSettingsOfTheFirstAttempt)
{
    auto* m = Manager();
    EXPECT_FALSE(m->Inited());
    // Set while there is no listener: kept (the mute setters try Init and fail).
    m->SetFXMute(true);
    m->SetBGMMute(true);
    m->SetBGMVolume(0.4f);
    m->SetFXVolume(0.6f);
    auto* clip = Level(0.5f, 10);
    auto* music = Sound(clip, AudioType::audio_BGM);
    EXPECT_FALSE(m->PlaySound(music));
    EXPECT_FALSE(m->Init());
    EXPECT_EQ(CountObjects("SoundManagerPool"), 1);
    // A camera gives the listener a place to go. PlaySound then retries Init by itself, with no
    // explicit call needed.
    MainCamera();
    Platform::AudioSource* source = m->PlaySound(music);
    ASSERT_TRUE(source);
    EXPECT_TRUE(m->Inited());
    EXPECT_EQ(CountObjects("SoundManagerPool"), 1);
    EXPECT_TRUE(m->FXSetting().mute);
    EXPECT_TRUE(m->BGMSetting().mute);
    EXPECT_FLOAT_EQ(m->FXSetting().volume, 0.6f);
    EXPECT_FLOAT_EQ(source->volume, 0.4f);
    EXPECT_TRUE(source->mute);
}

TEST_F(SoundManagerTest, MusicVolumeSetBeforeOrBetweenMusicIsKept)
{
    MainCamera();
    auto* m = Manager();
    auto* clip = Level(0.5f, 10);
    // Releasing the music source destroys it, so the volume set next has no source to act on and
    // can only be stored for the one made later.
    m->ReleaseSource(m->BGMSource()); // no music source now
    m->SetBGMVolume(0.5f);
    auto* music = Sound(clip, AudioType::audio_BGM);
    Platform::AudioSource* s = m->PlaySound(music);
    ASSERT_TRUE(s);
    EXPECT_FLOAT_EQ(s->volume, 0.5f);
    Frame(0.01);
    EXPECT_FLOAT_EQ(Peak(), 0.25f); // clip 0.5 x volume 0.5, heard through the mix
    m->ReleaseSource(s);
    m->SetBGMVolume(0.2f);
    // This frame lets the released source really disappear before the next music is asked for.
    Frame();
    auto* other = Sound(Level(0.5f, 10, 48000, 1, "other"), AudioType::audio_BGM);
    s = m->PlaySound(other);
    ASSERT_TRUE(s);
    EXPECT_FLOAT_EQ(s->volume, 0.2f);
}

TEST_F(SoundManagerTest, MusicOfTheSameClipContinuesAndAnotherReplacesIt)
{
    MainCamera();
    auto* m = Manager();
    auto* theme = Sound(Level(0.5f, 10, 48000, 1, "theme"), AudioType::audio_BGM);
    Platform::AudioSource* s = m->PlaySound(theme);
    ASSERT_TRUE(s);
    Frame(0.5);
    // An empty result here means that the music is already running, not that something failed.
    // Callers can't treat it as an error.
    EXPECT_FALSE(m->PlaySound(theme));
    EXPECT_NEAR(s->Time(), 0.5f, 1e-4f) << "not restarted";
    auto* battle = Sound(Level(0.5f, 10, 48000, 1, "battle"), AudioType::audio_BGM);
    // New music takes over the existing source: the clip is swapped, the position goes back to 0
    // and playing goes on.
    EXPECT_EQ(m->PlaySound(battle), s);
    EXPECT_EQ(s->clip->Name(), "battle");
    EXPECT_FLOAT_EQ(s->Time(), 0);
    EXPECT_TRUE(s->IsPlaying());
}

// A volume of 0.01 still counts as inaudible and 0.011 doesn't, whether the low value comes from
// the channel or the sound itself. A null sound and one without a clip are refused just as
// quietly.
TEST_F(SoundManagerTest, InaudibleSoundsAreNeverStarted)
{
    MainCamera();
    auto* m = Manager();
    auto* clip = Level(0.5f, 1);
    m->SetFXVolume(0.005f);
    EXPECT_FALSE(m->PlaySound(Sound(clip)));
    m->SetFXVolume(1);
    EXPECT_FALSE(m->PlaySound(Sound(clip, AudioType::audio_UI, Trigger::None, 0.01f)));
    EXPECT_TRUE(m->PlaySound(Sound(clip, AudioType::audio_UI, Trigger::None, 0.011f)));
    EXPECT_FALSE(m->PlaySound(nullptr));
    EXPECT_FALSE(m->PlaySound(Sound(nullptr)));
    SoundManager::Listener()->SetEnabled(false);
    // The disabled listener is passed over and a new one is added to the main camera.
    EXPECT_TRUE(m->PlaySound(Sound(clip)));
    EXPECT_TRUE(Lines("System").empty() && Platform::Console::Recent().empty()) << "nothing is logged";
}

TEST_F(SoundManagerTest, EffectsPlayAsOneShotsOnPooledSources)
{
    MainCamera();
    auto* m = Manager();
    auto* clip = Level(0.5f, 0.05);
    auto* ui = Sound(clip, AudioType::audio_UI, Trigger::None, 0.5f);
    m->SetFXVolume(0.8f);
    Platform::AudioSource* s = m->PlaySound(ui);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GetGameObject().Name(), "AudioModule_audio_UI");
    // The source gets the sound's own volume times the channel's, 0.5 x 0.8 = 0.4. With the clip
    // at 0.5 the mix then peaks at 0.2.
    EXPECT_FLOAT_EQ(s->volume, 0.4f);
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_EQ(s->VoiceCount(), 1);
    Frame(0.01);
    EXPECT_FLOAT_EQ(Peak(), 0.2f);
    // Releasing deactivates the source's object, which also ends its voices, and puts it in the
    // pool. Taking it out again reactivates it.
    m->ReleaseSource(s);
    EXPECT_FALSE(s->GetGameObject().ActiveSelf());
    EXPECT_EQ(s->VoiceCount(), 0);
    ASSERT_EQ(m->Pool().size(), 1u);
    auto* effect = Sound(clip, AudioType::audio_Effet);
    EXPECT_EQ(m->PlaySound(effect), s) << "the last released source is reused";
    EXPECT_TRUE(s->GetGameObject().ActiveSelf());
    EXPECT_TRUE(m->Pool().empty());
}

// The pool holds at most ten idle sources. All eleven are taken before any is released, since
// otherwise the same one would be handed out again and again.
TEST_F(SoundManagerTest, TheEleventhIdleSourceIsDestroyed)
{
    MainCamera();
    auto* m = Manager();
    std::vector<Platform::Ref<AudioSource>> sources;
    for (int i = 0; i < 11; ++i)
        sources.emplace_back(m->GetAudioSource(AudioType::audio_UI));
    for (auto& s : sources)
        m->ReleaseSource(s.Get());
    EXPECT_EQ(m->Pool().size(), 10u);
    // Destruction is only requested at this point; the reference turns false after the next frame.
    EXPECT_TRUE(sources[10]->GetGameObject().IsDestroyRequested());
    Frame();
    EXPECT_FALSE(sources[10]);
    EXPECT_TRUE(sources[9]);
    m->Clear();
    Frame();
    EXPECT_TRUE(m->Pool().empty());
    EXPECT_FALSE(sources[0]);
}

TEST_F(SoundManagerTest, ReleasingTheMusicSourceDestroysItAndTheNextMusicMakesAnother)
{
    MainCamera();
    auto* m = Manager();
    Platform::Ref<AudioSource> first = m->BGMSource();
    m->ReleaseSource(first.Get());
    // The manager forgets the source at once, although the object itself lasts until the next
    // frame.
    EXPECT_FALSE(m->BGMSource());
    Frame();
    EXPECT_FALSE(first);
    Platform::AudioSource* s = m->PlaySound(Sound(Level(0.5f, 1), AudioType::audio_BGM));
    ASSERT_TRUE(s);
    EXPECT_EQ(s, m->BGMSource());
    EXPECT_EQ(s->GetGameObject().Name(), "AudioModule_audio_BGM");
    m->StopBGM();
    EXPECT_FALSE(s->IsPlaying());
}

// The setters change idle sources in the pool and the music source. A source held by an AudioBase
// is in neither place, so it keeps its values until its sound is played again.
TEST_F(SoundManagerTest, ChannelSettersReachPoolAndMusicButNotSourcesInUse)
{
    MainCamera();
    auto* m = Manager();
    auto* clip = Level(0.5f, 1);
    auto* inUse = Sound(clip, AudioType::audio_UI, Trigger::None, 1, "InUse");
    inUse->PlaySound();
    AudioSource* held = inUse->AudioSource();
    ASSERT_TRUE(held);
    // Taken and given back so that the pool contains one idle source for the setters to reach. The
    // held source was taken earlier and stays out of it.
    Platform::AudioSource* idle = m->GetAudioSource(AudioType::audio_Effet);
    m->ReleaseSource(idle);
    m->SetFXMute(true);
    m->SetFXVolume(0.3f);
    m->SetPitch(1.5f);
    EXPECT_TRUE(idle->mute);
    EXPECT_FLOAT_EQ(idle->volume, 0.3f);
    EXPECT_FLOAT_EQ(idle->pitch, 1.5f);
    EXPECT_FLOAT_EQ(m->BGMSource()->pitch, 1.5f);
    EXPECT_FLOAT_EQ(m->FXSetting().patch, 1) << "SetPitch leaves the stored settings";
    EXPECT_FALSE(held->mute) << "a source an AudioBase holds keeps sounding";
    Frame(0.01);
    EXPECT_FLOAT_EQ(Peak(), 0.5f);
    inUse->PlaySound(); // the replay takes the settings of the moment
    EXPECT_TRUE(held->mute);
    EXPECT_FLOAT_EQ(held->volume, 0.3f);
    // The replay reads the stored pitch of 1, because SetPitch changed only the sources and not
    // the settings.
    EXPECT_FLOAT_EQ(held->pitch, 1);
    m->SetBGMMute(true);
    EXPECT_TRUE(m->BGMSource()->mute);
}

// The first play goes through the manager: 0.8 x effects volume 0.5 = 0.4. The replay on the held
// source takes the music volume of 0.25 as it is; multiplied by the sound's own volume it would be
// 0.2.
TEST_F(SoundManagerTest, ASceneSoundsFirstPlayUsesTheEffectsVolumeAndItsReplayTheMusicSettings)
{
    MainCamera();
    auto* m = Manager();
    m->SetFXVolume(0.5f);
    m->SetBGMVolume(0.25f);
    auto* scene = Sound(Level(0.5f, 1), AudioType::audio_Scene, Trigger::None, 0.8f);
    scene->PlaySound();
    AudioSource* s = scene->AudioSource();
    ASSERT_TRUE(s);
    EXPECT_FLOAT_EQ(s->volume, 0.4f);
    scene->PlaySound();
    EXPECT_FLOAT_EQ(s->volume, 0.25f) << "replays use the music volume, not the sound's own";
    EXPECT_TRUE(s->loop);
    EXPECT_TRUE(s->IsPlaying());
}

TEST_F(SoundManagerTest, WithoutASoundManagerAudioBaseStaysSilent)
{
    MainCamera();
    // A listener is present, so the silence below comes from the absent manager and not from
    // nobody listening.
    GameObject::Create("Ears")->AddComponent<AudioListener>();
    auto* a = Sound(Level(0.5f, 1));
    a->PlaySound();
    EXPECT_FALSE(a->AudioSource());
    Frame(0.01);
    EXPECT_FLOAT_EQ(Peak(), 0);
    Platform::DestroyImmediate(&a->GetGameObject()); // destruction without a manager, too
}

// With a cool-down of 0.5 s the clicks fall at 0.1 s (refused), 0.6 s (played), 0.9 s (refused,
// 0.3 s later) and 1.2 s (played, 0.6 s after the last play). A refused click doesn't restart the
// wait.
TEST_F(SoundManagerTest, CoolDownCountsRealTimeSinceStartUp)
{
    MainCamera();
    Manager();
    auto* a = Sound(Level(0.5f, 1), AudioType::audio_UI, Trigger::OnClick);
    a->CD = 0.5f;
    Frame(0.1); // start: the button is added
    auto* button = a->GetComponent<Platform::Ui::Button>();
    ASSERT_TRUE(button);
    // The button accepts the click even though its sound is refused: the cool-down belongs to the
    // sound, not to the control.
    EXPECT_TRUE(button->Click());
    EXPECT_FALSE(a->AudioSource()) << "refused during the first CD seconds after start-up";
    Frame(0.5);
    button->Click();
    ASSERT_TRUE(a->AudioSource());
    AudioSource* s = a->AudioSource();
    // Stopped by hand so that IsPlaying() shows whether a later click started it again. A replay
    // runs as the source's own clip, unlike the one-shot of a first effect.
    s->Stop();
    Platform::Time::SetTimeScale(0); // real time: the scale plays no part
    Frame(0.3);
    button->Click();
    EXPECT_FALSE(s->IsPlaying()) << "0.3 s after the last play";
    Frame(0.3);
    button->Click();
    EXPECT_TRUE(s->IsPlaying());
}

TEST_F(SoundManagerTest, ClickableControlsTriggerTheirSounds)
{
    MainCamera();
    auto* m = Manager();
    auto* clip = Level(0.5f, 1);
    // No trigger is set here, so the sounds rely on the default one, which reacts to clicks. The
    // word template is required because the type of control is a template parameter.
    auto withControl = [&](auto* control, const char* name) {
        auto* a = control->GetGameObject().template AddComponent<AudioBase>();
        a->audioClip = clip;
        (void)name;
        return a;
    };
    auto* button = GameObject::Create("Button")->AddComponent<Platform::Ui::Button>();
    auto* toggle = GameObject::Create("Toggle")->AddComponent<Platform::Ui::Toggle>();
    auto* slider = GameObject::Create("Slider")->AddComponent<Platform::Ui::Slider>();
    // A selectable that is neither button, toggle nor slider, to show that such a control is used
    // as the event trigger and not given a button as well.
    struct Other : Platform::Ui::Selectable {};
    auto* other = GameObject::Create("Other")->AddComponent<Other>();
    auto* bare = GameObject::Create("Bare")->AddComponent<AudioBase>();
    bare->audioClip = clip;
    auto* onButton = withControl(button, "button");
    auto* onToggle = withControl(toggle, "toggle");
    auto* onSlider = withControl(slider, "slider");
    auto* onOther = withControl(other, "other");
    // The components look for their controls when they start, which happens in this frame. Clicks
    // before it would go unheard.
    Frame();
    // A bare object gets a button of its own, without a visual transition.
    auto* added = bare->GetComponent<Platform::Ui::Button>();
    ASSERT_TRUE(added);
    EXPECT_EQ(added->transition, Platform::Ui::Transition::None);
    EXPECT_EQ(bare->eventTrigger.Get(), added);
    EXPECT_EQ(onOther->eventTrigger.Get(), other);
    EXPECT_FALSE(onButton->eventTrigger);

    added->Click();
    EXPECT_TRUE(bare->AudioSource());
    button->Click();
    EXPECT_TRUE(onButton->AudioSource());
    // The toggle begins switched on, so this is a real change to off, and it must stay silent;
    // only switching on sounds.
    toggle->SetIsOn(false); // off: no sound
    EXPECT_FALSE(onToggle->AudioSource());
    toggle->Click(); // on again
    EXPECT_TRUE(onToggle->AudioSource());
    slider->SetValue(0.7f);
    EXPECT_FALSE(onSlider->AudioSource());
    EXPECT_EQ(SoundManager::Get(), m);

    // Destroyed with the component: the control it keeps, and its source back to the pool.
    Platform::Ref<AudioSource> held = bare->AudioSource();
    Platform::Ref<Platform::Ui::Button> addedRef = added;
    Platform::Destroy(bare);
    Frame();
    EXPECT_FALSE(addedRef);
    // Only the destroyed component gave its source back; the button's and the toggle's sounds
    // still hold theirs.
    EXPECT_EQ(m->Pool().size(), 1u);
    EXPECT_EQ(m->Pool()[0], held.Get());
}

// A scene sound has no control, so the click is found through its collider: press and release must
// both hit it. The camera looks from z = -10 at the origin, where the object sits, so the centre
// of the screen hits it.
TEST_F(SoundManagerTest, ASceneSoundPlaysWhenAPressIsReleasedOverItsCollider)
{
    MainCamera({ 0, 0, -10 });
    Manager();
    auto* a = Sound(Level(0.5f, 1), AudioType::audio_Scene, Trigger::OnClick, 1, "Rock");
    a->GetGameObject().AddComponent<Platform::BoxCollider>()->size = { 2, 2, 2 };
    auto* far = GameObject::Create("Far");
    far->GetTransform().SetPosition({ 6, 0, 0 });
    far->AddComponent<Platform::BoxCollider>();
    Frame();
    const Platform::Vector2 centre { 960, 540 }, elsewhere { 100, 100 };
    // The order matters: once played, the sound keeps its source, so the cases that expect none
    // have to come before the one that plays.
    const struct {
        const char* name;
        Platform::Vector2 down, up;
        bool plays;
    } cases[] = {
        { "released elsewhere", centre, elsewhere, false },
        { "pressed elsewhere, released over it", elsewhere, centre, false },
        { "pressed and released over it", centre, centre, true },
    };
    for (const auto& c : cases) {
        Platform::Input::Inject::MouseDown(c.down);
        // Press and release are injected in separate frames, so the sound has to remember from one
        // frame to the next where the press began.
        Frame();
        Platform::Input::Inject::MouseMove(c.up);
        Platform::Input::Inject::MouseUp(c.up);
        Frame();
        EXPECT_EQ(a->AudioSource() != nullptr, c.plays) << c.name;
    }
    // The first touch counts as the pointer too.
    a->AudioSource()->Stop();
    const int32_t t = Platform::Input::Inject::TouchBegin(centre);
    Frame();
    Platform::Input::Inject::TouchEnd(t, centre);
    Frame();
    EXPECT_TRUE(a->AudioSource()->IsPlaying());
}

TEST_F(SoundManagerTest, EnableAndDisableTriggers)
{
    MainCamera();
    Manager();
    auto* clip = Level(0.5f, 1);
    auto* onEnable = Sound(clip, AudioType::audio_Effet, Trigger::OnActivate);
    // The trigger was assigned after the component was first enabled, so nothing has sounded yet.
    // Disabling must not play it either; only the enabling that follows does.
    onEnable->SetEnabled(false);
    EXPECT_FALSE(onEnable->AudioSource());
    onEnable->SetEnabled(true);
    EXPECT_TRUE(onEnable->AudioSource());
    auto* onDisable = Sound(clip, AudioType::audio_Effet, Trigger::OnDeactivate);
    EXPECT_FALSE(onDisable->AudioSource());
    onDisable->SetEnabled(false);
    // The sound is started while its component is being switched off, and the component still
    // holds the source afterwards.
    EXPECT_TRUE(onDisable->AudioSource());
    auto* click = Sound(clip, AudioType::audio_Effet, Trigger::OnClick);
    // A click sound has to ignore being disabled and enabled, or showing and hiding a control
    // would make noise.
    click->SetEnabled(false);
    click->SetEnabled(true);
    EXPECT_FALSE(click->AudioSource());
}
