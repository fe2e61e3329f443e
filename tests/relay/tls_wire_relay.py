#!/usr/bin/python3
"""A TLS SMTP relay for the edges of the TLS wire, over the system's libssl
through ctypes: Python's ssl module can neither start a renegotiation, send a
key update nor say whether the peer ended with close_notify.

Prints "PORT <n>" once it listens on 127.0.0.1, takes one connection (TLS
from the first byte, or after STARTTLS with --starttls; certificate and key
from --cert/--key) and answers every command with a positive reply: 220, 250
to HELO/EHLO/MAIL/RCPT, 354 to DATA, 250 after the end of data, 221 to QUIT;
AUTH LOGIN asks for both halves with 334 and ends with 235. Then it writes
<out>/log.txt, one "key value" line each:
  client_hellos <n>     ClientHello messages received (2 after a renegotiation)
  client_key_updates <n>  KeyUpdate messages received (TLS 1.3)
  commands <verbs>      the verbs received, in order ("-" for none)
  message_bytes <n>     bytes of DATA up to and including CR LF "." CR LF
  peer_close <how>      how the client's stream ended: close_notify, eof
                        (TCP closed without close_notify) or timeout
and the message itself (without the end of data) to <out>/message.eml.

TLS 1.2 at most, unless --tls13. A TLS 1.3 relay sends libssl's two session
tickets after the handshake, as servers do.
--tickets-after N: once N bytes of DATA have arrived, two more session
tickets (TLS 1.3).
--key-update-after N: once N bytes of DATA have arrived, a KeyUpdate that
asks the client for its own (TLS 1.3).
--stand-ins: over TLS 1.2, where a TLS 1.3 relay would send a session ticket
or a key update, an application data record that reads "\0ticket\0" or
"\0key_update\0" instead, for a test that makes the client's TLS library
answer as it would to the real message (the Windows tests' security function
table): two tickets after the handshake, then the ones the options above ask
for. A record from the client that reads "\0key_update\0" is then its key
update: counted, and not part of the conversation.

--renegotiate-after N: once N bytes of DATA have arrived, asks for a new
handshake (a HelloRequest, RFC 5246 7.4.1.1), stops reading for half a
second and goes on (with a small receive window throughout).
--hang-up: after the client's first command, sends close_notify instead of a
reply and waits for the client's (peer_close then says whether it came).
"""
import argparse
import ctypes
import os
import socket
import struct
import sys
import time

SSL_FILETYPE_PEM = 1
SSL_CTRL_SET_MAX_PROTO_VERSION = 124
TLS1_2_VERSION = 0x0303
TLS1_3_VERSION = 0x0304
SSL_KEY_UPDATE_REQUESTED = 1
SSL3_MT_KEY_UPDATE = 24
TICKET_STAND_IN = "\0ticket\0"
KEY_UPDATE_STAND_IN = "\0key_update\0"
SSL_ERROR_WANT_READ = 2
SSL_ERROR_ZERO_RETURN = 6
SSL3_RT_HANDSHAKE = 22
SSL3_MT_CLIENT_HELLO = 1

ssl = ctypes.CDLL("libssl.so.3")
ssl.TLS_server_method.restype = ctypes.c_void_p
ssl.SSL_CTX_new.restype = ctypes.c_void_p
ssl.SSL_CTX_new.argtypes = [ctypes.c_void_p]
ssl.SSL_CTX_ctrl.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
ssl.SSL_CTX_use_certificate_chain_file.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
ssl.SSL_CTX_use_PrivateKey_file.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
ssl.SSL_new.restype = ctypes.c_void_p
ssl.SSL_new.argtypes = [ctypes.c_void_p]
MSG_CALLBACK = ctypes.CFUNCTYPE(None, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_void_p,
                                ctypes.c_size_t, ctypes.c_void_p, ctypes.c_void_p)
ssl.SSL_set_msg_callback.argtypes = [ctypes.c_void_p, MSG_CALLBACK]
for name in ("SSL_accept", "SSL_renegotiate", "SSL_do_handshake", "SSL_shutdown",
             "SSL_new_session_ticket"):
    getattr(ssl, name).argtypes = [ctypes.c_void_p]
