"""File downloads that fail on the way (500, reset, truncated, wrong body) from our content server:
only those files reach the retry dialog, nothing wrong is recorded in the local list, and a
replayed retry click fetches only them."""
import json
import os
import sys

sys.path.insert(0, os.path.join(os.environ.get("SPROUT_SOURCE_DIR", "."), "tests/startup/scripts"))
from startup_env import DIALOG_LEFT, DIALOG_RIGHT, Fixture, check_up_to_date, click, md5_upper, read_file_list, stored_path  # noqa: E402

FAULTS = {"data/f00.txt": "500", "data/f01.txt": "reset", "data/f02.txt": "truncate", "data/f03.txt": "wrong-body"}


def requests(log):
    if not os.path.exists(log):
        return []
    with open(log) as f:
        return [line.split()[1] for line in f if line.startswith("GET ")]


def serve(fx, times, log):
    rules = fx.path("faults-%d.json" % times)
    with open(rules, "w") as f:
        json.dump([{"path": "/android/1.0.1/" + rel, "fault": fault, "times": times} for rel, fault in FAULTS.items()], f)
    process, urls = fx.serve("--content-root", fx.server_root, "--faults", rules, "--request-log", log,
                             "--maker-port", "0", "--app", fx.app, "--version", "1.0.1", "--policy", "0")
    fx.write_build_settings(urls["maker"])
    return process


def main():
    fx = Fixture()
    try:
        base = {"data/f%02d.txt" % i: "base %d\n" % i * 40 for i in range(12)}
        fx.make_app("1.0.0")
        fx.publish(fx.write_content("1.0.0", base), "1.0.0", app=True, hotfix=True)
        newer = {rel: "1.0.1 %s\n" % rel * 60 for rel in base}
        fx.publish(fx.write_content("1.0.1", newer), "1.0.1", base="1.0.0")
        server = read_file_list(os.path.join(fx.version_folder("1.0.1"), "server-version.bytes"))
        data = fx.path("data")
        prefix = "/android/1.0.1/"

        # Faults on every request: the batch goes on, then the retry dialog; its right button quits.
        log1 = fx.path("requests-1.log")
        process = serve(fx, -1, log1)
        rc, out, err = fx.run(data, [click(DIALOG_RIGHT)])
        fx.stop(process)
        assert rc == 0 and "sprout run: quit after" in out, (rc, out, err[-3000:])
        assert fx.settings(data).get("SaveVersion_Key") != "1.0.1", "handed over with files missing"
        fetched = requests(log1)
        # A GET whose kept-alive connection is reset before any answer is sent again on another
        # one; with several connections open that can happen once per idle connection.
        connections = int(os.environ.get("SPROUT_DOWNLOAD_CONNECTIONS", "1"))
        for rel in base:
            allowed = range(1, connections + 2) if FAULTS.get(rel) == "reset" else [1]
            assert fetched.count(prefix + rel) in allowed, (rel, fetched)
        local = read_file_list(os.path.join(data, "server-version.bytes"))
        for rel in base:
            name = rel.rsplit(".", 1)[0]
            on_disk = os.path.join(data, rel)
            if rel in FAULTS:
                assert local.get(name, {}).get("md5") != server[name]["md5"], "a failed file was recorded: " + rel
                assert not os.path.exists(on_disk), "a failed download was written: " + rel
            else:
                assert local[name]["md5"] == server[name]["md5"], rel
                assert md5_upper(on_disk) == server[name]["md5"], rel
        for name, record in local.items():
            path = os.path.join(data, stored_path(record))
            assert not os.path.exists(path) or md5_upper(path) == record["md5"], "local list disagrees with " + name

        # Each faulty file fails once more, then the replayed retry click fetches those four only.
        log2 = fx.path("requests-2.log")
        process = serve(fx, 1, log2)
        rc, out, err = fx.run(data, [click(DIALOG_LEFT)])
        fx.stop(process)
        assert rc == 0 and "sprout run: quit after" in out, (rc, out, err[-3000:])
        fetched = [p for p in requests(log2) if p.startswith(prefix + "data/")]
        assert sorted(fetched) == sorted(prefix + rel for rel in FAULTS for _ in range(2)), fetched
        assert fx.settings(data).get("SaveVersion_Key") == "1.0.1", fx.settings(data)
        problems = check_up_to_date(fx, data, "1.0.1")
        assert not problems, problems
        print("startup faults: ok")
    finally:
        fx.close()


if __name__ == "__main__":
    main()
