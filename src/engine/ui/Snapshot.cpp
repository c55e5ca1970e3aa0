/*
 * Draws the current UI and world into a cairo image and writes or encodes it as PNG.
 * DrawUISnapshot is the shared path: Painter draws the draw list in order, DrawWorld adds the
 * renderers and runs the image effects over the result, and debug lines go on last. Cairo drawing
 * and direct access to the pixels alternate on one surface, so it is flushed before its memory is
 * touched and marked dirty after a write. UI coordinates have y up while cairo has y down, so
 * positions are flipped as height minus y.
 */
#include "engine/ui/Snapshot.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/DebugLines.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/assets/Shader.h"
#include "engine/physics/PhysicsRaycaster.h"
#include "engine/render/ImageEffect.h"
#include "engine/render/Renderer.h"
#include "engine/render/RendererRaster.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/DrawList.h"
#include "engine/ui/Image.h"
#include "engine/ui/MeshRaster.h"
#include "engine/ui/Text.h"

namespace sprout::engine {

namespace {

using SurfacePtr = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

// The static map keeps one cairo face per FreeType face, so later runs reuse it. Cairo borrows the
// FreeType face and does not own it.
cairo_font_face_t* FaceFor(Font& font) {
  static std::map<FT_Face, cairo_font_face_t*> faces;
  auto& face = faces[font.Face()];
  if (!face) face = cairo_ft_font_face_create_for_ft_face(font.Face(), 0);
  return face;
}

// A text's glyphs in its colour, laid out in `r` (screen units, y up) of a surface `height` tall.
void DrawGlyphs(cairo_t* cr, int height, const Text& text, const RectFrame& frame, const Rect& r, Color color) {
  auto font = text.StyledFont();
  if (!font || text.GetText().empty()) return;
  TextGenerator layout;
  // Lines are laid out in the text's unscaled local size and scaled only when placed. A rectangle
  // 200 wide at scale 2 still wraps at 200 and covers 400 pixels.
  layout.Populate(text.GetText(), text.GetGenerationSettings({frame.rect.width, frame.rect.height}));
  // Decoded to code points because the lines' start and end index characters, not UTF-8 bytes.
  std::u32string chars = DecodeUtf8(text.GetText());
  float sx = frame.scale.x, sy = frame.scale.y;
  cairo_set_font_size(cr, text.fontSize * sy);
  cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a);
  // Runs of glyphs drawn by one face; a fallback face takes the characters the font lacks.
  std::vector<cairo_glyph_t> glyphs;
  // Null until the first glyph, whose flush returns early on the empty list and so never
  // dereferences it.
  Font* runFont = nullptr;
  auto flush = [&] {
    if (glyphs.empty()) return;
    cairo_set_font_face(cr, FaceFor(*runFont));
    cairo_show_glyphs(cr, glyphs.data(), int(glyphs.size()));
    glyphs.clear();
  };
  for (const TextLine& line : layout.Lines()) {
    double x = r.x + line.x * sx;
    // The baseline is measured down from the rectangle's top edge. With height 600, yMax 500,
    // baseline 20 and sy 2, y is 600 - 500 + 40 = 140.
    double y = height - r.yMax() + line.baseline * sy;
    for (int i = line.start; i < line.end; ++i) {
      char32_t c = chars[size_t(i)];
      if (c == '\n') continue;
      Font& drawing = font->FontFor(c);
      if (&drawing != runFont) {
        // Must come before runFont changes, since flush draws the collected glyphs with the face
        // of the old run.
        flush();
        runFont = &drawing;
      }
      glyphs.push_back({drawing.GlyphIndex(c), x, y});
      // The advance is asked of the text's own font, whichever face draws the glyph.
      x += font->Advance(c, text.fontSize) * sx;
    }
  }
  // The last run has no face change after it to flush it.
  flush();
}

// What a text's mesh samples: its glyphs in white over its rectangle, one texel per screen pixel.
MeshTexture LabelTexture(const Text& text, const RectFrame& frame) {
  Rect world = frame.WorldRect();
  // Rounded up so a partly covered pixel gets a texel, and kept to at least 1 because an empty
  // surface has no pixels to sample.
  int w = std::clamp(int(std::ceil(world.width)), 1, 8192), h = std::clamp(int(std::ceil(world.height)), 1, 8192);
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h), cairo_surface_destroy);
  cairo_t* cr = cairo_create(surface.get());
  // Aligns the rectangle's top with the surface's top. A world height of 30.5 gives h = 31 and y =
  // 0.5, leaving the spare half row at the bottom. The glyphs are white so that the vertex colours
  // can tint them.
  DrawGlyphs(cr, h, text, frame, {0, float(h) - world.height, world.width, world.height}, {1, 1, 1, 1});
  cairo_destroy(cr);
  cairo_surface_flush(surface.get());
  MeshTexture texture{w, h, std::vector<uint8_t>(size_t(w) * size_t(h) * 4)};
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  int stride = cairo_image_surface_get_stride(surface.get());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Cairo stores a pixel as a native 32-bit number with alpha in the top byte, and its rows
      // may be padded, hence the stride. 0x80402010 becomes the bytes 40, 20, 10, 80 in
      // hexadecimal; both sides are premultiplied.
      uint32_t v = reinterpret_cast<const uint32_t*>(data + y * stride)[x];
      uint8_t* out = &texture.rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
      out[0] = uint8_t(v >> 16), out[1] = uint8_t(v >> 8), out[2] = uint8_t(v), out[3] = uint8_t(v >> 24);
    }
  return texture;
}

