#pragma once
// The software renderer: the least a screen effect needs, with real pixels.
//
//     Platform::Graphics::Screen();                         // the screen's image (RenderTexture.h)
//     camera->Render();                                      // or: every frame, after the late tick
//     Platform::Graphics::Blit(source, destination, material, 1);   // an image pass
//     Platform::Graphics::WritePpm(Platform::Graphics::Screen(), "frame.ppm");
//
// A frame: after the late tick (Engine.h), every enabled camera on an active object renders in
// depth order. A camera's render: OnPreRender of its object's components; then, when a component
// there overrides OnRenderImage, the scene is drawn into a temporary texture of the target's size
// (half floats with allowHDR) and handed as (source, destination) to each such hook in component
// order — each hook's destination is the next one's source, the last one's is the camera's
// target — else the scene is drawn straight into the target.
//
// Drawing the scene: the clear (Camera.h), then every mesh renderer that is enabled, on an active
// object on a layer of the culling mask, with a mesh and a material, in render-queue order
// (creation order among equals): its triangles, flat-coloured and depth-tested (nearer wins) when
// the target has a depth buffer. The colour is what pass 0 of the material's shader answers
// (Shader.h), or the material's main colour. With a replacement shader (RenderWithShader) an
// object is drawn only when its material's shader carries the replacement tag with a value for
// which the replacement shader has a pass, and then with that pass. Triangles with a corner
// nearer than the near plane are left out (no clipping); the viewport rect is the whole target.
//
// Blit draws a texture into another (null: the screen) through a material's pass (its image
// program, row span by row span; sampling is bilinear) or, without a material, as a plain copy
// (bilinear when the sizes differ). The screen has the device's size (Device::Get()), 8 bits per
// channel and a depth buffer; it follows a change of that size at the next frame. Main thread.
#include "platform/RenderTexture.h"

#include <string>
#include <string_view>

namespace Platform {

class Camera;
class Material;
class Shader;

class Graphics {
public:
    static RenderTexture& Screen();
    // dst null: the screen. pass < 0: the first pass.
    static void Blit(RenderTexture* source, RenderTexture* destination);
    static void Blit(RenderTexture* source, RenderTexture* destination, Material* material, int pass = 0);
    // Writes an image as a binary PPM (P6, 8 bits, top row first); false when it cannot.
    static bool WritePpm(const RenderTexture& image, const std::string& path);

    // One camera's render (Camera::Render, RenderWithShader and the frame).
    static void RenderCamera(Camera& camera, Shader* replacement = nullptr, std::string_view replacementTag = {});
    // The frame's render step (Engine::Step only).
    static void RenderFrame();
    // Frames whose render step ran (the morrow host's --dump-frame counts them).
    static int64_t RenderedFrames();
    // The screen dropped, the temporary pool freed, shaders back to the built-in ones (tests).
    static void ResetForTests();
};

} // namespace Platform
