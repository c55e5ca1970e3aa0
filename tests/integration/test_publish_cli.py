"""`sprout publish` end to end: publish a small content folder twice, serve the tree with nginx on
loopback and read it back with Python's own zlib, json, hashlib and zipfile."""
import hashlib
import io
import json
import os
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request
import zipfile
import zlib

SPROUT = os.environ["SPROUT"]


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def publish(*args):
    return subprocess.run([SPROUT, "publish", *args], capture_output=True, text=True)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_nginx(root, prefix):
    for _ in range(5):
        port = free_port()
        conf = os.path.join(prefix, "nginx.conf")
        temp = "".join(f"  {k}_temp_path {prefix}/{k};\n" for k in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"))
        write(conf, f"daemon off;\nmaster_process off;\npid {prefix}/nginx.pid;\nerror_log {prefix}/error.log;\n"
                    f"events {{ worker_connections 64; }}\nhttp {{\n  access_log off;\n{temp}"
                    f"  server {{ listen 127.0.0.1:{port}; root {root}; }}\n}}\n")
        proc = subprocess.Popen(["/usr/sbin/nginx", "-p", prefix, "-c", conf])
        for _ in range(200):
            if proc.poll() is not None:
                break
            try:
                socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
                return proc, port
            except OSError:
                time.sleep(0.025)
        proc.kill()
        proc.wait()
    sys.exit("nginx did not start")


def get(url, headers=None):
    req = urllib.request.Request(url, headers=headers or {})
    with urllib.request.build_opener(urllib.request.ProxyHandler({})).open(req) as reply:
        return reply.status, reply.read()


def file_list(data):
    doc = json.loads(zlib.decompress(data).decode("utf-8"))
    assert doc["length"] == len(doc["node"]), doc["length"]
    for record in doc["node"]:
        assert list(record) == ["name", "fName", "md5", "size", "level", "weight"], list(record)
        assert all(isinstance(v, str) for v in record.values()), record
    return {r["name"]: r for r in doc["node"]}


def main():
    with tempfile.TemporaryDirectory() as tmp:
        content, out, app = (os.path.join(tmp, n) for n in ("content", "server", "app"))
        write(f"{content}/Lua/main.lua", "print('v1')\n")
        write(f"{content}/Config/game_text.txt", '[{"strName":"HotFix_Text_1","strText":"Reading"}]')
        write(f"{content}/ab/ui", b"u" * 5000)
        write(f"{content}/ab/extra/boss", b"b" * 700)
        write(f"{app}/build_settings.json", '{"script_key":"K","script_iv":"V"}')

        assert publish("--content", content).returncode == 2
        bad = publish("--content", content, "--version", "../escape", "--out", out)
        assert bad.returncode == 1 and "version" in bad.stderr, bad.stderr
        assert not os.path.exists(os.path.join(tmp, "escape"))

        first = publish("--content", content, "--version", "1.0.0", "--out", out, "--app", app, "--hotfix",
                        "--bundle", "extra=ab/extra:2")
        assert first.returncode == 0, first.stderr
        assert "1.0.0" in first.stdout and "files listed" in first.stdout, first.stdout
        write(f"{content}/Lua/main.lua", "print('v2')\n")
        second = publish("--content", content, "--version", "1.0.1", "--out", out, "--app", app, "--hotfix",
                         "--base", "1.0.0", "--bundle", "extra=ab/extra:2", "--version-zip")
        assert second.returncode == 0, second.stderr
        again = publish("--content", content, "--version", "1.0.1", "--out", out)
        assert again.returncode == 1 and "exists" in again.stderr, again.stderr

        nginx, port = start_nginx(out, os.path.join(tmp, "nginx"))
        try:
            base = f"http://127.0.0.1:{port}/android/1.0.1/"
            status, data = get(base + "server-version.bytes")
            records = file_list(data)
            assert sorted(records) == ["Config/game_text", "Lua/main", "ab/ui"], sorted(records)
            for name, r in records.items():
                ext = os.path.splitext(r["fName"])[1]
                status, body = get(base + name + ext)
                assert hashlib.md5(body).hexdigest().upper() == r["md5"], name
            status, part = get(base + "ab/ui", {"Range": "bytes=4000-"})
            assert status == 206 and part == b"u" * 1000

            status, data = get(base + "ZipHotFix/zipbundle-list.bytes")
            hotfixes = json.loads(data)
            assert [(h["version"], int(h["rank"])) for h in hotfixes] == [("1.0.0", 100), ("1.0.1", 101)], hotfixes
            status, data = get(base + hotfixes[1]["fullName"])
            assert len(data) == int(hotfixes[1]["size"])
            with zipfile.ZipFile(io.BytesIO(data)) as z:
                assert z.testzip() is None
                assert sorted(z.namelist()) == ["Lua/", "Lua/main.bytes", "hotfix-version.bytes"], z.namelist()
                assert list(file_list(z.read("hotfix-version.bytes"))) == ["Lua/main"]

            status, data = get(base + "ZipBundle/zipbundle-version.bytes")
            bundle = json.loads(data)[0]
            assert (bundle["name"], bundle["fullName"], int(bundle["level"])) == ("extra", "ZipBundle/extra", 2)
            status, data = get(base + bundle["fullName"] + ".zip")
            with zipfile.ZipFile(io.BytesIO(data)) as z:
                assert z.read("extra/boss") == b"b" * 700
                assert list(file_list(z.read("zipload-version.bytes"))) == ["ab/extra/boss"]

            # The whole-version zip: the whole content even with --base, and only when asked for.
            status, data = get(base + "1.0.1.zip")
            assert status == 200, status
            with zipfile.ZipFile(io.BytesIO(data)) as z:
                assert file_list(z.read("hotfix-version.bytes")) == records
                for name, r in records.items():
                    body = z.read(name + os.path.splitext(r["fName"])[1])
                    assert hashlib.md5(body).hexdigest().upper() == r["md5"], name
            try:
                get(f"http://127.0.0.1:{port}/android/1.0.0/1.0.0.zip")
                raise AssertionError("1.0.0 was published without --version-zip, yet has one")
            except urllib.error.HTTPError as e:
                assert e.code == 404, e.code
        finally:
            nginx.terminate()
            nginx.wait()

        streaming = os.path.join(app, "StreamingAssets")
        with open(os.path.join(streaming, "server-version.bytes"), "rb") as f:
            assert sorted(file_list(f.read())) == ["Config/game_text", "ab/ui"]
        with open(os.path.join(streaming, "lua-version.bytes"), "rb") as f:
            scripts = file_list(f.read())
        assert subprocess.run(["unzip", "-t", "-q", os.path.join(streaming, "Lua.zip")]).returncode == 0
        with zipfile.ZipFile(os.path.join(streaming, "Lua.zip")) as z:
            assert hashlib.md5(z.read("main.bytes")).hexdigest().upper() == scripts["Lua/main"]["md5"]

        # Signed statements: the sequence and the expiry given on the command line, checked there.
        keys = os.path.join(tmp, "keys")
        assert subprocess.run([SPROUT, "keygen", "--out", keys], capture_output=True).returncode == 0
        key = os.path.join(keys, "content-sign-key.pem")
        signed = ["--content", content, "--out", out, "--hotfix", "--sign-key", key]
        for bad_args in (["--sequence", "12x"], ["--sequence", "-3"], ["--expires-in", "30"], ["--expires-in", "0d"]):
            refused = publish("--version", "2.0.0", *signed, *bad_args)
            assert refused.returncode == 2 and bad_args[0] in refused.stderr, (bad_args, refused.stderr)
        unsigned = publish("--content", content, "--version", "2.0.0", "--out", out, "--sequence", "5")
        assert unsigned.returncode == 2 and "--sign-key" in unsigned.stderr, unsigned.stderr
        assert not os.path.exists(os.path.join(out, "android/2.0.0"))
        made = publish("--version", "2.0.0", *signed, "--sequence", "5000", "--expires-in", "2d", "--version-zip")
        assert made.returncode == 0 and "as publish 5000" in made.stdout, (made.stdout, made.stderr)
        with open(os.path.join(out, "android/2.0.0/ZipHotFix/zipbundle-list.bytes.sig")) as f:
            statement = dict(line.split(" ", 1) for line in f.read().splitlines())
        assert statement["role"] == "hotfix-list" and statement["version"] == "2.0.0", statement
        assert statement["sequence"] == "5000", statement
        assert abs(int(statement["expires"]) - (time.time() + 2 * 86400)) < 600, statement
        with open(os.path.join(out, "android/2.0.0/2.0.0.zip.sig")) as f:
            statement = dict(line.split(" ", 1) for line in f.read().splitlines())
        with open(os.path.join(out, "android/2.0.0/2.0.0.zip"), "rb") as f:
            zip_sha256 = hashlib.sha256(f.read()).hexdigest()
        assert (statement["role"], statement["version"], statement["sequence"]) == ("version-zip", "2.0.0", "5000")
        assert statement["sha256"] == zip_sha256, statement
        lower = publish("--version", "2.0.1", *signed, "--base", "2.0.0", "--sequence", "4999")
        assert lower.returncode == 1 and "not above the base's (5000)" in lower.stderr, lower.stderr
    print("publish CLI: ok")


main()
