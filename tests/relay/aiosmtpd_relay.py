#!/usr/bin/python3
"""A real SMTP server (aiosmtpd) on 127.0.0.1 for the mail client's tests.

Prints "PORT <n>", then serves until its standard input closes or the
lifetime runs out. With --user/--password it requires AUTH LOGIN (on a plain
connection) and asks with the standard prompts "Username:" and "Password:".
Every message it accepts is parsed with Python's email package into
<out>/message-<n>.txt:
  mail_from <address>
  rcpt_to <address>            (one line each)
  header <name>: <value>       (in order)
  part <k> <content type> filename=<name> description=<text>
and each part's decoded payload into <out>/message-<n>-part-<k>.bin.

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
import socket
import ssl
import sys
import threading
import time

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult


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
    def __init__(self, out):
        self.out = out
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.out, "message-%d" % self.count)
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content)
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--user")
    parser.add_argument("--password", default="")
    parser.add_argument("--lifetime", type=float, default=120.0)
    parser.add_argument("--tls", choices=["none", "starttls", "implicit", "refuse", "refuse502"],
                        default="none")
    parser.add_argument("--tls-cert")
    parser.add_argument("--tls-key")
    parser.add_argument("--tls-max-version", choices=["1.0", "1.1"])
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    context = None
    if args.tls != "none":
        context = server_context(args.tls_cert, args.tls_key, args.tls_max_version)
    controller = RelayController(Recorder(args.out), free_port(), args.user, args.password,
                                 args.tls, context, args.out)
    controller.start()
    print("PORT", controller.port, flush=True)
    done = threading.Event()
    threading.Thread(target=lambda: (sys.stdin.read(), done.set()), daemon=True).start()
    done.wait(args.lifetime)
    controller.stop()


if __name__ == "__main__":
    main()
