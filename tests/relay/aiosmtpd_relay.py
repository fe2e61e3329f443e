#!/usr/bin/python3
"""A real SMTP server (aiosmtpd) on 127.0.0.1: the test relay of the host
tests, the Windows tests, the end-to-end scripts, the demo and the benchmarks.

Listens on --port (default: a free port), then prints "PORT <n>" on standard
output and, with --ready-file, writes the port to that file (whole, by a
rename), so a caller can wait for either.

It stops at the first of:
  - SIGTERM or SIGINT;
  - --lifetime seconds (default 120);
  - the end of its standard input, when that is a pipe, a FIFO or a socket:
    a caller that holds the other end (the host tests' RelayProcess) stops it
    by closing it. Any other standard input is not watched: a terminal, a
    file, or the /dev/null that a non-interactive shell gives a command
    started in the background (it reads as ended at once).

With --user/--password it requires AUTH LOGIN (also on a plain connection)
and asks with the standard prompts "Username:" and "Password:"; without them
it takes mail from anyone. With --refuse it answers the end of every message
with "554 5.7.1 Message refused by the support relay" and keeps nothing.

Every message it accepts is numbered after the highest <n> already in the
folder --out (a folder kept from an earlier run is added to, never
overwritten) and kept as:
  <out>/message-<n>.eml         the message as received
  <out>/message-<n>.txt         parsed with Python's email package:
    mail_from <address>
    rcpt_to <address>             (one line each)
    header <name>: <value>        (in order)
    part <k> <content type> filename=<name> description=<text>
  <out>/message-<n>-part-<k>.bin  each part's decoded payload
The .eml is written last, under its name only when whole: once it is there,
the others are too.

With --tls-cert/--tls-key it speaks TLS: --tls starttls offers STARTTLS
(RFC 3207), --tls implicit wraps the whole connection (port 465 style), and
--tls refuse offers STARTTLS but answers it with 454, --tls refuse502 with 502
(a relay that lists STARTTLS but does not know it); --tls-max-version 1.0 or
1.1 plays a relay that knows no protocol newer than that. Every AUTH attempt is
recorded in <out>/auth.txt as "auth tls=<yes|no> <protocol>", so a test can
tell whether the credentials crossed the wire encrypted, and every command
the server understood in <out>/commands.txt as "<VERB> tls=<yes|no>".
"""
import argparse
import email
import email.policy
import os
import re
import signal
import socket
import ssl
import stat
import sys
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult

REFUSAL = "554 5.7.1 Message refused by the support relay"


class StandardPromptSMTP(SMTP):
    AuthLoginUsernameChallenge = "Username:"
    AuthLoginPasswordChallenge = "Password:"


class RefusingStartTlsSMTP(StandardPromptSMTP):
    async def smtp_STARTTLS(self, arg):
        await self.push("454 4.7.0 TLS not available due to temporary reason")


class UnknownStartTlsSMTP(StandardPromptSMTP):
    async def smtp_STARTTLS(self, arg):
        await self.push("502 5.5.1 STARTTLS not implemented here")


class Recorder:
    def __init__(self, out, refuse):
        self.out = out
        self.refuse = refuse
        numbers = [int(m.group(1)) for m in
                   (re.fullmatch(r"message-(\d+)\.eml", name) for name in os.listdir(out)) if m]
        self.count = max(numbers, default=0)

    async def handle_DATA(self, server, session, envelope):
        if self.refuse:
            return REFUSAL
        self.count += 1
        base = os.path.join(self.out, "message-%d" % self.count)
        message = email.message_from_bytes(envelope.original_content, policy=email.policy.compat32)
        lines = ["mail_from " + envelope.mail_from]
        lines += ["rcpt_to " + r for r in envelope.rcpt_tos]
        lines += ["header %s: %s" % (k, v) for k, v in message.items()]
        k = 0
        for part in message.walk():
            if part.is_multipart():
                continue
            payload = part.get_payload(decode=True) or b""
            with open("%s-part-%d.bin" % (base, k), "wb") as f:
                f.write(payload)
            lines.append("part %d %s filename=%s description=%s" % (
                k, part.get_content_type(), part.get_filename() or "",
                part.get("Content-Description", "")))
            k += 1
        with open(base + ".txt", "w", encoding="latin-1") as f:
            f.write("\n".join(lines) + "\n")
        with open(base + ".eml.part", "wb") as f:
            f.write(envelope.original_content)
        os.replace(base + ".eml.part", base + ".eml")
        return "250 OK"


