"""Loopback set-up for the start-up integration tests and the update benchmark: published content,
an app package, nginx or `sprout serve` as the content server, `sprout serve` as the maker's service,
and runs of the real client."""
import hashlib
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import zlib

SPROUT = os.environ.get("SPROUT", "")
SOURCE = os.environ.get("SPROUT_SOURCE_DIR", os.path.abspath(os.path.join(os.path.dirname(__file__), "../../..")))
DEMO_RESOURCES = os.path.join(SOURCE, "examples/demo/app/Resources")
AGREE_OK = "GameRoot/UIRoot/TipsLayer/Layers/AgreeLayer/Box/OkBtn"
# Every startup dialog opens in the tips node, above the loading screen.
DIALOG_LEFT = "GameRoot/UIRoot/TipsLayer/Layers/LoginConfirmLayer/Box/LeftBtn"
DIALOG_RIGHT = "GameRoot/UIRoot/TipsLayer/Layers/LoginConfirmLayer/Box/RightBtn"
DIALOG_KNOW = "GameRoot/UIRoot/TipsLayer/Layers/LoginConfirmLayer/Box/KnowBtn"

# The game script of the tests: once handed over, it ends the app.
MAIN_LUA = "function Main() HelperUtil.OnColseGame() end\n"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def md5_upper(path):
    with open(path, "rb") as f:
        return hashlib.md5(f.read()).hexdigest().upper()


def read_file_list(path):
    """The records of a file-list file by name; raises on an unreadable list."""
    with open(path, "rb") as f:
        data = f.read()
    try:
        data = zlib.decompress(data)
    except zlib.error:
        pass
    return {node["name"]: node for node in json.loads(data.decode("utf-8"))["node"]}


def stored_path(record):
    """Where a record's file lives below a content root: its name plus its full name's extension."""
    ext = os.path.splitext(record["fName"])[1]
    return record["name"] + ext