// The sprite's pixels as a cairo image (premultiplied BGRA), or null.
SurfacePtr SpriteSurface(const Sprite& sprite) {
  MeshTexture pixels = SpriteTexture(sprite);
  if (pixels.width == 0) return SurfacePtr(nullptr, cairo_surface_destroy);
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels.width, pixels.height), cairo_surface_destroy);
  unsigned char* data = cairo_image_surface_get_data(surface.get());
  int stride = cairo_image_surface_get_stride(surface.get());
  for (int y = 0; y < pixels.height; ++y)
    for (int x = 0; x < pixels.width; ++x) {
      const uint8_t* p = &pixels.rgba[(size_t(y) * size_t(pixels.width) + size_t(x)) * 4];
      // The reverse of the unpacking in LabelTexture: RGBA bytes packed into one ARGB number, with
      // no further multiplication by alpha.
      reinterpret_cast<uint32_t*>(data + y * stride)[x] = (uint32_t(p[3]) << 24) | (p[0] << 16) | (p[1] << 8) | p[2];
    }
  cairo_surface_mark_dirty(surface.get());
  return surface;
}

// Draws one item at a time through a borrowed cairo context. Each Draw is bracketed by save and
// restore, so the clips, transforms and colours its helpers set do not reach the next item.
class Painter {
 public:
  Painter(cairo_t* cr, int height) : cr_(cr), height_(height) {}

  void Draw(const DrawItem& item) {
    Rect world = item.frame.WorldRect();
    if (world.width <= 0 || world.height <= 0) return;
    cairo_save(cr_);
    if (item.clipped) {
      Rect c = item.clip;
      cairo_rectangle(cr_, c.x, height_ - c.yMax(), c.width, c.height);
      cairo_clip(cr_);
    }
    // Images and texts as such, unless an effect rewrote their mesh: then the mesh is the truth.
    if (item.graphic->HasMeshModifier()) DrawMesh(*item.graphic, item);
    else if (auto* image = dynamic_cast<Image*>(item.graphic)) DrawImage(*image, item, world);
    else if (auto* text = dynamic_cast<Text*>(item.graphic)) DrawText(*text, item, world);
    else DrawMesh(*item.graphic, item);
    cairo_restore(cr_);
  }

 private:
  void SetColor(Color c, float alpha) { cairo_set_source_rgba(cr_, c.r, c.g, c.b, c.a * alpha); }
  void PathRect(const Rect& r) { cairo_rectangle(cr_, r.x, height_ - r.yMax(), r.width, r.height); }

  // Leaves the visible part of the image as the current path, for DrawImage to fill or to clip by.
  // The radial case also narrows the clip, which lasts until Draw restores the context.
  void FilledPath(const Image& image, const Rect& r) {
    float amount = image.FillAmount();
    if (image.type != Image::Type::Filled) return PathRect(r);
    if (image.fillMethod == Image::FillMethod::Horizontal) {
      float w = r.width * amount;
      // With width 200 and amount 0.25, origin 0 keeps the left 50 units and any other origin the
      // right 50.
      return PathRect({image.fillOrigin == 0 ? r.x : r.xMax() - w, r.y, w, r.height});
    }
    if (image.fillMethod == Image::FillMethod::Vertical) {
      float h = r.height * amount;
      return PathRect({r.x, image.fillOrigin == 0 ? r.y : r.yMax() - h, r.width, h});
    }
    // Radial: a pie over the rectangle, clipped to it; angles in screen space (y down).
    Vector2 c = r.center();
    // Cairo's angle 0 points right and grows clockwise on screen, so minus a quarter turn is the
    // top. Origin 1 then starts at the right and origin 2 at the bottom.
    double start = -std::numbers::pi / 2 + image.fillOrigin * std::numbers::pi / 2;
    double sweep = 2 * std::numbers::pi * amount;
    // The whole diagonal is twice the distance from centre to corner, so the arc stays outside the
    // rectangle and the clip does the trimming. A 30 by 40 rectangle gives radius 50 with its
    // corners 25 away.
    double radius = std::hypot(r.width, r.height);
    PathRect(r);
    cairo_clip(cr_);
    // Starting at the centre makes cairo join it to the arc's start, and closing the path adds the
    // other straight side of the pie.
    cairo_move_to(cr_, c.x, height_ - c.y);
    if (image.fillClockwise) cairo_arc(cr_, c.x, height_ - c.y, radius, start, start + sweep);
    else cairo_arc_negative(cr_, c.x, height_ - c.y, radius, start, start - sweep);
    cairo_close_path(cr_);
  }

