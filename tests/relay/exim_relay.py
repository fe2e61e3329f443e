#!/usr/bin/python3
"""Exim as a strict relay on 127.0.0.1, for the interop tests.

Debian's exim4-daemon-light is unpacked (apt-get download, dpkg -x) into a
cache folder, never installed, and run as a daemon with a configuration of
its own: greeting order and command order enforced (smtp_enforce_sync, no
PIPELINING), STARTTLS with a certificate of the test root, AUTH LOGIN for
the account kvs/plenvoke, advertised only inside TLS, and every message
kept in the spool (no delivery). Prints "PORT <n>" once Exim listens; when
its input closes (or the lifetime has run out) it stops Exim and writes
every message it received, whole as Exim holds it, to <out>/message-<n>.eml
(its MIME parts decoded, as Python's email package reads them, to
<out>/message-<n>-part-<k>.bin) and Exim's main and reject logs to
<out>/mainlog and <out>/rejectlog.

Exim looks up its compiled-in user "Debian-exim" before it reads any
configuration and refuses to run as root: nss_wrapper gives it that name,
for the caller's own user, or for nobody when the caller is root (the
spool then belongs to nobody).

  --handshake-fails  STARTTLS is offered and taken, but no client can agree
                     on a cipher (anonymous Diffie-Hellman only), and AUTH
                     is offered in the clear: the fallback of RelayTls=auto
"""
import argparse
import atexit
import email
import fcntl
import glob
import os
import pwd
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

NSS_WRAPPER = "/usr/lib/x86_64-linux-gnu/libnss_wrapper.so"


