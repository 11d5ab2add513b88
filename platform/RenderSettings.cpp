/*
 * Holds one render settings and one lightmap settings object, each built on first use; a reset
 * assigns over them, so references stay valid.
 */
#include "platform/RenderSettings.h"

#include "platform/Material.h"
#include "platform/Texture.h"

namespace Platform {

RenderSettings& RenderSettings::Current()
{
    static RenderSettings settings;
    return settings;
}

LightmapSettings& LightmapSettings::Current()
{
    static LightmapSettings settings;
    return settings;
}

void ResetSceneLighting()
{
    RenderSettings::Current() = RenderSettings {};
    LightmapSettings::Current() = LightmapSettings {};
}

} // namespace Platform
