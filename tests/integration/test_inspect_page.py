"""The inspector page in a real browser: the demo game runs with --inspect, headless Chromium opens
the page, and the test drives it over the DevTools protocol as a user would (tree, selection, a field
edit seen in the next picture, the console, the live log), then saves a screenshot of it."""
import asyncio
import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

sys.path.insert(0, "/usr/lib/python3/dist-packages")  # Debian's websockets, whatever python3 runs this
import websockets  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../inspect/scripts"))
from demo_game import DemoGame  # noqa: E402

SPROUT = os.environ["SPROUT"]
# Where the page's screenshot goes; docs/inspect.png is made with
# SPROUT_INSPECT_SCREENSHOT=$PWD/docs/inspect.png.
SCREENSHOT = os.path.abspath(os.environ.get("SPROUT_INSPECT_SCREENSHOT", "inspect.png"))
TITLE = "GameRoot/UIRoot/GameUILayer/Layers/WidgetsLayer/Title"


def wait_for_line(process, prefix, seconds=60):
    deadline = time.time() + seconds
    while time.time() < deadline:
        line = process.stdout.readline()
        if not line:
            raise AssertionError("%s ended before printing %r" % (process.args[:2], prefix))
        if line.startswith(prefix):
            return line[len(prefix):].strip()
    raise AssertionError("no %r line within %d s" % (prefix, seconds))


def status_of(url):
    try:
        with urllib.request.urlopen(url, timeout=10) as reply:
            return reply.status
    except urllib.error.HTTPError as e:
        return e.code


class DevTools:
    """One page target of the browser, spoken to over its DevTools WebSocket."""

    def __init__(self, ws):
        self.ws, self.next_id = ws, 0

    async def call(self, method, **params):
        self.next_id += 1
        await self.ws.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            reply = json.loads(await self.ws.recv())
            if reply.get("id") == self.next_id:
                assert "error" not in reply, (method, reply)
                return reply["result"]

    async def js(self, expression):
        result = await self.call("Runtime.evaluate", expression=expression, returnByValue=True, awaitPromise=True)
        assert "exceptionDetails" not in result, (expression, result["exceptionDetails"])
        return result["result"].get("value")

    async def until(self, expression, what, seconds=20):
        deadline = time.time() + seconds
        while time.time() < deadline:
            value = await self.js(expression)
            if value:
                return value
            await asyncio.sleep(0.1)
        raise AssertionError("the page never showed %s (%s)" % (what, expression))


# The page's own state, read in its global scope.
NODE_ID = """(() => { const find = (nodes, path) => { for (const n of nodes) { const p = path ? path + '/' + n.name : n.name;
  if (p === %r) return n.id; const f = find(n.children, p); if (f) return f; } return 0; };
  return find(state.roots || [], ''); })()"""
# A hash of the selected node's rectangle in the picture (inside the outline drawn round it).
RECT_PIXELS = """(() => { const c = document.getElementById("picture"); const [x, y, w, h] = state.rect;
  const d = c.getContext('2d').getImageData(x + 6, y + 6, w - 12, h - 12).data; let s = 0;
  for (let i = 0; i < d.length; i += 4) s = (s * 31 + d[i] + 7 * d[i + 1] + 13 * d[i + 2]) % 1000000007;
  return s; })()"""
PICTURES_DRAWN = "state.pictures"


