#pragma once
// The screen-effects layer's shaders, as C++ programs in the engine's shader registry.
//
//     Basalt::RegisterScreenEffectShaders();   // once at start-up, before the layer runs
//
//   "Hidden/ScreenEffectsGlow"       pass 0: a blur — the average of four bilinear taps on the
//                                    diagonals, "_BlurOffset" + 0.5 source texels from the centre
//                                    (each tap averages a 2 x 2 block, so the four cover eight
//                                    texels around the centre's ring at that distance); pass 1:
//                                    the image with "_BlurTex" added over it (alpha kept); pass 2:
//                                    "_BlurTex" alone, opaque (debugging)
//   "Hidden/ScreenEffectsMask"       one pass per "RenderType" value: "Glow" draws white,
//                                    "Opaque" draws black (an occluder); other values are not drawn
//   "Hidden/ScreenEffectDistortion"  the image shifted by "_EffectTex": red and green 0.5 leave a
//                                    texel in place, the offset is (value - 0.5) x
//                                    "_DistortionStrength" (0.1 unless set) of the image
//   "Hidden/ScreenEffectsBackPlane"  RenderType "Opaque", drawn black
//   "ScreenEffects/Glowing"          for glowing content: RenderType "Glow", drawn in its
//                                    material's colour
// The image passes read their textures as stored; sampling is bilinear and clamps at the edges.
namespace Basalt {

void RegisterScreenEffectShaders();

inline constexpr const char* GLOWING_SURFACE_SHADER = "ScreenEffects/Glowing";

} // namespace Basalt
