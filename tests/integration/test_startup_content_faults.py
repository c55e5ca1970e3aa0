"""Content the update road used to get wrong, against nginx: names that need escaping in URLs
(space, '#', '%', '+', Chinese), files changed to empty (a need list of total size 0), and a
hot-fix zip that cannot be unpacked, which must open the retry dialog, record nothing of its own
and be fetched whole again by the next start."""
import os
import random
import sys
from urllib.parse import unquote

sys.path.insert(0, os.path.join(os.environ.get("SPROUT_SOURCE_DIR", "."), "tests/startup/scripts"))
from startup_env import DIALOG_RIGHT, Fixture, assert_up_to_date, click, read_file_list  # noqa: E402

ESCAPED = ["data/with space.txt", "data/hash#mark.txt", "data/per%cent.txt", "data/plus+sign.txt", "data/中文/名字.txt"]


def expect_quit(result, what):
    rc, out, err = result
    assert rc == 0 and "sprout run: quit after" in out, (what, rc, out, err[-3000:])


def main():
    fx = Fixture()
    try:
        base = {rel: "base %s\n" % rel * 30 for rel in ESCAPED + ["data/a.txt", "data/b.txt", "data/c.txt"]}
        fx.make_app("1.0.0")
        fx.publish(fx.write_content("1.0.0", base), "1.0.0", app=True, hotfix=True)
        # 1.0.1 changes every escaped name.
        v101 = dict(base)
        for rel in ESCAPED:
            v101[rel] = "1.0.1 %s\n" % rel * 40
        fx.publish(fx.write_content("1.0.1", v101), "1.0.1", base="1.0.0")
        # 1.0.2 only empties two files: the need list adds up to 0 KB.
        v102 = dict(v101)
        v102["data/a.txt"] = ""
        v102["data/b.txt"] = ""
        fx.publish(fx.write_content("1.0.2", v102), "1.0.2", base="1.0.1")
        # 1.0.3 arrives as a hot-fix zip.
        v103 = dict(v102)
        rng = random.Random(12)
        v103["data/zipped.txt"] = "".join(rng.choice("abcdefghij\n") for _ in range(300000))
        v103["data/c.txt"] = "1.0.3 c"
        fx.publish(fx.write_content("1.0.3", v103), "1.0.3", hotfix=True, base="1.0.2")
        content = fx.start_nginx()
        data = fx.path("data")


        # Escaped names: each is fetched once, by its own URL.
        at_101 = fx.maker(content, "1.0.1")[0]
        expect_quit(fx.run(data), "escaped names")
        assert_up_to_date(fx, data, "1.0.1", "escaped names")
        fetched = [unquote(p) for p in fx.nginx_requests()]
        for rel in ESCAPED:
            assert fetched.count("/android/1.0.1/" + rel) == 1, (rel, fetched)
        fx.stop(at_101)

        # Files changed to empty are fetched although they add nothing to the size.
        at_102 = fx.maker(content, "1.0.2")[0]
        expect_quit(fx.run(data), "files changed to empty")
        assert_up_to_date(fx, data, "1.0.2", "files changed to empty")
        for rel in ("data/a.txt", "data/b.txt"):
            assert os.path.getsize(os.path.join(data, rel)) == 0, rel
        fx.stop(at_102)

        # A hot-fix zip spoilt on the server: the retry dialog, nothing of it recorded, the zip gone.
        zip_path = os.path.join(fx.version_folder("1.0.3"), "ZipHotFix", "1.0.3.zip")
        with open(zip_path, "rb") as f:
            good = f.read()
        spoilt = bytearray(good)
        for at in range(len(spoilt) // 3, len(spoilt) // 3 + 64):
            spoilt[at] ^= 0x5A
        with open(zip_path, "wb") as f:
            f.write(spoilt)
        fx.maker(content, "1.0.3")
        expect_quit(fx.run(data, [click(DIALOG_RIGHT)]), "spoilt hot-fix zip")
        assert fx.settings(data).get("SaveVersion_Key") == "1.0.2", fx.settings(data)
        assert not os.path.exists(os.path.join(data, "1.0.3.zip")), "a zip that failed to unpack was kept"
        local = read_file_list(os.path.join(data, "server-version.bytes"))
        zipped = read_file_list(os.path.join(fx.version_folder("1.0.3"), "server-version.bytes"))["data/zipped"]
        assert local.get("data/zipped", {}).get("md5") != zipped["md5"], "the spoilt zip's list was merged"

        # Mended on the server: the next start fetches the whole zip again and converges.
        with open(zip_path, "wb") as f:
            f.write(good)
        expect_quit(fx.run(data), "mended hot-fix zip")
        assert_up_to_date(fx, data, "1.0.3", "mended hot-fix zip")
        print("startup content faults: ok")
    finally:
        fx.close()


if __name__ == "__main__":
    main()
