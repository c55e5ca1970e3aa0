#include <algorithm>
#include <optional>

#include "lua/Class.h"
#include "ui/widgets/Outline.h"
#include "ui/widgets/UIFivePolygon.h"
#include "ui/widgets/UIScrollViewLoop.h"
#include "ui/widgets/WidgetLayoutTypes.h"
#include "ui/widgets/WidgetsRegistration.h"

namespace sprout {

void RegisterUiWidgetsLua(lua_State* L) {
  RegisterUiWidgetLayoutTypes();  // also links the layout types in wherever scripts can reach these
  using engine::Component;

  lua::Class<UIScrollViewLoop, Component>(L, "UIScrollViewLoop")
      .Method("SetLuaTable", [](UIScrollViewLoop& self, std::vector<UILayer*> items) { self.SetLuaTable(items); })
      .Method("SetMaxCount", &UIScrollViewLoop::SetMaxCount)
      .Method("UpdateStartIndex", &UIScrollViewLoop::UpdateStartIndex)
      .Method("JumpToIndex", [](UIScrollViewLoop& self, int index,
                               std::optional<float> duration) { self.JumpToIndex(index, duration.value_or(0)); })
      .Method("AddUpdateListener", &UIScrollViewLoop::AddUpdateListener)
      .Property("Items", &UIScrollViewLoop::Items);

  lua::Class<Outline, Component>(L, "Outline")
      .Property("OutlineColor", &Outline::OutlineColor, &Outline::SetOutlineColor)
      .Property("OutlineWidth", &Outline::OutlineWidth, &Outline::SetOutlineWidth)
      .Method("RefreshOutline", &Outline::RefreshOutline);

  lua::Class<UIFivePolygon, engine::Graphic>(L, "UIFivePolygon")
      .Field("fill", &UIFivePolygon::fill)
      .Field("thickness", &UIFivePolygon::thickness)
      .Property("sides", [](UIFivePolygon& p) { return p.sides; },
                [](UIFivePolygon& p, int sides) { p.sides = std::clamp(sides, 1, UIFivePolygon::kMaxSides); })
      .Field("rotation", &UIFivePolygon::rotation)
      .Property("VerticesDistances", [](UIFivePolygon& p) { return p.VerticesDistances; },
                [](UIFivePolygon& p, std::vector<float> d) { p.VerticesDistances = std::move(d); })
      .Method("SetVerticesDistances", &UIFivePolygon::SetVerticesDistances);
}

}  // namespace sprout
