#!/usr/bin/env python3
"""Checks what the test mail provider (tests/tools/test_mail_provider.cpp)
received from the tool through Simple MAPI: one recipient, the support
mailbox; the subject; the body; exactly one attachment, the saved package,
whose copy equals it byte for byte; and the flag that shows the message to
the user before it is sent."""
import argparse
import filecmp
import json
import os
import sys

MAPI_TO = 1
MAPI_DIALOG = 0x8


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("record")
    parser.add_argument("--to", required=True)
    parser.add_argument("--subject", required=True)
    parser.add_argument("--body-file", required=True)
    parser.add_argument("--attachment", required=True, help="the file the attachment must equal")
    parser.add_argument("--attachment-path", required=True, help="the Windows path it must come from")
    options = parser.parse_args()
    with open(options.record, encoding="utf-8") as f:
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
        errors.append(f"attachments {attachments!r}, expected one")
    else:
        attachment = attachments[0]
        expected_name = options.attachment_path.rsplit("\\", 1)[-1]
        if attachment["path"].lower() != options.attachment_path.lower():
            errors.append(f"attached {attachment['path']!r}, expected {options.attachment_path!r}")
        if attachment["name"] != expected_name:
            errors.append(f"attachment named {attachment['name']!r}, expected {expected_name!r}")
        copy = os.path.join(os.path.dirname(options.record), attachment["copy"])
        if not attachment["copy"] or not os.path.isfile(copy):
            errors.append("the provider could not copy the attachment")
        elif not filecmp.cmp(copy, options.attachment, shallow=False):
            errors.append(f"the attachment differs from {options.attachment}")
    for error in errors:
        print(error, file=sys.stderr)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
