#!/usr/bin/python3
"""A real SMTP relay on 127.0.0.1 for the end-to-end tests and the demo.

aiosmtpd with AUTH LOGIN on a plain connection. Every accepted message is kept
as a file NNN.eml in the mailbox folder. With --refuse the relay answers the
end of the message with a 554 reply instead of accepting it. With
--starttls-cert and --starttls-key it offers STARTTLS (RFC 3207); every
AUTH is then noted in the mailbox folder's auth.log as "auth tls=yes" or
"auth tls=no".
Writes the port it listens on to --ready-file once it accepts connections and
stops by itself after --lifetime seconds (or on SIGTERM).
"""
import argparse
import os
import signal
import ssl
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

# The usual challenges (aiosmtpd's defaults are worded differently).
SMTP.AuthLoginUsernameChallenge = "Username:"
SMTP.AuthLoginPasswordChallenge = "Password:"

REFUSAL = "554 5.7.1 Message refused by the support relay"


class Mailbox:
    def __init__(self, folder, refuse):
        self.folder = folder
        self.refuse = refuse
        os.makedirs(folder, exist_ok=True)
        # Numbered after the mails a folder already holds: a mailbox kept
        # from an earlier run is added to, never overwritten.
        self.count = len([n for n in os.listdir(folder) if n.endswith(".eml")])

    async def handle_DATA(self, server, session, envelope):
        if self.refuse:
            return REFUSAL
        self.count += 1
        path = os.path.join(self.folder, "%03d.eml" % self.count)
        with open(path + ".part", "wb") as out:
            out.write(envelope.original_content or envelope.content)
        os.replace(path + ".part", path)
        with open(os.path.join(self.folder, "%03d.envelope" % self.count), "w") as out:
            out.write("from: %s\n" % envelope.mail_from)
            for rcpt in envelope.rcpt_tos:
                out.write("to: %s\n" % rcpt)
        return "250 2.0.0 Message accepted for delivery"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--mailbox", required=True)
    parser.add_argument("--ready-file", required=True)
    parser.add_argument("--lifetime", type=float, default=600)
    parser.add_argument("--refuse", action="store_true")
    parser.add_argument("--starttls-cert")
    parser.add_argument("--starttls-key")
    args = parser.parse_args()

    def authenticate(server, session, envelope, mechanism, auth_data):
        if args.starttls_cert:
            tls = server.transport.get_extra_info("ssl_object") is not None
            with open(os.path.join(args.mailbox, "auth.log"), "a") as out:
                out.write("auth tls=%s\n" % ("yes" if tls else "no"))
        ok = (isinstance(auth_data, LoginPassword)
              and auth_data.login == args.user.encode()
              and auth_data.password == args.password.encode())
        return AuthResult(success=ok)

    port = args.port
    if port == 0:
        import socket
        probe = socket.socket()
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
        probe.close()

    tls = {}
    if args.starttls_cert:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.starttls_cert, args.starttls_key)
        tls = {"tls_context": context}
    controller = Controller(Mailbox(args.mailbox, args.refuse), hostname="127.0.0.1",
                            port=port, authenticator=authenticate,
                            auth_require_tls=False, auth_required=True,
                            data_size_limit=64 * 1024 * 1024, **tls)
    controller.start()
    with open(args.ready_file + ".part", "w") as out:
        out.write(str(port))
    os.replace(args.ready_file + ".part", args.ready_file)

    done = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: done.set())
    signal.signal(signal.SIGINT, lambda *_: done.set())
    done.wait(args.lifetime)
    controller.stop()


if __name__ == "__main__":
    main()
