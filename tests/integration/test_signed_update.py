"""Signed content against nginx on loopback: keys from `sprout keygen`, lists signed by `sprout
publish --sign-key`, and a client that holds the public key. Every tampering case (a replaced list,
a signature from another key, a truncated one, a list changed by one byte, a missing signature, a
zip swapped for another of the same size, a signed zip entry whose sha256 does not match, an unsigned
hot-fix list, a list signed for another place or of another publish, an expired statement) is
refused with nothing of it written, and the honest content then updates normally. Once updated, an
older signed publish served again is refused, and so is a file whose sha256 differs from its
signed record while its md5 matches."""
import base64
import hashlib
import io
import re
import time
import zlib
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


def sign(private_key, path, role, sequence, version="1.0.2", expires=None):
    """The .sig text of a list: its statement, signed by OpenSSL's own tool rather than ours."""
    text = "sprout-list-statement 1\nrole %s\nversion %s\nsequence %d\n" % (role, version, sequence)
    if expires is not None:
        text += "expires %d\n" % expires
    text += "sha256 %s\n" % hashlib.sha256(read(path)).hexdigest()
    statement = path + ".statement"
    write(statement, text)
    raw = subprocess.run(["openssl", "pkeyutl", "-sign", "-rawin", "-inkey", private_key, "-in", statement],
                         capture_output=True, check=True).stdout
    os.remove(statement)
    return text + "signature " + base64.b64encode(raw).decode() + "\n"


def sequence_of(signature_path):
    return int(re.search(rb"^sequence (\d+)$", read(signature_path), re.M).group(1))