def unpacked_exim():
    cache = os.path.join(os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"),
                         "quillon-exim")
    os.makedirs(cache, exist_ok=True)
    binary = os.path.join(cache, "root", "usr", "sbin", "exim4")
    with open(os.path.join(cache, "lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not os.path.exists(binary):
            subprocess.run(["apt-get", "download", "exim4-daemon-light"], cwd=cache, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            package = sorted(glob.glob(os.path.join(cache, "exim4-daemon-light_*.deb")))[-1]
            subprocess.run(["dpkg", "-x", package, os.path.join(cache, "root")], check=True)
    return binary


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


CONFIG = """\
exim_user = Debian-exim
exim_group = Debian-exim
exim_path = @EXIM@
spool_directory = @WORK@/spool
log_file_path = @WORK@/log/%slog
pid_file_path = @WORK@/exim.pid
keep_environment =
daemon_smtp_ports = @PORT@
local_interfaces = 127.0.0.1
primary_hostname = relay.test
host_lookup =
rfc1413_hosts =
smtp_enforce_sync = true
pipelining_advertise_hosts = :
pipelining_connect_advertise_hosts = :
queue_only = true
deliver_drop_privilege = true
tls_advertise_hosts = *
tls_certificate = @WORK@/server.pem
tls_privatekey = @WORK@/server.key
@TLS_CIPHERS@
auth_advertise_hosts = @AUTH_HOSTS@
acl_smtp_rcpt = acl_check_rcpt
acl_smtp_data = acl_check_data

begin acl
acl_check_rcpt:
  accept authenticated = *
  deny message = authentication required
acl_check_data:
  accept

begin routers
begin transports

begin authenticators
login:
  driver = plaintext
  public_name = LOGIN
  server_prompts = Username:: : Password::
  server_condition = ${if and {{eq{$auth1}{kvs}}{eq{$auth2}{plenvoke}}}}
  server_set_id = $auth1
"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--fetch-only", action="store_true",
                        help="only unpack Exim into the cache (scripts/setup)")
    parser.add_argument("--out")
    parser.add_argument("--pki", help="make_test_pki.sh's folder")
    parser.add_argument("--lifetime", type=float, default=120.0)
    parser.add_argument("--handshake-fails", action="store_true")
    parser.add_argument("--ready-file", help="where the port goes too, once Exim listens")
    parser.add_argument("--until-signal", action="store_true",
                        help="stop on SIGTERM (or at the lifetime), not when the input closes")
    args = parser.parse_args()

    exim = unpacked_exim()
    if args.fetch_only:
        return 0
    if not args.out or not args.pki:
        parser.error("--out and --pki are required")
    work = tempfile.mkdtemp(prefix="quillon-exim.")
    os.chmod(work, 0o755)
    for folder in ("spool", "log"):
        os.makedirs(os.path.join(work, folder))
    if os.getuid() == 0:
        uid, gid = pwd.getpwnam("nobody").pw_uid, pwd.getpwnam("nobody").pw_gid
    else:
        uid, gid = os.getuid(), os.getgid()
    shutil.copy(os.path.join(args.pki, "good.pem"), os.path.join(work, "server.pem"))
    shutil.copy(os.path.join(args.pki, "server.key"), os.path.join(work, "server.key"))
    for path in ("spool", "log", "server.pem", "server.key"):
        os.chown(os.path.join(work, path), uid, gid)
    with open(os.path.join(work, "passwd"), "w") as f:
        f.write("Debian-exim:x:%d:%d:Exim:%s:/bin/false\n" % (uid, gid, work))
        f.write("root:x:0:0:root:/root:/bin/false\n")
    with open(os.path.join(work, "group"), "w") as f:
        f.write("Debian-exim:x:%d:\nroot:x:0:\n" % gid)
    port = free_port()
    config = os.path.join(work, "exim.conf")
    with open(config, "w") as f:
        values = {
            "@EXIM@": exim,
            "@WORK@": work,
            "@PORT@": str(port),
            "@TLS_CIPHERS@": "tls_require_ciphers = NONE:+VERS-TLS1.2:+ANON-DH:+AES-128-CBC:"
                             "+SHA1:+COMP-NULL:+SIGN-ALL" if args.handshake_fails else "",
            "@AUTH_HOSTS@": "*" if args.handshake_fails else "${if def:tls_in_cipher{*}{}}",
        }
        text = CONFIG
        for key, value in values.items():
            text = text.replace(key, value)
        f.write(text)
    env = dict(os.environ, LD_PRELOAD=NSS_WRAPPER, NSS_WRAPPER_PASSWD=os.path.join(work, "passwd"),
               NSS_WRAPPER_GROUP=os.path.join(work, "group"))
    command = [exim, "-C", config]
    daemon = subprocess.Popen(command + ["-bdf"], env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE)
    # Never left behind, whatever ends this script.
    atexit.register(lambda: daemon.poll() is None and daemon.kill())
    deadline = time.monotonic() + 20
    while True:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            break
        except OSError:
            if daemon.poll() is not None or time.monotonic() > deadline:
                daemon.kill()
                why = daemon.stderr.read().decode(errors="replace")
                for log in glob.glob(os.path.join(work, "log", "*")):
                    why += open(log, errors="replace").read()
                # One line: the caller reads the first.
                print("exim did not start:", " | ".join(why.split("\n")), flush=True)
                return 1
            time.sleep(0.05)
    print("PORT", port, flush=True)
    if args.ready_file:
        with open(args.ready_file + ".part", "w") as f:
            f.write("%d\n" % port)
        os.rename(args.ready_file + ".part", args.ready_file)

    # Until the caller closes our input (or signals), or the lifetime is over.
    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(True))
    watched = [] if args.until_signal else [sys.stdin]
    end = time.monotonic() + args.lifetime
    while not stop and time.monotonic() < end:
        try:
            ready, _, _ = select.select(watched, [], [], min(0.2, max(0.0, end - time.monotonic())))
        except InterruptedError:
            continue
        if ready and not os.read(sys.stdin.fileno(), 4096):
            break
    daemon.send_signal(signal.SIGTERM)
    daemon.wait(timeout=20)

    os.makedirs(args.out, exist_ok=True)
    ids = sorted(os.path.basename(p)[:-2] for p in glob.glob(os.path.join(work, "spool", "input",
                                                                          "*-D")))
    for number, message_id in enumerate(ids, 1):
        whole = subprocess.run(command + ["-Mvc", message_id], env=env, check=True,
                               stdout=subprocess.PIPE).stdout
        with open(os.path.join(args.out, "message-%d.eml" % number), "wb") as f:
            f.write(whole)
        parts = [p for p in email.message_from_bytes(whole).walk() if not p.is_multipart()]
        for k, part in enumerate(parts):
            with open(os.path.join(args.out, "message-%d-part-%d.bin" % (number, k)), "wb") as f:
                f.write(part.get_payload(decode=True) or b"")
    for name in ("mainlog", "rejectlog"):
        source = os.path.join(work, "log", name)
        target = os.path.join(args.out, name)
        if os.path.exists(source):
            shutil.copy(source, target)
        else:
            open(target, "w").close()
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