ssl.SSL_key_update.argtypes = [ctypes.c_void_p, ctypes.c_int]
ssl.SSL_set_fd.argtypes = [ctypes.c_void_p, ctypes.c_int]
ssl.SSL_read.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int]
ssl.SSL_write.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
ssl.SSL_get_error.argtypes = [ctypes.c_void_p, ctypes.c_int]


class Connection:
    def __init__(self, conn, ctx, stand_ins):
        self.conn = conn
        self.stand_ins = stand_ins
        self.ssl = ssl.SSL_new(ctx)
        self.client_hellos = 0
        self.client_key_updates = 0
        self.end = None

        def message(write_p, _version, content_type, buf, size, _ssl, _arg):
            if not write_p and content_type == SSL3_RT_HANDSHAKE and size > 0:
                kind = ctypes.string_at(buf, 1)[0]
                if kind == SSL3_MT_CLIENT_HELLO:
                    self.client_hellos += 1
                elif kind == SSL3_MT_KEY_UPDATE:
                    self.client_key_updates += 1
        self.callback = MSG_CALLBACK(message)  # kept alive with the connection
        ssl.SSL_set_msg_callback(self.ssl, self.callback)
        ssl.SSL_set_fd(self.ssl, conn.fileno())

    def tickets(self, stand_ins):
        """Two session tickets, or their stand-ins."""
        for _ in range(2):
            if stand_ins:
                self.send(TICKET_STAND_IN)
            else:
                ssl.SSL_new_session_ticket(self.ssl)
        ssl.SSL_do_handshake(self.ssl)

    def key_update(self, stand_ins):
        if stand_ins:
            self.send(KEY_UPDATE_STAND_IN)
        else:
            ssl.SSL_key_update(self.ssl, SSL_KEY_UPDATE_REQUESTED)
            ssl.SSL_do_handshake(self.ssl)

    def accept(self):
        return ssl.SSL_accept(self.ssl) == 1

    def send(self, text):
        data = text.encode("latin-1")
        ssl.SSL_write(self.ssl, data, len(data))

    def recv(self):
        """Application bytes; b"" once the client's stream has ended."""
        buffer = ctypes.create_string_buffer(65536)
        n = ssl.SSL_read(self.ssl, buffer, 65536)
        # One record at most per read: a stand-in arrives whole and alone.
        while n > 0 and self.stand_ins and buffer.raw[:n] == KEY_UPDATE_STAND_IN.encode():
            self.client_key_updates += 1
            n = ssl.SSL_read(self.ssl, buffer, 65536)
        if n > 0:
            return buffer.raw[:n]
        error = ssl.SSL_get_error(self.ssl, n)
        if error == SSL_ERROR_ZERO_RETURN:
            self.end = "close_notify"
        elif error == SSL_ERROR_WANT_READ:  # the receive time-out ran out
            self.end = "timeout"
        else:
            self.end = "eof"
        return b""


