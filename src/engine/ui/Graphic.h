#pragma once

#include <memory>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/assets/Material.h"
#include "engine/ui/UIVertex.h"

namespace sprout::engine {

class Canvas;
class Graphic;
struct MeshTexture;
class RectTransform;

// A component that rewrites its graphic's mesh each time the mesh is rebuilt (outlines, shadows).
struct IMeshModifier {
  virtual ~IMeshModifier() = default;
  virtual void ModifyMesh(MeshBuilder& mesh) = 0;
};

// Something drawn on a canvas: a colour, a material, a mesh built from its rectangle, and whether
// pointers hit it. The mesh is rebuilt when marked dirty (at the latest in the next late update),
// running every enabled mesh modifier on the node in component order.
class Graphic : public Component {
 public:
  Color GetColor() const { return color_; }
  void SetColor(Color c) {
    color_ = c;
    SetVerticesDirty();
  }
  bool raycastTarget = true;

  const std::shared_ptr<Material>& GetMaterial() const { return material_; }
  void SetMaterial(std::shared_ptr<Material> material) {
    material_ = std::move(material);
    SetMaterialDirty();
  }

  void SetVerticesDirty() { verticesDirty_ = true; }
  void SetMaterialDirty() { materialDirty_ = true; }
  void SetAllDirty() { SetVerticesDirty(); SetMaterialDirty(); }
  bool VerticesDirty() const { return verticesDirty_; }

  // The mesh as last built; rebuilt first when dirty.
  const MeshBuilder& Mesh();
  void Rebuild();

  // The picture a graphic that draws its own mesh samples with uv0, when it has one of its own.
  virtual const MeshTexture* OwnMeshTexture() const { return nullptr; }

  // Whether an enabled mesh modifier on the node rewrites this graphic's mesh.
  bool HasMeshModifier() const;
  Canvas* GetCanvas() const;
  RectTransform* rectTransform() const;

  void OnEnable() override { SetAllDirty(); }
  void LateUpdate() override {
    if (verticesDirty_) Rebuild();
  }

 protected:
  // Fills the mesh of this graphic; the default is one quad over the rectangle in its colour.
  virtual void OnPopulateMesh(MeshBuilder& mesh);
  static UIVertex Vertex(float x, float y, Color32 color, float u, float v);

 private:
  Color color_;
  std::shared_ptr<Material> material_;
  MeshBuilder mesh_;
  bool verticesDirty_ = true;
  bool materialDirty_ = true;
};

// Base of mesh effects: keeps its graphic's mesh in step with its own enabled state.
class BaseMeshEffect : public Component, public IMeshModifier {
 public:
  Graphic* graphic() const;
  void OnEnable() override { MarkDirty(); }
  void OnDisable() override { MarkDirty(); }

 protected:
  void MarkDirty() const {
    if (Graphic* g = graphic()) g->SetVerticesDirty();
  }
};

}  // namespace sprout::engine
