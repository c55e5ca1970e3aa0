"""The time from a script file's write to its new code running, in a real `sprout run --watch` at
its paced 60 frames per second: the game logs each new value the module returns, and the time is
taken from just before the write to the arrival of that line. One module saved in place, one saved
by an editor's write-then-rename, and fifty modules rewritten at once.
SPROUT_BENCH_RELOADS sets the saves per kind (default 40)."""
import os
import random
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../tests/startup/scripts"))
from client_lines import ClientLines  # noqa: E402
from startup_env import Fixture  # noqa: E402

RELOADS = int(os.environ.get("SPROUT_BENCH_RELOADS", 40))
MANY = 50
GOAL_MS = 100

MAIN_LUA = r"""
local probe = require("game.probe")
local many = {}
for i = 1, %(many)d do many[i] = require(string.format("game.many.m%%02d", i)) end
local shown = {}
local function show(what, value)
  if shown[what] ~= value then shown[what] = value; Debuger.Log("bench: " .. what .. " " .. value) end
end
function Main() end
function Update()
  show("probe", tostring(probe.Value()))
  local sum = 0
  for _, m in ipairs(many) do sum = sum + m.Value() end
  show("many", tostring(sum))
end
"""


def module(value):
    return "return { Value = function() return %d end }\n" % value


def save(path, text, via_rename):
    target = path + ".saving" if via_rename else path
    with open(target, "w") as f:
        f.write(text)
    if via_rename:
        os.replace(target, path)


def summary(name, times_ms):
    times_ms = sorted(times_ms)
    p90 = times_ms[int(0.9 * (len(times_ms) - 1))]
    print("%-28s %3d saves: median %5.1f ms, p90 %5.1f ms, max %5.1f ms (goal under %d ms for one module)"
          % (name, len(times_ms), statistics.median(times_ms), p90, times_ms[-1], GOAL_MS))
    return statistics.median(times_ms)


def main():
    fx = Fixture()
    client = None
    try:
        fx.make_app("1.0.0")
        fx.publish(fx.write_content("1.0.0", {}), "1.0.0", app=True, hotfix=True)
        fx.start_maker(fx.start_nginx(), "1.0.0")
        src = fx.path("src")
        os.makedirs(os.path.join(src, "game/many"))
        with open(os.path.join(src, "Main.lua"), "w") as f:
            f.write(MAIN_LUA % {"many": MANY})
        probe = os.path.join(src, "game/probe.lua")
        save(probe, module(0), False)
        many = [os.path.join(src, "game/many/m%02d.lua" % i) for i in range(1, MANY + 1)]
        for path in many:
            save(path, module(0), False)

        client = ClientLines(fx.client_args(fx.path("data"), frames=10 ** 7) + ["--watch", src])
        client.wait_for(r"bench: probe 0$", timeout=60)
        value = 0
        medians = []
        for name, via_rename in (("one module, saved in place", False), ("one module, write-then-rename", True)):
            times = []
            for _ in range(RELOADS):
                value += 1
                mark = client.mark()
                written = time.monotonic()
                save(probe, module(value), via_rename)
                arrived, _ = client.wait_for(r"bench: probe %d$" % value, mark)
                times.append((arrived - written) * 1000)
                # Past the quiet spell, so each save is a burst of its own; at no fixed point of a frame.
                time.sleep(0.12 + random.random() / 60)
            medians.append(summary(name, times))
        times = []
        for round_ in range(1, max(RELOADS // 4, 1) + 1):
            mark = client.mark()
            written = time.monotonic()
            for path in many:
                save(path, module(round_), False)
            arrived, _ = client.wait_for(r"bench: many %d$" % (MANY * round_), mark)
            times.append((arrived - written) * 1000)
            time.sleep(0.12 + random.random() / 60)
        summary("fifty modules at once", times)
        print("script reload: one module %s the %d ms goal" % ("within" if max(medians) < GOAL_MS else "OVER", GOAL_MS))
    finally:
        if client:
            client.stop()
        fx.close()


if __name__ == "__main__":
    main()
