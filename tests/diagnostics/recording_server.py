"""An HTTP server on loopback that keeps every request it receives.

usage: recording_server.py DIR
Writes the bound port to DIR/port, then each request as DIR/NNNN.body (raw bytes) and
DIR/NNNN.meta (method, path and Content-Type, one per line). Answers 200 "ok".
"""
import http.server
import os
import sys
import threading

out_dir = sys.argv[1]
counter = 0
lock = threading.Lock()


def write_atomically(path, data):
    temp = path + ".part"
    with open(temp, "wb") as f:
        f.write(data)
    os.replace(temp, path)


class Recorder(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def record(self):
        global counter
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length) if length else b""
        with lock:
            counter += 1
            name = os.path.join(out_dir, "%04d" % counter)
            write_atomically(name + ".body", body)
            meta = "%s\n%s\n%s\n" % (self.command, self.path, self.headers.get("Content-Type", ""))
            write_atomically(name + ".meta", meta.encode())
        self.send_response(200)
        self.send_header("Content-Length", "2")
        self.end_headers()
        self.wfile.write(b"ok")

    do_POST = record
    do_GET = record

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Recorder)
write_atomically(os.path.join(out_dir, "port"), str(server.server_address[1]).encode())
server.serve_forever()