  void DrawImage(const Image& image, const DrawItem& item, const Rect& r) {
    if (image.type == Image::Type::Filled && image.FillAmount() <= 0) return;
    SurfacePtr sprite = image.sprite ? SpriteSurface(*image.sprite) : SurfacePtr(nullptr, cairo_surface_destroy);
    FilledPath(image, r);
    if (!sprite) {
      SetColor(image.GetColor(), item.alpha);
      cairo_fill(cr_);
      return;
    }
    // The path becomes the clip before the transform is set, so the sprite is stretched over the
    // full rectangle and a fill amount only reveals part of it. A 64 pixel wide sprite on a 128
    // wide rectangle is scaled by 2.
    cairo_clip(cr_);
    cairo_translate(cr_, r.x, height_ - r.yMax());
    cairo_scale(cr_, r.width / cairo_image_surface_get_width(sprite.get()), r.height / cairo_image_surface_get_height(sprite.get()));
    cairo_set_source_surface(cr_, sprite.get(), 0, 0);
    Color c = image.GetColor();
    cairo_paint_with_alpha(cr_, c.a * item.alpha);
  }

  void DrawText(const Text& text, const DrawItem& item, const Rect& r) {
    Color c = text.GetColor();
    DrawGlyphs(cr_, height_, text, item.frame, r, {c.r, c.g, c.b, c.a * item.alpha});
  }

  // A graphic's own mesh, as its effects left it: triangles with vertex colours and uv0 into the
  // graphic's picture (a sprite, a text's glyphs), through the shader its material names.
  void DrawMesh(Graphic& graphic, const DrawItem& item) {
    std::vector<UIVertex> triangles;
    graphic.Mesh().GetUIVertexStream(triangles);
    if (triangles.empty()) return;
    MeshTexture texture;
    // The graphic's own texture wins, then an image's sprite, then a text's rendered glyphs. If
    // none applies, the texture stays empty and the paint gets null.
    if (const MeshTexture* own = graphic.OwnMeshTexture()) texture = *own;
    else if (auto* image = dynamic_cast<Image*>(&graphic); image && image->sprite) texture = SpriteTexture(*image->sprite);
    else if (auto* text = dynamic_cast<Text*>(&graphic)) texture = LabelTexture(*text, item.frame);
    MeshPaint paint;
    paint.shader = MeshShaderNamed(graphic.GetMaterial() ? graphic.GetMaterial()->ShaderName() : Shader::kDefaultUI);
    paint.texture = texture.width > 0 ? &texture : nullptr;
    paint.alpha = item.alpha;
    if (Canvas* canvas = graphic.GetCanvas()) paint.channels = canvas->additionalShaderChannels;
    cairo_surface_t* surface = cairo_get_target(cr_);
    // The triangles are written straight into the surface's memory, so cairo must first finish any
    // pending drawing there.
    cairo_surface_flush(surface);
    MeshTarget target{cairo_image_surface_get_data(surface), cairo_image_surface_get_width(surface),
                      cairo_image_surface_get_height(surface), cairo_image_surface_get_stride(surface)};
    // Cairo's clip does not affect direct pixel writes, so the item's clip is passed along in the
    // target, starting from the whole surface.
    target.clipX1 = target.width, target.clipY1 = target.height;
    if (item.clipped) {
      target.clipX0 = int(std::floor(item.clip.x)), target.clipX1 = int(std::ceil(item.clip.xMax()));
      // The flip swaps the edges, and rounding goes outwards to whole pixels. With height 600 and
      // a clip from y 100.5 to 200.25, the rows run from 399 to 500.
      target.clipY0 = int(std::floor(height_ - item.clip.yMax())), target.clipY1 = int(std::ceil(height_ - item.clip.y));
    }
    DrawMeshTriangles(triangles, item.frame, paint, target);
    cairo_surface_mark_dirty(surface);
  }

  cairo_t* cr_;
  int height_;
};