async def drive(devtools_port, page_url):
    with urllib.request.urlopen("http://127.0.0.1:%d/json/list" % devtools_port, timeout=10) as reply:
        targets = [t for t in json.load(reply) if t["type"] == "page"]
    async with websockets.connect(targets[0]["webSocketDebuggerUrl"], max_size=None) as ws:
        page = DevTools(ws)
        await page.call("Emulation.setDeviceMetricsOverride", width=1400, height=1000, deviceScaleFactor=1, mobile=False)
        await page.call("Page.navigate", url=page_url)
        await page.until("document.getElementById('status') && document.getElementById('status').textContent === 'connected'",
                         "a connected socket")
        async def run(line):
            count = await page.js("document.querySelectorAll('.console-entry:not(.line)').length")
            await page.js("""(() => { const input = document.getElementById('console-input'); input.value = %s;
              input.dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter'})); return true; })()""" % json.dumps(line))
            await page.until("document.querySelectorAll('.console-entry:not(.line)').length > %d" % count, "an answer to " + line)
            return await page.js("""(() => { const e = document.querySelectorAll('.console-entry:not(.line)');
              const last = e[e.length - 1]; return [last.className, last.textContent]; })()""")
        # The tree shows the game's root, and the scripts' host once the update has handed over.
        await page.until("document.getElementById('tree').innerText.includes('GameRoot')", "GameRoot in the tree")
        await page.until("document.getElementById('tree').innerText.includes('LuaManager')", "the Lua manager")

        # The demo game gives up on its (absent) game server after 30 s; the console keeps it on.
        kind, text = await run('require("config").timeout_seconds = 1e9')
        assert "ok" in kind, (kind, text)
        # Its chase screen goes after 90 frames, leaving the widgets screen; the console cuts the
        # chase short, however slow the build's frames are.
        kind, text = await run('require("game.gameplay").frames = 80')
        assert "ok" in kind, (kind, text)
        await page.until("state.roots && !JSON.stringify(state.roots).includes('GameplayLayer')",
                         "the chase screen gone", 60)

        # Select the widgets screen's title through the tree: open its ancestors, click its row.
        title_id = await page.until(NODE_ID % TITLE, "the widgets title in the tree")
        await page.js("""(() => { const walk = (nodes) => nodes.some((n) => n.id === %d || (walk(n.children) && state.expanded.add(n.id)));
          walk(state.roots); drawTree(state.roots); return true; })()""" % title_id)
        await page.js("document.querySelector('.node[data-id=\"%d\"] > .label').click()" % title_id)
        await page.until("document.querySelector('#fields input[data-field=\"text\"]') !== null", "the title's text field")
        fields = await page.js("document.getElementById('fields').innerText")
        assert "Text" in fields and "fontSize" in fields and "activeSelf" in fields, fields

        # A field of the wrong type is refused with a reason.
        await page.js("""(() => { const input = document.querySelector('#fields input[data-field="fontSize"]');
          input.value = 'huge'; input.dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter'})); return true; })()""")
        refusal = await page.until("document.getElementById('edit-result').textContent", "the edit's answer")
        assert "takes a number" in refusal, refusal

        # The title's pixels before the edit, steady over two pictures.
        before = None
        for _ in range(10):
            drawn = await page.js(PICTURES_DRAWN)
            await page.until("%s > %d" % (PICTURES_DRAWN, drawn), "a new picture", 60)
            pixels = await page.js(RECT_PIXELS)
            if pixels == before:
                break
            before = pixels
        else:
            raise AssertionError("the title's pixels never held still")
        await page.js("""(() => { const input = document.querySelector('#fields input[data-field="text"]');
          input.value = 'INSPECTED ' + '#'.repeat(12); input.dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter'})); return true; })()""")
        await page.until("document.getElementById('edit-result').textContent === 'text set'", "the edit accepted")
        drawn = await page.js(PICTURES_DRAWN)
        await page.until("%s > %d" % (PICTURES_DRAWN, drawn + 1), "a picture after the edit", 60)
        after = await page.js(RECT_PIXELS)
        assert after != before, "the edited title drew as before"

        # A click on the picture picks the node the event system finds there (the middle of the
        # screen holds the widgets list, or one of its lines, as the list's glide left it); the tree
        # opens down to it.
        await page.js("""(() => { const c = document.getElementById('picture'); const b = c.getBoundingClientRect();
          c.dispatchEvent(new MouseEvent('click', {clientX: b.left + b.width / 2, clientY: b.top + b.height / 2}));
          return true; })()""")
        picked = await page.until("state.selected !== %d && state.selected" % title_id, "a node picked from the picture")
        path = await page.until("document.querySelector('#fields .path') && document.querySelector('#fields .path').textContent",
                                "the picked node's fields")
        assert path == "GameRoot/UIRoot/GameUILayer/Layers/WidgetsLayer/List" or \
            path.startswith("GameRoot/UIRoot/GameUILayer/Layers/WidgetsLayer/List/"), path
        assert await page.js("document.querySelector('.node[data-id=\"%d\"] > .label.selected') !== null" % picked)

        # The console: a value, an error, and a line the script logs after the page opened.
        kind, text = await run("return 1 + 1")
        assert "ok" in kind and text == "2", (kind, text)
        kind, text = await run('error("x")')
        assert "error" in kind and "x" in text and "stack traceback" in text, (kind, text)
        kind, text = await run('Debuger.LogError("logged from the page at " .. os.time())')
        assert "ok" in kind, (kind, text)
        await page.until("[...document.querySelectorAll('.log-line')].some((l) => l.textContent.includes('logged from the page at'))",
                         "the logged line in the log panel")
        # History: the arrow key brings the last line back.
        await page.js("document.getElementById('console-input').dispatchEvent(new KeyboardEvent('keydown', {key: 'ArrowUp'}))")
        assert (await page.js("document.getElementById('console-input').value")).startswith("Debuger.LogError")
        # Filtering by level hides the error line.
        await page.js("document.querySelector('.log-filter input[data-level=\"Error\"]').click()")
        assert await page.js("[...document.querySelectorAll('.log-line.Error')].every((l) => l.hidden)")
        await page.js("document.querySelector('.log-filter input[data-level=\"Error\"]').click()")

        await page.until("document.getElementById('figures-now').textContent.includes('frame')", "the frame figures")
        shot = await page.call("Page.captureScreenshot", format="png")
        png = base64.b64decode(shot["data"])
        return png


