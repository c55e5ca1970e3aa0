"""A running client whose standard error is read line by line in the background, each line with the
monotonic time it arrived, so a test can wait for what the game logs and a benchmark can time it."""
import re
import subprocess
import threading
import time


class ClientLines:
    def __init__(self, args):
        self.process = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.lines = []  # (arrival time, text)
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stderr:
            arrived = time.monotonic()
            with self.lock:
                self.lines.append((arrived, line.rstrip("\n")))

    def mark(self):
        with self.lock:
            return len(self.lines)

    def since(self, mark=0):
        with self.lock:
            return [text for _, text in self.lines[mark:]]

    def wait_for(self, pattern, mark=0, timeout=20):
        """(arrival time, text) of the first line after `mark` matching `pattern`; raises
        AssertionError with the run's last lines after `timeout` seconds or when the run ends."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with self.lock:
                found = next(((t, text) for t, text in self.lines[mark:] if re.search(pattern, text)), None)
            if found:
                return found
            if self.process.poll() is not None:
                break
            time.sleep(0.001)
        raise AssertionError("no line matching %r; the run said:\n%s" % (pattern, "\n".join(self.since()[-60:])))

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
