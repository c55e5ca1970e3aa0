// The script-visible interface as one table: every class the scripts see, its base class, and each
// member with its kind (method or property; static or instance; read-only or writable). A class or
// member that is missing, registered as another kind, or registered beside the list by mistake
// fails here.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "boot/ClientWiring.h"
#include "scripting/ScriptingFixture.h"

namespace sprout::testing {
namespace {

// Classes whose Parts are not registered in this build yet. Each line goes when its class is
// registered, which turns its rows below on.
const std::set<std::string> kExpectedMissing = {};

// Kinds as the binding layer's reflection names them.
constexpr const char* kMethod = "method";
// The binding layer keeps these texts as the values of a class's __members table and the test
// compares them whole, so they must match it letter for letter. A property is "r" or "rw"; the
// prefix "static " marks a member of the class itself, as in "static rw".
constexpr const char* kStaticMethod = "static method";
constexpr const char* kReadOnly = "r";
constexpr const char* kWritable = "rw";
constexpr const char* kStaticReadOnly = "static r";
constexpr const char* kStaticWritable = "static rw";

// Members that share one kind. A row may hold several groups of the same kind, as AudioManager
// does with three writable ones; the split only serves reading and room for remarks.
struct Members {
  const char* kind;
  // Adjacent literals are joined before they are split, so one of the two needs a space at the
  // join. Without it "APKCode" and "bagVersion" would become "APKCodebagVersion", and the test
  // would report one missing member and two extra ones.
  const char* names;  // separated by spaces
};

// One expected class. The name is the key under which ReadRegistered files it, so a class of the
// Game table carries the prefix, as in "Game.UIEventTrigger". The base is compared with the name
// in the base's metatable and also serves as a key to look up the base's members.
struct ClassRow {
  const char* name;
  const char* base;  // "" for none
  std::vector<Members> members;
};

// A row lists what the class adds to its base. Members that come from the base with the same kind
// need no entry: FPSDisplay has the base UILayer, so AddLayer and layerName are accepted there
// unlisted. A member that a class registers again with another kind must be listed, or it counts
// as extra.
const std::vector<ClassRow> kInterface = {
    {"Main",
     "Component",
     {{kMethod, "OnApplicationStart"},
      {kStaticReadOnly, "Instance"},
      {kWritable,
       "addressType projectType sdkType isHotfix isAdPlus APKCode "
       "bagVersion"}}},
    {"ResourcesUtil",
     "",
     {{kStaticMethod, "Init InitResourcesPath"},
      {kStaticWritable,
       "STREAMING_ASSETS_URL SERVER_RES_URL LOCAL_RES_PATH ReportServerUrl "
       "LoginServerUrl PayOrderUrl GiftServerUrl extra"},
      {kStaticReadOnly,
       "ServerXmlFileName CacheXmlFileName CacheServerVersion "
       "hotfixServerVersion zipBundleVersion ZiploadVersion zipBundleList "
       "DependenciesFileName LuaZipName CacheLuaVersion ServerAppInfoUrl"}}},
    {"GameInfo",
     "",
     {{kMethod, "Init OnClear"},
      {kReadOnly,
       "SaveVersion_Key GameAes_Key GameCompany_Key CHANNEL SDKTYPE "
       "isAdPlus APKCode NetworkStatus"},
      {kWritable,
       "EDITOR PLATFORM BuildVersion ReportState Notice UserId "
       "UserName isPolicy"}}},
    {"LuaManager",
     "Component",
     {{kMethod,
       "GetLuaState InitStart UsedTotal DoFile DoString CallFunction "
       "LuaGC Close"},
      {kStaticMethod, "CreateExceptionFile"},
      {kStaticReadOnly, "Instance"}}},
    {"LuaComponent",
     "Component",
     {{kStaticMethod, "Add Get"}, {kMethod, "CallLuaFunction InvokeStart"}, {kWritable, "mTable"}}},
    {"UIManager",
     "Component",
     {{kStaticMethod, "CalculateLengthOfText SetTextWithEllipsis"},
      {kStaticWritable, "Single"},
      {kWritable, "UIRoot GameUILayer PopupLayer TipsLayer GuideLayer"}}},
    {"UINode",
     "Component",
     {{kMethod,
       "AddLayer RemoveAllLayer RemoveLayer OnSetAllChildrenLayer "
       "OnSetOrderLayer RefreshOrderLayer"},
      {kWritable, "UIRoos UIParent UICamera UICanvas mLayers"}}},
    {"UILayer", "LuaComponent", {{kMethod, "AddLayer Remove OnEixt RemoveAll"}, {kWritable, "layerName"}}},
    {"UIConfig", "", {{kStaticWritable, "BaseFullSize"}}},
    {"UIParameter", "Component", {{kWritable, "die isBox parameter"}}},
    {"Debuger",
     "",
     {{kStaticMethod, "ClearCache LogCache Log LogError LogWarning DrawLine DrawRay"},
      {kStaticWritable, "CacheLogList EnableCache EnableLog"}}},
    {"ResUpdate",
     "",
     {{kMethod,
       "AddFailDownloadFile OnLoadDownloadFile GetDownloadSize "
       "GetDownloadCount OnDownloadHotfix CheckoutVersion "
       "CheckoutDownLoadFile OnDownLoadFiles OnDownLoadingFile "
       "DownLoadServerFile DownLoadByteFile OnDeleteVersionFile "
       "OnDownloadZip UnZipResource HoldUnZipResource "
       "OnDownZipBundleVersion OnLoadFileByte OnLoadFileBuffer"},
      {kWritable, "nDownloadNum DownloadingList"},
      {kReadOnly, "ServerFilesDic"}}},
    {"ZipHelper",
     "",
     {{kStaticMethod,
       "ZipDirectory ZipFile Zip UnZip UnZipAsync OnCloseUnZip "
       "OnStartAsync UnBarZip UnAsyncZip"}}},
    {"ZlibHelper",
     "",
     {{kStaticMethod,
       "CopyStream compressBytes deCompressBytes compressLuaBytes "
       "deCompressLuaBytes Compress Uncompress"}}},
    {"BGDownloadManager",
     "",
     {{kMethod,
       "OnAbort GetCurLoadFileInfo GetThreadRun Init OnPauseDownload "
       "OnDownloadServer OnLimitSpeed OnDeleteFileInfo "
       "OnCheckZipBundle OnCheckLoadFileInfo OnInsertFileInfo "
       "OnCurLoadComplete OnFirstFileInfo OnInitDownload"}}},
    {"ResourceInfo",
     "",
     {{kMethod, "LoadLocalObjectSys LoadAll Release"},
      {kWritable,
       "isUnload Path ReferenceCount LoadAssetBundle UserData "
       "ResourceInfoObject"}}},
    {"ResourceManager",
     "",
     {{kStaticMethod,
       "LocalToAbPath LoadResourceInfo LoadBytesFileInfo LoadUTF8FileInfo "
       "LoadFileInfo LoadResource SynLoadResource "
       "SynLoadResourceWithPath OnDownloadFile LoadAtlas LoadSprite "
       "LoadTextAsset"}}},
    {"NetworkManager",
     "Component",
     {{kMethod,
       "SetOnReceiveFunc SetOnNetEventFunc SendWebConnect "
       "SendLuaMessage OnGetHTTPRequest OnPostHTTPRequest "
       "OnDownloadRequest SendHttpGet SendHttpGetBytes PostHttpBytes "
       "IsOpen Close SendHttpRequest CancelHttpRequest"},
      {kStaticReadOnly, "Instance"}}},
    {"HttpRequestManager", "", {{kMethod, "Free Send SendRequest Cancel"}, {kStaticReadOnly, "Instance"}}},
    {"AudioManager",
     "Component",
     {{kMethod,
       "PlaySound PlayLoopSound StopLoopSound PlayMusic GetMusicName "
       "PauseMusic OpenMusic StopMusic SetMusicVolume FadePlayMusic"},
      {kStaticReadOnly, "Instance"},
      {kReadOnly, "curMusicPath curMusicMgr"},
      {kWritable, "curLoopSoundList"},
      // extras: a cap on sounding one-shots, music and effects volume groups
      {kWritable, "maxOneShots musicVolume musicMute effectsVolume effectsMute"},
      // extra: long music and loops are decoded as they play
      {kWritable, "streamThreshold"}}},
    {"FPSDisplay",
     "UILayer",
     {{kStaticMethod, "Create"},
      {kMethod, "DisplayData getMemory"},
      {kStaticReadOnly, "Instance"},
      {kWritable, "deltaStats"}}},
    {"SDKInterface", "", {{kMethod, "SDKCallInterface SDKGetInterface OnSendJson"}, {kStaticMethod, "OnGetJson"}}},
    {"HelperUtil",
     "",
     {{kStaticMethod,
       "GetMd5Str32 PBKDF2 Sha256Encode RegisterChildrenComponent "
       "RegisterAllChildrenComponent FindAllChilds FindChildrenByName "
       "ScreenPointToWorldPoint ScreenPointToLocalPoint "
       "GetScreenPointToLocalPointInRectangle ParseVector3 ParseVector2 "
       "TryGetEffectDuration TryGetAnimtorMaxTime TryGetMaxLifeTime "
       "CreateTexture CreateWhiteTexture LoadShader OnAddModelClick "
       "TweenTo OnTweenTo TweenTo2 StopTween GetIP DeviceUniqueIdentifier "
       "GetTimeStamp GetMilliSecond GetTimeTicks OnDeleteFile "
       "OnDeleteFolder OnSaveByteFile OnReadByteFile OnSaveJsonFile "
       "OnReadJsonFile EditorRefresh CopyWord OnMobileShake "
       "OnColseGame OnGetLinks"}}},
    {"UIScrollViewLoop",
     "Component",
     {{kMethod, "SetLuaTable SetMaxCount UpdateStartIndex AddUpdateListener"},
      {kReadOnly, "Items"},
      {kMethod, "JumpToIndex"}}},  // extra: a jump by entry, optionally gliding
    {"Game.UIEventTrigger",
     "Component",
     {{kStaticMethod, "Get"},
      {kWritable,
       "onClick onDown onUp onEnter onExit onBeginDrag onDrag onEndDrag "
       "mOnClick mOnDown mOnUp mOnEnter mOnExit mOnBeginDrag "
       "mOnDrag mOnEndDrag"}}},
    {"UIDrag",
     "Component",
     {{kStaticMethod, "Get"},
      {kMethod, "OnBeginDrag OnDrag OnEndDrag"},
      {kWritable, "OnBeginEvent OnDragEvent OnEndEvent"}}},
    {"UITriggerEvent",
     "Component",
     {{kWritable,
       "OnTriggerEnterEvent OnTriggerStayEvent OnTriggerExitEvent "
       "OnTriggerEnter2DEvent OnTriggerStay2DEvent OnTriggerExit2DEvent"}}},
    {"UICollideEvent",
     "Component",
     {{kWritable,
       "mEnterAction mStayAction mExitAction mEnter2DAction "
       "mStay2DAction mExit2DAction"}}},
    {"UITriggerCollider", "Component", {{kWritable, "OnTriggerEnterEvent OnTriggerStayEvent OnTriggerExitEvent"}}},
    {"UICollisionCollider",
     "Component",
     {{kWritable, "OnCollisionEnterEvent OnCollisionStayEvent OnCollisionExitEvent"}}},
    // extras: the screen adapters' safe-area switch, and the screen they adapt to
    {"UIBGAdapter", "Component", {{kWritable, "keepInSafeArea"}}},
    {"UISpineAdapter", "Component", {{kWritable, "keepInSafeArea"}}},
    {"Screen", "", {{kStaticReadOnly, "width height safeAreaInsets"}, {kStaticWritable, "orientation"}}},
    {"SafeAreaInsets", "", {{kReadOnly, "left top right bottom"}}},
    {"UIClipEffect", "Component", {{kWritable, "maskRect"}}},
    {"UIClipSpine", "Component", {{kMethod, "SetMaskRect"}, {kWritable, "ClipRenderers"}}},
    {"UINight", "Component", {{kWritable, "size edgeBlurLength material"}}},
    {"MonsterJobManager",
     "Component",
     {{kMethod, "OnInitMap OnInitSide OnAddMonster OnRemoveMonster"},
      {kStaticReadOnly, "Instance"},
      {kWritable, "isPause role"}}},
    {"MonsterJobs",
     "Component",
     {{kMethod, "OnInitMonster OnDieMonster"},
      {kWritable, "rigidbody bodyNode speed type dirPos isRandomSPos randomSPos isMove"},
      {kReadOnly, "targetPos"}}},
    {"SpineWeapon", "Component", {{kMethod, "OnPlayAction OnLaodWeapon OnLaodTowWeapon OnLaodTowParent"}}},
    {"EffectPlayComplete",
     "Component",
     {{kMethod,
       "OnSetEffectSpeed AddOnCompleteCallBack RemoveCompleteCallBack "
       "GetEffectMaxTime"}}},
    {"EffectParameter", "Component", {{kWritable, "die parameter"}}},
    {"AnimFrameEvent",
     "Component",
     {{kMethod, "CallBack TrapFrameEvent"}, {kWritable, "onEventAct onTrapAnimEventAct"}}},
    // The skeletal-animation engine type; SetMix and defaultMix are extras.
    {"SkeletonAnimation",
     "Component",
     {{kMethod, "Initialize SetAnimation SetMix"}, {kReadOnly, "isValid"}, {kWritable, "timeScale defaultMix"}}},
    {"Singleton_BGDownloadManager", "", {{kStaticReadOnly, "Single"}}},
    {"Singleton_GameInfo", "", {{kStaticReadOnly, "Single"}}},
    {"Singleton_ResUpdate", "", {{kStaticReadOnly, "Single"}}},
    {"Singleton_SDKInterface", "", {{kStaticReadOnly, "Single"}}},
};

// What the scripts see of one registered class.
struct Registered {
  // Empty when the class has no base, which matches the "" in its row.
  std::string base;
  std::map<std::string, std::string> members;  // name -> kind, inherited ones included
};

// Every class table reachable from the globals and the Game table, read through the binding layer's
// reflection (the class table's metatable: its name, members and base class table).
constexpr const char* kDescribe = R"(
  local function describe(classTable)
    local meta = getmetatable(classTable)
    if type(meta) ~= 'table' or type(rawget(meta, '__members')) ~= 'table' then return nil end
    local _, baseTable = debug.getupvalue(meta.__index, 2)
    local members = {}
    for name, kind in pairs(meta.__members) do members[name] = kind end
    return { base = type(baseTable) == 'table' and getmetatable(baseTable).__name or '', members = members }
  end
  local classes = {}
  for name, value in pairs(_G) do
    if type(value) == 'table' then classes[name] = describe(value) end
  end
  for name, value in pairs(rawget(_G, 'Game') or {}) do
    if type(value) == 'table' then classes['Game.' .. name] = describe(value) end
  end
  return classes
)";

// Runs kDescribe and copies the table it returns into C++ maps, leaving the Lua stack as it was.
// The chunk takes the base class from the second upvalue of the metatable's __index function, so a
// change in the order of those upvalues in the binding layer breaks the base checks here. Tables
// without a __members table, such as plain script tables, describe as nil and so leave no entry.
std::map<std::string, Registered> ReadRegistered(lua_State* L) {
  std::map<std::string, Registered> classes;
  // The message is evaluated only on failure, when the top of the stack holds the error text.
  // After success the top is the table of classes.
  EXPECT_EQ(luaL_dostring(L, kDescribe), 0) << lua_tostring(L, -1);
  lua_pushnil(L);
  // Each lua_next pops the key and pushes the next key and its value, so inside the loop the class
  // name is at -2 and its description at -1. The nil pushed above starts the walk.
  while (lua_next(L, -2) != 0) {
    // The reference creates the entry at once, so a class with no members still counts as
    // registered. Reading a key with lua_tostring would turn a number into a string in place and
    // confuse lua_next; the keys here are names of globals and members.
    Registered& c = classes[lua_tostring(L, -2)];
    lua_getfield(L, -1, "base");
    // The chunk gives '' rather than nil for a class without a base, so there is a text to assign;
    // a null pointer would not be allowed here.
    c.base = lua_tostring(L, -1);
    lua_pop(L, 1);
    lua_getfield(L, -1, "members");
    // The members table is now on top, and this nil starts an inner walk over it. The outer key
    // and description stay untouched below.
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
      c.members[lua_tostring(L, -2)] = lua_tostring(L, -1);
      // Drops the kind only. The name has to stay on the stack, because the next lua_next
      // continues from it.
      lua_pop(L, 1);
    }
    // The inner walk has popped its own last key, so the members table and the class description
    // are left to drop. The class name stays as the key for the outer lua_next.
    lua_pop(L, 2);
  }
  // The finished walk took its last key with it, which leaves just the table of classes.
  lua_pop(L, 1);
  return classes;
}

