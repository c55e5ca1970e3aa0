"""What delta updates save, measured with the real publisher and client against nginx on loopback:
- bytes moved by patches against whole files for (a) a 10 MB bundle with 1 % changed in ten places,
  (b) a script folder where one function of one script changed, (c) 2 000 files of which 100
  changed a little;
- `sprout publish --delta` against the same publish without deltas, and the extra time against
  `zstd --patch-from` (level 19, long matching) run on the same pairs, in the same run;
- the whole first start of the client with deltas against the same start with delta_updates off
  (--fast; bytes as nginx sent them).
SPROUT_BENCH_DELTA_FILES scales the file count of (c)."""
import json
import os
import random
import re
import subprocess
import sys
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../tests/startup/scripts"))
from startup_env import Fixture, check_up_to_date, stored_path  # noqa: E402

MIB = 1 << 20
FILES = int(os.environ.get("SPROUT_BENCH_DELTA_FILES", 2000))


def bundle(size, rng):
    """Bundle-like bytes: short runs from a small alphabet, somewhat compressible on their own."""
    out = bytearray()
    while len(out) < size:
        out += bytes([65 + rng.randrange(48)]) * (1 + rng.randrange(8))
    return bytes(out[:size])


def bundle_pair(rng):
    old = bundle(10 * MIB, rng)
    new = bytearray(old)
    spot = len(old) // 100 // 10
    for i in range(10):
        at = i * (len(old) // 10) + 4096
        new[at:at + spot] = bundle(spot, rng)
    return {"ab/level-bundle": old}, {"ab/level-bundle": bytes(new)}


def lua_function(i, rng):
    body = "".join("  local v%d = (a * %d + b) %% %d\n" % (j, rng.randrange(1000), 1 + rng.randrange(97))
                   for j in range(12))
    return "function M.f%d(a, b)\n%s  return v0 + v11\nend\n\n" % (i, body)


def script_pair(rng):
    old = {}
    for s in range(40):
        old["Lua/game/module%02d.lua" % s] = "local M = {}\n\n" + "".join(lua_function(i, rng) for i in range(20)) + "return M\n"
    new = dict(old)
    # One function of one script: its body changes, nothing else.
    text = new["Lua/game/module17.lua"]
    new["Lua/game/module17.lua"] = text.replace("function M.f9(a, b)\n", "function M.f9(a, b)\n  a = a + 1\n", 1)
    return old, new


def many_pair(rng):
    old = {"data/f%04d.bytes" % i: bundle(rng.randrange(4096, 20480), rng) for i in range(FILES)}
    new = dict(old)
    for rel in rng.sample(sorted(old), FILES // 20):
        data = bytearray(new[rel])
        at = rng.randrange(len(data) - 16)
        data[at:at + 16] = bytes(rng.randrange(256) for _ in range(16))
        new[rel] = bytes(data)
    return old, new


def read_list(path):
    with open(path, "rb") as f:
        return json.loads(zlib.decompress(f.read()))["node"]


class Scenario:
    """1.0.0 packaged in the app; 1.0.1 published on top of it with or without deltas."""

    def __init__(self, name, old, new):
        self.name = name
        self.fx = Fixture()
        self.fx.make_app("1.0.0")
        self.fx.publish(self.fx.write_content("1.0.0", old), "1.0.0", app=True, hotfix=True)
        self.content = self.fx.write_content("1.0.1", new)
        self.published = False
        self.nginx = None

    def publish(self, delta):
        start = time.monotonic()
        self.fx.publish(self.content, "1.0.1", base="1.0.0", replace=self.published,
                        extra=["--delta"] if delta else [])
        self.published = True
        return time.monotonic() - start

    def changed(self):
        """(stored path in 1.0.0, in 1.0.1, record) of every file whose MD5 changed, as published."""
        before = {r["name"]: r for r in read_list(os.path.join(self.fx.version_folder("1.0.0"), "server-version.bytes"))}
        for r in read_list(os.path.join(self.fx.version_folder("1.0.1"), "server-version.bytes")):
            old = before.get(r["name"])
            if old and old["md5"] != r["md5"]:
                yield (os.path.join(self.fx.version_folder("1.0.0"), stored_path(old)),
                       os.path.join(self.fx.version_folder("1.0.1"), stored_path(r)), r)

    def moved(self):
        """(whole bytes of the changed files, bytes a client holding the old ones moves, patches)."""
        delta_list = os.path.join(self.fx.version_folder("1.0.1"), "delta-list.bytes")
        patches = {r["name"]: r["patchSize"] for r in read_list(delta_list)} if os.path.exists(delta_list) else {}
        whole = moved = 0
        for _, new, record in self.changed():
            size = os.path.getsize(new)
            whole += size
            moved += patches.get(record["name"], size)
        return whole, moved, len(patches)

    def tool(self):
        """Seconds `zstd --patch-from` takes over the same changed pairs."""
        out = self.fx.path("tool.zst")
        start = time.monotonic()
        for old, new, _ in self.changed():
            subprocess.run(["zstd", "-q", "-f", "-19", "--long=27", "--patch-from=" + old, new, "-o", out], check=True,
                           stderr=subprocess.DEVNULL)
        return time.monotonic() - start

    def first_start(self, deltas):
        if not self.nginx:
            self.nginx = self.fx.start_nginx()
        self.fx.extra_settings["delta_updates"] = "true" if deltas else "false"
        maker_process, _ = self.fx.maker(self.nginx, "1.0.1")
        data = self.fx.path("data-%s" % ("delta" if deltas else "whole"))
        with open(self.fx.nginx_log) if os.path.exists(self.fx.nginx_log) else open(os.devnull) as f:
            before = len(f.readlines())
        start = time.monotonic()
        rc, out, err = self.fx.run(data, fast=True, frames=10**12)
        elapsed = time.monotonic() - start
        if rc != 0 or "quit after" not in out:
            raise SystemExit("client run failed (%s): %s" % (rc, (out + err)[-2000:]))
        problems = check_up_to_date(self.fx, data, "1.0.1")
        if problems:
            raise SystemExit("update incomplete: %s" % problems[:5])
        sent = 0
        with open(self.fx.nginx_log) as f:
            for line in f.readlines()[before:]:
                m = re.search(r'" \d+ (\d+)$', line.strip())
                sent += int(m.group(1)) if m else 0
        self.fx.stop(maker_process)
        return elapsed, sent

    def close(self):
        self.fx.close()


def main():
    rng = random.Random(26)
    scenarios = [("a) 10 MB bundle, 1 % changed", *bundle_pair(rng)),
                 ("b) 40 scripts, one function changed", *script_pair(rng)),
                 ("c) %d files, %d changed a little" % (FILES, FILES // 20), *many_pair(rng))]
    for title, old, new in scenarios:
        s = Scenario(title, old, new)
        try:
            plain = s.publish(False)
            delta = s.publish(True)
            tool = s.tool()
            whole, moved, patches = s.moved()
            print("%s: whole files %d bytes, with deltas %d bytes (%.2f %%, %d patches)"
                  % (title, whole, moved, 100.0 * moved / whole, patches))
            print("   publish: %.2f s plain, %.2f s with --delta; the deltas' %.2f s against zstd --patch-from %.2f s:"
                  " ratio %.2f" % (plain, delta, delta - plain, tool, (delta - plain) / tool))
            if title.startswith("b)"):
                continue
            with_deltas, bytes_delta = s.first_start(True)
            without, bytes_whole = s.first_start(False)
            print("   first start: %.2f s moving %d bytes with deltas, %.2f s moving %d bytes without: ratio %.2f"
                  % (with_deltas, bytes_delta, without, bytes_whole, with_deltas / without))
        finally:
            s.close()
    sys.stdout.flush()


if __name__ == "__main__":
    main()
