#pragma once
// Sprites: a rectangle of a texture with a pivot, as user-interface images and 2D objects show
// them.
//
// Stored in bundles as JSON documents of the asset type "Sprite":
//     { "texture": "atlas", "rect": [0, 0, 64, 64], "pivot": [0.5, 0.5], "pixelsPerUnit": 100 }
// "texture" names a texture asset (kept as a name: the sprite does not hold the texture),
// optional; "rect" is x, y, width, height in pixels, width and height positive; "pivot" is
// relative to the rectangle (optional, the centre); "pixelsPerUnit" is positive (optional, 100).
// Parse refuses anything else with a reason. Main thread only.
#include "platform/Math.h"
#include "platform/Object.h"

#include <memory>
#include <string>
#include <string_view>

namespace Platform {

struct SpriteDesc {
    std::string texture;
    float x = 0, y = 0, width = 1, height = 1;
    Vector2 pivot { 0.5f, 0.5f };
    float pixelsPerUnit = 100;
};

class Sprite : public Object {
public:
    static constexpr std::string_view TYPE_NAME = "Sprite";

    Sprite(std::string name, SpriteDesc desc) : Object(std::move(name)), m_desc(std::move(desc)) {}

    const std::string& TextureName() const { return m_desc.texture; }
    const SpriteDesc& Desc() const { return m_desc; }
    // Size in world units.
    Vector2 Size() const { return { m_desc.width / m_desc.pixelsPerUnit, m_desc.height / m_desc.pixelsPerUnit }; }

    static std::unique_ptr<Sprite> Parse(std::string name, std::string_view json, std::string* error = nullptr);
    static std::string ToJson(const SpriteDesc& desc);

private:
    SpriteDesc m_desc;
};

} // namespace Platform