// Stream extraction skips runs of whitespace, so doubled or trailing spaces give no empty names:
// "Init OnClear " yields two words and "" yields none.
std::vector<std::string> Words(const char* names) {
  std::istringstream in(names);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Starts the wired client for each test and takes a snapshot of its classes. The snapshot is plain
// C++ data, so what a test does in Lua later does not change it.
class ScriptInterfaceTest : public ScriptingTest {
 protected:
  void SetUp() override {
    ScriptingTest::SetUp();
    // Has to come before the snapshot at the end of SetUp, since a class registered after that
    // would be reported as missing.
    WireClient();  // every face the client shows
    // No Main function here: as a global it would shadow the class Main.
    WriteScript("Main.lua", "walking = true");
    // Main.lua is already written at this point. It sets the global walking, by which a test below
    // can tell that the script ran.
    lua = StartLua();
    registered = ReadRegistered(lua->GetLuaState()->L());
  }
  LuaManager* lua = nullptr;
  // Not const, because the tests look up base classes with operator[]. An unknown base then gives
  // an empty entry, so nothing passes as inherited from it.
  std::map<std::string, Registered> registered;
};

// Compares each row with the snapshot in both directions: first that each listed member exists
// with its kind, then that each registered member is either listed or inherited.
TEST_F(ScriptInterfaceTest, EveryClassHasItsBaseAndExactlyItsMembersOfTheirKinds) {
  std::set<std::string> listed;
  for (const ClassRow& row : kInterface) {
    SCOPED_TRACE(row.name);
    listed.insert(row.name);
    auto found = registered.find(row.name);
    // The rest of the row is skipped while its class is expected to be missing. Once the class is
    // registered the check fails, so a stale entry cannot keep its row switched off unnoticed.
    if (kExpectedMissing.count(row.name)) {
      EXPECT_EQ(found, registered.end()) << "registered now: delete its line from kExpectedMissing";
      continue;
    }
    // Fatal, because the iterator is dereferenced next. The first unregistered class therefore
    // ends the test and later rows are not compared in that run.
    ASSERT_NE(found, registered.end()) << "class not registered";
    const Registered& cls = found->second;
    EXPECT_EQ(cls.base, row.base) << "base class";

    // All groups of the row merge into one map from name to kind. A name listed twice keeps the
    // kind of the later group.
    std::map<std::string, std::string> expected;
    for (const Members& group : row.members)
      for (const auto& name : Words(group.names)) expected[name] = group.kind;
    // These failures are not fatal, so one run reports all missing members and wrong kinds of the
    // class together.
    for (const auto& [name, kind] : expected) {
      auto member = cls.members.find(name);
      if (member == cls.members.end())
        ADD_FAILURE() << "missing member " << name;
      else
        EXPECT_EQ(member->second, kind) << "member " << name;
    }
    // Members of the class's own beyond the list are there by mistake.
    const Registered* base = row.base[0] ? &registered[row.base] : nullptr;
    for (const auto& [name, kind] : cls.members) {
      if (expected.count(name)) continue;
      // The kind must match as well as the name: a base's "method" that shows up here as "static
      // method" is reported. With no base the pointer is null and each unlisted member is extra.
      bool inherited = base && base->members.count(name) && base->members.at(name) == kind;
      EXPECT_TRUE(inherited) << "extra member " << name << " (" << kind << ")";
    }
  }
  // Catches a misspelt entry, which would match no row and so switch nothing off.
  for (const auto& name : kExpectedMissing) EXPECT_TRUE(listed.count(name)) << name << " is not in the interface";
}

// Game.UIEvent has no row in kInterface. It is checked here by a looser rule: apart from a
// constructor, each of its member names must also be found in its base, whatever the kind.
TEST_F(ScriptInterfaceTest, TheGameTableHoldsAConstructibleEventTypeWithNoMembersOfItsOwn) {
  auto event = registered.find("Game.UIEvent");
  ASSERT_NE(event, registered.end());
  // The base is looked up by the name the class itself reports. If that is empty, this adds an
  // empty entry and only the constructor passes below. Adding to a std::map leaves the iterator
  // event valid.
  const Registered& base = registered[event->second.base];
  for (const auto& [name, kind] : event->second.members) {
    bool constructor = name == "New" && kind == std::string(kStaticMethod);
    EXPECT_TRUE(constructor || base.members.count(name)) << "own member " << name;
  }
  EXPECT_EQ(Global(lua, "walking"), "true");
  // Calls the class table itself, as scripts do to construct an object. The result goes to a
  // global because a local would be gone when the chunk ends, before Global reads it.
  lua->DoString("made = tostring(Game.UIEvent() ~= nil)");
  EXPECT_EQ(Global(lua, "made"), "true");
}

// Each case reads a property, tries to write it under pcall and reads it again. The first one runs
// "before = tostring(LuaManager.Instance)", then the write inside a function, then "after =
// tostring(LuaManager.Instance)".
TEST_F(ScriptInterfaceTest, ReadOnlyMembersRefuseWritesAndKeepTheirValue) {
  struct Case {
    // Must be a single assignment with a space before the equals sign: the text up to " =" is cut
    // out and reused as the expression to read.
    const char* write;
    // Names the class that declares the property, not the path used to reach it: the write through
    // Singleton_GameInfo.Single is refused in the name of GameInfo.
    const char* message;
  } cases[] = {
      {"LuaManager.Instance = nil", "property 'Instance' of LuaManager is read-only"},
      {"ResourcesUtil.LuaZipName = 'x.zip'", "property 'LuaZipName' of ResourcesUtil is read-only"},
      {"Singleton_GameInfo.Single.SaveVersion_Key = 'x'", "property 'SaveVersion_Key' of GameInfo is read-only"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.write);
    // pcall turns the refusal into values. Without it the error would end the chunk before after
    // is set.
    lua->DoString(std::string("before = tostring(") + std::string(c.write).substr(0, std::string(c.write).find(" =")) +
                  ")\nok, message = pcall(function() " + c.write + " end)\nafter = tostring(" +
                  std::string(c.write).substr(0, std::string(c.write).find(" =")) + ")");
    EXPECT_EQ(Global(lua, "ok"), "false");
    // Searched for as a part, so a script position that Lua puts in front of the text does no
    // harm.
    EXPECT_NE(Global(lua, "message").find(c.message), std::string::npos) << Global(lua, "message");
    // Catches a write that raises the error but changes the value all the same.
    EXPECT_EQ(Global(lua, "before"), Global(lua, "after"));
  }
}

}  // namespace
}  // namespace sprout::testing
