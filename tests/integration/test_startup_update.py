"""First start with an update against nginx on loopback: the agreement accepted by a replayed click,
the hot-fix zip newer than the package, then the changed files one by one, the hand-over at the
server's version; a second start downloads nothing."""
import os
import sys

sys.path.insert(0, os.path.join(os.environ.get("SPROUT_SOURCE_DIR", "."), "tests/startup/scripts"))
from startup_env import AGREE_OK, Fixture, check_up_to_date, click  # noqa: E402


def main():
    fx = Fixture()
    try:
        base = {"data/f%02d.txt" % i: "base %d\n" % i * 50 for i in range(20)}
        fx.make_app("1.0.0")
        fx.publish(fx.write_content("1.0.0", base), "1.0.0", app=True, hotfix=True)
        v101 = dict(base)
        changed_in_101 = ["data/f%02d.txt" % i for i in range(8)] + ["data/new%d.txt" % i for i in range(4)]
        for rel in changed_in_101:
            v101[rel] = "1.0.1 " + rel + "\n" * 300
        fx.publish(fx.write_content("1.0.1", v101), "1.0.1", base="1.0.0")
        v102 = dict(v101)
        for rel in ["data/f10.txt", "data/f11.txt", "data/zipped.txt"]:
            v102[rel] = "1.0.2 " + rel
        fx.publish(fx.write_content("1.0.2", v102), "1.0.2", hotfix=True, base="1.0.1")

        prefix = "/android/1.0.2/"
        # Each file takes about a second to send, so transfers meant to run together do.
        content = fx.start_nginx(slow_path=prefix + "data/")
        fx.start_maker(content, "1.0.2", policy=1)
        data = fx.path("data")

        rc, out, err = fx.run(data, [click(AGREE_OK)])
        assert rc == 0 and "sprout run: quit after" in out, (rc, out, err[-3000:])
        settings = fx.settings(data)
        assert settings.get("SaveVersion_Key") == "1.0.2", settings
        assert settings.get("AGREE") == "ok", settings
        problems = check_up_to_date(fx, data, "1.0.2")
        assert not problems, problems
        first = fx.nginx_requests()
        assert first.count(prefix + "ZipHotFix/zipbundle-list.bytes") == 1, first
        assert first.count(prefix + "ZipHotFix/1.0.2.zip") == 1, first
        assert prefix + "ZipHotFix/1.0.0.zip" not in first, "a zip not newer than the package was fetched"
        files = sorted(p[len(prefix):] for p in first if p.startswith(prefix + "data/") or p.startswith(prefix + "Lua/"))
        expected = sorted(rel.replace("data/", "data/") for rel in changed_in_101)
        assert files == expected, (files, expected)
        # One connection fetches the files one after another on one kept-alive connection; more
        # keep that many in flight at once, each on a connection of its own.
        connections = int(os.environ.get("SPROUT_DOWNLOAD_CONNECTIONS", "1"))
        transfers = fx.nginx_entries(prefix + "data/")
        assert min(end - start for start, end, _, _ in transfers) >= 0.5, ("the slow location is not slow", transfers)
        in_flight = fx.nginx_most_in_flight(prefix + "data/")
        used = fx.nginx_connections(prefix + "data/")
        expected = min(connections, len(changed_in_101))
        assert in_flight == expected and in_flight <= len(used) <= connections, (connections, in_flight, used)
        assert first.index(prefix + "ZipHotFix/1.0.2.zip") < first.index(prefix + "server-version.bytes"), first
        assert not os.path.exists(os.path.join(data, "1.0.2.zip")), "the unpacked zip was left behind"
        assert not os.path.exists(os.path.join(data, "Lua.zip")), "the seeded script archive was left behind"

        rc, out, err = fx.run(data)
        assert rc == 0 and "sprout run: quit after" in out, (rc, out, err[-3000:])
        second = fx.nginx_requests()[len(first):]
        assert second == [prefix + "server-version.bytes"], second
        assert not check_up_to_date(fx, data, "1.0.2")
        print("startup update: ok (%d requests on the first start, %d on the second)" % (len(first), len(second)))
    finally:
        fx.close()


if __name__ == "__main__":
    main()
