// PNG through libpng's simplified interface (it keeps its error jumps to itself); JPEG through
// libjpeg-turbo, whose errors jump back here. Every C++ object the JPEG paths use is made before
// the jump point, so a jump never skips a destructor.
#include "platform/picture/Picture.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
// jpeglib.h wants size_t and FILE declared first.
#include <jpeglib.h>
#include <png.h>

namespace Platform {

namespace {

constexpr std::uint8_t PNG_SIGNATURE[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };

// The manager must stay the first member: OnJpegError receives only a pointer to it and casts that
// back to the whole struct to reach the jump buffer.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return, and its standard handler ends the process. The
// jump lands in the setjmp branch of whichever function is running, which frees the codec and
// reports false.
[[noreturn]] void OnJpegError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void OnJpegMessage(j_common_ptr) { } // nothing on stderr; failures are results

// The product is taken in 64 bits, so two PNG sides of up to 2^31 - 1 cannot overflow it. 8192 x
// 8192 is exactly 2^26 and passes; 8193 x 8192 is refused.
bool SizeAllowed(std::int64_t width, std::int64_t height)
{
    return width > 0 && height > 0 && width * height <= Picture::MAX_PIXELS;
}

std::optional<Picture> DecodePng(std::span<const std::uint8_t> bytes)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0)
        return std::nullopt;
    // Only the header has been read so far, so an oversized picture is turned away before its
    // pixel buffer is allocated.
    if (!SizeAllowed(image.width, image.height)) {
        png_image_free(&image);
        return std::nullopt;
    }
    // Set before PNG_IMAGE_SIZE, which computes from the format; it also makes libpng convert
    // whatever the file holds to 8-bit RGBA.
    image.format = PNG_FORMAT_RGBA;
    Picture picture;
    picture.width = int(image.width);
    picture.height = int(image.height);
    picture.pixels.resize(PNG_IMAGE_SIZE(image));
    const int ok = png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr);
    png_image_free(&image);
    // Only the error bit counts: a PNG that merely raised a warning is accepted, unlike a JPEG.
    if (ok == 0 || (image.warning_or_error & PNG_IMAGE_ERROR) != 0)
        return std::nullopt;
    return picture;
}

// Fills `picture`; false on any failure, including a warning (a truncated or damaged file,
// which the library would otherwise pad with grey).
bool DecodeJpegInto(std::span<const std::uint8_t> bytes, Picture& picture)
{
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = OnJpegError;
    // Only the printing is replaced. The standard manager still counts warnings in num_warnings,
    // which the final verdict needs.
    error.manager.output_message = OnJpegMessage;
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || !SizeAllowed(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    // The output size and component count are settled only by jpeg_start_decompress, and the
    // buffer and stride below depend on them, so they are checked again here.
    if (info.output_components != 4 || !SizeAllowed(info.output_width, info.output_height)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    picture.width = int(info.output_width);
    picture.height = int(info.output_height);
    picture.pixels.resize(size_t(picture.width) * size_t(picture.height) * 4);
    const size_t stride = size_t(picture.width) * 4;
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = picture.pixels.data() + size_t(info.output_scanline) * stride;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    // Read after jpeg_finish_decompress, since consuming the rest of the file can add warnings
    // too.
    const bool clean = info.err->num_warnings == 0;
    jpeg_destroy_decompress(&info);
    return clean;
}

bool EncodeJpegInto(const Picture& picture, int quality, unsigned char*& buffer, unsigned long& size)
{
    jpeg_compress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = OnJpegError;
    error.manager.output_message = OnJpegMessage;
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(picture.width);
    info.image_height = JDIMENSION(picture.height);
    info.input_components = 4;
    info.in_color_space = JCS_EXT_RGBA;
    // Needs in_color_space set first, as it derives the file's colour space from it. It also
    // resets the quantisation tables, so the quality has to come after.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, std::clamp(quality, 1, 100), TRUE);
    // A side beyond libjpeg's limit of 65500 raises an error here: a 70000 x 1 picture passes
    // Consistent but encodes to an empty result.
    jpeg_start_compress(&info, TRUE);
    const size_t stride = size_t(picture.width) * 4;
    while (info.next_scanline < info.image_height) {
        // The library only reads the rows it is given.
        JSAMPROW row = const_cast<std::uint8_t*>(picture.pixels.data()) + size_t(info.next_scanline) * stride;
        jpeg_write_scanlines(&info, &row, 1);
    }
    // The memory destination stores the final pointer and length in buffer and size at this step;
    // until then they do not describe a whole file.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

// The fields are public and the encoders read width * height * 4 bytes on trust, so a mismatch
// must be stopped first. A 2 x 3 picture needs exactly 24 bytes.
bool Consistent(const Picture& picture)
{
    return !picture.Empty() && SizeAllowed(picture.width, picture.height)
        && picture.pixels.size() == size_t(picture.width) * size_t(picture.height) * 4;
}

} // namespace

PictureFormat Picture::Detect(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() >= sizeof PNG_SIGNATURE && std::memcmp(bytes.data(), PNG_SIGNATURE, sizeof PNG_SIGNATURE) == 0)
        return PictureFormat::Png;
    // The two-byte start marker plus the 0xFF that opens the next marker. The length is tested
    // first, so shorter input is never indexed.
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        return PictureFormat::Jpeg;
    return PictureFormat::Unknown;
}

std::optional<Picture> Picture::Decode(std::span<const std::uint8_t> bytes)
{
    switch (Detect(bytes)) {
    case PictureFormat::Png:
        return DecodePng(bytes);
    case PictureFormat::Jpeg: {
        Picture picture;
        // A failed decode may leave the picture partly filled; it is dropped here and never
        // reaches the caller.
        if (!DecodeJpegInto(bytes, picture))
            return std::nullopt;
        return picture;
    }
    case PictureFormat::Unknown:
        break;
    }
    return std::nullopt;
}

std::vector<std::uint8_t> Picture::EncodeJpeg(int quality) const
{
    if (!Consistent(*this))
        return {};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    std::vector<std::uint8_t> out;
    if (EncodeJpegInto(*this, quality, buffer, size) && buffer != nullptr)
        out.assign(buffer, buffer + size);
    std::free(buffer); // the library's own allocation
    return out;
}

std::vector<std::uint8_t> Picture::EncodePng() const
{
    if (!Consistent(*this))
        return {};
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With a null buffer libpng only reports the size needed; the second call writes into a vector
    // of that size and updates size to the bytes actually written.
    if (png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr) == 0)
        return {};
    std::vector<std::uint8_t> out(size);
    if (png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr) == 0)
        return {};
    out.resize(size);
    return out;
}

} // namespace Platform
