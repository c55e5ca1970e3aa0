"""Signed content against nginx on loopback: keys from `sprout keygen`, lists signed by `sprout
publish --sign-key`, and a client that holds the public key. Every tampering case (a replaced list,
a signature from another key, a truncated one, a list changed by one byte, a missing signature, a
zip swapped for another of the same size, a signed zip entry whose md5 does not match, an unsigned
hot-fix list) is refused with nothing of it written, and the honest content then updates normally."""
import base64
import io
import json
import os
import shutil
import stat
import subprocess
import sys
import zipfile

sys.path.insert(0, os.path.join(os.environ.get("SPROUT_SOURCE_DIR", "."), "tests/startup/scripts"))
from startup_env import DIALOG_RIGHT, SPROUT, Fixture, check_up_to_date, click  # noqa: E402

EVIL = b"EVIL-CONTENT"
PREFIX = "/android/1.0.2/"


def keygen(folder):
    out = subprocess.run([SPROUT, "keygen", "--out", folder], capture_output=True, text=True)
    assert out.returncode == 0, out.stderr
    private = os.path.join(folder, "content-sign-key.pem")
    with open(os.path.join(folder, "content-public-key.txt")) as f:
        public = f.read().strip()
    return private, public, out.stdout


def sign(private_key, path):
    """The .sig text of a file, made by OpenSSL's own tool rather than ours."""
    raw = subprocess.run(["openssl", "pkeyutl", "-sign", "-rawin", "-inkey", private_key, "-in", path],
                         capture_output=True, check=True).stdout
    return base64.b64encode(raw).decode()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def read(path):
    with open(path, "rb") as f:
        return f.read()


def evil_files(data):
    """Files of the data folder that hold the attacker's bytes."""
    found = []
    for folder, _, names in os.walk(data):
        for name in names:
            if EVIL in read(os.path.join(folder, name)):
                found.append(os.path.relpath(os.path.join(folder, name), data))
    return found


def same_size_zip(size):
    """A zip of the attacker's own of exactly size bytes (padded with its comment)."""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_STORED) as z:
        z.writestr("data/f00.txt", EVIL)
        z.writestr("hotfix-version.bytes", b"")
    body = buffer.getvalue()
    assert len(body) <= size, "the honest zip is too small to imitate"
    with zipfile.ZipFile(buffer, "a") as z:
        z.comment = b"x" * (size - len(body))
    body = buffer.getvalue()
    assert len(body) == size
    return body


