#include "boot/Main.h"

#include <nlohmann/json.hpp>
#include <vector>

#include "boot/ClientWiring.h"
#include "core/ConfigFile.h"
#include "core/GameInfo.h"
#include "core/LuaHost.h"
#include "core/ResourcesUtil.h"
#include "diagnostics/Debuger.h"
#include "diagnostics/GameExeption.h"
#include "diagnostics/Logger.h"
#include "engine/AppPaths.h"
#include "engine/Device.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Loop.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/Screen.h"
#include "net/NetworkManager.h"
#include "resources/LoaderManager.h"
#include "sdk/SDKListener.h"
#include "startup/GameLoadLayer.h"
#include "ui/UIConfig.h"
#include "ui/UIManager.h"

namespace sprout {

Main::Main() { instance = this; }

Main::~Main() {
  if (instance == this) instance = nullptr;
}

void Main::InitMain() {
  projectType = EProjectType::Release;
  ApplyConfiguration(LoadConfigFile(kConfigName, ".txt"));
}

void Main::ApplyConfiguration(const std::string& text) {
  if (text.empty()) return;
  const std::string refused = std::string(kConfigName) + " refused: ";
  auto document = nlohmann::json::parse(text, nullptr, false);
  if (document.is_discarded() || !document.is_array()) {
    Logger::LogError(refused + "not a JSON array");
    return;
  }
  std::vector<std::string> entries;
  for (const auto& entry : document) {
    if (!entry.is_string()) {
      Logger::LogError(refused + "every entry must be a string");
      return;
    }
    entries.push_back(entry.get<std::string>());
  }
  if (entries.empty()) return;
  auto address = ParseAddressType(entries[0]);
  if (!address) {
    Logger::LogError(refused + "no address type named \"" + entries[0] + "\"");
    return;
  }
  addressType = *address;
  if (entries.size() > 1) bagVersion = entries[1];
  if (entries.size() > 2) isHotfix = entries[2] != "False";
  if (entries.size() > 3) sdkType = entries[3] == "None" ? ESDKType::None : ESDKType::Tarvo;
  if (entries.size() > 4) isAdPlus = entries[4] != "False";
}

// A desktop player gets a window of 60 % of the UI's size; every player stays portrait, awake.
void Main::FixScreen() {
  using engine::Screen;
  if (engine::Device::Instance().GetPlatform() == engine::Platform::WindowsPlayer)
    Screen::SetResolution(int(UIConfig::BaseFullSize.x * 0.6f), int(UIConfig::BaseFullSize.y * 0.6f), false);
  Screen::autorotateToLandscapeLeft = false;
  Screen::autorotateToLandscapeRight = false;
  Screen::autorotateToPortraitUpsideDown = false;
  Screen::autorotateToPortrait = true;
  Screen::orientation = engine::ScreenOrientation::Portrait;
  Screen::sleepTimeout = Screen::kNeverSleep;
  engine::LogInfo("screen: " + Screen::Describe());
}

void Main::Start() {
  WireClient();
  InitMain();
  node().MarkPersistent();
  Logger::Log("启动游戏");
  Logger::Log("运行环境 ： " + std::string(engine::PlatformName(engine::Device::Instance().GetPlatform())));
  Logger::Log("当前本地存储路径：" + engine::AppPaths::dataFolder);
  Logger::Log("当前游戏地址类型：" + EnumName(addressType));
  Logger::Log("当前游戏项目类型：" + EnumName(projectType));
  FixScreen();
  engine::Loop::Instance().SetTargetFrameRate(60);
  if (engine::Node* eventSystem = engine::Scene::Active().Find("EventSystem")) eventSystem->MarkPersistent();
  ResourcesUtil::Init();
  GameInfo::Single().Init();
  OnApplicationStart();
}

void Main::OnApplicationStart() {
  if (!node().GetComponent<GameExeption>() && projectType == EProjectType::Release) node().AddComponent<GameExeption>();
  if (!node().GetComponent<NetworkManager>()) node().AddComponent<NetworkManager>();
  if (!node().GetComponent<LoaderManager>()) node().AddComponent<LoaderManager>();
  if (!node().GetComponent<SDKListener>()) node().AddComponent<SDKListener>();
  UINode* tips = UIManager::Single ? UIManager::Single->TipsLayer.Get() : nullptr;
  if (!tips) {
    engine::LogWarning("no tips node for the loading screen");
    return;
  }
  engine::Ref<UINode> tipsRef(tips);
  engine::Ref<Main> self(this);
  GameLoadLayer::CreateSys(tips->UIParent.Get(), [tipsRef, self](GameLoadLayer* screen) {
    screen->AddOnLoadedListener([self](UILayer* layer) {
      if (Main* main = self.Get()) main->OnLoginLoaded(layer);
    });
    if (UINode* node = tipsRef.Get()) node->AddLayer(screen);
  });
}

void Main::OnLoginLoaded(UILayer* /*layer*/) {
  Debuger::Log("启动Lua脚本。。。");
  LuaHost* lua = LuaHost::GetOrAdd(node());
  if (!lua) {
    Logger::LogError("no Lua manager to hand over to");
    return;
  }
  lua->LuaGC();
  lua->InitStart();
  if (UIManager::Single)
    if (UINode* tips = UIManager::Single->TipsLayer.Get()) tips->RemoveAllLayer();
}

void Main::OnKeyCodeBack() {
  if (LuaHost* lua = LuaHost::Instance()) lua->CallFunction("OnKeyCodeBack");
}

void Main::Update() {
  // Held, not just pressed: the scripts hear the key every frame it stays down.
  if (engine::Input::GetKey(engine::KeyCode::Escape)) OnKeyCodeBack();
}

void Main::OnApplicationPause(bool paused) {
  if (LuaHost* lua = LuaHost::Instance()) lua->CallFunction("OnApplicationPause", {paused});
}

void Main::OnApplicationFocus(bool focused) {
  if (LuaHost* lua = LuaHost::Instance()) lua->CallFunction("OnApplicationFocus", {focused});
}

void Main::OnApplicationQuit() {
  if (NetworkManager* network = NetworkManager::Instance()) network->Close();
  if (LuaHost* lua = LuaHost::Instance()) {
    lua->LuaGC();
    lua->Close();
  }
  Logger::Log("App quit!");
}

void Main::OnDestroy() { Logger::Log("Main OnDestroy"); }

}  // namespace sprout
