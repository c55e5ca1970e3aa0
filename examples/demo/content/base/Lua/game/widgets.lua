-- The widgets screen: a recycling list of 1 000 entries, an outlined title and a polygon chart.
local widgets = {}

local function component(parent, childName, typeName)
  local found = {}
  HelperUtil.RegisterAllChildrenComponent(childName, parent, typeName, false, found)
  return found["m" .. childName]
end

function widgets.Show()
  local node = UIManager.Single.GameUILayer
  local root = LayoutInstantiator.Instantiate("Layout/WidgetsLayer", node.UIParent)
  if not root then
    Debuger.LogError("demo: the widgets screen did not load")
    return
  end
  node:OnSetAllChildrenLayer(root, -1, true)  -- drawn by the node's camera
  component(root, "Chart", "UIFivePolygon").VerticesDistances = { 0.95, 0.55, 0.8, 0.4, 0.7, 0.95 }

  local list = component(root, "List", "UIScrollViewLoop")
  local content = root:Find("List/Viewport/Content")
  local items, labels = {}, {}
  for i = 0, content.childCount - 1 do
    local node = content:GetChild(i)
    items[#items + 1] = component(content, node.name, "UILayer")
    labels[node.name] = component(node, "Label", "Text")
  end
  list:SetLuaTable(items)
  list:AddUpdateListener(function(item, old, new)
    labels[item.node.name].text = string.format("Entry %d of 1000", new + 1)
  end)
  list:SetMaxCount(1000, false)
  list:UpdateStartIndex(480)  -- scrolled well down: entries 480 and on
  widgets.list = list
end

return widgets
