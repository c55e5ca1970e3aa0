/*
 * Gives Lua scripts the UI: engine widgets and their events, then the layer classes and their
 * manager, then the project's widgets, adapters and event components. RegisterUiLua is the entry
 * point and fixes that order. Simple values are bound as fields, while properties run a getter
 * and, where scripts may write, a setter. References to other objects go through the Ref helpers.
 * Enums cross as whole numbers, and events are handed out as pointers to the widget's own member,
 * so a script's listener lands on the live widget.
 */
#include "ui/ui_lua.h"
#include "engine/ui/Button.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutInstantiator.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "lua/Callback.h"
#include "lua/Class.h"
#include "lua/RefProperty.h"
#include "ui/UIConfig.h"
#include "ui/UIManager.h"
#include "ui/UIParameter.h"
#include "ui/adapters/AdaptersRegistration.h"
#include "ui/events/EventsRegistration.h"
#include "ui/widgets/WidgetsRegistration.h"

namespace sprout {

using namespace engine;
using lua::RefGetter;
using lua::RefListGetter;
using lua::RefListSetter;
using lua::RefSetter;

namespace {

using ClickListener = lua::Callback<void()>;
using ValueListener = lua::Callback<void(Vector2)>;

// Listeners added from scripts are removed by the same script function.
template <typename Event, typename Listener>
void RemoveScriptListener(Event& event, const Listener& listener) {
  // Stored callables can't be compared with each other, so each is asked whether it holds exactly
  // a Listener and, if so, whether that equals the given one. Listeners of another type, such as
  // C++ lambdas, give null from target and stay.
  event.RemoveListenerIf([&](const auto& f) {
    auto* held = f.template target<Listener>();
    return held && *held == listener;
  });
}

void RegisterEngineUi(lua_State* L) {
  // The callback is added as it is, not wrapped in a lambda: RemoveScriptListener finds it by its
  // exact type, and a wrapper would make it impossible to remove from scripts.
  lua::Class<UIEvent<>>(L, "ButtonClickedEvent")
      .Method("AddListener", [](UIEvent<>& e, ClickListener f) { e.AddListener(f); })
      .Method("RemoveListener", [](UIEvent<>& e, ClickListener f) { RemoveScriptListener(e, f); })
      .Method("RemoveAllListeners", &UIEvent<>::RemoveAllListeners)
      .Method("Invoke", [](UIEvent<>& e) { e.Invoke(); });
  // Works like the click event, but with listeners that take a Vector2. It has no Invoke, so
  // scripts can listen for scroll changes but not raise them through this binding.
  lua::Class<UIEvent<Vector2>>(L, "ScrollRectEvent")
      .Method("AddListener", [](UIEvent<Vector2>& e, ValueListener f) { e.AddListener(f); })
      .Method("RemoveListener", [](UIEvent<Vector2>& e, ValueListener f) { RemoveScriptListener(e, f); })
      .Method("RemoveAllListeners", &UIEvent<Vector2>::RemoveAllListeners);

  // The size property has a getter alone. Scripts change the size through sizeDelta or
  // SetSizeWithCurrentAnchors.
  lua::Class<RectTransform, Component>(L, "RectTransform")
      .Property("anchorMin", &RectTransform::AnchorMin, &RectTransform::SetAnchorMin)
      .Property("anchorMax", &RectTransform::AnchorMax, &RectTransform::SetAnchorMax)
      .Property("pivot", &RectTransform::Pivot, &RectTransform::SetPivot)
      .Property("sizeDelta", &RectTransform::SizeDelta, &RectTransform::SetSizeDelta)
      .Property("anchoredPosition", &RectTransform::AnchoredPosition, &RectTransform::SetAnchoredPosition)
      .Property("size", &RectTransform::Size)
      .Method("SetSizeWithCurrentAnchors", [](RectTransform& rt, int axis, float size) {
        // Axis 0 is horizontal and every other number is vertical, so 1 and 7 act alike.
        rt.SetSizeWithCurrentAnchors(axis == 0 ? RectTransform::Axis::Horizontal : RectTransform::Axis::Vertical, size);
      })
      .Method("GetWorldCorners", [](RectTransform& rt) {
        // The corners are copied into a vector returned by value, so what the script receives is a
        // snapshot that does not follow later moves of the rectangle.
        auto c = rt.GetWorldCorners();
        return std::vector<Vector3>(c.begin(), c.end());
      });
  lua::Class<Canvas, Component>(L, "Canvas")
      .Field("overrideSorting", &Canvas::overrideSorting)
      .Field("sortingOrder", &Canvas::sortingOrder)
      .Field("additionalShaderChannels", &Canvas::additionalShaderChannels)
      .Property("worldCamera", RefGetter(&Canvas::worldCamera), RefSetter(&Canvas::worldCamera));
  // Bound without members of its own; scripts get just the type name and what Component offers.
  lua::Class<GraphicRaycaster, Component>(L, "GraphicRaycaster");
  lua::Class<CanvasGroup, Component>(L, "CanvasGroup")
      .Field("alpha", &CanvasGroup::alpha)
      .Field("interactable", &CanvasGroup::interactable)
      .Field("blocksRaycasts", &CanvasGroup::blocksRaycasts)
      .Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
  lua::Class<Camera, Component>(L, "Camera").Field("depth", &Camera::depth).Field("cullingMask", &Camera::cullingMask);

  // Colour goes through its setter, while raycastTarget is bound straight to the member. The two
  // dirty calls let scripts ask for a rebuild themselves.
  lua::Class<Graphic, Component>(L, "Graphic")
      .Property("color", &Graphic::GetColor, &Graphic::SetColor)
      .Field("raycastTarget", &Graphic::raycastTarget)
      .Property("rectTransform", &Graphic::rectTransform)
      .Method("SetVerticesDirty", &Graphic::SetVerticesDirty)
      .Method("SetAllDirty", &Graphic::SetAllDirty);
  // The type and fill method cross as the enum's underlying number. The cast back does not check
  // the range, so scripts must pass a number the enum defines.
  lua::Class<Image, Graphic>(L, "Image")
      .Property("fillAmount", &Image::FillAmount, &Image::SetFillAmount)
      .Field("spriteName", &Image::spriteName)
      .Field("sprite", &Image::sprite)
      .Property("type", [](Image& i) { return int(i.type); }, [](Image& i, int t) { i.type = Image::Type(t); })
      .Property("fillMethod", [](Image& i) { return int(i.fillMethod); }, [](Image& i, int m) { i.fillMethod = Image::FillMethod(m); })
      .Field("fillOrigin", &Image::fillOrigin)
      .Field("fillClockwise", &Image::fillClockwise);
  // Alignment, font style and the overflow modes follow the same unchecked number rule as the
  // image's enums. The preferred sizes are results of the text and its settings, so they can be
  // read but not assigned.
  lua::Class<Text, Graphic>(L, "Text")
      .Property("text", &Text::GetText, &Text::SetText)
      .Field("fontSize", &Text::fontSize)
      .Field("lineSpacing", &Text::lineSpacing)
      .Property("alignment", [](Text& t) { return int(t.alignment); }, [](Text& t, int a) { t.alignment = TextAnchor(a); })
      .Property("fontStyle", [](Text& t) { return int(t.fontStyle); }, [](Text& t, int s) { t.fontStyle = FontStyle(s); })
      .Property("horizontalOverflow", [](Text& t) { return int(t.horizontalOverflow); },
                [](Text& t, int m) { t.horizontalOverflow = HorizontalWrapMode(m); })
      .Property("verticalOverflow", [](Text& t) { return int(t.verticalOverflow); },
                [](Text& t, int m) { t.verticalOverflow = VerticalWrapMode(m); })
      .Property("preferredWidth", &Text::PreferredWidth)
      .Property("preferredHeight", &Text::PreferredHeight);

  lua::Class<Selectable, Component>(L, "Selectable").Field("interactable", &Selectable::interactable);
  // Returns the address of the button's own event, because a copy would collect listeners that no
  // click reaches. The pointer is good for as long as the button exists, and without a setter
  // scripts cannot swap the event for another.
  lua::Class<Button, Selectable>(L, "Button").Property("onClick", [](Button& b) { return &b.onClick; });
  // onValueChanged is handed out by address for the same reason as a button's onClick. Content and
  // viewport are references to other objects, so they use the Ref helpers instead of plain fields.
  lua::Class<ScrollRect, Component>(L, "ScrollRect")
      .Property("content", RefGetter(&ScrollRect::content), RefSetter(&ScrollRect::content))
      .Property("viewport", RefGetter(&ScrollRect::viewport), RefSetter(&ScrollRect::viewport))
      .Field("horizontal", &ScrollRect::horizontal)
      .Field("vertical", &ScrollRect::vertical)
      .Property("normalizedPosition", &ScrollRect::NormalizedPosition, &ScrollRect::SetNormalizedPosition)
      .Property("onValueChanged", [](ScrollRect& s) { return &s.onValueChanged; });
  // Scripts build screens that are not layers (a list's page, a chart) from layouts too.
  lua::Class<LayoutInstantiator>(L, "LayoutInstantiator")
      .StaticMethod("Instantiate", [](const std::string& path, Node* parent) { return UILayer::CreateNode(path, parent); });
  lua::Class<GridLayoutGroup, Component>(L, "GridLayoutGroup")
      .Field("cellSize", &GridLayoutGroup::cellSize)
      .Field("spacing", &GridLayoutGroup::spacing)
      .Field("constraintCount", &GridLayoutGroup::constraintCount);
}

void RegisterLayers(lua_State* L) {
  lua::Class<UILayer, LuaComponent>(L, "UILayer")
      .Method("AddLayer", [](UILayer& self, UILayer* layer, std::optional<Node*> parent) {
        // An empty optional means the script named no parent and selects the one-argument call. An
        // optional that holds a value goes to the two-argument call, even when that value is a
        // null node.
        if (parent) self.AddLayer(layer, *parent);
        else self.AddLayer(layer);
      })
      .Method("Remove", &UILayer::Remove)
      .Method("OnEixt", &UILayer::OnEixt)
      .Method("RemoveAll", &UILayer::RemoveAll)
      .Property("layerName", &UILayer::layerName, &UILayer::SetLayerName);

  lua::Class<UINode, Component>(L, "UINode")
      .Method("AddLayer", &UINode::AddLayer)
      .Method("RemoveAllLayer", &UINode::RemoveAllLayer)
      .Method("RemoveLayer", &UINode::RemoveLayer)
      .Method("OnSetAllChildrenLayer", [](UINode&, Node* node, int layerMask, bool isIncludeHide) {
        // The function is static in C++, but scripts call it on an instance. The UINode argument
        // takes up that instance and is ignored; only the node passed in matters.
        UINode::OnSetAllChildrenLayer(node, layerMask, isIncludeHide);
      })
      .Method("OnSetOrderLayer", &UINode::OnSetOrderLayer)
      .Method("RefreshOrderLayer", &UINode::RefreshOrderLayer)
      .Property("UIRoos", RefGetter(&UINode::UIRoos), RefSetter(&UINode::UIRoos))
      .Property("UIParent", RefGetter(&UINode::UIParent), RefSetter(&UINode::UIParent))
      .Property("UICamera", RefGetter(&UINode::UICamera), RefSetter(&UINode::UICamera))
      .Property("UICanvas", RefGetter(&UINode::UICanvas), RefSetter(&UINode::UICanvas))
      .Property("mLayers", RefListGetter(&UINode::mLayers), RefListSetter(&UINode::mLayers));

  // Single can be assigned as well as read, so a script can replace the shared manager or clear
  // it. The change is seen by all code that reads UIManager::Single, not just by scripts.
  lua::Class<UIManager, Component>(L, "UIManager")
      .StaticProperty("Single", [] { return UIManager::Single; }, [](UIManager* m) { UIManager::Single = m; })
      .StaticMethod("CalculateLengthOfText", &UIManager::CalculateLengthOfText)
      .StaticMethod("SetTextWithEllipsis", &UIManager::SetTextWithEllipsis)
      .Property("UIRoot", RefGetter(&UIManager::UIRoot), RefSetter(&UIManager::UIRoot))
      .Property("GameUILayer", RefGetter(&UIManager::GameUILayer), RefSetter(&UIManager::GameUILayer))
      .Property("PopupLayer", RefGetter(&UIManager::PopupLayer), RefSetter(&UIManager::PopupLayer))
      .Property("TipsLayer", RefGetter(&UIManager::TipsLayer), RefSetter(&UIManager::TipsLayer))
      .Property("GuideLayer", RefGetter(&UIManager::GuideLayer), RefSetter(&UIManager::GuideLayer));

  lua::Class<UIConfig>(L, "UIConfig").StaticField("BaseFullSize", &UIConfig::BaseFullSize);
  lua::Class<UIParameter, Component>(L, "UIParameter")
      .Field("die", &UIParameter::die)
      .Field("isBox", &UIParameter::isBox)
      .Property("parameter", RefGetter(&UIParameter::parameter), RefSetter(&UIParameter::parameter));
}

}  // namespace

// Event components go last because their registration expects the engine's and the UI's own
// classes to be in place already. A new group of UI classes belongs before that call.
void RegisterUiLua(lua_State* L) {
  RegisterEngineUi(L);
  RegisterLayers(L);
  RegisterUiWidgetsLua(L);
  RegisterUiAdaptersLua(L);
  RegisterUiEventsLua(L);
}

}  // namespace sprout
