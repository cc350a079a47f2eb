#!/usr/bin/python3
"""A scripted WebSocket server for the remote-screen tests, standard library only.

It listens on 127.0.0.1 (port 0 unless --port; TLS with --cert/--key), prints "port N", and
then does what the test writes on its standard input, one command a line, reporting what the
client does on its standard output, one event a line, each after "#N " where N counts the
connections from 1. Connections are taken one after another; the newest is the current one,
which the commands act on. It knows nothing of RFB: the test writes the bytes.

Commands:
  upgrade ok | refuse STATUS | stall   how the next upgrade request is answered (default ok)
  send HEX [HEX...]                    one binary message per argument ("-" for an empty one)
  sendfile PATH                        the file's bytes as one binary message
  text WORDS                           one text message
  close CODE [REASON]                  a close frame; the connection ends on the client's answer
  drop                                 the connection ends without a close frame
  quit
Events:
  request PATH HEADERS_JSON            an upgrade request arrived (header names in lower case)
  open                                 the upgrade was answered with 101
  bin HEX                              a binary message from the client
  txt TEXT, ping HEX, pong HEX         other messages from the client
  close CODE REASON                    the client's close frame
  eof                                  the client's connection ended
  tls-failed TEXT                      (connection 0) a TLS handshake failed
  error TEXT                           (connection 0) the server could not do a command
  upgrade HOW                          (connection 0) the upgrade command was taken
"""

import argparse
import base64
import hashlib
import json
import os
import socket
import ssl
import struct
import sys
import threading

GUID = b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11"

out_lock = threading.Lock()


def emit(line):
    with out_lock:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


class Connection:
    def __init__(self, sock, number):
        self.sock = sock
        self.number = number
        self.send_lock = threading.Lock()
        self.closed = False
        self.close_sent = False

    def frame(self, opcode, payload):
        head = bytes([0x80 | opcode])
        n = len(payload)
        if n < 126:
            head += bytes([n])
        elif n < 65536:
            head += bytes([126]) + struct.pack(">H", n)
        else:
            head += bytes([127]) + struct.pack(">Q", n)
        with self.send_lock:
            if not self.closed:
                self.sock.sendall(head + payload)

    def shut(self):
        with self.send_lock:
            if self.closed:
                return
            self.closed = True
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()


def read_exact(sock, n):
    data = b""
    while len(data) < n:
        part = sock.recv(n - len(data))
        if not part:
            raise EOFError
        data += part
    return data


def read_request(sock):
    data = b""
    while b"\r\n\r\n" not in data:
        part = sock.recv(4096)
        if not part:
            raise EOFError
        data += part
        if len(data) > 65536:
            raise EOFError
    head = data.split(b"\r\n\r\n", 1)[0].decode("latin-1")
    lines = head.split("\r\n")
    path = lines[0].split(" ")[1] if len(lines[0].split(" ")) > 1 else ""
    headers = {}
    for line in lines[1:]:
        if ":" in line:
            name, value = line.split(":", 1)
            name = name.strip().lower()
            # A header sent twice shows both values.
            headers[name] = headers[name] + ", " + value.strip() if name in headers else value.strip()
    return path, headers


def serve(conn, state):
    sock = conn.sock

    def report(line):
        emit("#%d %s" % (conn.number, line))
    try:
        path, headers = read_request(sock)
    except (EOFError, OSError, ssl.SSLError):
        report("eof")
        conn.shut()
        return
    report("request %s %s" % (path, json.dumps(headers, sort_keys=True)))
    mode = state["upgrade"]
    if mode[0] == "stall":
        # Holds the connection open without an answer until the client gives up.
        try:
            while sock.recv(4096):
                pass
        except OSError:
            pass
        report("eof")
        conn.shut()
        return
    if mode[0] == "refuse":
        status = int(mode[1])
        body = b"refused"
        sock.sendall(("HTTP/1.1 %d Refused\r\nContent-Length: %d\r\nConnection: close\r\n\r\n" %
                      (status, len(body))).encode() + body)
        conn.shut()
        report("eof")
        return
    accept = base64.b64encode(hashlib.sha1(headers.get("sec-websocket-key", "").encode() + GUID).digest())
    sock.sendall(b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 b"Sec-WebSocket-Accept: " + accept + b"\r\n\r\n")
    report("open")
    message = b""
    message_op = 0
    try:
        while True:
            b0, b1 = read_exact(sock, 2)
            fin, opcode = b0 & 0x80, b0 & 0x0F
            n = b1 & 0x7F
            if n == 126:
                n = struct.unpack(">H", read_exact(sock, 2))[0]
            elif n == 127:
                n = struct.unpack(">Q", read_exact(sock, 8))[0]
            mask = read_exact(sock, 4) if b1 & 0x80 else b"\0\0\0\0"
            payload = bytearray(read_exact(sock, n))
            for i in range(n):
                payload[i] ^= mask[i & 3]
            payload = bytes(payload)
            if opcode == 8:
                code = struct.unpack(">H", payload[:2])[0] if len(payload) >= 2 else 1005
                report("close %d %s" % (code, payload[2:].decode("utf-8", "replace")))
                if not conn.close_sent:
                    conn.frame(8, payload[:2])
                break
            if opcode == 9:
                report("ping " + payload.hex())
                conn.frame(10, payload)
                continue
            if opcode == 10:
                report("pong " + payload.hex())
                continue
            if opcode != 0:
                message_op, message = opcode, b""
            message += payload
            if fin:
                if message_op == 2:
                    report("bin " + message.hex())
                else:
                    report("txt " + message.decode("utf-8", "replace"))
    except (EOFError, OSError, ssl.SSLError):
        pass
    report("eof")
    conn.shut()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", args.port))
    listener.listen(8)
    context = None
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
    state = {"upgrade": ["ok"], "current": None, "count": 0}

    def accept_loop():
        while True:
            try:
                sock, _ = listener.accept()
            except OSError:
                return
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            if context:
                try:
                    sock = context.wrap_socket(sock, server_side=True)
                except (ssl.SSLError, OSError) as e:
                    emit("#0 tls-failed " + str(e).replace("\n", " "))
                    sock.close()
                    continue
            state["count"] += 1
            conn = Connection(sock, state["count"])
            state["current"] = conn
            threading.Thread(target=serve, args=(conn, state), daemon=True).start()

    threading.Thread(target=accept_loop, daemon=True).start()
    emit("port %d" % listener.getsockname()[1])
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        command, rest = words[0], words[1:]
        conn = state["current"]
        try:
            if command == "quit":
                break
            if command == "upgrade":
                state["upgrade"] = rest
                # Told, so that the test connects only once the next upgrade is answered so.
                emit("#0 upgrade " + " ".join(rest))
            elif conn is None:
                emit("#0 error no connection for " + command)
            elif command == "send":
                for word in rest:
                    conn.frame(2, b"" if word == "-" else bytes.fromhex(word))
            elif command == "sendfile":
                with open(rest[0], "rb") as f:
                    conn.frame(2, f.read())
            elif command == "text":
                conn.frame(1, " ".join(rest).encode())
            elif command == "close":
                reason = " ".join(rest[1:]).encode()
                # The connection ends once the client has answered the close.
                conn.frame(8, struct.pack(">H", int(rest[0])) + reason)
                conn.close_sent = True
            elif command == "drop":
                conn.shut()
            else:
                emit("#0 error unknown command " + command)
        except (OSError, ValueError) as e:
            emit("#0 error %s %s" % (command, e))
    listener.close()
    if state["current"]:
        state["current"].shut()


if __name__ == "__main__":
    main()
