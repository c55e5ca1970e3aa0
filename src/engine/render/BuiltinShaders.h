#pragma once

#include <optional>

#include "engine/render/RenderImage.h"
#include "engine/render/Renderer.h"
#include "engine/ui/RectTransform.h"

namespace sprout::engine {

// What the built-in shaders do, as the snapshot renderer draws them.

// The world rectangle a renderer's shader keeps its pixels inside, or none when it clips nothing:
// the standard UI shader with the clip keyword and the clip-rectangle shader (with "_Threshold"
// above 0) read "_ClipRect", the clip-area shader reads "_Area".
std::optional<Rect> ShaderClipRect(const Renderer& renderer);

// Draws `source` into `destination` through `material`'s shader: the darkening shader darkens
// outside its spot; any other shader, or none, copies the picture as it is.
void Blit(const RenderImage& source, RenderImage& destination, const Material* material);

}  // namespace sprout::engine
