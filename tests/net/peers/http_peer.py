#!/usr/bin/python3
"""An independent HTTP server for the request tests, on 127.0.0.1. Prints "PORT <n>" once listening.

  /status/N        answers status N with the body "page N"
  /padded          200 with " ok \\n"
  /bytes           200 with the bytes 00 ff 10 80
  /echo            200 with a JSON text: the Content-Type headers received and the request body
"""
import json
import sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body, content_type="text/plain"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def route(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length) if length else b""
        if self.path.startswith("/status/"):
            status = int(self.path.split("/")[2])
            return self.answer(status, ("page %d" % status).encode())
        if self.path == "/padded":
            return self.answer(200, b" ok \n")
        if self.path == "/bytes":
            return self.answer(200, bytes([0x00, 0xFF, 0x10, 0x80]), "application/octet-stream")
        if self.path == "/echo":
            seen = {"content_type": self.headers.get_all("Content-Type") or [],
                    "method": self.command, "body": body.decode("latin-1")}
            return self.answer(200, json.dumps(seen).encode(), "application/json")
        return self.answer(404, b"unknown")

    do_GET = route
    do_POST = route


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print("PORT %d" % server.server_address[1], flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    sys.exit(0)
