#!/usr/bin/python3
"""Checks what the tool handed to the user's e-mail program after a failed
send, by either of the two ways the end-to-end tests record it:

  check_mail_program.py xdg-email ARGS_FILE --to T --subject S
      the arguments an xdg-email stand-in recorded (one a line), as Wine's
      own MAPI provider passes them: the recipient and the subject, whether
      they came as a mailto: URL or as xdg-email's own options.

  check_mail_program.py provider RECORD --to T --subject S --body-file F
                        --attachment FILE --attachment-path WINDOWS_PATH
      the JSON record of the test mail provider
      (tests/tools/test_mail_provider.cpp), which the tool reached through
      Simple MAPI: one recipient, the support mailbox, as To; the subject;
      the body; exactly one attachment, the saved package, whose copy equals
      FILE byte for byte; and the flag that shows the message to the user
      before it is sent.

Prints one line per failed check on standard error; exits 1 when any failed.
"""
import argparse
import filecmp
import json
import os
import sys
from urllib.parse import parse_qs, unquote, urlsplit

MAPI_TO = 1
MAPI_DIALOG = 0x8


def strip_quotes(text):
    return text[1:-1] if len(text) >= 2 and text[0] == text[-1] == '"' else text


def check_xdg_email(options):
    with open(options.file, encoding="utf-8", errors="replace") as f:
        args = f.read().split("\n")
    recipients, subjects = [], []
    for i, arg in enumerate(args):
        if arg == "--subject" and i + 1 < len(args):
            subjects.append(args[i + 1])
        elif arg.lower().startswith("mailto:"):
            url = urlsplit(arg)
            recipients += [strip_quotes(unquote(r)) for r in url.path.split(",") if r]
            for value in parse_qs(url.query, keep_blank_values=True).get("subject", []):
                subjects.append(strip_quotes(value))
        elif "@" in arg and not arg.startswith("-"):
            recipients.append(arg)
    errors = []
    if options.to not in recipients:
        errors.append(f"recipient {options.to!r} not among {recipients!r}")
    if options.subject not in subjects:
        errors.append(f"subject {options.subject!r} not among {subjects!r}")
    return errors


def check_provider(options):
    with open(options.file, encoding="utf-8") as f:
        record = json.load(f)
    with open(options.body_file, encoding="utf-8", newline="") as f:
        body = f.read()
    errors = []
    recipients = record["recipients"]
    addresses = [r["address"][5:] if r["address"].upper().startswith("SMTP:") else r["address"]
                 for r in recipients]
    if addresses != [options.to] or recipients[0]["class"] != MAPI_TO:
        errors.append(f"recipients {recipients!r}, expected To: {options.to}")
    if record["subject"] != options.subject:
        errors.append(f"subject {record['subject']!r}, expected {options.subject!r}")
    if record["body"] != body:
        errors.append(f"body {record['body']!r}, expected {body!r}")
    if not record["flags"] & MAPI_DIALOG:
        errors.append(f"flags {record['flags']:#x} lack MAPI_DIALOG")
    attachments = record["attachments"]
    if len(attachments) != 1:
        return errors + [f"attachments {attachments!r}, expected one"]
    attachment = attachments[0]
    expected_name = options.attachment_path.rsplit("\\", 1)[-1]
    if attachment["path"].lower() != options.attachment_path.lower():
        errors.append(f"attached {attachment['path']!r}, expected {options.attachment_path!r}")
    if attachment["name"] != expected_name:
        errors.append(f"attachment named {attachment['name']!r}, expected {expected_name!r}")
    copy = os.path.join(os.path.dirname(options.file), attachment["copy"])
    if not attachment["copy"] or not os.path.isfile(copy):
        errors.append("the provider could not copy the attachment")
    elif not filecmp.cmp(copy, options.attachment, shallow=False):
        errors.append(f"the attachment differs from {options.attachment}")
    return errors


def main():
    parser = argparse.ArgumentParser()
    ways = parser.add_subparsers(dest="way", required=True)
    xdg = ways.add_parser("xdg-email", help="the arguments an xdg-email stand-in recorded")
    provider = ways.add_parser("provider", help="the test mail provider's record")
    for way in (xdg, provider):
        way.add_argument("file")
        way.add_argument("--to", required=True)
        way.add_argument("--subject", required=True)
    xdg.set_defaults(check=check_xdg_email)
    provider.add_argument("--body-file", required=True)
    provider.add_argument("--attachment", required=True,
                          help="the file the attachment must equal")
    provider.add_argument("--attachment-path", required=True,
                          help="the Windows path it must come from")
    provider.set_defaults(check=check_provider)
    options = parser.parse_args()
    errors = options.check(options)
    for error in errors:
        print(error, file=sys.stderr)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
