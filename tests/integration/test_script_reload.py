"""`sprout run --watch DIR` against a real run: the game's scripts come from DIR and are reloaded as
they are saved, between frames. A changed body gives the new result; a syntax error or an error
while the new chunk runs keeps the old module, is logged with file and line and shows on the
performance overlay until the next good reload; a file first required after a reload loads, in a
folder made while the game runs; a deleted file keeps its module; OnReload hears the names; fifty
files rewritten at once give one reload."""
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.environ.get("SPROUT_SOURCE_DIR", "."), "tests/startup/scripts"))
from client_lines import ClientLines  # noqa: E402
from startup_env import SPROUT, Fixture  # noqa: E402

MANY = 50

# Logs each value the game sees when it changes, so the test reads what the running code returns.
MAIN_LUA = r"""
local probe = require("game.probe")
local many = {}
for i = 1, %(many)d do many[i] = require(string.format("game.many.m%%02d", i)) end
local stop = "%(stop)s"
local overlay, seen = nil, {}

local function show(what, value)
  if seen[what] ~= value then
    seen[what] = value
    Debuger.Log("reload-test: " .. what .. " " .. value)
  end
end

function Main()
  overlay = FPSDisplay.Create(UIManager.Single.GuideLayer.UIParent)
end

function Update()
  local ok, value = pcall(probe.Value)
  show("probe", ok and tostring(value) or ("failed " .. tostring(value)))
  local sum = 0
  for _, m in ipairs(many) do sum = sum + m.Value() end
  show("many", tostring(sum))
  if overlay then show("overlay", overlay:DisplayData():match("Reload error: [^\n]*") or "clear") end
  local f = io.open(stop)
  if f then f:close(); HelperUtil.OnColseGame() end
end

function OnReload(names)
  table.sort(names)
  Debuger.Log("reload-test: OnReload " .. #names .. " " .. table.concat(names, ","))
end
"""


def write(path, text, via_rename=False):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    target = path + ".saving" if via_rename else path
    with open(target, "w") as f:
        f.write(text)
    if via_rename:
        os.replace(target, path)


def module(value):
    return "return { Value = function() return %s end }\n" % value


def main():
    fx = Fixture()
    client = None
    try:
        fx.make_app("1.0.0")
        # The published game would quit at once: the watched folder's Main.lua stands in for it.
        fx.publish(fx.write_content("1.0.0", {}), "1.0.0", app=True, hotfix=True)
        content = fx.start_nginx()
        fx.start_maker(content, "1.0.0")
        src = fx.path("src")
        stop = fx.path("stop")
        probe = os.path.join(src, "game/probe.lua")
        write(os.path.join(src, "Main.lua"), MAIN_LUA % {"many": MANY, "stop": stop})
        write(probe, module(1))
        many = [os.path.join(src, "game/many/m%02d.lua" % i) for i in range(1, MANY + 1)]
        for path in many:
            write(path, module(0))

        missing = subprocess.run([SPROUT, "run", "--app", fx.app, "--data", fx.path("d0"), "--watch", fx.path("nowhere")],
                                 capture_output=True, text=True)
        assert missing.returncode == 2 and "--watch" in missing.stderr, (missing.returncode, missing.stderr)

        client = ClientLines(fx.client_args(fx.path("data"), frames=100000) + ["--watch", src])
        client.wait_for(r"script reload: watching " + re.escape(os.path.realpath(src)))
        client.wait_for(r"reload-test: probe 1$")
        client.wait_for(r"reload-test: overlay clear$")

        # An editor's save: written beside, renamed over. One reload, for the one module.
        mark = client.mark()
        write(probe, module(2), via_rename=True)
        client.wait_for(r"reload-test: probe 2$", mark)
        client.wait_for(r"reload-test: OnReload 1 game.probe$", mark)

        # A syntax error: logged with file and line, the old code runs on, the overlay shows it.
        mark = client.mark()
        write(probe, "return { Value = function() return 3 end\n")
        error_line = client.wait_for(r"script reload: ", mark)[1]
        assert re.search(re.escape(os.path.realpath(probe)) + r":\d+: .*keeps its old code", error_line), error_line
        client.wait_for(r"reload-test: overlay Reload error: .*probe\.lua:\d+:", mark)

        # An error while the new chunk runs: the old module stays too, and the overlay shows the new error.
        mark = client.mark()
        write(probe, "local x = 1\nerror('broken at load')\n" + module(3))
        error_line = client.wait_for(r"script reload: ", mark)[1]
        assert re.search(re.escape(os.path.realpath(probe)) + r":2: broken at load", error_line), error_line
        client.wait_for(r"reload-test: overlay Reload error: .*probe\.lua:2: broken at load", mark)

        # The next good reload clears the overlay's error.
        mark = client.mark()
        write(probe, module(4))
        client.wait_for(r"reload-test: probe 4$", mark)
        client.wait_for(r"reload-test: overlay clear$", mark)
        seen = client.since(0)
        assert not [line for line in seen if "reload-test: probe 3" in line], "a failed reload's code ran"
        probe_reloads = [line for line in seen if line.endswith("OnReload 1 game.probe")]
        assert len(probe_reloads) == 2, probe_reloads  # the good saves only

        # A file in a folder made while the game runs, not required yet: nothing is reloaded; once
        # the probe requires it, it loads, and its folder is watched from then on.
        mark = client.mark()
        later = os.path.join(src, "game/extra/later.lua")
        write(later, module("'later-1'"))
        write(probe, "return { Value = function() return require('game.extra.later').Value() end }\n")
        client.wait_for(r"reload-test: probe later-1$", mark)
        mark = client.mark()
        write(later, module("'later-2'"))
        client.wait_for(r"reload-test: probe later-2$", mark)
        client.wait_for(r"reload-test: OnReload 1 game.extra.later$", mark)

        # A deleted file keeps its module: the probe still reaches it after the deletion is seen.
        mark = client.mark()
        os.remove(later)
        write(probe, "return { Value = function() return 'kept ' .. require('game.extra.later').Value() end }\n")
        client.wait_for(r"reload-test: probe kept later-2$", mark)
        client.wait_for(r"reload-test: OnReload 1 game.probe$", mark)

        # Fifty files rewritten at once, as a checkout lands them over a few frames: one reload of
        # all fifty.
        for path in many:
            write(path + ".next", module(1))
        mark = client.mark()
        for path in many:
            os.replace(path + ".next", path)
            time.sleep(0.001)
        client.wait_for(r"reload-test: many %d$" % MANY, mark)
        time.sleep(1.0)
        reloads = [line for line in client.since(mark) if "reload-test: OnReload" in line]
        assert len(reloads) == 1, reloads
        names = ",".join("game.many.m%02d" % i for i in range(1, MANY + 1))
        assert reloads[0].endswith("OnReload %d %s" % (MANY, names)), reloads[0]

        write(stop, "")
        rc = client.process.wait(30)
        out = client.process.stdout.read()
        assert rc == 0 and "sprout run: quit after" in out, (rc, out)
        print("script reload: ok")
    finally:
        if client:
            client.stop()
        fx.close()


if __name__ == "__main__":
    main()
