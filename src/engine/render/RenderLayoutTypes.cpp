/*
 * Makes the renderer components available to layouts. RendererType declares what they have in
 * common and returns the type, so that RegisterRenderLayoutTypes can chain on what is particular
 * to each. Material names go through LayoutMaterial, which throws rather than return null.
 */
#include "engine/render/RenderLayoutTypes.h"

#include "engine/assets/BuiltinAssets.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystemRenderer.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/LayoutTypes.h"

namespace sprout::engine {

std::shared_ptr<Material> LayoutMaterial(const std::string& name) {
  auto material = BuiltinAssets::Load<Material>(name);
  if (!material) throw LayoutError("no material \"" + name + "\"");
  return material;
}

namespace {

template <typename R>
LayoutType<R> RendererType(const std::string& name) {
  LayoutType<R> type(name);
  type.Field("sortingOrder", &R::sortingOrder)
      .Property("material", std::function<void(R&, std::string)>([](R& r, const std::string& material) {
                  // An unknown name throws before the setter runs, so the renderer keeps the
                  // material it had.
                  r.SetSharedMaterial(LayoutMaterial(material));
                }));
  return type;
}

}  // namespace

void RegisterRenderLayoutTypes() {
  static bool done = false;
  if (done) return;
  // Set before registering, so a repeated call adds nothing twice.
  done = true;
  RendererType<SpriteRenderer>("SpriteRenderer").Field("color", &SpriteRenderer::color).Field("size", &SpriteRenderer::size);
  RendererType<MeshRenderer>("MeshRenderer")
      .Property("quad", std::function<void(MeshRenderer&, std::vector<float>)>([](MeshRenderer& r, std::vector<float> q) {
                  // [width, height] or [width, height, r, g, b, a]
                  if (q.size() != 2 && q.size() != 6) throw LayoutError("expected [width, height] or [width, height, r, g, b, a]");
                  // [2, 1] gives a 2 by 1 quad in the default colour, [2, 1, 1, 0, 0, 1] the same
                  // quad in opaque red.
                  Color color = q.size() == 6 ? Color{q[2], q[3], q[4], q[5]} : Color{};
                  r.SetQuad({q[0], q[1]}, color);
                }));
  RendererType<ParticleSystemRenderer>("ParticleSystemRenderer");
}

}  // namespace sprout::engine
