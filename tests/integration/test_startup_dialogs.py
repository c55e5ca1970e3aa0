"""The branches and dialogs of the start-up against real servers: no maker's service, no hot update,
a server list that is missing, the agreement refused, a document read, a hot-fix zip that fails."""
import os
import sys

sys.path.insert(0, os.path.join(os.environ.get("SPROUT_SOURCE_DIR", "."), "tests/startup/scripts"))
from startup_env import (AGREE_OK, DIALOG_RIGHT, DIALOG_KNOW, DIALOG_LEFT, Fixture,  # noqa: E402
                         click, free_port)

AGREE_NO = AGREE_OK.replace("OkBtn", "NoBtn")
AGREE_USER = AGREE_OK.replace("OkBtn", "UserBtn")
READER_NO = "GameRoot/UIRoot/TipsLayer/Layers/AgreeHintLayer/Box/NoBtn"


def expect_quit(result, what):
    rc, out, err = result
    assert rc == 0 and "sprout run: quit after" in out, (what, rc, out, err[-3000:])
    return err


def main():
    fx = Fixture()
    try:
        fx.make_app("1.0.0")
        fx.publish(fx.write_content("1.0.0", {"data/a.txt": "a"}), "1.0.0", app=True, hotfix=True)
        fx.publish(fx.write_content("1.0.2", {"data/a.txt": "a2", "data/b.txt": "b"}), "1.0.2", hotfix=True, base="1.0.0")
        content = fx.start_nginx()
        data = lambda name: fx.path("data-" + name)  # noqa: E731

        # No maker's service: the one-button dialog, whose button quits.
        fx.write_build_settings("http://127.0.0.1:%d" % free_port())
        err = expect_quit(fx.run(data("offline"), [click(DIALOG_KNOW)]), "offline")
        assert "[http]" in err or "Error" in err, err[-2000:]
        assert not fx.settings(data("offline")).get("SaveVersion_Key"), "handed over without app information"

        # Without hot update the package's scripts are seeded and the start goes straight on.
        fx.make_app("1.0.0", hotfix=False)
        expect_quit(fx.run(data("nohotfix")), "no hot update")
        assert fx.settings(data("nohotfix")).get("SaveVersion_Key") == "1.0.0"
        assert os.path.isdir(os.path.join(data("nohotfix"), "Lua")), "scripts not seeded"
        assert os.path.exists(os.path.join(data("nohotfix"), "server-version.bytes"))
        assert fx.nginx_requests() == [], "a start without hot update asked the content server"
        fx.make_app("1.0.0", hotfix=True)

        # A version the content server does not have: the version-check dialog; its left button checks again.
        maker, urls = fx.serve("--maker-port", "0", "--app", fx.app, "--source-path", content, "--version", "1.0.1", "--policy", "0")
        fx.write_build_settings(urls["maker"])
        before = len(fx.nginx_requests())
        rc, out, err = fx.run(data("nolist"), [click(DIALOG_LEFT)], frames=900)
        assert rc == 0 and "stopped after" in out, (rc, out, err[-2000:])
        lists = [p for p in fx.nginx_requests()[before:] if p.endswith("/server-version.bytes")]
        assert len(lists) == 2, lists
        fx.stop(maker)

        # The agreement: refusing quits without storing anything; a document opens in the reader.
        fx.start_maker(content, "1.0.2", policy=1)
        before = len(fx.nginx_requests())
        expect_quit(fx.run(data("refused"), [click(AGREE_NO)]), "refused")
        assert not fx.settings(data("refused")).get("AGREE")
        assert fx.nginx_requests()[before:] == [], "content fetched before the agreement"
        expect_quit(fx.run(data("reader"), [click(AGREE_USER), click(READER_NO)]), "reader")
        assert not fx.settings(data("reader")).get("AGREE")

        # A hot-fix zip that cannot be fetched opens the retry dialog instead of going on without it.
        os.remove(os.path.join(fx.version_folder("1.0.2"), "ZipHotFix", "1.0.2.zip"))
        before = len(fx.nginx_requests())
        expect_quit(fx.run(data("nozip"), [click(AGREE_OK), click(DIALOG_RIGHT)]), "zip missing")
        assert not fx.settings(data("nozip")).get("SaveVersion_Key")
        assert not any(p.endswith("/server-version.bytes") for p in fx.nginx_requests()[before:]), \
            "the file stage ran without the hot-fix zip"
        print("startup dialogs: ok")
    finally:
        fx.close()


if __name__ == "__main__":
    main()
