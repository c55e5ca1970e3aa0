"""Crash safety of the update: the client is killed with SIGKILL at 20 random moments of a first
start with an update, then started again; every restart ends handed over at the server's version
with every file matching the server list and the local list readable."""
import os
import random
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.environ.get("SPROUT_SOURCE_DIR", "."), "tests/startup/scripts"))
from startup_env import Fixture, check_up_to_date  # noqa: E402

ROUNDS = 20


def main():
    seed = int(os.environ.get("SPROUT_CRASH_SEED", time.time()))
    rng = random.Random(seed)
    print("seed", seed)
    fx = Fixture()
    try:
        base = {"data/f%03d.txt" % i: ("base %d\n" % i) * 2000 for i in range(60)}
        fx.make_app("1.0.0")
        fx.publish(fx.write_content("1.0.0", base), "1.0.0", app=True, hotfix=True)
        v101 = {rel: ("1.0.1 %s\n" % rel) * 2000 for rel in base}
        fx.publish(fx.write_content("1.0.1", v101), "1.0.1", base="1.0.0")
        v102 = dict(v101)
        for i in range(10):
            v102["data/zip%d.txt" % i] = ("1.0.2 %d\n" % i) * 20000
        fx.publish(fx.write_content("1.0.2", v102), "1.0.2", hotfix=True, base="1.0.1")
        # Slow enough that a moment picked at random falls inside the update.
        content = fx.start_nginx(limit_rate="2m")
        fx.start_maker(content, "1.0.2", policy=0)
        data = fx.path("data")
        settings = data + ".settings.json"

        for round_ in range(ROUNDS):
            shutil.rmtree(data, ignore_errors=True)
            if os.path.exists(settings):
                os.remove(settings)
            moment = rng.uniform(1.0, 4.0)
            client = subprocess.Popen(fx.client_args(data), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(moment)
            finished_first = client.poll() is not None
            client.kill()
            client.wait()
            fetched = len(os.listdir(os.path.join(data, "data"))) if os.path.isdir(os.path.join(data, "data")) else 0
            rc, out, err = fx.run(data, timeout=120)
            assert rc == 0 and "sprout run: quit after" in out, (round_, moment, rc, out, err[-3000:])
            assert fx.settings(data).get("SaveVersion_Key") == "1.0.2", (round_, moment, fx.settings(data))
            problems = check_up_to_date(fx, data, "1.0.2")
            assert not problems, (round_, moment, problems)
            print("round %d: killed at %.2f s with %d content files on disk%s, restart handed over"
                  % (round_, moment, fetched, " (already done)" if finished_first else ""))
        print("startup crash: ok")
    finally:
        fx.close()


if __name__ == "__main__":
    main()
