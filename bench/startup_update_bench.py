"""A full update of 2 000 files (about 200 MB) from nginx on loopback through the real client:
wall time in uncapped mode against `wget -q -i urls.txt` fetching the same files in the same run,
and frames per file at the 60 fps pacing."""
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../tests/startup/scripts"))
from startup_env import Fixture, check_up_to_date  # noqa: E402

FILES = int(os.environ.get("SPROUT_BENCH_FILES", 2000))
FILE_BYTES = 100 * 1024


def timed_run(fx, data, fast):
    start = time.monotonic()
    rc, out, err = fx.run(data, fast=fast, frames=10_000_000, timeout=1800)
    elapsed = time.monotonic() - start
    m = re.search(r"quit after (\d+) frames", out)
    if rc != 0 or not m:
        raise SystemExit("client run failed: %s %s %s" % (rc, out, err[-2000:]))
    return elapsed, int(m.group(1))


def fresh(fx, data):
    shutil.rmtree(data, ignore_errors=True)
    if os.path.exists(data + ".settings.json"):
        os.remove(data + ".settings.json")


def main():
    fx = Fixture()
    try:
        fx.make_app("1.0.0")
        fx.publish(fx.write_content("1.0.0", {}), "1.0.0", app=True, hotfix=True)
        files = {"data/%02d/f%04d.bytes" % (i % 50, i): os.urandom(FILE_BYTES) for i in range(FILES)}
        fx.publish(fx.write_content("1.0.1", files), "1.0.1", base="1.0.0")
        content = fx.start_nginx()
        fx.start_maker(content, "1.0.1", policy=0)
        data = fx.path("data")

        def download_span(since):
            """Seconds from the first content file request to the last one after log entry `since`."""
            times = [t for t, path in fx.nginx_entries()[since:] if "/data/" in path]
            if len(times) != FILES:
                raise SystemExit("expected %d file requests, nginx logged %d" % (FILES, len(times)))
            return times[-1] - times[0]

        fresh(fx, data)
        since = len(fx.nginx_entries())
        update_wall, _ = timed_run(fx, data, fast=True)
        uncapped_span = download_span(since)
        problems = check_up_to_date(fx, data, "1.0.1")
        if problems:
            raise SystemExit("update incomplete: %s" % problems[:5])

        urls = fx.path("urls.txt")
        with open(urls, "w") as f:
            for rel in files:
                f.write(content + "android/1.0.1/" + rel + "\n")
        wget_dir = fx.path("wget")
        os.makedirs(wget_dir)
        start = time.monotonic()
        subprocess.run(["wget", "-q", "-i", urls], cwd=wget_dir, check=True)
        wget_wall = time.monotonic() - start

        fresh(fx, data)
        since = len(fx.nginx_entries())
        paced_wall, paced_frames = timed_run(fx, data, fast=False)
        paced_span = download_span(since)

        megabytes = FILES * FILE_BYTES / 1e6
        print("startup update: %d files, %.0f MB from nginx on loopback" % (FILES, megabytes))
        print("  uncapped: whole client run %.2f s, first to last file request %.2f s" % (update_wall, uncapped_span))
        print("  wget -q -i urls.txt: %.2f s" % wget_wall)
        print("  ratio client downloads / wget: %.2f" % (uncapped_span / wget_wall))
        print("  60 fps pacing: whole run %.2f s, %d frames; downloads %.2f s = %.2f frames per file"
              % (paced_wall, paced_frames, paced_span, paced_span * 60 / FILES))
    finally:
        fx.close()


if __name__ == "__main__":
    main()
