-- The widgets screen: a recycling list of 1 000 entries, an outlined title and a polygon chart.
-- Safe to reload while it shows: the module is a table of functions, and what the screen holds
-- lives in its instance, bound to the screen's root node; the list's callback goes through the
-- instance, so a saved change to EntryText shows on the next entries drawn.
local WidgetsScreen = {}
WidgetsScreen.__index = WidgetsScreen

local function component(parent, childName, typeName)
  local found = {}
  HelperUtil.RegisterAllChildrenComponent(childName, parent, typeName, false, found)
  return found["m" .. childName]
end

function WidgetsScreen:New()
  return setmetatable({ labels = {} }, self)
end

function WidgetsScreen:EntryText(index)
  return string.format("Entry %d of 1000", index + 1)
end

function WidgetsScreen:Awake(screen)
  local root = screen.node
  component(root, "Chart", "UIFivePolygon").VerticesDistances = { 0.95, 0.55, 0.8, 0.4, 0.7, 0.95 }
  self.list = component(root, "List", "UIScrollViewLoop")
  local content = root:Find("List/Viewport/Content")
  local items = {}
  for i = 0, content.childCount - 1 do
    local node = content:GetChild(i)
    items[#items + 1] = component(content, node.name, "UILayer")
    self.labels[node.name] = component(node, "Label", "Text")
  end
  self.list:SetLuaTable(items)
  self.list:AddUpdateListener(function(item, old, new)
    self.labels[item.node.name].text = self:EntryText(new)
  end)
  self.list:SetMaxCount(1000, false)
  self.list:UpdateStartIndex(480)  -- scrolled well down: entries 480 and on
  self.list:JumpToIndex(520, 0.3)  -- then a short glide to entry 520
end

function WidgetsScreen.Show()
  local node = UIManager.Single.GameUILayer
  local root = LayoutInstantiator.Instantiate("Layout/WidgetsLayer", node.UIParent)
  if not root then
    Debuger.LogError("demo: the widgets screen did not load")
    return
  end
  node:OnSetAllChildrenLayer(root, -1, true)  -- drawn by the node's camera
  return LuaComponent.Add(LuaComponent, root, WidgetsScreen)
end

return WidgetsScreen
