"""Whole first starts of the real client against nginx on loopback, divided by whole runs of plain
download tools fetching the same files in the same run:
- 2 000 files / 200 MiB of mixed random sizes, --fast: 1 connection vs `wget -i`, 8 vs
  `curl --parallel --parallel-max 8`;
- 20 000 files / 200 MB: the same two ratios;
- the 2 000 files at the real 60 frames per second with 8 connections (frames per file);
- behind a proxy that delays every response by 50 ms: 1 and 8 connections vs curl with 8;
- the peak memory one 100 MiB file and one 100 MiB hot-fix zip add to the idle client.
SPROUT_BENCH_FILES, SPROUT_BENCH_MANY_FILES and SPROUT_BENCH_PROXY_FILES scale the file counts;
SPROUT_BENCH_SIGNED=1 signs every publish and gives the app the public key (signed statements and a
sha256 per file)."""
import asyncio
import os
import random
import re
import shutil
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../tests/startup/scripts"))
from startup_env import SPROUT, Fixture, check_up_to_date  # noqa: E402

MIB = 1 << 20
FILES = int(os.environ.get("SPROUT_BENCH_FILES", 2000))
MANY_FILES = int(os.environ.get("SPROUT_BENCH_MANY_FILES", 20000))
# One connection behind the proxy waits 50 ms per file: 2 000 of them would take minutes alone.
PROXY_FILES = int(os.environ.get("SPROUT_BENCH_PROXY_FILES", 500))
PROXY_DELAY = 0.05


def signing_key(fx):
    """A new key pair of `sprout keygen`; the app trusts its public half. The private key's path."""
    subprocess.run([SPROUT, "keygen", "--out", fx.path("keys")], check=True, capture_output=True)
    with open(fx.path("keys", "content-public-key.txt")) as f:
        fx.content_key = f.read().strip()
    return fx.path("keys", "content-sign-key.pem")


def mixed_sizes(count, total, seed):
    """count sizes of a log-normal spread (about 1:20 between the small and the large) adding up to total."""
    rng = random.Random(seed)
    raw = [rng.lognormvariate(0, 1.0) for _ in range(count)]
    scale = total / sum(raw)
    sizes = [max(1, int(r * scale)) for r in raw]
    sizes[0] += total - sum(sizes)
    return sizes


class Site:
    """A published update of `files` (relative path: bytes) over version 1.0.0, its nginx and maker."""

    def __init__(self, files, hotfix=False, content_url=None):
        self.fx = Fixture()
        key = signing_key(self.fx) if os.environ.get("SPROUT_BENCH_SIGNED") == "1" else None
        self.fx.make_app("1.0.0")
        self.fx.publish(self.fx.write_content("1.0.0", {}), "1.0.0", app=True, hotfix=True, sign_key=key)
        self.fx.publish(self.fx.write_content("1.0.1", files), "1.0.1", hotfix=hotfix, base="1.0.0", sign_key=key)
        self.files = list(files)
        self.nginx = self.fx.start_nginx()
        self.content = content_url(self.nginx) if content_url else self.nginx
        self.maker = self.fx.start_maker(self.content, "1.0.1", policy=0)
        self.data = self.fx.path("data")

    def close(self):
        self.fx.close()

    def fresh(self):
        shutil.rmtree(self.data, ignore_errors=True)
        if os.path.exists(self.data + ".settings.json"):
            os.remove(self.data + ".settings.json")

    def client(self, connections, fast=True, fresh=True):
        """One whole client run: (seconds, frames, peak RSS in bytes)."""
        if fresh:
            self.fresh()
        os.environ["SPROUT_DOWNLOAD_CONNECTIONS"] = str(connections)
        self.fx.write_build_settings(self.maker)
        log, peak = self.fx.path("client.out"), self.fx.path("client.peak")
        # Measured by time(1): a child forked from this large Python process would count its pages.
        command = ["/usr/bin/time", "-f", "%M", "-o", peak] + self.fx.client_args(self.data, fast=fast, frames=10**12)
        with open(log, "w") as out:
            start = time.monotonic()
            status = subprocess.run(command, stdout=out, stderr=subprocess.STDOUT).returncode
            elapsed = time.monotonic() - start
        text = open(log, errors="replace").read()
        m = re.search(r"quit after (\d+) frames", text)
        if status != 0 or not m:
            raise SystemExit("client run failed (%s): %s" % (status, text[-2000:]))
        problems = check_up_to_date(self.fx, self.data, "1.0.1")
        if problems:
            raise SystemExit("update incomplete: %s" % problems[:5])
        return elapsed, int(m.group(1)), int(open(peak).read().split()[-1]) * 1024

    def urls(self, base=None):
        return [(base or self.content) + "android/1.0.1/" + rel for rel in self.files]

    def wget(self):
        listing = self.fx.path("urls.txt")
        with open(listing, "w") as f:
            f.write("".join(u + "\n" for u in self.urls()))
        return self.tool(["wget", "-q", "-i", listing])

    def curl(self, base=None, parallel=8):
        config = self.fx.path("curl.cfg")
        with open(config, "w") as f:
            for i, url in enumerate(self.urls(base)):
                f.write('url = "%s"\noutput = "f%d"\n' % (url, i))
        return self.tool(["curl", "--silent", "--show-error", "--no-progress-meter", "--fail", "--parallel", "--parallel-max", str(parallel), "-K", config])

    def tool(self, command):
        folder = self.fx.path("peer")
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        start = time.monotonic()
        subprocess.run(command, cwd=folder, check=True)
        return time.monotonic() - start