def plain_until_starttls(conn, commands):
    """The clear part of a STARTTLS conversation; True once the client may
    start TLS."""
    conn.sendall(b"220 wire relay\r\n")
    pending = b""
    while True:
        while b"\r\n" not in pending:
            try:
                chunk = conn.recv(4096)
            except OSError:
                return False
            if not chunk:
                return False
            pending += chunk
        line, _, pending = pending.partition(b"\r\n")
        verb = line[:8].upper()
        commands.append(verb[:4].decode("latin-1", "replace"))
        if verb.startswith(b"EHLO"):
            conn.sendall(b"250-wire relay\r\n250 STARTTLS\r\n")
        elif verb == b"STARTTLS":
            commands[-1] = "STARTTLS"
            conn.sendall(b"220 go ahead\r\n")
            return True
        else:
            conn.sendall(b"503 5.5.1 TLS first\r\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--lifetime", type=float, default=60.0)
    parser.add_argument("--renegotiate-after", type=int, default=0)
    parser.add_argument("--hang-up", action="store_true")
    parser.add_argument("--starttls", action="store_true")
    parser.add_argument("--tls13", action="store_true")
    parser.add_argument("--tickets-after", type=int, default=0)
    parser.add_argument("--key-update-after", type=int, default=0)
    parser.add_argument("--stand-ins", action="store_true")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)

    ctx = ssl.SSL_CTX_new(ssl.TLS_server_method())
    # Renegotiation exists up to TLS 1.2 only.
    ssl.SSL_CTX_ctrl(ctx, SSL_CTRL_SET_MAX_PROTO_VERSION,
                     TLS1_3_VERSION if args.tls13 else TLS1_2_VERSION, None)
    if (ssl.SSL_CTX_use_certificate_chain_file(ctx, args.cert.encode()) != 1 or
            ssl.SSL_CTX_use_PrivateKey_file(ctx, args.key.encode(), SSL_FILETYPE_PEM) != 1):
        sys.exit("cannot load the certificate")

    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    mid_data = [(after, action) for after, action in (
        (args.renegotiate_after, "renegotiate"), (args.tickets_after, "tickets"),
        (args.key_update_after, "key_update")) if after]
    mid_data.sort()
    if mid_data:
        # A small window (set before listen), so that the client's sending
        # stalls and it reads the request while much of the message is still
        # to go; loopback buffers would otherwise take it whole first.
        server.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 65536)
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    print("PORT", server.getsockname()[1], flush=True)
    server.settimeout(args.lifetime)
    try:
        conn, _ = server.accept()
    except socket.timeout:
        return
    # Blocking reads that give up after a while, so a silent client ends the run.
    conn.setsockopt(socket.SOL_SOCKET, socket.SO_RCVTIMEO, struct.pack("ll", 20, 0))
    link = Connection(conn, ctx, args.stand_ins)
    message = bytearray()
    data_bytes = 0
    commands = []
    if args.starttls:
        started = plain_until_starttls(conn, commands)
    else:
        started = True
    if started and link.accept():
        if args.stand_ins:
            link.tickets(stand_ins=True)
        if not args.starttls:
            link.send("220 wire relay\r\n")
        pending = bytearray()
        scanned = 0
        in_data = False
        auth_step = 0
        hung_up = False
        while True:
            if in_data:
                while mid_data and len(pending) >= mid_data[0][0]:
                    action = mid_data.pop(0)[1]
                    if action == "renegotiate":
                        ssl.SSL_renegotiate(link.ssl)
                        ssl.SSL_do_handshake(link.ssl)
                    elif action == "tickets":
                        link.tickets(args.stand_ins)
                    else:
                        link.key_update(args.stand_ins)
                    # The client's output backs up meanwhile: it reads the
                    # message and goes on sending around its answer.
                    time.sleep(0.5)
                end = pending.find(b"\r\n.\r\n", max(0, scanned - 4))
                if end >= 0:
                    message = pending[:end + 2]
                    data_bytes = end + 5
                    del pending[:end + 5]
                    in_data = False
                    link.send("250 queued\r\n")
                    continue
                scanned = len(pending)
            elif not hung_up and b"\r\n" in pending:
                line, _, rest = bytes(pending).partition(b"\r\n")
                pending = bytearray(rest)
                verb = line[:4].upper()
                if auth_step:
                    commands.append("(auth)")
                    auth_step = (auth_step + 1) % 3
                    link.send("334 UGFzc3dvcmQ6\r\n" if auth_step else "235 2.7.0 accepted\r\n")
                    continue
                commands.append(verb.decode("latin-1", "replace"))
                if args.hang_up:
                    hung_up = True
                    ssl.SSL_shutdown(link.ssl)
                elif verb == b"DATA":
                    in_data = True
                    scanned = 0
                    link.send("354 go ahead\r\n")
                elif verb == b"QUIT":
                    link.send("221 bye\r\n")
                elif verb == b"AUTH":
                    auth_step = 1
                    link.send("334 VXNlcm5hbWU6\r\n")
                elif verb == b"EHLO" and args.starttls:
                    link.send("250-wire relay\r\n250 AUTH LOGIN\r\n")
                else:
                    link.send("250 ok\r\n")
                continue
            chunk = link.recv()
            if not chunk:
                break
            pending.extend(chunk)
    with open(os.path.join(args.out, "message.eml"), "wb") as f:
        f.write(bytes(message))
    log = os.path.join(args.out, "log.txt")
    with open(log + ".tmp", "w") as f:
        f.write("client_hellos %d\nclient_key_updates %d\ncommands %s\nmessage_bytes %d\n"
                "peer_close %s\n" % (link.client_hellos, link.client_key_updates,
                                      " ".join(commands) or "-", data_bytes, link.end or "eof"))
    os.replace(log + ".tmp", log)
    conn.close()


if __name__ == "__main__":
    main()
