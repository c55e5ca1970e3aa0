// HelperUtil as the scripts call it: names, out-results, tables filled, callbacks and handles.
#include <gtest/gtest.h>

#include "engine/Loop.h"
#include "engine/Time.h"
#include "engine/assets/Material.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/PhysicsRaycaster.h"
#include "engine/ui/Camera.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/EventTrigger.h"
#include "scripting/ScriptFixture.h"
#include "ui/events/UIEventClickTrigger.h"
#include "ui/events/UIEventTrigger.h"
#include "util/HelperUtil.h"

namespace sprout::testing {
namespace {

using engine::Node;

// The script-visible members, by the names scripts call them.
TEST_F(ScriptTest, EveryHelperAndEventMemberIsVisibleByItsName) {
  // The script gathers every absent name before C++ looks, so one failure lists them all instead
  // of stopping at the first. A nil table counts each of its names as missing. The three drag
  // events are assigned before they are checked, because an unset callback could read as nil and
  // look absent.
  Run(R"(
    missing = {}
    local function need(tbl, tblName, names)
      for name in names:gmatch('%S+') do
        if tbl == nil or tbl[name] == nil then missing[#missing + 1] = tblName .. '.' .. name end
      end
    end
    need(HelperUtil, 'HelperUtil', [[GetMd5Str32 PBKDF2 Sha256Encode RegisterChildrenComponent
      RegisterAllChildrenComponent FindAllChilds FindChildrenByName ScreenPointToWorldPoint ScreenPointToLocalPoint
      GetScreenPointToLocalPointInRectangle ParseVector3 ParseVector2 TryGetEffectDuration TryGetAnimtorMaxTime
      TryGetMaxLifeTime CreateTexture CreateWhiteTexture LoadShader OnAddModelClick TweenTo OnTweenTo TweenTo2 StopTween GetIP
      DeviceUniqueIdentifier GetTimeStamp GetMilliSecond GetTimeTicks OnDeleteFile OnDeleteFolder OnSaveByteFile
      OnReadByteFile OnSaveJsonFile OnReadJsonFile EditorRefresh CopyWord OnMobileShake OnColseGame OnGetLinks]])
    need(Game and Game.UIEventTrigger, 'Game.UIEventTrigger', 'Get')
    need(UIDrag, 'UIDrag', 'Get')
    local n = Node.Create('probe', nil)
    local t = Game.UIEventTrigger.Get(n)
    need(t, 'trigger', 'onClick onDown onUp onEnter onExit onBeginDrag onDrag onEndDrag')
    local d = UIDrag.Get(n)
    need(d, 'drag', 'OnBeginDrag OnDrag OnEndDrag')
    for _, name in ipairs({'OnBeginEvent', 'OnDragEvent', 'OnEndEvent'}) do
      d[name] = function() end
      need(d, 'drag', name)
    end
    missing = table.concat(missing, ' ')
    vector = HelperUtil.ParseVector3(' 1,2,3 ', ',').y
  )");
  EXPECT_EQ(Global("missing"), "");
  EXPECT_EQ(Global("vector"), "2");
}

TEST_F(ScriptTest, VectorSeparatorsComeAsTextsOrCharacterCodes) {
  // 124 is the code of '|' and 59 that of ';', so both spellings must split alike. A nil separator
  // falls back to the comma.
  Run(R"(
    local function text(v) return v.x .. ' ' .. v.y end
    byText = text(HelperUtil.ParseVector2('3|4', '|'))
    byCode = text(HelperUtil.ParseVector2('3|4', 124))
    byCode3 = HelperUtil.ParseVector3('1;2;3', 59).z
    byDefault = text(HelperUtil.ParseVector2('5,6', nil))
  )");
  EXPECT_EQ(Global("byText"), "3 4");
  EXPECT_EQ(Global("byCode"), "3 4");
  EXPECT_EQ(Global("byCode3"), "3");
  EXPECT_EQ(Global("byDefault"), "5 6");
}

TEST_F(ScriptTest, TimeTicksReachTheScriptsAsExactSixtyFourBitIntegers) {
  // A plain Lua number is a double and holds whole numbers exactly only up to 2^53. Above that, (t
  // + 1) - t need not give 1, which the step check would reveal. The remainder is still a 64-bit
  // value that prints with the LL suffix, so sub(1, -3) cuts those two characters before tonumber.
  Run(R"(
    local t = HelperUtil.GetTimeTicks()
    kind = type(t)
    text = tostring(t)
    step = tostring((t + 1) - t)
    lastDigit = tonumber(tostring(t % 10):sub(1, -3))
  )");
  EXPECT_EQ(Global("kind"), "cdata");
  std::string text = Global("text");
  // Stops the test here, because the next line cuts two characters off the end and would misread a
  // text without the suffix.
  ASSERT_TRUE(text.ends_with("LL")) << text;
  int64_t ticks = std::stoll(text.substr(0, text.size() - 2));
  // The subtraction is done in integers and only the small difference becomes a double, so no
  // digits are lost. 1e8 ticks for ten seconds means 1e7 ticks per second.
  EXPECT_NEAR(double(ticks - HelperUtil::GetTimeTicks()), 0.0, 1e8) << "within ten seconds of now";
  EXPECT_EQ(Global("step"), "1LL");
  EXPECT_EQ(std::stoll(Global("lastDigit")), ticks % 10) << "every digit survives";
}

TEST_F(ScriptTest, HashesAndRefusalsReachTheScripts) {
  // Two kinds of refusal are told apart: PBKDF2 hands back nil, which a script can test for, while
  // OnGetLinks raises an error that has to be caught with pcall.
  Run(R"(
    md5 = HelperUtil.GetMd5Str32('abc')
    sha = HelperUtil.Sha256Encode('abc')
    refused = HelperUtil.PBKDF2('password', 'salt', 1, 20)
    link = HelperUtil.OnGetLinks('aHR0cHM6Ly9hLmI=')
    ok, bad = pcall(HelperUtil.OnGetLinks, '@@')
  )");
  EXPECT_EQ(Global("md5"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Global("sha"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Global("refused"), "nil");
  EXPECT_EQ(Global("link"), "https://a.b");
  EXPECT_EQ(Global("ok"), "false") << "malformed Base64 is a script error, not a crash";
}

TEST_F(ScriptTest, ChildLookupsReturnTheirListAndFillTables) {
  Node* panel = Node::Create("panel");
  Node* title = Node::Create("title", panel);
  Node* inner = Node::Create("inner", panel);
  Node* deep = Node::Create("deep", inner);
  // Only title and deep get the component. inner stays without it, to show what registration does
  // with a child that is found but has no trigger.
  title->AddComponent<Game::UIEventTrigger>();
  deep->AddComponent<Game::UIEventTrigger>();
  Expose("panel", panel);
  // FindChildrenByName hands its list back as a second result, while the other two fill the table
  // they are given. The path 'inner/deep' resolves and 'none' is skipped, leaving two entries.
  // Registration finds deep by its bare name below inner and stores each component under 'm' plus
  // the child's name. It still reports true although inner adds no key.
  Run(R"(
    found, list = HelperUtil.FindChildrenByName('title;inner/deep,none', panel, false)
    count = #list
    second = list[2].name
    none, empty = HelperUtil.FindChildrenByName('', panel, false)
    emptyCount = #empty

    all = {}
    HelperUtil.FindAllChilds(panel, all)
    deepName = all.deep.name

    ui = {}
    registered = HelperUtil.RegisterChildrenComponent('title;deep;inner', panel, 'UIEventTrigger', ui)
    titleIsTrigger = ui.mtitle ~= nil and ui.mtitle.node.name
    deepIsTrigger = ui.mdeep ~= nil and ui.mdeep.node.name
    innerHasNone = ui.minner == nil
  )");
  EXPECT_EQ(Global("found"), "true");
  EXPECT_EQ(Global("count"), "2");
  EXPECT_EQ(Global("second"), "deep");
  EXPECT_EQ(Global("none"), "false");
  // An empty name list reports false but still returns a table, so a script can take its length
  // without a nil check.
  EXPECT_EQ(Global("emptyCount"), "0");
  EXPECT_EQ(Global("deepName"), "deep");
  EXPECT_EQ(Global("registered"), "true");
  EXPECT_EQ(Global("titleIsTrigger"), "title");
  EXPECT_EQ(Global("deepIsTrigger"), "deep");
  EXPECT_EQ(Global("innerHasNone"), "true");
}

TEST_F(ScriptTest, TweensCallTheSetterEveryStepAndCompleteOnce) {
  // Three tweens run side by side: one that ends with a callback, one linear without a callback,
  // and one kept by its handle so it can be stopped midway. StopTween must accept nil.
  Run(R"(
    values, done = {}, 0
    HelperUtil.TweenTo(function(v) values[#values + 1] = v end, 10, 20, 0.5, function() done = done + 1 end)
    linear = {}
    HelperUtil.TweenTo2(function(v) linear[#linear + 1] = v end, 0, 1, 1.0, nil)
    stopped, stoppedDone = 0, 0
    handle = HelperUtil.OnTweenTo(function(v) stopped = v end, 0, 100, 1.0)
    HelperUtil.StopTween(nil)
  )");
  engine::Loop::Instance().RunFrames(6);  // 0.1 s
  // At 0.1 s the one-second tween is partway between 0 and 100. Its value is copied right after
  // the stop, so any later write would make stopped differ from frozen.
  Run("HelperUtil.StopTween(handle); frozen = stopped; active = handle.isActive");
  // This brings the total to 66 frames, or 1.1 s, past the end of every tween. Without the stop,
  // the third would have reached 100.
  engine::Loop::Instance().RunFrames(60);
  // At 60 frames a second, the 30th call falls at 0.5 s of the one-second tween, so its value
  // should be about 0.5. The tolerance of 0.02 allows for one frame, about 0.017.
  Run(R"(
    last = values[#values]
    steps = #values
    increasing = true
    for i = 2, #values do if values[i] < values[i - 1] then increasing = false end end
    halfway = linear[30]
  )");
  EXPECT_EQ(Global("last"), "20");
  EXPECT_EQ(Global("done"), "1");
  EXPECT_EQ(Global("increasing"), "true");
  // Half a second is 30 frames; the lower bound leaves room for a few fewer.
  EXPECT_GE(std::stoi(Global("steps")), 25) << "a call on every frame of the half second";
  EXPECT_NEAR(std::stod(Global("halfway")), 0.5, 0.02) << "TweenTo2 is linear";
  EXPECT_EQ(Global("active"), "false");
  EXPECT_EQ(Global("stopped"), Global("frozen")) << "a stopped tween writes no more";
  EXPECT_GT(std::stod(Global("frozen")), 0.0);
  EXPECT_LT(std::stod(Global("frozen")), 100.0);
}

TEST_F(ScriptTest, ModelClicksRunTheActionThroughTheTriggerOncePerInit) {
  Node* model = Node::Create("model");
  Node* camera = Node::Create("camera");
  // Looking along +z from in front of the model, one world unit per pixel of the default phone
  // (2340 pixels high), so the model's centre is under the screen's centre (540, 1170).
  camera->localPosition = {0, 0, -10};
  // The orthographic size is half the visible height, so 1170 spans the 2340 pixels at one unit
  // each.
  camera->AddComponent<engine::Camera>()->orthographicSize = 1170;
  // Added before the script runs, so the pointer check below can tell reuse from replacement.
  auto* existing = model->AddComponent<engine::BoxCollider>();
  Expose("model", model);
  Expose("camera", camera);
  // The first vector is the box's centre and the second its size. The call with a nil model must
  // do nothing; had its action been hooked up, clicks would jump to 100.
  Run(R"(
    clicks = 0
    HelperUtil.OnAddModelClick(model, camera, Vector3(0, 1, 0), Vector3(2, 2, 2), function() clicks = clicks + 1 end)
    HelperUtil.OnAddModelClick(model, camera, Vector3(0, 1, 0), Vector3(2, 2, 2), function() clicks = clicks + 1 end)
    HelperUtil.OnAddModelClick(nil, camera, Vector3(0, 0, 0), Vector3(1, 1, 1), function() clicks = 100 end)
  )");
  EXPECT_EQ(model->GetComponents<engine::BoxCollider>().size(), 1u);
  EXPECT_EQ(model->GetComponent<engine::BoxCollider>(), existing) << "the box collider is reused";
  EXPECT_EQ(existing->size, (engine::Vector3{2, 2, 2}));
  EXPECT_EQ(existing->center, (engine::Vector3{0, 1, 0}));
  EXPECT_EQ(camera->GetComponents<engine::PhysicsRaycaster>().size(), 1u);
  ASSERT_NE(model->GetComponent<engine::EventTrigger>(), nullptr);
  // The box is centred at y = 1 with height 2, so it covers 0 to 2. This click lands at 1.5, and
  // the next one at 2.5 misses.
  engine::EventSystem::Current().Click({540, 1170 + 1.5f});  // inside the box, above its centre
  EXPECT_EQ(Global("clicks"), "2") << "two inits, two entries, two runs per click";
  engine::EventSystem::Current().Click({540, 1170 + 2.5f});  // above the box
  EXPECT_EQ(Global("clicks"), "2");
}

TEST_F(ScriptTest, ShadersAreFoundByTheNamesTheEngineKnows) {
  // Built before the script runs, since this material is what makes the name 'Effects/Glow' known.
  engine::Material glow("Glow.mat", "Effects/Glow");
  // An unknown name gives nil instead of an error, so the script reads .name only on the two
  // shaders it expects to find.
  Run(R"(
    builtin = HelperUtil.LoadShader('UI/Default').name
    named = HelperUtil.LoadShader('Effects/Glow').name
    unknown = HelperUtil.LoadShader('Effects/Nowhere')
  )");
  EXPECT_EQ(Global("builtin"), "UI/Default");
  EXPECT_EQ(Global("named"), "Effects/Glow") << "a material's shader is known";
  EXPECT_EQ(Global("unknown"), "nil");
}

}  // namespace
}  // namespace sprout::testing