class DelayingProxy:
    """Forwards HTTP/1.1 GETs to an upstream on loopback, each response held back by `delay` seconds;
    connections are kept alive on both sides."""

    def __init__(self, upstream_port, delay):
        self.upstream_port = upstream_port
        self.delay = delay
        self.loop = asyncio.new_event_loop()
        ready = threading.Event()
        threading.Thread(target=self._run, args=(ready,), daemon=True).start()
        ready.wait(10)

    def _run(self, ready):
        asyncio.set_event_loop(self.loop)
        server = self.loop.run_until_complete(asyncio.start_server(self._serve, "127.0.0.1", 0))
        self.port = server.sockets[0].getsockname()[1]
        ready.set()
        self.loop.run_forever()

    def url(self):
        return "http://127.0.0.1:%d/" % self.port

    async def _serve(self, reader, writer):
        up_reader, up_writer = await asyncio.open_connection("127.0.0.1", self.upstream_port)
        try:
            while True:
                head = await reader.readuntil(b"\r\n\r\n")
                await asyncio.sleep(self.delay)
                up_writer.write(head)
                await up_writer.drain()
                answer = await up_reader.readuntil(b"\r\n\r\n")
                length = re.search(rb"(?i)\r\ncontent-length:\s*(\d+)", answer)
                writer.write(answer)
                left = int(length.group(1)) if length else 0
                while left > 0:
                    chunk = await up_reader.read(min(left, 1 << 18))
                    if not chunk:
                        raise ConnectionError("upstream closed")
                    writer.write(chunk)
                    left -= len(chunk)
                    await writer.drain()
                await writer.drain()
        except (asyncio.IncompleteReadError, ConnectionError):
            pass
        finally:
            writer.close()
            up_writer.close()


def random_files(sizes, folder):
    return {"data/%s/%02d/f%05d.bytes" % (folder, i % 50, i): os.urandom(size) for i, size in enumerate(sizes)}


def ratios(label, site):
    one, _, _ = site.client(1)
    wget = site.wget()
    eight, _, _ = site.client(8)
    curl = site.curl()
    # The client must have the bytes on disk before its list records them; the tools never wait.
    start = time.monotonic()
    subprocess.run(["sync", "-f", site.fx.path("peer")], check=True)
    curl_sync = curl + time.monotonic() - start
    # The same start with nothing left to fetch: fades, service calls and the list fetch.
    idle, _, _ = site.client(8, fresh=False)
    print("%s:" % label)
    print("  1 connection: client %.2f s, wget -i %.2f s, ratio %.2f (goal <= 1.2)" % (one, wget, one / wget))
    print("  8 connections: client %.2f s, curl --parallel-max 8 %.2f s, ratio %.2f (goal <= 1.5)"
          % (eight, curl, eight / curl))
    print("  a start with nothing to fetch takes %.2f s; beyond it: %.2f x wget with 1 connection, %.2f x curl with 8"
          % (idle, (one - idle) / wget, (eight - idle) / curl))
    print("  curl followed by a flush of its files to disk: %.2f s; beyond the idle start: %.2f x that with 8"
          % (curl_sync, (eight - idle) / curl_sync))
    return one / wget, eight / curl


def main():
    sites = []
    try:
        site = Site(random_files(mixed_sizes(FILES, 200 * MIB, 1), "a"))
        sites.append(site)
        few = ratios("%d files / 200 MiB, mixed sizes, --fast, whole runs" % FILES, site)
        paced, frames, _ = site.client(8, fast=False)
        print("  60 fps, 8 connections: whole run %.2f s (goal <= 10), %d frames, %.2f frames per file"
              % (paced, frames, frames / FILES))

        site = Site(random_files(mixed_sizes(MANY_FILES, 200_000_000, 2), "b"))
        sites.append(site)
        many = ratios("%d files / 200 MB, mixed sizes, --fast, whole runs" % MANY_FILES, site)
        print("  many / few files: %.2f with 1 connection, %.2f with 8 (goal: no worse, <= 1.0 within noise)"
              % (many[0] / few[0], many[1] / few[1]))
        site.close()
        sites.remove(site)

        holder = {}

        def through_proxy(nginx):
            holder["proxy"] = DelayingProxy(int(nginx.rsplit(":", 1)[1].strip("/")), PROXY_DELAY)
            return holder["proxy"].url()

        proxied_bytes = PROXY_FILES * 200 * MIB // FILES
        site = Site(random_files(mixed_sizes(PROXY_FILES, proxied_bytes, 3), "c"), content_url=through_proxy)
        sites.append(site)
        one, _, _ = site.client(1)
        eight, _, _ = site.client(8)
        curl = site.curl()
        print("%d files / %.0f MiB behind a proxy adding %d ms per response, --fast, whole runs:"
              % (PROXY_FILES, proxied_bytes / MIB, PROXY_DELAY * 1000))
        print("  client 1 connection %.2f s, 8 connections %.2f s, curl --parallel-max 8 %.2f s" % (one, eight, curl))
        print("  ratio 8 connections / curl: %.2f (goal <= 1.3); 1 connection / curl: %.2f" % (eight / curl, one / curl))

        for label, hotfix in (("one 100 MiB file", False), ("one 100 MiB hot-fix zip", True)):
            site = Site({"data/big.bytes": os.urandom(100 * MIB)}, hotfix=hotfix)
            sites.append(site)
            _, _, updating = site.client(1)
            _, _, idle = site.client(1, fresh=False)
            print("peak RSS with %s: %.1f MiB over the idle client's %.1f MiB (goal <= 32)"
                  % (label, (updating - idle) / MIB, idle / MIB))
            site.close()
            sites.remove(site)
    finally:
        for site in sites:
            site.close()


if __name__ == "__main__":
    main()
