#!/usr/bin/python3
"""A relay that plays a script, for the SMTP client's tests.

Prints "PORT <n>" once it listens on 127.0.0.1, takes one connection, plays
the script and writes every byte the client sent to the transcript file when
the client has closed (or the lifetime has run out). With --read-rate it
reads at most that many bytes a second through a small receive buffer: a
relay behind a slow line, so the client's send lasts. With --tls-cert and
--tls-key the connection is TLS from the first byte (the handshake done when
it is taken); the script and the transcript are then the bytes inside TLS.

Script lines:
  send <text>    send the text; \\r, \\n and \\xNN are escapes
  fill <n> <text>  send the text n times
  trickle <ms> <text>  send the text a byte at a time, ms apart, until the client has gone
  every <ms> <text>  send the text every ms, reading what comes, until the client has gone
  refuseearly <text>  when the client has sent anything on this connection yet,
                 send the text and close (a relay that enforces greeting order)
  recv           wait for the client's next line (CR LF)
  data           wait for the client's end of data (CR LF "." CR LF)
  read           wait for the client's next bytes, whatever they are
  pause <ms>     wait
  truncate <path> <n>  cut the file at path to n bytes (a file changing under a send)
  sendclose <text>  send the text and close, in one TCP segment (corked): the
                 client reads both at once
  close          close the connection
  accept         read the connection until the client closes it (unless it was
                 reset), then take the client's next one; the transcript marks
                 where it began with the line "--- next connection ---"
  reset          close it with a reset (RST); only accept may follow
  # ...          comment
"""
import argparse
import os
import select
import socket
import ssl
import struct
import sys
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--script", required=True)
    parser.add_argument("--transcript", required=True)
    parser.add_argument("--lifetime", type=float, default=20.0)
    parser.add_argument("--read-rate", type=int, default=0, help="bytes a second; 0: no limit")
    parser.add_argument("--tls-cert")
    parser.add_argument("--tls-key")
    args = parser.parse_args()
    with open(args.script, encoding="latin-1") as f:
        steps = [line.rstrip("\n") for line in f if line.strip() and not line.startswith("#")]

    deadline = time.monotonic() + args.lifetime
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    if args.read_rate:
        # Set before listen, so the connection's window stays small: no more
        # waits here than one read takes (the kernel would otherwise take in
        # megabytes at once). The sender's own buffer still holds a few.
        server.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, max(4096, args.read_rate // 10))
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    print("PORT", server.getsockname()[1], flush=True)
    server.settimeout(max(0.1, deadline - time.monotonic()))
    try:
        conn, _ = server.accept()
    except socket.timeout:
        open(args.transcript, "wb").close()
        return
    if args.tls_cert:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.tls_cert, args.tls_key)
        conn.settimeout(max(0.1, deadline - time.monotonic()))
        try:
            conn = context.wrap_socket(conn, server_side=True)
        except (OSError, ssl.SSLError):
            open(args.transcript, "wb").close()
            return
        conn.settimeout(None)
    server.settimeout(None)
    received = bytearray()
    consumed = 0
    open_ = True

    def read_more():
        nonlocal open_
        remaining = deadline - time.monotonic()
        if not open_ or remaining <= 0:
            return False
        # Bytes TLS has already decrypted are not seen by select().
        pending = conn.pending() if isinstance(conn, ssl.SSLSocket) else 0
        if not pending:
            ready, _, _ = select.select([conn], [], [], remaining)
            if not ready:
                return False
        size = 65536
        if args.read_rate:
            # Ten reads a second, each a tenth of the rate.
            time.sleep(0.1)
            size = max(1, args.read_rate // 10)
        try:
            chunk = conn.recv(size)
        except (OSError, ssl.SSLError):
            chunk = b""
        if not chunk:
            open_ = False
            return False
        received.extend(chunk)
        return True

    def wait_for(marker):
        nonlocal consumed
        while True:
            at = received.find(marker, consumed)
            if at >= 0:
                consumed = at + len(marker)
                return
            if not read_more():
                return

    for step in steps:
        verb, _, rest = step.partition(" ")
        if verb == "send":
            data = rest.encode("latin-1").decode("unicode_escape").encode("latin-1")
            try:
                conn.sendall(data)
            except OSError:
                pass
        elif verb == "sendbroken":
            # The text as one TLS record, then a record that cannot be
            # decrypted, in one TCP segment (corked): they arrive in one read.
            data = rest.encode("latin-1").decode("unicode_escape").encode("latin-1")
            try:
                conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_CORK, 1)
                conn.sendall(data)
                socket.socket.sendall(conn, b"\x17\x03\x03\x00\x20" + b"\x00" * 32)
                conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_CORK, 0)
            except OSError:
                pass
        elif verb == "fill":
            count, _, text = rest.partition(" ")
            try:
                conn.sendall(text.encode("latin-1") * int(count))
            except OSError:
                pass
        elif verb == "trickle":
            interval, _, text = rest.partition(" ")
            data = text.encode("latin-1").decode("unicode_escape").encode("latin-1")
            try:
                for i in range(len(data)):
                    conn.sendall(data[i:i + 1])
                    time.sleep(int(interval) / 1000)
            except OSError:
                pass  # the client has closed
        elif verb == "every":
            interval, _, text = rest.partition(" ")
            data = text.encode("latin-1").decode("unicode_escape").encode("latin-1")
            while open_ and time.monotonic() < deadline:
                try:
                    conn.sendall(data)
                except OSError:
                    break
                ready, _, _ = select.select([conn], [], [], int(interval) / 1000)
                if ready and not read_more():
                    break
        elif verb == "refuseearly":
            data = rest.encode("latin-1").decode("unicode_escape").encode("latin-1")
            ready, _, _ = select.select([conn], [], [], 0)
            if ready:
                read_more()
            if len(received) > consumed:
                try:
                    conn.sendall(data)
                except OSError:
                    pass
                conn.close()
                open_ = False
                break
        elif verb == "recv":
            wait_for(b"\r\n")
        elif verb == "data":
            wait_for(b"\r\n.\r\n")
        elif verb == "read":
            consumed = len(received) if read_more() else consumed
        elif verb == "pause":
            time.sleep(int(rest) / 1000)
        elif verb == "truncate":
            path, _, size = rest.rpartition(" ")
            os.truncate(path, int(size))
        elif verb == "sendclose":
            data = rest.encode("latin-1").decode("unicode_escape").encode("latin-1")
            try:
                conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_CORK, 1)
                conn.sendall(data)
            except OSError:
                pass
            conn.close()
            open_ = False
            break
        elif verb == "accept":
            while read_more():
                pass
            if open_:
                conn.close()
            received.extend(b"--- next connection ---\n")
            consumed = len(received)
            server.settimeout(max(0.1, deadline - time.monotonic()))
            try:
                conn, _ = server.accept()
            except socket.timeout:
                break
            open_ = True
        elif verb == "close":
            conn.close()
            open_ = False
            break
        elif verb == "reset":
            conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            conn.close()
            open_ = False
        else:
            sys.exit("unknown step: " + step)
    while read_more():
        pass
    if open_:
        conn.close()
    with open(args.transcript, "wb") as f:
        f.write(bytes(received))


if __name__ == "__main__":
    main()
