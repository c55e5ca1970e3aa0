#!/usr/bin/python3
"""`sprout serve` runs the game server: echo, the scripted exchange, the closure, bad options."""
import asyncio
import os
import re
import signal
import struct
import subprocess
import sys

sys.path.insert(0, "/usr/lib/python3/dist-packages")  # Debian's websockets, whatever python3 runs this
import websockets  # noqa: E402

SPROUT = os.environ["SPROUT"]


def frame(protocol, body=b""):
    return struct.pack(">ii", len(body), protocol) + body


def frames(message):
    out = []
    while message:
        length, protocol = struct.unpack(">ii", message[:8])
        out.append((protocol, message[8:8 + length]))
        message = message[8 + length:]
    return out


async def exchange(url):
    async with websockets.connect(url, max_size=None) as ws:
        # One frame split over two messages, then two frames in one message.
        whole = frame(100, b"abc")
        await ws.send(whole[:5])
        await ws.send(whole[5:])
        assert await ws.recv() == whole
        await ws.send(frame(101) + frame(102, b"z"))
        assert frames(await ws.recv()) == [(101, b"")]
        assert frames(await ws.recv()) == [(102, b"z")]

        await ws.send(frame(1, b"ann"))
        assert frames(await ws.recv()) == [(1, b"ann")]
        assert frames(await ws.recv()) == [(2, b"hello, ann")]

        await ws.send(frame(3, struct.pack(">i", 3)))
        assert frames(await ws.recv()) == [(3, struct.pack(">i", 3))]
        burst = frames(await ws.recv())
        assert burst == [(4, struct.pack(">i", i)) for i in range(3)], burst

        await ws.send("text is ignored")
        await ws.send(frame(5))
        assert frames(await ws.recv()) == [(5, b"")]
        try:
            await ws.recv()
            raise AssertionError("the server should have closed")
        except websockets.ConnectionClosed as closed:
            assert (closed.code, closed.reason) == (1000, "bye"), (closed.code, closed.reason)

    async with websockets.connect(url) as ws:
        await ws.send(struct.pack(">ii", -16, 7))
        try:
            await ws.recv()
            raise AssertionError("a negative length should close the connection")
        except websockets.ConnectionClosed as closed:
            assert closed.code == 1002, closed.code


def main():
    bad = subprocess.run([SPROUT, "serve", "--game-port", "seventy"], capture_output=True, text=True)
    assert bad.returncode == 2 and "port number" in bad.stderr, (bad.returncode, bad.stderr)

    server = subprocess.Popen([SPROUT, "serve", "--game-port", "0"], stdout=subprocess.PIPE, text=True)
    try:
        line = server.stdout.readline()
        match = re.match(r"sprout serve: game (ws://127\.0\.0\.1:\d+/)$", line.strip())
        assert match, line
        asyncio.run(exchange(match.group(1)))
    finally:
        server.send_signal(signal.SIGTERM)
        assert server.wait(timeout=10) == 0
    print("ok")


main()
