/*
 * Builds sprites from encoded image bytes or from a plain white fill, and looks up shaders by
 * name. Both sprite methods check the requested size, make a texture that owns the pixels and let
 * WholeSprite wrap it. Failures are logged and come back as null, so callers must test the result.
 */
#include "engine/Log.h"
#include "engine/assets/Shader.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/Texture.h"
#include "util/HelperUtil.h"
#include "util/ImageDecoder.h"

namespace sprout {

// Reading the name beside std::move works because make_shared takes references: the pointer is
// moved only inside the call, after all arguments are evaluated.
static std::shared_ptr<engine::Sprite> WholeSprite(std::shared_ptr<engine::Texture> texture, int width, int height) {
  return std::make_shared<engine::Sprite>(texture->Name(), std::move(texture), engine::SpriteRect{0, 0, width, height},
                                          engine::Vector2{0.5f, 0.5f});
}

std::shared_ptr<engine::Sprite> HelperUtil::CreateTexture(const std::vector<uint8_t>& bytes, int width, int height) {
  std::string why;
  auto image = DecodeImage(bytes, &why);
  if (!image) {
    engine::LogError("CreateTexture: " + why);
    return nullptr;
  }
  // The decoded image sets the texture's size; the sprite must still fit on it.
  if (width < 1 || height < 1 || width > image->width || height > image->height) {
    engine::LogError("CreateTexture: a " + std::to_string(width) + "x" + std::to_string(height) +
                     " sprite does not fit the decoded " + std::to_string(image->width) + "x" +
                     std::to_string(image->height) + " image");
    return nullptr;
  }
  // The texture keeps the decoded size while the sprite covers only the requested part from (0,
  // 0): asking for 64x64 of a 128x128 image uses a quarter of it.
  return WholeSprite(std::make_shared<engine::Texture>("texture", std::move(*image)), width, height);
}

std::shared_ptr<engine::Sprite> HelperUtil::CreateWhiteTexture(int width, int height) {
  if (width < 1 || height < 1) {
    engine::LogError("CreateWhiteTexture: no texture of " + std::to_string(width) + "x" + std::to_string(height));
    return nullptr;
  }
  // Four bytes per pixel, all 255, give opaque white; 2x3 needs 24 bytes. Widening to size_t
  // before multiplying avoids int overflow for large sizes.
  engine::RgbaImage image{width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 4, 255)};
  return WholeSprite(std::make_shared<engine::Texture>("white", std::move(image)), width, height);
}

std::shared_ptr<engine::Shader> HelperUtil::LoadShader(const std::string& path) {
  auto shader = engine::Shader::Find(path);
  if (!shader) engine::LogWarning("LoadShader: no shader named \"" + path + "\"");
  return shader;
}

}  // namespace sprout
