#!/usr/bin/python3
"""Python's websockets as a game client: sends COUNT framed messages to URL one at a time, waits
for each echo, prints the seconds the exchange took."""
import asyncio
import struct
import sys
import time

import websockets


async def main(url, count):
    body = b"x" * 16
    frame = struct.pack(">ii", len(body), 100) + body  # not one of the scripted protocols
    async with websockets.connect(url, compression=None, max_size=None) as ws:
        start = time.perf_counter()
        for _ in range(count):
            await ws.send(frame)
            if await ws.recv() != frame:
                sys.exit("wrong echo")
        print("%.6f" % (time.perf_counter() - start), flush=True)


asyncio.run(main(sys.argv[1], int(sys.argv[2])))
