"""A changed file the package already holds is rebuilt from a patch in the client's file stage:
against nginx on loopback the patch is fetched instead of the file, the loading screen's progress
line counts the patch's bytes, and a kill between the apply and the rename leaves a data folder
from which the next start converges with no temporary left. With delta updates off the file comes
whole."""
import os
import random
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.environ.get("SPROUT_SOURCE_DIR", "."), "tests/startup/scripts"))
from startup_env import Fixture, assert_up_to_date  # noqa: E402

KILLED = -9
TABLE = "data/levels.txt"


def level_table(seed, changed=()):
    rng = random.Random(seed)
    rows = ["%d, %d, %d\n" % (i, rng.randrange(10**6), rng.randrange(10**6)) for i in range(20000)]
    for i in changed:
        rows[i] = "%d, rebalanced\n" % i
    return "".join(rows)


def fresh(data):
    shutil.rmtree(data, ignore_errors=True)
    settings = data + ".settings.json"
    if os.path.exists(settings):
        os.remove(settings)


def leftovers(data):
    return [os.path.join(root, name) for root, _, names in os.walk(data) for name in names if ".tmp" in name]


def run_on_a_terminal(fx, data):
    """The client on a pseudo-terminal, so it draws its progress line; (return code, output)."""
    command = " ".join("'%s'" % a for a in fx.client_args(data))
    p = subprocess.run(["script", "-qec", command, "/dev/null"], capture_output=True, text=True, timeout=120)
    return p.returncode, p.stdout



def main():
    fx = Fixture()
    try:
        fx.make_app("1.0.0")
        old = level_table(1)
        new = level_table(1, changed=(10, 9000, 19990))
        fx.publish(fx.write_content("1.0.0", {TABLE: old}), "1.0.0", app=True, hotfix=True)
        fx.publish(fx.write_content("1.0.1", {TABLE: new}), "1.0.1", base="1.0.0", extra=["--delta"])
        delta_root = os.path.join(fx.version_folder("1.0.1"), "delta")
        patch_files = [os.path.join(r, n) for r, _, names in os.walk(delta_root) for n in names]
        assert len(patch_files) == 1, patch_files
        patch_size = os.path.getsize(patch_files[0])
        content = fx.start_nginx()
        maker = fx.start_maker(content, "1.0.1", policy=0)
        data = fx.path("data")

        rc, out = run_on_a_terminal(fx, data)
        assert rc == 0 and "sprout run: quit after" in out, (rc, out[-3000:])
        assert_up_to_date(fx, data, "1.0.1", "first start")
        requests = fx.nginx_requests()
        assert any(r.endswith("/" + TABLE + ".zst") and "/delta/" in r for r in requests), requests
        assert "/android/1.0.1/" + TABLE not in requests, requests
        assert re.search(re.escape(TABLE) + r" rebuilt from a patch of %d bytes instead of %d" % (patch_size, len(new)),
                         out), out[-3000:]
        # The progress line's total is the patch, under a kibibyte, not the table's hundreds.
        totals = set(re.findall(r"正在下载资源 [^/\s]+/([\d.]+[KM]B)", out))
        assert totals == {"%dKB" % (patch_size // 1024)}, (totals, patch_size)
        print("first start: %s rebuilt from a %d-byte patch instead of %d bytes; progress total %s"
              % (TABLE, patch_size, len(new), totals.pop()))

        fresh(data)
        rc, out, err = fx.run(data, timeout=120, env={"SPROUT_KILL_AT": "patch-applied"})
        assert rc == KILLED, ("not killed after the apply", rc, out, err[-3000:])
        rc, out, err = fx.run(data, timeout=120)
        assert rc == 0 and "sprout run: quit after" in out, (rc, out, err[-3000:])
        assert_up_to_date(fx, data, "1.0.1", "restart after a kill between apply and rename")
        assert not leftovers(data), leftovers(data)
        print("killed between the apply and the rename: the restart converged, no temporary left")

        fresh(data)
        fx.extra_settings["delta_updates"] = "false"
        fx.write_build_settings(maker)
        before = len(fx.nginx_requests())
        rc, out, err = fx.run(data, timeout=120)
        assert rc == 0, (rc, out, err[-3000:])
        assert_up_to_date(fx, data, "1.0.1", "delta updates off")
        requests = fx.nginx_requests()[before:]
        assert "/android/1.0.1/" + TABLE in requests, requests
        assert not any("delta" in r for r in requests), requests
        print("delta updates off: the table came whole and no delta list was asked for")
    finally:
        fx.close()
    print("delta update: ok")


if __name__ == "__main__":
    main()
