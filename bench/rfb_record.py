#!/usr/bin/python3
"""Records one full framebuffer update from a VNC server on a unix socket, as the application's
client asks for it (RFB 3.8, security None, 32-bit R, G, B pixels, ZRLE first), and writes the
update without its type byte: the input of the decoder's benchmark.

usage: rfb_record.py SOCKET OUT
"""

import socket
import struct
import sys


def read_exact(s, n):
    data = bytearray()
    while len(data) < n:
        part = s.recv(n - len(data))
        if not part:
            raise EOFError("server closed")
        data += part
    return bytes(data)


def main():
    path, out = sys.argv[1], sys.argv[2]
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.connect(path)
    read_exact(s, 12)
    s.sendall(b"RFB 003.008\n")
    count = read_exact(s, 1)[0]
    types = read_exact(s, count)
    if 1 not in types:
        raise SystemExit("server wants a password")
    s.sendall(b"\x01")
    if struct.unpack(">I", read_exact(s, 4))[0] != 0:
        raise SystemExit("security refused")
    s.sendall(b"\x01")
    head = read_exact(s, 24)
    w, h = struct.unpack(">HH", head[:4])
    read_exact(s, struct.unpack(">I", head[20:24])[0])
    s.sendall(bytes([0, 0, 0, 0, 32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 0, 8, 16, 0, 0, 0]))
    encodings = [16, 1, 0, -223]
    s.sendall(struct.pack(">BBH", 2, 0, len(encodings)) + b"".join(struct.pack(">i", e) for e in encodings))
    s.sendall(struct.pack(">BBHHHH", 3, 0, 0, 0, w, h))
    while True:
        kind = read_exact(s, 1)[0]
        if kind == 0:
            break
        raise SystemExit("unexpected message %d" % kind)
    update = bytearray(read_exact(s, 3))
    for _ in range(struct.unpack(">H", update[1:3])[0]):
        header = read_exact(s, 12)
        update += header
        rw, rh, encoding = struct.unpack(">HHi", header[4:])
        if encoding == 0:
            update += read_exact(s, rw * rh * 4)
        elif encoding == 1:
            update += read_exact(s, 4)
        elif encoding == 16:
            length = read_exact(s, 4)
            update += length + read_exact(s, struct.unpack(">I", length)[0])
        elif encoding != -223:
            raise SystemExit("unexpected encoding %d" % encoding)
    with open(out, "wb") as f:
        f.write(bytes([w >> 8, w & 255, h >> 8, h & 255]) + update)
    print("%dx%d, %d bytes" % (w, h, len(update)))


if __name__ == "__main__":
    main()
