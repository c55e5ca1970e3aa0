#!/usr/bin/python3
"""An independent WebSocket peer for the connection tests, on 127.0.0.1.

Prints "PORT <n>" once listening, then "GOT <hex>" for every binary message and "TEXT <text>" for
every text message it receives. Each connection plays the script in its query string, in order,
then echoes whatever arrives until the client leaves:
  bin=HEX      send a binary message        text=S       send a text message
  recv=N       wait for N messages          sleep=S      pause S seconds
  close=C:R    close with code C, reason R  ext=1        send the extension headers as text
  frame=P:N    send one binary message holding one frame of protocol P with N random bytes of body
"""
import argparse
import asyncio
import os
import ssl
import sys
from urllib.parse import parse_qsl, urlsplit

import websockets


def say(line):
    print(line, flush=True)


async def receive(ws):
    message = await ws.recv()
    if isinstance(message, bytes):
        say("GOT " + message.hex())
    else:
        say("TEXT " + message)
    return message


async def play(ws, path):
    for key, value in parse_qsl(urlsplit(path).query):
        if key == "bin":
            await ws.send(bytes.fromhex(value))
        elif key == "text":
            await ws.send(value)
        elif key == "frame":
            protocol, _, size = value.partition(":")
            await ws.send(int(size).to_bytes(4, "big") + int(protocol).to_bytes(4, "big") + os.urandom(int(size)))
        elif key == "recv":
            for _ in range(int(value)):
                await receive(ws)
        elif key == "sleep":
            await asyncio.sleep(float(value))
        elif key == "close":
            code, _, reason = value.partition(":")
            await ws.close(int(code), reason)
            return
        elif key == "ext":
            offered = ws.request_headers.get("Sec-WebSocket-Extensions", "")
            agreed = ws.response_headers.get("Sec-WebSocket-Extensions", "")
            await ws.send("offered=" + offered + "|agreed=" + agreed)
    try:
        while True:
            await ws.send(await receive(ws))
    except websockets.ConnectionClosed:
        pass


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--deflate", action="store_true")
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    args = parser.parse_args()
    context = None
    if args.tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(*args.tls)
    server = await websockets.serve(
        play, "127.0.0.1", 0, ssl=context, compression="deflate" if args.deflate else None,
        max_size=None)
    say("PORT %d" % server.sockets[0].getsockname()[1])
    await asyncio.Future()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)
