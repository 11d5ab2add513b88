/*
 * Converts between WAV bytes in memory and float samples, with channels interleaved as in the
 * file. ReadWav walks the chunks in order, takes the layout from the format chunk and decodes the
 * first data chunk, so the format has to come first; other chunks are skipped. WriteWav16 builds a
 * 16-bit file with a fixed 44-byte header. Both go through the small byte helpers, which fix
 * little-endian order whatever the host uses.
 */
#include "platform/Wav.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Platform {

namespace {

// The casts come before the shifts so that a top byte of 0x80 or more is not shifted into the sign
// bit of an int.
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
bool Tag(const uint8_t* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

void PutU32(std::string& s, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void PutU16(std::string& s, uint16_t v)
{
    s.push_back(static_cast<char>(v & 0xff));
    s.push_back(static_cast<char>(v >> 8));
}

} // namespace

// The views point at string literals, so they stay valid for the whole run. The last return
// catches values outside the enum.
std::string_view WavResultText(WavResult result)
{
    switch (result) {
    case WavResult::Ok: return "ok";
    case WavResult::NotRiff: return "not a RIFF file";
    case WavResult::NotWave: return "not a WAVE file";
    case WavResult::BadChunk: return "a chunk runs past the end of the file";
    case WavResult::MissingFormat: return "no format chunk before the data";
    case WavResult::BadFormat: return "a malformed format chunk";
    case WavResult::NotPcm: return "not integer PCM";
    case WavResult::BadChannels: return "neither mono nor stereo";
    case WavResult::BadRate: return "a sample rate of 0";
    case WavResult::BadBits: return "neither 8 nor 16 bits per sample";
    case WavResult::MissingData: return "no data chunk";
    case WavResult::PartialFrame: return "the data is not a whole number of frames";
    }
    return "unknown";
}

// Clears out first; a failure after the format chunk was read can still leave its fields filled
// in, so check the result before using out.
WavResult ReadWav(std::span<const uint8_t> bytes, WavData& out)
{
    out = {};
    const size_t n = bytes.size();
    const uint8_t* b = bytes.data();
    if (n < 12 || !Tag(b, "RIFF"))
        return WavResult::NotRiff;
    if (!Tag(b + 8, "WAVE"))
        return WavResult::NotWave;
    bool haveFormat = false;
    uint16_t blockAlign = 0;
    size_t pos = 12;
    while (pos < n) {
        if (n - pos < 8)
            return WavResult::BadChunk;
        const uint8_t* h = b + pos;
        const uint64_t size = U32(h + 4);
        const size_t body = pos + 8;
        // Compared with the bytes left rather than by adding to body, so a huge size cannot wrap
        // round. The check above guarantees that body is at most n.
        if (size > n - body)
            return WavResult::BadChunk;
        if (Tag(h, "fmt ")) {
            if (size < 16)
                return WavResult::BadFormat;
            const uint8_t* f = b + body;
            uint16_t format = U16(f);
            if (format == 0xFFFE) { // extensible: the sub-format's first two bytes say what it is
                if (size < 40)
                    return WavResult::BadFormat;
                format = U16(f + 24);
            }
            if (format != 1)
                return WavResult::NotPcm;
            out.channels = U16(f + 2);
            // Capped before the cast, so a rate above INT32_MAX does not turn negative and only 0
            // fails the check below.
            out.rate = static_cast<int32_t>(std::min<uint32_t>(U32(f + 4), INT32_MAX));
            blockAlign = U16(f + 12);
            out.bits = U16(f + 14);
            if (out.channels != 1 && out.channels != 2)
                return WavResult::BadChannels;
            if (out.rate <= 0)
                return WavResult::BadRate;
            if (out.bits != 8 && out.bits != 16)
                return WavResult::BadBits;
            // 16-bit stereo needs 2 * 16 / 8 = 4. Passing this also makes blockAlign at least 1,
            // which the remainder in the data branch relies on.
            if (blockAlign != out.channels * out.bits / 8)
                return WavResult::BadFormat;
            haveFormat = true;
        } else if (Tag(h, "data")) {
            if (!haveFormat)
                return WavResult::MissingFormat;
            if (size % blockAlign != 0)
                return WavResult::PartialFrame;
            // Counts samples over all channels, not frames: 8 bytes of 16-bit stereo give 4
            // samples in 2 frames. An empty data chunk is Ok with no samples.
            const size_t count = size / (out.bits / 8);
            out.samples.resize(count);
            const uint8_t* d = b + body;
            // 8-bit samples are unsigned around 128, so 0 becomes -1 and 255 about 0.992. 16-bit
            // ones are signed, hence the int16_t cast.
            if (out.bits == 8)
                for (size_t i = 0; i < count; ++i)
                    out.samples[i] = (static_cast<float>(d[i]) - 128.0f) / 128.0f;
            else
                for (size_t i = 0; i < count; ++i)
                    out.samples[i] = static_cast<float>(static_cast<int16_t>(U16(d + 2 * i))) / 32768.0f;
            return WavResult::Ok;
        }
        // Chunks start on even offsets: a body at 20 with size 5 puts the next header at 26. If
        // the final pad byte is absent, pos ends one past n and the loop stops.
        pos = body + size + (size & 1);
    }
    return haveFormat ? WavResult::MissingData : WavResult::MissingFormat;
}

std::string WriteWav16(std::span<const float> samples, int32_t channels, int32_t rate)
{
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::string s;
    s.reserve(44 + dataBytes);
    s += "RIFF";
    // The RIFF size leaves out its own 8 leading bytes: 44 - 8 = 36, plus the data.
    PutU32(s, 36 + dataBytes);
    s += "WAVEfmt ";
    PutU32(s, 16);
    PutU16(s, 1);
    PutU16(s, static_cast<uint16_t>(channels));
    PutU32(s, static_cast<uint32_t>(rate));
    PutU32(s, static_cast<uint32_t>(rate * channels * 2));
    PutU16(s, static_cast<uint16_t>(channels * 2));
    PutU16(s, 16);
    s += "data";
    PutU32(s, dataBytes);
    for (float v : samples) {
        // clamp lets NaN through, and lround has no defined result for it, so NaN becomes silence.
        const float c = std::isnan(v) ? 0.0f : std::clamp(v, -1.0f, 1.0f);
        // Scaling by 32767 keeps 1.0 inside int16_t. ReadWav divides by 32768, so 1.0 comes back
        // as about 0.99997.
        PutU16(s, static_cast<uint16_t>(static_cast<int16_t>(std::lround(c * 32767.0f))));
    }
    return s;
}

} // namespace Platform