def main():
    fx = Fixture()
    try:
        # --- keys ---
        private, public, printed = keygen(fx.path("keys"))
        assert stat.S_IMODE(os.stat(private).st_mode) == 0o600, oct(os.stat(private).st_mode)
        assert "PRIVATE KEY" not in printed and read(private).decode() not in printed
        assert public in printed
        again = subprocess.run([SPROUT, "keygen", "--out", fx.path("keys")], capture_output=True, text=True)
        assert again.returncode != 0 and "not replaced" in again.stderr, again
        other_private, _, _ = keygen(fx.path("other-keys"))
        fx.content_key = public

        # --- honest content: 1.0.0 packaged, 1.0.1 as a hot-fix zip, 1.0.2 as changed files ---
        base = {"data/f%02d.txt" % i: "base %d\n" % i * 40 for i in range(8)}
        fx.make_app("1.0.0")
        fx.publish(fx.write_content("1.0.0", base), "1.0.0", app=True, hotfix=True, sign_key=private)
        v101 = dict(base, **{"data/f%02d.txt" % i: "1.0.1 %d\n" % i * 50 for i in range(3)})
        fx.publish(fx.write_content("1.0.1", v101), "1.0.1", hotfix=True, base="1.0.0", sign_key=private)
        v102 = dict(v101, **{"data/f%02d.txt" % i: "1.0.2 %d\n" % i * 60 for i in range(5, 8)})
        fx.publish(fx.write_content("1.0.2", v102), "1.0.2", base="1.0.1", sign_key=private)
        packaged_signatures = {}
        for signed in ["server-version.bytes", "lua-version.bytes"]:
            path = os.path.join(fx.app, "StreamingAssets", signed + ".sig")
            packaged_signatures[path] = read(path)
        version = fx.version_folder("1.0.2")
        honest = fx.path("honest-1.0.2")
        shutil.copytree(version, honest)
        server_list = os.path.join(version, "server-version.bytes")
        hotfix_list = os.path.join(version, "ZipHotFix/zipbundle-list.bytes")
        hotfix_zip = os.path.join(version, "ZipHotFix/1.0.1.zip")

        # The attacker's own publish: new files, new MD5s, no signature.
        evil = {rel: EVIL.decode() + " " + rel for rel in v102}
        attacker_root = fx.path("attacker")
        subprocess.run([SPROUT, "publish", "--content", fx.write_content("evil", evil), "--version", "1.0.2",
                        "--out", attacker_root, "--hotfix"], check=True, capture_output=True)
        attacker = os.path.join(attacker_root, "android/1.0.2")

        def replace_server_list(data):
            for folder, _, names in os.walk(attacker):
                for name in names:
                    source = os.path.join(folder, name)
                    target = os.path.join(version, os.path.relpath(source, attacker))
                    if not os.path.relpath(source, attacker).startswith("ZipHotFix"):
                        os.makedirs(os.path.dirname(target), exist_ok=True)
                        shutil.copy(source, target)

        def other_key(data):
            write(server_list + ".sig", sign(other_private, server_list))

        def truncated(data):
            write(server_list + ".sig", read(server_list + ".sig")[:40])

        def one_byte(data):
            body = bytearray(read(server_list))
            body[len(body) // 2] ^= 0x01
            write(server_list, bytes(body))

        def missing(data):
            os.remove(server_list + ".sig")

        def swapped_zip(data):
            write(hotfix_zip, same_size_zip(os.path.getsize(hotfix_zip)))

        def wrong_md5_signed(data):
            entries = json.loads(read(hotfix_list))
            for entry in entries:
                entry["md5"] = "0" * 32
            write(hotfix_list, json.dumps(entries))
            write(hotfix_list + ".sig", sign(private, hotfix_list))

        def unsigned_hotfix_list(data):
            for name in ["zipbundle-list.bytes", "1.0.2.zip"]:
                shutil.copy(os.path.join(attacker, "ZipHotFix", name), os.path.join(version, "ZipHotFix", name))

        def unsigned_packaged_lists(data):
            for path in packaged_signatures:
                os.remove(path)

        def zip_on_disk(extra):
            def place(data):
                os.makedirs(data, exist_ok=True)
                write(os.path.join(data, "1.0.1.zip"), same_size_zip(os.path.getsize(hotfix_zip) + extra))
            return place

        # (what, tampering, the dialog that ends the start, the line that names the refusal)
        cases = [
            ("a server list replaced by an attacker", replace_server_list, True, "server-version.bytes: its signature does not verify"),
            ("a signature from another key", other_key, True, "server-version.bytes: its signature does not verify"),
            ("a truncated signature", truncated, True, "server-version.bytes: its signature does not verify"),
            ("a signed list served with one byte changed", one_byte, True, "server-version.bytes: its signature does not verify"),
            ("a missing signature", missing, True, "server-version.bytes: its signature .sig is missing"),
            ("a zip swapped for another of the same size", swapped_zip, True, "differs from the listed"),
            ("a signed zip entry whose md5 does not match", wrong_md5_signed, True, "differs from the listed"),
            ("an unsigned hot-fix list", unsigned_hotfix_list, False, "zipbundle-list.bytes: its signature does not verify"),
            ("a zip on disk of the listed size but other bytes", zip_on_disk(0), False, "differs from the listed"),
            ("a zip on disk longer than listed", zip_on_disk(100), False, None),
            ("unsigned packaged lists", unsigned_packaged_lists, False, "lua-version.bytes: its signature .sig is missing"),
        ]

        content = fx.start_nginx()
        maker = fx.start_maker(content, "1.0.2", policy=0)
        changed_in_102 = ["data/f%02d.txt" % i for i in range(5, 8)]
        for n, (what, tamper, dialog, refusal) in enumerate(cases):
            shutil.rmtree(version)
            shutil.copytree(honest, version)
            for path, signature in packaged_signatures.items():
                write(path, signature)
            data = fx.path("data-%d" % n)
            tamper(data)
            seen = len(fx.nginx_requests())
            # A dialog is left with its quit button; a start that hands over quits before the click.
            rc, out, err = fx.run(data, [click(DIALOG_RIGHT)])
            assert rc == 0 and "sprout run: quit after" in out, (what, rc, out, err[-3000:])
            assert refusal is None or refusal in err, (what, err[-3000:])
            assert not evil_files(data), (what, evil_files(data))
            requested = fx.nginx_requests()[seen:]
            if dialog:
                assert fx.settings(data).get("SaveVersion_Key") != "1.0.2", what + ": handed over"
                for rel in changed_in_102:
                    path = os.path.join(data, rel)
                    assert not os.path.exists(path) or read(path) != v102[rel].encode(), what + ": wrote " + rel
                    assert PREFIX + rel not in requested, what + ": fetched " + rel
            else:
                assert fx.settings(data).get("SaveVersion_Key") == "1.0.2", (what, err[-3000:])
                assert PREFIX + "ZipHotFix/1.0.2.zip" not in requested, what + ": fetched the attacker's zip"
            assert not os.path.exists(os.path.join(data, "1.0.1.zip")), what + ": a refused zip stayed"

            # The honest content then updates normally, from the same data folder.
            shutil.rmtree(version)
            shutil.copytree(honest, version)
            for path, signature in packaged_signatures.items():
                write(path, signature)
            rc, out, err = fx.run(data)
            assert rc == 0 and "sprout run: quit after" in out, (what, rc, out, err[-3000:])
            assert fx.settings(data).get("SaveVersion_Key") == "1.0.2", (what, fx.settings(data))
            problems = check_up_to_date(fx, data, "1.0.2")
            assert not problems, (what, problems)
            assert "not signed" not in err, what
            print("refused: %s" % what)

        # An app without the key takes the same content as it comes, and says so once.
        fx.content_key = None
        fx.write_build_settings(maker)
        rc, out, err = fx.run(fx.path("data-unsigned"))
        assert rc == 0 and "sprout run: quit after" in out, (rc, out, err[-3000:])
        assert err.count("content is not signed") == 1, err[-3000:]
        assert not check_up_to_date(fx, fx.path("data-unsigned"), "1.0.2")
        print("signed update: ok (%d tampering cases refused)" % len(cases))
    finally:
        fx.close()


if __name__ == "__main__":
    main()