def not_blank(png):
    """Whether a PNG holds a picture rather than one colour: a flat image's rows inflate to a
    handful of distinct byte runs, a page with text and panels to thousands."""
    import struct
    import zlib
    assert png[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, width = 8, b"", 0
    while pos < len(png):
        length, kind = struct.unpack(">I4s", png[pos:pos + 8])
        if kind == b"IHDR":
            width = struct.unpack(">I", png[pos + 8:pos + 12])[0]
        if kind == b"IDAT":
            idat += png[pos + 8:pos + 8 + length]
        pos += 12 + length
    raw = zlib.decompress(idat)
    return width >= 800 and len(set(raw[i:i + 4] for i in range(0, len(raw) - 4, 7))) > 1000


def check_switches(game):
    """Off unless asked; refused for a release build unless forced."""
    plain = subprocess.run(game.run_args("--frames", "3", "--fast"), capture_output=True, text=True)
    assert plain.returncode == 0 and "inspector" not in plain.stdout, plain.stdout
    settings_path = os.path.join(game.app, "build_settings.json")
    with open(settings_path) as f:
        settings = json.load(f)
    with open(settings_path, "w") as f:
        json.dump(dict(settings, release="true"), f)
    try:
        refused = subprocess.run(game.run_args("--frames", "3", "--fast", "--inspect"), capture_output=True, text=True)
        assert refused.returncode == 2 and "refused for a release build" in refused.stderr, (refused.returncode, refused.stderr)
        assert "inspector at" not in refused.stdout, refused.stdout
        forced = subprocess.run(game.run_args("--frames", "3", "--fast", "--inspect", "--inspect-release"),
                                capture_output=True, text=True)
        assert forced.returncode == 0 and "sprout run: inspector at http://127.0.0.1:" in forced.stdout, forced.stdout
    finally:
        with open(settings_path, "w") as f:
            json.dump(settings, f)


def main():
    work = tempfile.mkdtemp(prefix="sprout_inspect_")
    game, processes = None, []
    try:
        game = DemoGame(SPROUT, work)
        check_switches(game)
        client = subprocess.Popen(game.run_args("--inspect"), stdout=subprocess.PIPE,
                                  stderr=open(os.path.join(work, "client.log"), "w"), text=True)
        processes.append(client)
        url = wait_for_line(client, "sprout run: inspector at ")
        assert url.startswith("http://127.0.0.1:") and "?token=" in url, url
        base = url.split("?")[0]
        assert status_of(base) == 403, "the page without the token"
        assert status_of(base + "?token=" + "0" * 32) == 403, "the page with a wrong token"
        assert status_of(url) == 200

        profile = os.path.join(work, "chromium")
        browser = subprocess.Popen(["chromium", "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
                                    "--remote-debugging-port=0", "--user-data-dir=" + profile, "about:blank"],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        processes.append(browser)
        deadline = time.time() + 30
        while not os.path.exists(os.path.join(profile, "DevToolsActivePort")):
            assert time.time() < deadline and browser.poll() is None, "chromium did not open its DevTools port"
            time.sleep(0.1)
        time.sleep(0.2)
        devtools_port = int(open(os.path.join(profile, "DevToolsActivePort")).read().split()[0])

        png = asyncio.run(drive(devtools_port, url))
        assert not_blank(png), "the screenshot is blank"
        with open(SCREENSHOT, "wb") as f:
            f.write(png)
        assert client.poll() is None, "the client stopped while the page was open"
        print("inspect page: ok (screenshot %s, %d bytes)" % (SCREENSHOT, len(png)))
    finally:
        if game:
            game.close()
        for p in reversed(processes):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
