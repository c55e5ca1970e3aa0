/*
 * Builds a graphic's mesh and keeps it until it is marked dirty. Rebuild lets OnPopulateMesh fill
 * the mesh, then passes it through the enabled modifiers on the same node, each working on what
 * the one before left.
 */
#include "engine/ui/Graphic.h"

#include "engine/Node.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace sprout::engine {

const MeshBuilder& Graphic::Mesh() {
  if (verticesDirty_) Rebuild();
  return mesh_;
}

void Graphic::Rebuild() {
  // Cleared before the build, so a SetVerticesDirty made while building is kept and brings another
  // rebuild.
  verticesDirty_ = false;
  mesh_.Clear();
  OnPopulateMesh(mesh_);
  for (auto& c : node().Components()) {
    if (c->IsDestroying() || !c->Enabled()) continue;
    if (auto* modifier = dynamic_cast<IMeshModifier*>(c.get()))
      GuardedCall("mesh modifier", [&] { modifier->ModifyMesh(mesh_); });
  }
  materialDirty_ = false;
}

bool Graphic::HasMeshModifier() const {
  for (auto& c : node().Components())
    if (!c->IsDestroying() && c->Enabled() && dynamic_cast<IMeshModifier*>(c.get())) return true;
  return false;
}

Canvas* Graphic::GetCanvas() const { return node().GetComponentInParent<Canvas>(); }
RectTransform* Graphic::rectTransform() const { return node().GetComponent<RectTransform>(); }

UIVertex Graphic::Vertex(float x, float y, Color32 color, float u, float v) {
  UIVertex vertex;
  vertex.position = {x, y, 0};
  vertex.color = color;
  vertex.uv0 = {u, v, 0, 0};
  return vertex;
}

void Graphic::OnPopulateMesh(MeshBuilder& mesh) {
  RectTransform* rt = rectTransform();
  // Without a rectangle the mesh stays empty and nothing is drawn.
  if (!rt) return;
  Rect r = rt->GetRect();
  Color32 c = Color32::From(color_);
  // Corners go round from bottom-left through top-left, with v growing upwards like y.
  UIVertex quad[4] = {Vertex(r.x, r.y, c, 0, 0), Vertex(r.x, r.yMax(), c, 0, 1), Vertex(r.xMax(), r.yMax(), c, 1, 1),
                      Vertex(r.xMax(), r.y, c, 1, 0)};
  mesh.AddUIVertexQuad(quad);
}

Graphic* BaseMeshEffect::graphic() const { return node().GetComponent<Graphic>(); }

}  // namespace sprout::engine
