"""`sprout demo --watch DIR`: both starts run the game from the plain sources in DIR, and a module
saved while the first start plays is reloaded in place: the session, which holds the module from
its first require, reports the new text."""
import os
import re
import shutil
import subprocess
import tempfile
import time

SPROUT = os.environ["SPROUT"]
SOURCE = os.environ["SPROUT_SOURCE_DIR"]


def main():
    work = tempfile.mkdtemp(prefix="sprout-demo-watch-")
    try:
        src = os.path.join(work, "src")
        shutil.copytree(os.path.join(SOURCE, "examples/demo/content/base/Lua"), src)
        missing = subprocess.run([SPROUT, "demo", "--work", os.path.join(work, "w0"), "--watch", os.path.join(work, "nowhere")],
                                 capture_output=True, text=True)
        assert missing.returncode == 2 and "--watch" in missing.stderr, (missing.returncode, missing.stderr)

        demo = subprocess.Popen([SPROUT, "demo", "--work", os.path.join(work, "w"), "--watch", src],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        log = os.path.join(work, "w", "first-start.log")
        deadline = time.time() + 120
        while time.time() < deadline and demo.poll() is None:
            # Main has run, so the session holds the banner module by now.
            text = open(log, errors="replace").read() if os.path.exists(log) else ""
            if "script reload: watching" in text and "demo: scripts running" in text:
                break
            time.sleep(0.02)
        else:
            raise AssertionError("the first start never watched the folder:\n" + demo.communicate()[0])
        with open(os.path.join(src, "game/banner.lua"), "w") as f:
            f.write('return { Text = function() return "Sprout demo, saved while it ran" end }\n')
        out = demo.communicate(timeout=300)[0]
        assert demo.returncode == 0 and "sprout demo: OK" in out, out
        first = re.search(r'first start .*\("([^"]*)"\)', out)
        assert first and first.group(1) == "Sprout demo, saved while it ran", out
        assert "script reload: game.banner" in open(log, errors="replace").read()
        # The second start reads the saved file from the start.
        second = re.search(r'second start .*\("([^"]*)"\)', out)
        assert second and second.group(1) == "Sprout demo, saved while it ran", out
        print("demo watch: ok")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
