/*
 * Gives Lua scripts the components that fit or clip graphics on screen, each bound as a Component
 * subclass with a few chosen members. RegisterUiAdaptersLua registers the layout types first and
 * then the script classes.
 */
#include <vector>

#include "lua/Class.h"
#include "lua/RefProperty.h"
#include "ui/adapters/AdapterLayoutTypes.h"
#include "ui/adapters/AdaptersRegistration.h"
#include "ui/adapters/UIBGAdapter.h"
#include "ui/adapters/UIClipEffect.h"
#include "ui/adapters/UIClipSpine.h"
#include "ui/adapters/UINight.h"
#include "ui/adapters/UISpineAdapter.h"

namespace sprout {

void RegisterUiAdaptersLua(lua_State* L) {
  RegisterUiAdapterLayoutTypes();  // also links the layout types in wherever scripts can reach these
  using engine::Component;
  using engine::Node;

  lua::Class<UIBGAdapter, Component>(L, "UIBGAdapter")
      .Property("keepInSafeArea", &UIBGAdapter::KeepInSafeArea, &UIBGAdapter::SetKeepInSafeArea);
  // Assignment goes through the setter because a change after start must adapt the node again;
  // writing the flag directly would leave the old scale and position.
  lua::Class<UISpineAdapter, Component>(L, "UISpineAdapter")
      .Property("keepInSafeArea", &UISpineAdapter::KeepInSafeArea, &UISpineAdapter::SetKeepInSafeArea);
  lua::Class<UIClipEffect, Component>(L, "UIClipEffect")
      .Property("maskRect", lua::RefGetter(&UIClipEffect::maskRect), lua::RefSetter(&UIClipEffect::maskRect));
  lua::Class<UIClipSpine, Component>(L, "UIClipSpine")
      .Method("SetMaskRect", &UIClipSpine::SetMaskRect)
      .Property("ClipRenderers", lua::RefListGetter(&UIClipSpine::ClipRenderers),
                lua::RefListSetter(&UIClipSpine::ClipRenderers));
  // The material getter lends a bare pointer without ownership. The setter needs a material
  // already held by a shared_ptr, or shared_from_this throws; a null pointer clears the field.
  lua::Class<UINight, Component>(L, "UINight")
      .Field("size", &UINight::size)
      .Field("edgeBlurLength", &UINight::edgeBlurLength)
      .Property(
          "material", [](UINight& night) { return night.material.get(); },
          [](UINight& night, engine::Material* material) {
            // Scripts hold assets by pointer; the asset's own shared ownership keeps it alive here.
            night.material = material ? std::static_pointer_cast<engine::Material>(material->shared_from_this()) : nullptr;
          });
}

}  // namespace sprout