class RelayController(Controller):
    def __init__(self, handler, port, user, password, tls, tls_context, out):
        self.user = user
        self.password = password
        self.tls = tls
        self.tls_context = tls_context
        self.out = out
        implicit = tls_context if tls == "implicit" else None
        super().__init__(handler, hostname="127.0.0.1", port=port, ssl_context=implicit)

    def _trigger_server(self):
        # The controller's own first connection, which makes it build the
        # server. Its stock client refuses the old protocols that
        # --tls-max-version 1.1 plays, so this one accepts anything.
        with socket.create_connection((self.hostname, self.port), 1.0) as raw:
            if not self.ssl_context:
                raw.recv(1024)
                return
            client = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
            client.check_hostname = False
            client.verify_mode = ssl.CERT_NONE
            client.set_ciphers("DEFAULT:@SECLEVEL=0")
            client.minimum_version = ssl.TLSVersion.TLSv1
            with client.wrap_socket(raw) as s:
                s.recv(1024)

    def authenticate(self, server, session, envelope, mechanism, auth_data):
        tls = server.transport.get_extra_info("ssl_object")
        with open(os.path.join(self.out, "auth.txt"), "a") as f:
            f.write("auth tls=%s %s\n" % ("yes" if tls else "no", tls.version() if tls else "-"))
        ok = (auth_data.login.decode("latin-1") == self.user and
              auth_data.password.decode("latin-1") == self.password)
        return AuthResult(success=ok)

    def factory(self):
        kind = {"refuse": RefusingStartTlsSMTP,
                "refuse502": UnknownStartTlsSMTP}.get(self.tls, StandardPromptSMTP)
        kwargs = {}
        if self.tls in ("starttls", "refuse", "refuse502"):
            kwargs["tls_context"] = self.tls_context
        if self.user is not None:
            kwargs.update(authenticator=self.authenticate, auth_required=True,
                          auth_require_tls=False)
        server = kind(self.handler, **kwargs)
        self.log_commands(server)
        return server

    def log_commands(self, server):
        # Every command handler, wrapped where the server looks them up.
        path = os.path.join(self.out, "commands.txt")

        def logged(verb, method):
            async def handle(arg):
                tls = server.transport.get_extra_info("ssl_object") is not None
                with open(path, "a") as f:
                    f.write("%s tls=%s\n" % (verb, "yes" if tls else "no"))
                return await method(arg)
            return handle

        for verb, method in list(server._smtp_methods.items()):
            server._smtp_methods[verb] = logged(verb, method)


def server_context(cert, key, max_version):
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)
    if max_version in ("1.0", "1.1"):
        # A relay stuck on an old protocol; the system's policy forbids it
        # unless the security level is lowered.
        context.set_ciphers("DEFAULT:@SECLEVEL=0")
        context.minimum_version = ssl.TLSVersion.TLSv1
        context.maximum_version = (ssl.TLSVersion.TLSv1 if max_version == "1.0"
                                   else ssl.TLSVersion.TLSv1_1)
    return context


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def stdin_is_held():
    """Whether standard input is a pipe, FIFO or socket whose end means stop."""
    try:
        mode = os.fstat(sys.stdin.fileno()).st_mode
    except (OSError, ValueError, AttributeError):
        return False
    return stat.S_ISFIFO(mode) or stat.S_ISSOCK(mode)


def write_ready_file(path, port):
    with open(path + ".part", "w") as f:
        f.write("%d\n" % port)
    os.replace(path + ".part", path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--ready-file")
    parser.add_argument("--user")
    parser.add_argument("--password", default="")
    parser.add_argument("--lifetime", type=float, default=120.0)
    parser.add_argument("--refuse", action="store_true")
    parser.add_argument("--tls", choices=["none", "starttls", "implicit", "refuse", "refuse502"],
                        default="none")
    parser.add_argument("--tls-cert")
    parser.add_argument("--tls-key")
    parser.add_argument("--tls-max-version", choices=["1.0", "1.1"])
    args = parser.parse_args()
    if args.tls != "none" and not (args.tls_cert and args.tls_key):
        parser.error("--tls %s needs --tls-cert and --tls-key" % args.tls)
    os.makedirs(args.out, exist_ok=True)

    done = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: done.set())
    signal.signal(signal.SIGINT, lambda *_: done.set())
    context = None
    if args.tls != "none":
        context = server_context(args.tls_cert, args.tls_key, args.tls_max_version)
    controller = RelayController(Recorder(args.out, args.refuse), args.port or free_port(),
                                 args.user, args.password, args.tls, context, args.out)
    controller.start()
    print("PORT", controller.port, flush=True)
    if args.ready_file:
        write_ready_file(args.ready_file, controller.port)
    if stdin_is_held():
        threading.Thread(target=lambda: (sys.stdin.buffer.read(), done.set()),
                         daemon=True).start()
    done.wait(args.lifetime)
    controller.stop()


if __name__ == "__main__":
    main()
