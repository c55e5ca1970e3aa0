-- The demo game: connects to the game server, exchanges a few protobuf messages, then quits.
local cjson = require("cjson")
local pb = require("pb")
local config = require("config")
local game = require("game.session")
local widgets = require("game.widgets")
local gameplay = require("game.gameplay")

function Main()
  Debuger.Log("demo: scripts running at content version " .. Singleton_GameInfo.Single.BuildVersion)
  assert(pb.load(require("proto.demo_pb")), "demo.proto descriptor did not load")
  AudioManager.Instance:PlayMusic("Music/loop.ogg", 0.5, 1, true)
  game.Start(config, cjson)
  local ok, err = pcall(widgets.Show)
  if not ok then Debuger.LogError("demo: widgets screen: " .. tostring(err)) end
  ok, err = pcall(gameplay.Show)
  if not ok then Debuger.LogError("demo: gameplay screen: " .. tostring(err)) end
end

-- Every button with a click sound lands here.
function OnButtonClick()
  AudioManager.Instance:PlaySound("Sound/click.wav", 1, 1)
end

function Update(deltaTime)
  gameplay.Tick()
  game.Tick(deltaTime)
end

function OnApplicationQuit()
  game.Finish("quit")
end
