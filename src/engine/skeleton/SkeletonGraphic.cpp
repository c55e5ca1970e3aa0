/*
 * Rebuilds the mesh of a posed skeleton from nothing on each populate. The distinct regions shown
 * by the slots are gathered first, then copied into one picture, and last a quad is emitted per
 * slot with texture coordinates into that picture. The row table made while stacking links the two
 * halves: it tells each slot where its region ended up. LateUpdate marks the vertices dirty each
 * time it runs, so the quads follow the animation.
 */
#include "engine/skeleton/SkeletonGraphic.h"

#include <map>

#include "engine/Node.h"

namespace sprout::engine {

namespace {

// Regions stacked top to bottom in one premultiplied picture; each region's rows.
struct Stack {
  MeshTexture picture;
  std::map<const Sprite*, std::pair<int, int>> rows;  // first row, height
};

// Expects distinct regions, since a repeated one would take up rows twice. The first pass settles
// the size and the second copies pixels. Regions of 10x4 and 6x8 give a 10x12 picture with rows
// {0, 4} and {4, 8}.
Stack StackRegions(const std::vector<const Sprite*>& regions) {
  Stack stack;
  for (const Sprite* region : regions) {
    const SpriteRect& r = region->Rect();
    stack.rows[region] = {stack.picture.height, r.height};
    stack.picture.width = std::max(stack.picture.width, r.width);
    stack.picture.height += r.height;
  }
  stack.picture.rgba.assign(size_t(stack.picture.width) * size_t(stack.picture.height) * 4, 0);
  for (const Sprite* region : regions) {
    const auto& texture = region->GetTexture();
    const SpriteRect& r = region->Rect();
    // A region without a texture, or reaching outside it, keeps its rows but leaves them
    // transparent, so the places of the others still hold.
    if (!texture || r.x < 0 || r.y < 0 || r.x + r.width > texture->Width() || r.y + r.height > texture->Height()) continue;
    int top = stack.rows[region].first;
    const auto& pixels = texture->Pixels();
    for (int y = 0; y < r.height; ++y)
      for (int x = 0; x < r.width; ++x) {
        const uint8_t* p = &pixels[(size_t(r.y + y) * size_t(texture->Width()) + size_t(r.x + x)) * 4];
        uint8_t* q = &stack.picture.rgba[(size_t(top + y) * size_t(stack.picture.width) + size_t(x)) * 4];
        // Integer division rounds down: a channel of 200 at alpha 128 becomes 100.
        for (int k = 0; k < 3; ++k) q[k] = uint8_t(p[k] * p[3] / 255);
        q[3] = p[3];
      }
  }
  return stack;
}

}  // namespace

// The pose changes every frame.
void SkeletonGraphic::LateUpdate() {
  SetVerticesDirty();
  Graphic::LateUpdate();
}

void SkeletonGraphic::OnPopulateMesh(MeshBuilder& mesh) {
  // Cleared before the early returns, so that with nothing to show OwnMeshTexture gives null and
  // not the last picture.
  picture_ = {};
  auto* animation = node().GetComponent<SkeletonAnimation>();
  Skeleton* skeleton = animation ? animation->GetSkeleton() : nullptr;
  if (!skeleton) return;
  std::vector<const Sprite*> regions;
  for (const Slot& slot : skeleton->Slots())
    if (slot.attachment && std::find(regions.begin(), regions.end(), slot.attachment->Region().get()) == regions.end())
      regions.push_back(slot.attachment->Region().get());
  if (regions.empty()) return;
  Stack stack = StackRegions(regions);
  Color32 color = Color32::From(GetColor());
  const float height = float(stack.picture.height), width = float(stack.picture.width);
  for (const Slot& slot : skeleton->Slots()) {
    std::array<Vector2, 4> corners;
    if (!skeleton->AttachmentCorners(slot, corners)) continue;
    const Sprite* region = slot.attachment->Region().get();
    auto [top, rows] = stack.rows[region];
    float u1 = float(region->Rect().width) / width;
    // In a picture 12 high, a region with top 4 and 8 rows gets v0 = 0 and v1 = 2/3.
    float v0 = 1 - float(top + rows) / height, v1 = 1 - float(top) / height;  // (0, 0) is the bottom-left
    // Paired with the corners by index, so both must go round the quad in the same order.
    const float uv[4][2] = {{0, v0}, {u1, v0}, {u1, v1}, {0, v1}};
    UIVertex quad[4];
    for (int i = 0; i < 4; ++i)
      quad[i] = Vertex(corners[size_t(i)].x * pixelsPerUnit, corners[size_t(i)].y * pixelsPerUnit, color, uv[i][0], uv[i][1]);
    mesh.AddUIVertexQuad(quad);
  }
  picture_ = std::move(stack.picture);
}

}  // namespace sprout::engine
