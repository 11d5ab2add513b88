#pragma once
// Picture — a decoded image: width, height and 8-bit RGBA pixels, rows from the top.
//
//     std::optional<Platform::Picture> picture = Platform::Picture::Decode(bytes); // PNG or JPEG
//     if (picture) {
//         std::vector<std::uint8_t> jpeg = picture->EncodeJpeg();   // empty when it cannot
//     }
//
// The format is recognised by the bytes themselves (the PNG signature, the JPEG start marker),
// never by a name. Bytes that are neither, are cut short or are corrupt give no picture; they
// never crash and never allocate more than MAX_PIXELS pixels, whatever a header claims.
// JPEG keeps no alpha: encoding drops it and decoding gives opaque pixels.
//
// What it will not do: animated or multi-frame images, colour management, 16-bit output
// (16-bit PNGs are reduced to 8 bits), progressive display of a partial file.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace Platform {

enum class PictureFormat : std::uint8_t { Unknown = 0, Png = 1, Jpeg = 2 };

struct Picture {
    // A larger picture is refused when decoding: 64 Mpixel, 256 MiB of RGBA.
    static constexpr std::int64_t MAX_PIXELS = std::int64_t(1) << 26;
    static constexpr int DEFAULT_JPEG_QUALITY = 75;

    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels; // width * height * 4 bytes: R, G, B, A

    bool Empty() const { return width <= 0 || height <= 0; }
    bool operator==(const Picture&) const = default;

    // What the bytes look like, from their first few bytes only.
    static PictureFormat Detect(std::span<const std::uint8_t> bytes);
    // A PNG or a JPEG; none for anything else or for a file that does not decode whole.
    static std::optional<Picture> Decode(std::span<const std::uint8_t> bytes);

    // Quality 1..100 (clamped). Empty for an empty picture or one whose pixel buffer does not
    // match its size.
    std::vector<std::uint8_t> EncodeJpeg(int quality = DEFAULT_JPEG_QUALITY) const;
    std::vector<std::uint8_t> EncodePng() const;
};

} // namespace Platform
