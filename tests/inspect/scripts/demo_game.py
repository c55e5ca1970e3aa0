"""The demo game kept running for the inspector's browser test and benchmark: `sprout demo` makes
the app package, the published tree and an updated data folder; `sprout serve` then answers as its
maker's service and content server. No game server: the game keeps trying to reach it and plays on."""
import json
import os
import socket
import subprocess


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class DemoGame:
    def __init__(self, sprout, work):
        self.sprout, self.folder = sprout, os.path.join(work, "demo")
        demo = subprocess.run([sprout, "demo", "--work", self.folder], capture_output=True, text=True)
        assert demo.returncode == 0, demo.stdout[-3000:] + demo.stderr[-3000:]
        self.app = os.path.join(self.folder, "app")
        settings_path = os.path.join(self.app, "build_settings.json")
        with open(settings_path) as f:
            settings = json.load(f)
        maker_port, content_port = free_port(), free_port()
        settings["service_base"] = "http://127.0.0.1:%d" % maker_port
        with open(settings_path, "w") as f:
            json.dump(settings, f)
        self.serve = subprocess.Popen(
            [sprout, "serve", "--content-root", os.path.join(self.folder, "server"), "--content-port",
             str(content_port), "--maker-port", str(maker_port), "--app", self.app, "--version", "1.0.2",
             "--source-path", "http://127.0.0.1:%d/" % content_port],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        for line in self.serve.stdout:
            if line.startswith("sprout serve: maker"):
                break
        else:
            raise AssertionError("sprout serve did not start")

    def run_args(self, *extra):
        """`sprout run` on the demo's app package and updated data folder."""
        return [self.sprout, "run", "--app", self.app, "--data", os.path.join(self.folder, "data"),
                "--settings", os.path.join(self.folder, "settings.json"), *extra]

    def close(self):
        if self.serve.poll() is None:
            self.serve.terminate()
            self.serve.wait(10)