class Fixture:
    def __init__(self):
        if not SPROUT:
            raise SystemExit("SPROUT must name the sprout binary")
        self.work = tempfile.mkdtemp(prefix="sprout-startup-")
        self.server_root = os.path.join(self.work, "server")
        self.app = os.path.join(self.work, "app")
        self.processes = []
        self.key = "StartupTestSigningKey0123456789a"
        # The app's "content_public_key"; None: content is not signed.
        self.content_key = None
        # Further build settings of the app, written with the service base.
        self.extra_settings = {}

    def close(self):
        for p in reversed(self.processes):
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
        if os.environ.get("SPROUT_KEEP_WORK"):
            print("kept", self.work)
        else:
            shutil.rmtree(self.work, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.work, *parts)

    # --- content ---
    def write_content(self, name, files):
        """A content folder `name` with {relative path: bytes or text} and the test's Main.lua."""
        root = self.path("content", name)
        files = dict(files)
        files.setdefault("Lua/Main.lua", MAIN_LUA)
        for rel, data in files.items():
            target = os.path.join(root, rel)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            with open(target, "wb") as f:
                f.write(data.encode() if isinstance(data, str) else data)
        return root

    def publish(self, content, version, app=False, hotfix=False, base=None, sign_key=None, sequence=None,
                replace=False, extra=()):
        args = [SPROUT, "publish", "--content", content, "--version", version, "--out", self.server_root, *extra]
        if sequence is not None:
            args += ["--sequence", str(sequence)]
        if replace:
            args += ["--replace"]
        if app:
            args += ["--app", self.app]
        if hotfix:
            args += ["--hotfix"]
        if base:
            args += ["--base", base]
        if sign_key:
            args += ["--sign-key", sign_key]
        subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def make_app(self, package_version="1.0.0", hotfix=True):
        os.makedirs(os.path.join(self.app, "StreamingAssets"), exist_ok=True)
        resources = os.path.join(self.app, "Resources")
        shutil.copytree(os.path.join(DEMO_RESOURCES, "Layout"), os.path.join(resources, "Layout"), dirs_exist_ok=True)
        os.makedirs(os.path.join(resources, "Config"), exist_ok=True)
        shutil.copy(os.path.join(DEMO_RESOURCES, "Config/game_text.txt"), os.path.join(resources, "Config"))
        with open(os.path.join(resources, "Config/app_config.txt"), "w") as f:
            json.dump(["LocalServer", package_version, "True" if hotfix else "False", "Tarvo", "True"], f)
        self.write_build_settings("http://127.0.0.1:9")

    def write_build_settings(self, service_base):
        settings = {"service_base": service_base, "request_sign_key": self.key, **self.extra_settings}
        if self.content_key:
            settings["content_public_key"] = self.content_key
        with open(os.path.join(self.app, "build_settings.json"), "w") as f:
            # The update tests also run with several files in flight.
            if os.environ.get("SPROUT_DOWNLOAD_CONNECTIONS"):
                settings["download_connections"] = os.environ["SPROUT_DOWNLOAD_CONNECTIONS"]
            json.dump(settings, f)

    # --- servers ---
    # Responses under a slow path go out at this many bytes a second: a small file with its headers
    # is larger, so its transfer lasts about a second and the client's next ones start meanwhile.
    SLOW_RATE = 400

    def start_nginx(self, limit_rate=None, slow_path=None):
        port = free_port()
        conf = self.path("nginx.conf")
        os.makedirs(self.path("nginx"), exist_ok=True)
        rate = "limit_rate %s;" % limit_rate if limit_rate else ""
        slow = "location ^~ %s { limit_rate %d; }" % (slow_path, self.SLOW_RATE) if slow_path else ""
        with open(conf, "w") as f:
            f.write(f"""daemon off; master_process off; worker_processes 1;
error_log {self.path('nginx/error.log')}; pid {self.path('nginx/nginx.pid')};
events {{ worker_connections 256; }}
http {{
  log_format timed '$msec $request_time $connection "$request" $status $body_bytes_sent';
  access_log {self.path('nginx/access.log')} timed;
  client_body_temp_path {self.path('nginx')}; proxy_temp_path {self.path('nginx')};
  fastcgi_temp_path {self.path('nginx')}; uwsgi_temp_path {self.path('nginx')}; scgi_temp_path {self.path('nginx')};
  default_type application/octet-stream; sendfile on; {rate}
  server {{ listen 127.0.0.1:{port}; root {self.server_root}; {slow} }}
}}
""")
        p = subprocess.Popen(["nginx", "-c", conf, "-p", self.path("nginx")], stderr=subprocess.DEVNULL)
        self.processes.append(p)
        wait_for_port(port)
        self.nginx_log = self.path("nginx/access.log")
        return "http://127.0.0.1:%d/" % port

    def nginx_entries(self, prefix=""):
        """(start, end in seconds, connection, path) of every GET under prefix nginx has logged so
        far, in order of their ends."""
        if not os.path.exists(self.nginx_log):
            return []
        entries = []
        with open(self.nginx_log) as f:
            for line in f:
                m = re.match(r'(\S+) (\S+) (\S+) "GET (\S+)', line)
                if m and m.group(4).startswith(prefix):
                    end = float(m.group(1))
                    entries.append((end - float(m.group(2)), end, m.group(3), m.group(4)))
        return entries

    def nginx_connections(self, prefix):
        """The distinct client connections nginx served the GETs of paths under prefix on."""
        return {connection for _, _, connection, _ in self.nginx_entries(prefix)}

    def nginx_most_in_flight(self, prefix):
        """The most GETs under prefix that nginx was serving at one moment."""
        # Ends before starts at the same moment: one request following another is not an overlap. The
        # log's times are rounded to milliseconds, so a request read the moment the one before it
        # ended can seem to start a little earlier; the slow transfers last about a second.
        slack = 0.05
        moments = sorted([(end, -1) for start, end, _, _ in self.nginx_entries(prefix)] +
                         [(start + slack, 1) for start, end, _, _ in self.nginx_entries(prefix)])
        most = running = 0
        for _, step in moments:
            running += step
            most = max(most, running)
        return most

    def nginx_requests(self):
        """The request paths nginx has logged so far, in order."""
        return [path for _, _, _, path in self.nginx_entries()]

    def serve(self, *args):
        """`sprout serve` with args; the URL of every server it printed, by kind."""
        p = subprocess.Popen([SPROUT, "serve", *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.processes.append(p)
        urls = {}
        deadline = time.time() + 30
        wanted = 1 + ("--content-root" in args) + ("--maker-port" in args or "--maker-config" in args)
        while len(urls) < wanted and time.time() < deadline:
            line = p.stdout.readline()
            if not line:
                raise RuntimeError("sprout serve ended: " + p.stderr.read())
            m = re.match(r"sprout serve: (\w+) (\S+)", line)
            if m:
                urls[m.group(1)] = m.group(2)
        return p, urls

    def stop(self, process):
        process.send_signal(signal.SIGTERM)
        process.wait(10)

    def start_maker(self, content_url, version, policy=0, extra=()):
        return self.maker(content_url, version, policy, extra)[1]

    def maker(self, content_url, version, policy=0, extra=()):
        """The maker's service announcing version, used by the app from now on; (process, URL)."""
        process, urls = self.serve("--maker-port", "0", "--app", self.app, "--source-path", content_url,
                                   "--version", version, "--policy", str(policy), *extra)
        self.write_build_settings(urls["maker"])
        return process, urls["maker"]

    # --- the client ---
    def run(self, data, events=(), frames=6000, fast=False, timeout=300, env=None):
        """One run of the client, with env added to the environment; (return code, stdout, stderr)."""
        args = self.client_args(data, events, frames, fast)
        p = subprocess.run(args, capture_output=True, text=True, timeout=timeout, env={**os.environ, **(env or {})})
        return p.returncode, p.stdout, p.stderr

    def client_args(self, data, events=(), frames=6000, fast=False):
        args = [SPROUT, "run", "--app", self.app, "--data", data, "--frames", str(frames)]
        if fast:
            args.append("--fast")
        if events:
            input_file = data.rstrip("/") + ".input.jsonl"
            with open(input_file, "w") as f:
                for e in events:
                    f.write(json.dumps(e) + "\n")
            args += ["--input", input_file]
        return args

    def settings(self, data):
        """The stored settings of a data folder's run, as key: value."""
        path = data.rstrip("/") + ".settings.json"
        if not os.path.exists(path):
            return {}
        with open(path) as f:
            values = json.load(f).get("values", {})
        return {key: next(iter(value.values()), None) for key, value in values.items()}

    def version_folder(self, version):
        return os.path.join(self.server_root, "android", version)


def click(path, frame=1, wait=5000):
    return {"frame": frame, "kind": "click", "path": path, "wait": wait}


def wait_for_port(port, timeout=15):
    deadline = time.time() + timeout
    while time.time() < deadline:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.5):
                return
        except OSError:
            time.sleep(0.05)
    raise RuntimeError("nothing listens on port %d" % port)


def check_up_to_date(fx, data, version):
    """Every file of the server list is in the data folder with the listed MD5, and the local list
    is readable and records only what is on disk. Returns a list of problems."""
    problems = []
    server = read_file_list(os.path.join(fx.version_folder(version), "server-version.bytes"))
    local_path = os.path.join(data, "server-version.bytes")
    try:
        local = read_file_list(local_path)
    except Exception as e:  # noqa: BLE001 - any unreadable list is the fault reported
        return ["local list unreadable: %r" % e]
    for name, record in server.items():
        # Files the package already holds unchanged are read from it, not downloaded.
        path = os.path.join(data, stored_path(record))
        if not os.path.exists(path):
            path = os.path.join(fx.app, "StreamingAssets", stored_path(record))
        if not os.path.exists(path):
            problems.append("missing " + name)
        elif md5_upper(path) != record["md5"].upper():
            problems.append("wrong bytes " + name)
    for name, record in local.items():
        path = os.path.join(data, stored_path(record))
        if os.path.exists(path) and md5_upper(path) != record["md5"].upper() and name in server:
            problems.append("local list records a wrong md5 for " + name)
    return problems


def assert_up_to_date(fx, data, version, what=""):
    """The run handed over at version and the data folder holds that version's content."""
    assert fx.settings(data).get("SaveVersion_Key") == version, (what, fx.settings(data))
    problems = check_up_to_date(fx, data, version)
    assert not problems, (what, problems)
