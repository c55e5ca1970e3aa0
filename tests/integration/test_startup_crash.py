"""Crash safety of the update: the client is killed with SIGKILL at the named moments of the update
road (right after a file is replaced and before it is recorded, in the middle of an unpack, in the
middle of a list write) and at 20 random moments of a first start with an update, then started
again; every restart ends handed over at the server's version with every file matching the server
list, the local list readable and no temporary file left. A kill right after a replace followed by
a server rollback must not keep the newer bytes under the older record."""
import os
import random
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.environ.get("SPROUT_SOURCE_DIR", "."), "tests/startup/scripts"))
from startup_env import Fixture, assert_up_to_date  # noqa: E402

ROUNDS = 20
KILLED = -9
# Moment name (as the client knows it, with the arrival that kills) for each named moment.
MOMENTS = [
    ("after a replace, before its record", "after-replace#3"),
    ("during the hot-fix unpack", "unpack-entry#4"),
    ("during the list write of the hot-fix merge", "atomic-write server-version.bytes#2"),
    ("during the list write at the end of the file stage", "atomic-write server-version.bytes#3"),
]


def leftovers(data):
    return [os.path.join(root, name) for root, _, names in os.walk(data) for name in names if ".tmp" in name]


def fresh(data):
    shutil.rmtree(data, ignore_errors=True)
    settings = data + ".settings.json"
    if os.path.exists(settings):
        os.remove(settings)


def restart_converges(fx, data, version, what):
    rc, out, err = fx.run(data, timeout=120)
    assert rc == 0 and "sprout run: quit after" in out, (what, rc, out, err[-3000:])
    assert_up_to_date(fx, data, version, what)
    assert not leftovers(data), (what, leftovers(data))


def named_moments(fx, data):
    for what, moment in MOMENTS:
        fresh(data)
        rc, out, err = fx.run(data, timeout=120, env={"SPROUT_KILL_AT": moment})
        assert rc == KILLED, ("the client was not killed " + what, rc, out, err[-3000:])
        restart_converges(fx, data, "1.0.2", what)
        print("killed %s (%s): the restart converged" % (what, moment))


def random_moments(fx, data, rng):
    for round_ in range(ROUNDS):
        fresh(data)
        moment = rng.uniform(1.0, 4.0)
        client = subprocess.Popen(fx.client_args(data), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(moment)
        finished_first = client.poll() is not None
        client.kill()
        client.wait()
        fetched = len(os.listdir(os.path.join(data, "data"))) if os.path.isdir(os.path.join(data, "data")) else 0
        restart_converges(fx, data, "1.0.2", "round %d at %.2f s" % (round_, moment))
        print("round %d: killed at %.2f s with %d content files on disk%s, restart handed over"
              % (round_, moment, fetched, " (already done)" if finished_first else ""))


def rollback_after_a_replace():
    """Up to date at 1.0.1; the server moves to 1.0.2 and the client is killed right after the first
    changed file is replaced; the server rolls back to 1.0.1; the restart must fetch 1.0.1's bytes."""
    fx = Fixture()
    try:
        base = {"data/r%02d.txt" % i: "base %d\n" % i * 100 for i in range(6)}
        fx.make_app("1.0.0")
        fx.publish(fx.write_content("1.0.0", base), "1.0.0", app=True, hotfix=True)
        v101 = {rel: "1.0.1 %s\n" % rel * 100 for rel in base}
        fx.publish(fx.write_content("1.0.1", v101), "1.0.1", base="1.0.0")
        v102 = {rel: "1.0.2 %s\n" % rel * 100 for rel in base}
        fx.publish(fx.write_content("1.0.2", v102), "1.0.2", base="1.0.1")
        content = fx.start_nginx()
        data = fx.path("data")


        at_101 = fx.maker(content, "1.0.1")[0]
        restart_converges(fx, data, "1.0.1", "first start at 1.0.1")
        fx.stop(at_101)
        at_102 = fx.maker(content, "1.0.2")[0]
        rc, out, err = fx.run(data, timeout=120, env={"SPROUT_KILL_AT": "after-replace"})
        assert rc == KILLED, ("not killed after the replace", rc, out, err[-3000:])
        replaced = [rel for rel in base if open(os.path.join(data, rel)).read() == v102[rel]]
        assert len(replaced) == 1, replaced
        fx.stop(at_102)
        fx.maker(content, "1.0.1")
        restart_converges(fx, data, "1.0.1", "restart after the rollback")
        print("kill after a replace, then a server rollback: %s is back at 1.0.1" % replaced[0])
    finally:
        fx.close()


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
        named_moments(fx, data)
        random_moments(fx, data, rng)
    finally:
        fx.close()
    rollback_after_a_replace()
    print("startup crash: ok")


if __name__ == "__main__":
    main()
