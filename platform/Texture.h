#pragma once
// Textures and cube maps: the image assets that materials, sprites, lightmaps and reflections
// refer to.
//
//     auto* far = bundle->LoadAsset<Platform::Texture>("Lightmap-0_comp_light");
//     far->Width();                                         // as the asset says
//     std::string bytes = Platform::Texture::ToJson(256, 256, "RGBA32");   // a bundle asset's bytes
//
// Nothing is drawn, so a texture keeps what a game can ask of one: its size and pixel format
// (and, for a cube map, its face size). Stored in bundles as JSON documents of the asset types
// "Texture" ({"width": 256, "height": 256, "format": "RGBA32"}) and "Cubemap"
// ({"size": 128, "format": "RGBA32"}); sizes are positive integers up to 16384, "format" is
// optional ("RGBA32"). Parse refuses anything else with a reason. Main thread only.
#include "platform/Object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Platform {

class Texture : public Object {
public:
    static constexpr std::string_view TYPE_NAME = "Texture";

    Texture(std::string name, int32_t width, int32_t height, std::string format = "RGBA32")
        : Object(std::move(name)), m_width(width), m_height(height), m_format(std::move(format)) {}

    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    const std::string& Format() const { return m_format; }

    static std::unique_ptr<Texture> Parse(std::string name, std::string_view json, std::string* error = nullptr);
    static std::string ToJson(int32_t width, int32_t height, std::string_view format = "RGBA32");

private:
    int32_t m_width;
    int32_t m_height;
    std::string m_format;
};

class Cubemap : public Object {
public:
    static constexpr std::string_view TYPE_NAME = "Cubemap";

    Cubemap(std::string name, int32_t size, std::string format = "RGBA32")
        : Object(std::move(name)), m_size(size), m_format(std::move(format)) {}

    // Width and height of each of the six faces.
    int32_t Size() const { return m_size; }
    const std::string& Format() const { return m_format; }

    static std::unique_ptr<Cubemap> Parse(std::string name, std::string_view json, std::string* error = nullptr);
    static std::string ToJson(int32_t size, std::string_view format = "RGBA32");

private:
    int32_t m_size;
    std::string m_format;
};

} // namespace Platform