// The scripts' debug lines, over everything else so they can be looked at.
void DrawDebugLines(cairo_t* cr, int width, int height) {
  const auto& lines = DebugLines::Instance().Lines();
  if (lines.empty()) return;
  // Seen by the main camera; without one, world units are screen pixels.
  const Camera* camera = Camera::Main();
  const Vector2 size{float(width), float(height)};
  auto onScreen = [&](Vector3 p) { return camera ? WorldToScreenPoint(*camera, p, size) : Vector2{p.x, p.y}; };
  cairo_set_line_width(cr, 2);
  for (const auto& line : lines) {
    Vector2 a = onScreen(line.start), b = onScreen(line.end);
    cairo_set_source_rgba(cr, line.color.r, line.color.g, line.color.b, line.color.a);
    cairo_move_to(cr, a.x, height - a.y);
    cairo_line_to(cr, b.x, height - b.y);
    // Stroked one by one because each line has its own colour; stroking also clears the path for
    // the next.
    cairo_stroke(cr);
  }
}

// The renderers over the UI, then the cameras' image effects over the whole picture.
void DrawWorld(cairo_surface_t* surface) {
  // Works on the raw pixels, so the caller must flush the surface first.
  MeshTarget target{cairo_image_surface_get_data(surface), cairo_image_surface_get_width(surface),
                    cairo_image_surface_get_height(surface), cairo_image_surface_get_stride(surface)};
  target.clipX1 = target.width, target.clipY1 = target.height;
  for (const Renderer* renderer : Renderer::InDrawingOrder()) DrawRenderer(*renderer, target);
  // The effects get a copy with tightly packed rows, so it is filled and read back row by row. The
  // copy back relies on the image still holding width times height pixels.
  RenderImage image(target.width, target.height);
  for (int y = 0; y < target.height; ++y)
    std::memcpy(&image.pixels[size_t(y) * size_t(target.width)], target.data + y * target.stride, size_t(target.width) * 4);
  ApplyCameraImageEffects(image);
  for (int y = 0; y < target.height; ++y)
    std::memcpy(target.data + y * target.stride, &image.pixels[size_t(y) * size_t(target.width)], size_t(target.width) * 4);
  cairo_surface_mark_dirty(surface);
}

// The UI, renderers, image effects and debug lines drawn as they stand; null for a bad size.
SurfacePtr DrawUISnapshot(int width, int height, std::string& error) {
  // The upper limit keeps the largest picture at 8192 x 8192 x 4 bytes, which is 256 MiB.
  if (width <= 0 || height <= 0 || width > 8192 || height > 8192) {
    error = "snapshot size must be 1 to 8192 pixels a side";
    return SurfacePtr(nullptr, cairo_surface_destroy);
  }
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height), cairo_surface_destroy);
  cairo_t* cr = cairo_create(surface.get());
  cairo_set_source_rgb(cr, 0.13, 0.13, 0.15);
  cairo_paint(cr);
  Painter painter(cr, height);
  for (const DrawItem& item : BuildDrawList()) painter.Draw(item);
  cairo_surface_flush(surface.get());
  DrawWorld(surface.get());
  // Drawn after the image effects, so the effects do not alter the lines.
  DrawDebugLines(cr, width, height);
  cairo_destroy(cr);
  cairo_surface_flush(surface.get());
  return surface;
}

}  // namespace

bool WriteUISnapshot(const std::string& pngPath, int width, int height, std::string& error) {
  SurfacePtr surface = DrawUISnapshot(width, height, error);
  // DrawUISnapshot has already set the error.
  if (!surface) return false;
  cairo_status_t status = cairo_surface_write_to_png(surface.get(), pngPath.c_str());
  if (status != CAIRO_STATUS_SUCCESS) {
    error = "cannot write \"" + pngPath + "\": " + cairo_status_to_string(status);
    return false;
  }
  return true;
}

struct UISnapshotPicture::Surface {
  SurfacePtr surface{nullptr, cairo_surface_destroy};
};

// On failure the picture comes back without a surface, with the reason in error; EncodePng then
// answers "no picture".
UISnapshotPicture DrawUISnapshotPicture(int width, int height, std::string& error) {
  UISnapshotPicture picture;
  if (SurfacePtr surface = DrawUISnapshot(width, height, error)) {
    picture.surface_ = std::make_shared<UISnapshotPicture::Surface>();
    picture.surface_->surface = std::move(surface);
  }
  return picture;
}

std::vector<uint8_t> UISnapshotPicture::EncodePng(std::string& error) const {
  std::vector<uint8_t> png;
  if (!surface_) {
    error = "no picture";
    return png;
  }
  // Captures nothing, so it converts to the plain function pointer cairo expects; the output
  // vector arrives through the closure argument. Cairo may call it many times, each call adding a
  // piece.
  auto append = [](void* target, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(target);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
  };
  if (cairo_status_t status = cairo_surface_write_to_png_stream(surface_->surface.get(), append, &png);
      status != CAIRO_STATUS_SUCCESS) {
    error = std::string("cannot encode the snapshot: ") + cairo_status_to_string(status);
    // Drops a partly written file, so the caller gets either a complete PNG or an empty vector.
    png.clear();
  }
  return png;
}

}  // namespace sprout::engine
