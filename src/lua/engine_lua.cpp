/*
 * Publishes the engine's value types, clock, screen and scene objects to one Lua machine. Each
 * registration chain opens a class or enum under the name scripts use and adds its members, with
 * lambdas where a C++ member does not fit directly. Node and Component meet in AddComponent and
 * GetComponent, which receive a class table and work through the hooks in its type info, so no
 * list of component types is needed here.
 */
#include "engine/Component.h"
#include "engine/Device.h"
#include "engine/Math.h"
#include "engine/Node.h"
#include "engine/Screen.h"
#include "engine/Time.h"
#include "lua/Class.h"
#include "lua/ClassTables.h"
#include "lua/Errors.h"
#include "lua/ScriptFaces.h"

namespace sprout::lua {

using namespace engine;

// The quoted names are what scripts are written against: changing one still compiles here and
// shows up only when a script uses the old name.
void RegisterEngineLua(lua_State* L) {
  Class<Vector2>(L, "Vector2").Constructor<float, float>().Field("x", &Vector2::x).Field("y", &Vector2::y);
  Class<Vector3>(L, "Vector3")
      .Constructor<float, float, float>()
      .Field("x", &Vector3::x)
      .Field("y", &Vector3::y)
      .Field("z", &Vector3::z)
      .Property("magnitude", &Vector3::Length);
  Class<Quaternion>(L, "Quaternion")
      .Constructor<float, float, float, float>()
      .Field("x", &Quaternion::x)
      .Field("y", &Quaternion::y)
      .Field("z", &Quaternion::z)
      .Field("w", &Quaternion::w)
      .StaticMethod("Euler", &Quaternion::Euler)
      .Property("eulerAngles", &Quaternion::EulerAngles);
  Class<Color>(L, "Color")
      .Constructor<float, float, float, float>()
      .Field("r", &Color::r)
      .Field("g", &Color::g)
      .Field("b", &Color::b)
      .Field("a", &Color::a);

  // The getters load the value at each access, so a script sees the current frame's figures and
  // not those from registration. Only timeScale is given a setter.
  Class<Time>(L, "Time")
      .StaticProperty("deltaTime", [] { return Time::deltaTime.load(); })
      .StaticProperty("unscaledDeltaTime", [] { return Time::unscaledDeltaTime.load(); })
      .StaticProperty("fixedDeltaTime", [] { return Time::fixedDeltaTime.load(); })
      .StaticProperty("time", [] { return Time::time.load(); })
      .StaticProperty("unscaledTime", [] { return Time::unscaledTime.load(); })
      .StaticProperty("frameCount", [] { return Time::frameCount.load(); })
      .StaticProperty(
          "timeScale", [] { return Time::timeScale.load(); }, [](float scale) { Time::timeScale = scale; });

  // Names the values that Screen.orientation yields and accepts; an enumerator added in C++ needs
  // its own line here before scripts can name it.
  Enum<ScreenOrientation>(L, "ScreenOrientation")
      .Value("Portrait", ScreenOrientation::Portrait)
      .Value("PortraitUpsideDown", ScreenOrientation::PortraitUpsideDown)
      .Value("LandscapeLeft", ScreenOrientation::LandscapeLeft)
      .Value("LandscapeRight", ScreenOrientation::LandscapeRight)
      .Value("AutoRotation", ScreenOrientation::AutoRotation);
  Class<SafeAreaInsets>(L, "SafeAreaInsets")
      .ReadOnly("left", &SafeAreaInsets::left)
      .ReadOnly("top", &SafeAreaInsets::top)
      .ReadOnly("right", &SafeAreaInsets::right)
      .ReadOnly("bottom", &SafeAreaInsets::bottom);
  // The device's screen in pixels, as it is held.
  Class<Screen>(L, "Screen")
      .StaticProperty("width", [] { return Device::Instance().ScreenWidth(); })
      .StaticProperty("height", [] { return Device::Instance().ScreenHeight(); })
      .StaticProperty("safeAreaInsets", [] { return Device::Instance().SafeArea(); })
      .StaticProperty(
          "orientation", [] { return Screen::orientation; }, [](ScreenOrientation to) { Screen::SetOrientation(to); });

  // Indexes reach the engine unshifted, without Lua's counting from 1. GetChild turns a negative
  // index into null before the cast, because size_t(-1) would be a huge number. SetParent passes
  // -1 when the script leaves the index out. The world rotation has a getter only, so scripts turn
  // a node through localRotation.
  Class<Node>(L, "Node")
      .StaticMethod("Create", [](const std::string& name, Node* parent) { return Node::Create(name, parent); })
      .Property("name", &Node::Name, [](Node& n, std::string name) { n.SetName(std::move(name)); })
      .Property("activeSelf", &Node::ActiveSelf)
      .Property("activeInHierarchy", &Node::ActiveInHierarchy)
      .Method("SetActive", &Node::SetActive)
      .Property("layer", &Node::Layer, &Node::SetLayer)
      .Property("parent", &Node::Parent)
      .Method("SetParent", [](Node& n, Node* parent, std::optional<int> index) { n.SetParent(parent, index.value_or(-1)); })
      .Property("childCount", [](Node& n) { return int(n.ChildCount()); })
      .Method("GetChild", [](Node& n, int index) { return index < 0 ? nullptr : n.GetChild(size_t(index)); })
      .Method("GetSiblingIndex", &Node::SiblingIndex)
      .Method("SetSiblingIndex", &Node::SetSiblingIndex)
      .Method("SetAsFirstSibling", &Node::SetAsFirstSibling)
      .Method("SetAsLastSibling", &Node::SetAsLastSibling)
      .Method("Find", &Node::Find)
      .Property("path", &Node::Path)
      .Field("localPosition", &Node::localPosition)
      .Field("localRotation", &Node::localRotation)
      .Field("localScale", &Node::localScale)
      .Property("position", &Node::Position, &Node::SetPosition)
      .Property("rotation", &Node::Rotation)
      .Method("TransformPoint", &Node::TransformPoint)
      .Method("InverseTransformPoint", &Node::InverseTransformPoint)
      .Method("Destroy", &Node::Destroy)
      // By class table, as `node:AddComponent(MonsterJobs)`; the classes of components that can be made.
      .Method("AddComponent",
              [](Node& n, ClassRef type) -> Component* {
                // The hook is optional in the type info; a class without one stops here with an
                // error that names it, before the empty hook could be called.
                if (!type.info->addComponent) throw Error(type.info->name + " cannot be added from a script");
                return type.info->addComponent(n);
              })
      .Method("GetComponent", [](Node& n, ClassRef type) -> Component* {
        // The first match in component order wins, and fromObject serves only as a yes-or-no test:
        // the pointer returned is the component's own. With two matching components of which the
        // first is being destroyed, the second is returned.
        for (const auto& c : n.Components())
          if (!c->IsDestroying() && type.info->fromObject && type.info->fromObject(c.get())) return c.get();
        // A missing component is an ordinary null result, not an error as in AddComponent; a class
        // without a fromObject hook matches nothing and also ends here.
        return nullptr;
      });

  // node() gives a reference, and taking its address hands the binding a pointer to that very node
  // instead of a copy.
  Class<Component>(L, "Component")
      .Property("node", [](Component& c) { return &c.node(); })
      .Property("enabled", &Component::Enabled, &Component::SetEnabled)
      .Property("isActiveAndEnabled", &Component::IsActiveAndEnabled)
      .Method("Destroy", &Component::Destroy);
}

}  // namespace sprout::lua
