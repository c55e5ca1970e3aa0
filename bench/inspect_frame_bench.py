"""The inspector's cost to the game: the demo client at its real 60 frames per second, in three
modes side by side:
- plain `sprout run`;
- `--inspect` with no page open;
- `--inspect` with a page open that does what the real page does (asks for the next picture as
  soon as one arrives, keeps a node selected so its fields refresh, takes the log and figures).
Each mode runs twice, for SHORT and for LONG frames (--frames); the difference of the two runs'
game times (which the loop adds up from the real length of each paced frame) over the difference
of their frames is the frame time at 60 fps without the start-up, and the same difference of their
CPU times (all threads, from wait4) is the CPU the client spends per frame. The goal: a connected page makes frames at most 5 % longer.
SPROUT (default build/release/sprout), SPROUT_BENCH_SECONDS (default 10: LONG - SHORT frames / 60)
and SPROUT_BENCH_ROUNDS (default 2; the best round counts) tune it."""
import asyncio
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading

import websockets

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests/inspect/scripts"))
from demo_game import DemoGame  # noqa: E402

SPROUT = os.environ.get("SPROUT", os.path.join(ROOT, "build/release/sprout"))
SECONDS = float(os.environ.get("SPROUT_BENCH_SECONDS", 10))
ROUNDS = int(os.environ.get("SPROUT_BENCH_ROUNDS", 2))
SHORT = 240
LONG = SHORT + int(60 * SECONDS)
TITLE = "GameRoot/UIRoot/GameUILayer/Layers/WidgetsLayer/Title"


class Page(threading.Thread):
    """A page on the inspector's socket, as busy as the real one."""

    def __init__(self, url):
        super().__init__(daemon=True)
        base, token = url.split("/?token=")
        self.address = base.replace("http://", "ws://") + "/ws?token=" + token
        self.pictures = 0
        self.stop = False

    def run(self):
        try:
            asyncio.run(self.talk())
        except websockets.ConnectionClosed:
            pass  # the client's run ended

    async def talk(self):
        async with websockets.connect(self.address, max_size=None) as ws:
            await ws.send(json.dumps({"op": "snapshot"}))
            selected = False
            while not self.stop:
                try:
                    message = json.loads(await asyncio.wait_for(ws.recv(), 1))
                except asyncio.TimeoutError:
                    continue
                if message["type"] == "tree" and not selected:
                    node = find(message["roots"], TITLE)
                    if node:
                        await ws.send(json.dumps({"op": "select", "id": node}))
                        selected = True
                elif message["type"] == "snapshot":
                    self.pictures += 1
                    await ws.send(json.dumps({"op": "snapshot"}))


def find(nodes, path, prefix=""):
    for node in nodes:
        here = prefix + "/" + node["name"] if prefix else node["name"]
        if here == path:
            return node["id"]
        found = find(node["children"], path, here)
        if found:
            return found
    return 0


def run_client(game, mode, frames):
    """Game seconds, CPU seconds (all threads) and pictures the page got, for one run."""
    args = game.run_args("--frames", str(frames), *(["--inspect"] if mode != "plain" else []))
    client = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    page = None
    if mode != "plain":
        url = client.stdout.readline().split("inspector at ")[1].strip()
        if mode == "page":
            page = Page(url)
            page.start()
    out = client.stdout.read()
    _, status, usage = os.wait4(client.pid, 0)
    game = float(re.search(r"after %d frames \(([0-9.]+) s of game time\)" % frames, out).group(1))
    client.returncode = os.waitstatus_to_exitcode(status)
    assert client.returncode == 0, (mode, frames, client.returncode)
    if page:
        page.stop = True
        page.join(5)
    return game, usage.ru_utime + usage.ru_stime, page.pictures if page else 0


def measure(game, mode):
    short, long = run_client(game, mode, SHORT), run_client(game, mode, LONG)
    frames = LONG - SHORT
    return {"frame_ms": (long[0] - short[0]) * 1000 / frames, "cpu_ms": (long[1] - short[1]) * 1000 / frames,
            "pictures_per_s": (long[2] - short[2]) / ((long[0] - short[0]) or 1)}


def main():
    work = tempfile.mkdtemp(prefix="sprout_inspect_bench_")
    game = None
    try:
        game = DemoGame(SPROUT, work)
        runs = {"plain": [], "idle": [], "page": []}
        for _ in range(ROUNDS):
            for mode in runs:
                runs[mode].append(measure(game, mode))
        best = {mode: min(results, key=lambda r: r["frame_ms"]) for mode, results in runs.items()}
        print("inspect_frame_bench: demo client at 60 fps, frames %d vs %d, %d round(s), best round per mode"
              % (SHORT, LONG, ROUNDS))
        for mode, results in runs.items():
            print("  %-6s frame %.3f ms (rounds: %s), CPU %.3f ms/frame%s" % (
                mode, best[mode]["frame_ms"], ", ".join("%.3f" % r["frame_ms"] for r in results),
                best[mode]["cpu_ms"], ", %.2f pictures/s" % best[mode]["pictures_per_s"] if mode == "page" else ""))
        for mode in ("idle", "page"):
            print("  %s vs plain: frame time %+.1f %%, CPU per frame %+.3f ms%s" % (
                mode, (best[mode]["frame_ms"] / best["plain"]["frame_ms"] - 1) * 100,
                best[mode]["cpu_ms"] - best["plain"]["cpu_ms"], " (goal: frame time at most +5 %)" if mode == "page" else ""))
    finally:
        if game:
            game.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
