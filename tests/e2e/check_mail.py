#!/usr/bin/python3
"""Checks one mail the relay kept, from outside: headers, MIME structure,
body and attachments (parsed with Python's email package; a zip attachment
tested with unzip -t and read with zipfile).

Usage: check_mail.py MAIL.eml --subject S --body-file F --attachments a,b
                     [--zip-members m1,m2] [--zip-absent m3,m4]
                     [--zip-ini MEMBER=EXPECTED.ini]
--zip-ini compares a package member byte for byte with an INI file.
Prints one line per failed check and exits 1 when any failed.
"""
import argparse
import email
import email.policy
import io
import subprocess
import sys
import tempfile
import zipfile


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mail")
    parser.add_argument("--subject", required=True)
    parser.add_argument("--body-file", required=True)
    parser.add_argument("--attachments", default="")
    parser.add_argument("--zip-members", default="")
    parser.add_argument("--zip-absent", default="")
    parser.add_argument("--sender", required=True)
    parser.add_argument("--zip-ini", action="append", default=[])
    args = parser.parse_args()

    failures = []

    def check(ok, what):
        if not ok:
            failures.append(what)

    with open(args.mail, "rb") as f:
        raw = f.read()
    message = email.message_from_bytes(raw, policy=email.policy.compat32)
    check(message["Subject"] == args.subject,
          "subject %r, expected %r" % (message["Subject"], args.subject))
    check(message["From"] == args.sender and message["To"] == args.sender,
          "from/to %r/%r" % (message["From"], message["To"]))
    check(message.get_content_type() == "multipart/mixed", "not multipart/mixed")
    check(message["Date"] is not None, "no Date header")
    parts = message.get_payload()
    check(isinstance(parts, list) and len(parts) >= 1, "no parts")
    if failures:
        report(failures)

    body = parts[0].get_payload(decode=True).decode("latin-1")
    # Every body line goes out with CR LF, the last one included.
    with open(args.body_file, encoding="utf-8", newline="") as f:
        expected_body = f.read() + "\r\n"
    check(body == expected_body, "body %r, expected %r" % (body, expected_body))

    wanted = [a for a in args.attachments.split(",") if a]
    names = [p.get_filename() for p in parts[1:]]
    check(names == wanted, "attachments %r, expected %r" % (names, wanted))

    for part in parts[1:]:
        if part.get_filename() != "SupportPack.zip":
            continue
        data = part.get_payload(decode=True)
        with tempfile.NamedTemporaryFile(suffix=".zip") as tmp:
            tmp.write(data)
            tmp.flush()
            test = subprocess.run(["unzip", "-t", tmp.name], capture_output=True, text=True)
            check(test.returncode == 0, "unzip -t failed: " + test.stdout[-300:])
        archive = zipfile.ZipFile(io.BytesIO(data))
        check(archive.testzip() is None, "zipfile found a bad member")
        members = archive.namelist()
        for member in [m for m in args.zip_members.split(",") if m]:
            check(member in members, "package lacks %s (has %r)" % (member, members))
        for member in [m for m in args.zip_absent.split(",") if m]:
            check(member not in members, "package holds %s" % member)
        for pair in args.zip_ini:
            member, expected_file = pair.split("=", 1)
            if member not in members:
                check(False, "package lacks %s" % member)
                continue
            with open(expected_file, "rb") as f:
                expected = f.read()
            got = archive.read(member)
            check(got == expected, "%s differs from %s:\n%r\nexpected\n%r" %
                  (member, expected_file, got[:400], expected[:400]))
    report(failures)


def report(failures):
    for failure in failures:
        print("mail: " + failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