def rewrite_list(path, change):
    """Applies change to the records of a file-list file."""
    document = json.loads(zlib.decompress(read(path)))
    change(document["node"])
    write(path, zlib.compress(json.dumps(document).encode()))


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
        fx.publish(fx.write_content("1.0.0", base), "1.0.0", app=True, hotfix=True, sign_key=private, sequence=100)
        v101 = dict(base, **{"data/f%02d.txt" % i: "1.0.1 %d\n" % i * 50 for i in range(3)})
        fx.publish(fx.write_content("1.0.1", v101), "1.0.1", hotfix=True, base="1.0.0", sign_key=private, sequence=200)
        v102 = dict(v101, **{"data/f%02d.txt" % i: "1.0.2 %d\n" % i * 60 for i in range(5, 8)})
        # An earlier publish of 1.0.2, later replaced by the honest one: validly signed, older.
        v102_old = dict(v101, **{"data/f%02d.txt" % i: "1.0.2-old %d\n" % i * 60 for i in range(5, 8)})
        fx.publish(fx.write_content("1.0.2-old", v102_old), "1.0.2", base="1.0.1", sign_key=private, sequence=300)
        older_publish = fx.path("older-1.0.2")
        shutil.copytree(fx.version_folder("1.0.2"), older_publish)
        fx.publish(fx.write_content("1.0.2", v102), "1.0.2", base="1.0.1", sign_key=private, sequence=400,
                   replace=True)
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
            write(server_list + ".sig", sign(other_private, server_list, "server-list", 400))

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

        def wrong_sha256_signed(data):
            entries = json.loads(read(hotfix_list))
            for entry in entries:
                entry["sha256"] = "0" * 64
            write(hotfix_list, json.dumps(entries))
            write(hotfix_list + ".sig", sign(private, hotfix_list, "hotfix-list", 400))

        def old_format_signature(data):
            raw = subprocess.run(["openssl", "pkeyutl", "-sign", "-rawin", "-inkey", private, "-in", server_list],
                                 capture_output=True, check=True).stdout
            write(server_list + ".sig", base64.b64encode(raw))

        def packaged_scripts_as_server_list(data):
            packaged = os.path.join(fx.app, "StreamingAssets", "lua-version.bytes")
            shutil.copy(packaged, server_list)
            shutil.copy(packaged + ".sig", server_list + ".sig")

        def other_version_list(data):
            for name in ["server-version.bytes", "server-version.bytes.sig"]:
                shutil.copy(os.path.join(fx.version_folder("1.0.1"), name), os.path.join(version, name))

        def mixed_publishes(data):
            for name in ["zipbundle-list.bytes", "zipbundle-list.bytes.sig"]:
                shutil.copy(os.path.join(older_publish, "ZipHotFix", name), os.path.join(version, "ZipHotFix", name))

        def expired(data):
            write(server_list + ".sig", sign(private, server_list, "server-list", 400,
                                             expires=int(time.time()) - 2 * 86400))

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
            ("a server list replaced by an attacker", replace_server_list, True, "server-version.bytes: its bytes are not the ones its signed statement names"),
            ("a signature from another key", other_key, True, "server-version.bytes: its signature does not verify"),
            ("a truncated signature", truncated, True, "server-version.bytes: its signature does not verify"),
            ("a signed list served with one byte changed", one_byte, True, "server-version.bytes: its bytes are not the ones its signed statement names"),
            ("a signature in the form before statements", old_format_signature, True, "server-version.bytes: its signature carries no statement"),
            ("the packaged script list served as the server list", packaged_scripts_as_server_list, True,
             "server-version.bytes: it is signed as the packaged-script-list, not the server-list"),
            ("1.0.1's signed list under 1.0.2's address", other_version_list, True,
             "server-version.bytes: it is signed for content version 1.0.1, not 1.0.2"),
            ("the hot-fix list of another publish", mixed_publishes, True,
             "server-version.bytes: its publish (sequence 400) is not the one of the other lists of this start (300)"),
            ("an expired statement", expired, True, "server-version.bytes: its signed statement expired at"),
            ("a missing signature", missing, True, "server-version.bytes: its signature .sig is missing"),
            ("a zip swapped for another of the same size", swapped_zip, True, "differs from the listed"),
            ("a signed zip entry whose sha256 does not match (its md5 does)", wrong_sha256_signed, True,
             "differs from the listed"),
            ("an unsigned hot-fix list", unsigned_hotfix_list, False, "zipbundle-list.bytes: its bytes are not the ones its signed statement names"),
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

        # Once updated to publish 400, the device refuses the validly signed publish 300 of the same
        # version (a rollback is a new publish with a higher sequence).
        updated = fx.path("data-0")
        stored = read(os.path.join(updated, "content-sequence.txt")).decode().strip()
        assert stored == "400", stored
        shutil.rmtree(version)
        shutil.copytree(older_publish, version)
        rc, out, err = fx.run(updated, [click(DIALOG_RIGHT)])
        assert rc == 0 and "sprout run: quit after" in out, (rc, out, err[-3000:])
        assert "its publish (sequence 300) is older than the newest this device has taken content from (400)" in err, \
            err[-3000:]
        for rel in changed_in_102:
            assert read(os.path.join(updated, rel)) == v102[rel].encode(), "rolled back " + rel
        print("refused: an older signed publish served again")

        # The same once the maker's service announces the older release 1.0.1 (publish 200).
        shutil.rmtree(version)
        shutil.copytree(honest, version)
        fx.start_maker(content, "1.0.1", policy=0)
        rc, out, err = fx.run(updated, [click(DIALOG_RIGHT)])
        assert rc == 0 and "sprout run: quit after" in out, (rc, out, err[-3000:])
        assert "its publish (sequence 200) is older than the newest this device has taken content from (400)" in err, \
            err[-3000:]
        assert fx.settings(updated).get("SaveVersion_Key") == "1.0.2", fx.settings(updated)
        for rel in changed_in_102:
            assert read(os.path.join(updated, rel)) == v102[rel].encode(), "rolled back " + rel
        fx.write_build_settings(maker)
        print("refused: an older signed release announced again")

        # A file whose bytes have the md5 of its signed record but not its sha256 is not stored.
        shutil.rmtree(version)
        shutil.copytree(honest, version)
        crafted = "data/f06.txt"

        def other_sha256(nodes):
            for node in nodes:
                if node["name"] == "data/f06":
                    node["sha256"] = hashlib.sha256(b"other bytes").hexdigest()
        rewrite_list(server_list, other_sha256)
        write(server_list + ".sig", sign(private, server_list, "server-list", 400))
        data = fx.path("data-sha256")
        rc, out, err = fx.run(data, [click(DIALOG_RIGHT)])
        assert rc == 0 and "sprout run: quit after" in out, (rc, out, err[-3000:])
        assert "SHA-256 mismatch" in err, err[-3000:]
        assert fx.settings(data).get("SaveVersion_Key") != "1.0.2", "handed over without " + crafted
        path = os.path.join(data, crafted)
        assert not os.path.exists(path) or read(path) != v102[crafted].encode(), "stored " + crafted
        print("refused: a file whose sha256 differs while its md5 matches")
        shutil.rmtree(version)
        shutil.copytree(honest, version)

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
