/*
 * Binds the media components to the string names that templates use, giving each the base type it
 * is registered under, and then registers the screen-effect shaders. Two of the entries also
 * expose a bool member by name.
 */
#include "framework/media/MediaTypes.h"

#include "framework/media/AudioBase.h"
#include "framework/media/GraphicsManager.h"
#include "framework/media/ScreenEffectShaders.h"
#include "framework/media/ScreenEffectsMgr.h"
#include "framework/media/ScreenEffectsRender.h"
#include "platform/TypeRegistry.h"

namespace Basalt {

void RegisterMediaTypes()
{
    using Platform::Component;
    using Platform::TypeRegistry;
    TypeRegistry::Register<SoundManager, Component>("Basalt.SoundManager");
    AudioBase::RegisterType();
    TypeRegistry::Register<GraphicsManager, Component>("Basalt.GraphicsManager");
    TypeRegistry::Register<ScreenEffectsMgr, Component>("Basalt.ScreenEffectsMgr");
    TypeRegistry::Register<ScreenEffect, Component>("Basalt.ScreenEffect");
    // The base given here is ScreenEffect, not Component, which matches the C++ inheritance.
    TypeRegistry::Register<ScreenEffectGlow, ScreenEffect>("Basalt.ScreenEffectGlow").Field("m_RenderGlowOnly", &ScreenEffectGlow::m_RenderGlowOnly);
    TypeRegistry::Register<ScreenEffectsRender, Component>("Basalt.ScreenEffectsRender").Field("m_debug", &ScreenEffectsRender::m_debug);
    RegisterScreenEffectShaders();
}

} // namespace Basalt
