#pragma once
// Registration of the sound, graphics and screen-effects components for templates, and of the
// screen-effects shaders.
//
//     Basalt::RegisterMediaTypes();   // once at start-up (the morrow host does it)
//
// Names: "Basalt.SoundManager", "Basalt.AudioBase" (audioType, audioClip, trigger, volume, CD),
// "Basalt.GraphicsManager", "Basalt.ScreenEffectsMgr", "Basalt.ScreenEffect",
// "Basalt.ScreenEffectGlow" (m_RenderGlowOnly), "Basalt.ScreenEffectsRender" (m_debug).
namespace Basalt {

void RegisterMediaTypes();

} // namespace Basalt
