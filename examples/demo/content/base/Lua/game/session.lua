-- One session with the game server: hello, a few protobuf greetings echoed back, bye.
local pb = require("pb")
local protocol = require("game.protocol")
local banner = require("game.banner")
local background = require("game.background")
local gameplay = require("game.gameplay")

local session = { sent = 0, received = 0, welcomed = false, finished = false, elapsed = 0, gameTime = 0,
  tip = "not loaded", motd = "not loaded", exact = true }
local config, cjson
local network

-- The music track and how it plays: a long one is decoded as it plays.
local function music()
  local am = AudioManager.Instance
  local channel = am and am.curMusicMgr
  if not channel or not channel.clip then return "none" end
  return string.format("%s, %.1f s, %s", am.curMusicPath, channel.clip.length,
    channel.streaming and "streamed" or "decoded whole")
end

local function summary(reason)
  return {
    reason = reason,
    content_version = Singleton_GameInfo.Single.BuildVersion,
    banner = banner.Text(),
    messages_sent = session.sent,
    messages_received = session.received,
    welcomed = session.welcomed,
    exact_64bit_ids = session.exact,
    bundle_text = session.tip,
    motd = session.motd,
    background = background.state,
    background_text = background.text,
    gameplay = gameplay.state,
    music = music(),
  }
end

function session.Finish(reason)
  if session.finished then return end
  session.finished = true
  local file = io.open(ResourcesUtil.LOCAL_RES_PATH .. "demo-summary.json", "w")
  if file then
    file:write(cjson.encode(summary(reason)))
    file:close()
  end
end

local function send(id, body)
  network:SendLuaMessage(id, body)
  session.sent = session.sent + 1
end

local function greeting(index)
  return pb.encode("demo.Greeting", {
    player = "sprout",
    player_id = 9007199254740993LL + index, -- above 2^53: 64-bit integers end to end
    content_version = Singleton_GameInfo.Single.BuildVersion,
    bag = { { name = "seed", count = index, rarity = "RARE" }, { name = "leaf", count = 2 * index } },
    stats = { level = index, gold = 100 * index },
  })
end

local function onReceive(id, body)
  session.received = session.received + 1
  if id == protocol.Welcome then
    session.welcomed = true
    Debuger.Log("demo: " .. body)
    for i = 1, protocol.Greetings do send(protocol.Greeting, greeting(i)) end
  elseif id == protocol.Greeting then
    OnButtonClick() -- a tick for every greeting that comes back
    local g = pb.decode("demo.Greeting", body)
    -- Beyond 2^53 the id comes back as its decimal text.
    local expected = tostring(9007199254740993LL + g.bag[1].count):gsub("LL$", "")
    if tostring(g.player_id) ~= expected then session.exact = false end
    Debuger.Log(string.format("demo: greeting back: %s #%s, %d items, level %d", g.player,
      tostring(g.player_id), #g.bag, g.stats.level))
    -- Two seconds of game time for the music before saying goodbye.
    if session.received == protocol.Greetings + 1 then session.byeAt = session.gameTime + 2 end
  end
end

-- The game says bye once the greetings are back, the music has played and the background bundle is in.
local function byeWhenDone()
  if session.byeAt and session.gameTime >= session.byeAt and background.done and not session.byeSent then
    session.byeSent = true
    send(protocol.Bye, "")
  end
end

local function onNetEvent(code, text)
  Debuger.Log("demo: network event " .. code .. " " .. text)
  if code == protocol.Connect then
    send(protocol.Hello, "sprout demo")
  elseif code == protocol.ConnectClose or code == protocol.ConnectFail then
    session.Finish(code == protocol.ConnectClose and "closed" or "connect failed")
    HelperUtil.OnColseGame()
  end
end

-- A text asset from a bundle, and a data file from the data folder or the package.
local function loadContent()
  ResourceManager.LoadTextAsset("Text/Tips.txt", function(asset)
    if asset then session.tip = (asset.text:gsub("%s+$", "")) end
  end)
  ResourceManager.LoadFileInfo("data/motd.txt", function(bytes)
    if bytes then session.motd = cjson.decode(bytes).motd end
  end)
end

function session.Start(settings, json)
  config, cjson = settings, json
  local ok, err = pcall(loadContent)
  if not ok then Debuger.LogError("demo: content did not load: " .. tostring(err)) end
  ok, err = pcall(background.Start)
  if not ok then Debuger.LogError("demo: background bundle did not start: " .. tostring(err)) end
  network = NetworkManager.Instance
  network:SetOnReceiveFunc(onReceive)
  network:SetOnNetEventFunc(onNetEvent)
  network:SendWebConnect(config.game_server)
end

-- A server that never answers must not keep the demo running for ever. Its answer comes in real
-- time, whatever game time a frame stands for (a --fast frame is 1/60 s), so the wait is timed by
-- the clock.
function session.Tick(deltaTime)
  if not config then return end
  session.gameTime = session.gameTime + deltaTime
  byeWhenDone()
  session.started = session.started or HelperUtil.GetMilliSecond()
  session.elapsed = (HelperUtil.GetMilliSecond() - session.started) / 1000
  if not session.finished and session.elapsed > config.timeout_seconds then
    session.Finish("timeout")
    HelperUtil.OnColseGame()
  end
end

return session
