#!/usr/bin/env python3
"""Checks the arguments an xdg-email stand-in recorded (one a line): the
recipient and the subject, whether they came as a mailto: URL or as
xdg-email's own options, and the attached files' bytes when asked."""
import argparse
import filecmp
import sys
from urllib.parse import parse_qs, unquote, urlsplit


def strip_quotes(text):
    return text[1:-1] if len(text) >= 2 and text[0] == text[-1] == '"' else text


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("args_file")
    parser.add_argument("--to", required=True)
    parser.add_argument("--subject", required=True)
    parser.add_argument("--attached", nargs=2, metavar=("COPY", "ORIGINAL"),
                        help="a copy the stand-in made must equal the original")
    options = parser.parse_args()
    with open(options.args_file, encoding="utf-8", errors="replace") as f:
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
    if options.attached and not filecmp.cmp(*options.attached, shallow=False):
        errors.append(f"{options.attached[0]} differs from {options.attached[1]}")
    for error in errors:
        print(error, file=sys.stderr)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
