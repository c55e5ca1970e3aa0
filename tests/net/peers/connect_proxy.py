#!/usr/bin/python3
"""A CONNECT-only HTTP proxy on 127.0.0.1 for the proxy tests. Prints "PORT <n>" once listening,
then "TUNNEL <target> AUTH <Proxy-Authorization or ->" for every tunnel asked for. With --auth V,
a request without that exact Proxy-Authorization gets 407."""
import argparse
import asyncio


async def pipe(reader, writer):
    try:
        while data := await reader.read(65536):
            writer.write(data)
            await writer.drain()
    except ConnectionError:
        pass
    finally:
        writer.close()


async def serve(reader, writer, auth):
    head = await reader.readuntil(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    method, target, _ = lines[0].split(" ", 2)
    headers = dict(line.split(": ", 1) for line in lines[1:] if ": " in line)
    given = headers.get("Proxy-Authorization", "-")
    print("TUNNEL %s AUTH %s" % (target, given), flush=True)
    if method != "CONNECT" or (auth and given != auth):
        writer.write(b"HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n\r\n")
        await writer.drain()
        writer.close()
        return
    host, port = target.rsplit(":", 1)
    up_reader, up_writer = await asyncio.open_connection(host, int(port))
    writer.write(b"HTTP/1.1 200 Connection established\r\n\r\n")
    await writer.drain()
    await asyncio.gather(pipe(reader, up_writer), pipe(up_reader, writer))


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--auth")
    args = parser.parse_args()
    server = await asyncio.start_server(lambda r, w: serve(r, w, args.auth), "127.0.0.1", 0)
    print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)
    await server.serve_forever()


asyncio.run(main())
