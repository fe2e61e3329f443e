#!/usr/bin/env python3
"""Checks a support package's manifest.json from outside, with Python's
zipfile, json and hashlib only.

The package is a zip file, or a mail (.eml) whose SupportPack.zip attachment
is taken. Checks: the manifest is UTF-8 JSON without a byte order mark, of
format quillon-manifest/1, with the fields the package promises; every entry
of the zip except the manifest has an item whose size and SHA-256 equal the
entry's bytes; items not in the zip have no size; every item not ok has a
reason; Summary.txt and diag.log are in the zip.

Usage: check_manifest.py PACKAGE [--serial S] [--ticket T]
         [--status NAME=STATUS]... [--reason NAME=TEXT]... [--masked N]
         [--wow64 yes|no]
Prints what is wrong, one line each; exit 0 when nothing is.
"""
import argparse
import email
import hashlib
import io
import json
import re
import sys
import zipfile

problems = []


def check(condition, text):
    if not condition:
        problems.append(text)


def open_package(path):
    raw = open(path, "rb").read()
    if raw[:4] == b"PK\x03\x04":
        return zipfile.ZipFile(io.BytesIO(raw))
    message = email.message_from_bytes(raw)
    for part in message.walk():
        if part.get_filename() == "SupportPack.zip":
            return zipfile.ZipFile(io.BytesIO(part.get_payload(decode=True)))
    raise SystemExit("no SupportPack.zip in " + path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("package")
    parser.add_argument("--serial")
    parser.add_argument("--ticket")
    parser.add_argument("--status", action="append", default=[])
    parser.add_argument("--reason", action="append", default=[])
    parser.add_argument("--masked", type=int)
    parser.add_argument("--wow64", choices=("yes", "no"))
    args = parser.parse_args()

    archive = open_package(args.package)
    names = archive.namelist()
    check("manifest.json" in names, "no manifest.json in the zip")
    if problems:
        return report()
    raw = archive.read("manifest.json")
    check(not raw.startswith(b"\xef\xbb\xbf"), "manifest.json starts with a byte order mark")
    manifest = json.loads(raw.decode("utf-8"))

    check(manifest.get("format") == "quillon-manifest/1", "format %r" % manifest.get("format"))
    check(manifest.get("tool", {}).get("name") == "QuillonReport", "tool %r" % manifest.get("tool"))
    check(re.fullmatch(r"\d+\.\d+\.\d+", manifest.get("tool", {}).get("version", "")),
          "tool version %r" % manifest.get("tool"))
    check(re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", manifest.get("time_utc", "")),
          "time_utc %r" % manifest.get("time_utc"))
    check(re.fullmatch(r"[+-]\d\d:\d\d", manifest.get("local_offset", "")),
          "local_offset %r" % manifest.get("local_offset"))
    windows = manifest.get("windows", {})
    check(windows.get("name") == "Windows" and windows.get("major", 0) >= 5 and
          isinstance(windows.get("build"), int) and isinstance(windows.get("wow64"), bool),
          "windows %r" % windows)
    if args.wow64 is not None:
        check(windows.get("wow64") == (args.wow64 == "yes"), "wow64 %r" % windows.get("wow64"))
    if args.serial is not None:
        check(manifest.get("serial") == args.serial, "serial %r" % manifest.get("serial"))
    if args.ticket is not None:
        check(manifest.get("ticket") == args.ticket, "ticket %r" % manifest.get("ticket"))
    logs = manifest.get("logs", {})
    check(len(logs.get("days", [])) == 3 and isinstance(logs.get("files_seen"), int) and
          isinstance(logs.get("files_skipped"), int), "logs %r" % logs)
    check(isinstance(manifest.get("masked"), list), "masked %r" % manifest.get("masked"))
    if args.masked is not None:
        check(len(manifest.get("masked", [])) == args.masked,
              "%d values masked, expected %d" % (len(manifest.get("masked", [])), args.masked))
    for path in manifest.get("masked", []):
        check(path.startswith("HKEY_LOCAL_MACHINE\\Software\\Corvane\\"), "masked path %r" % path)

    items = {item["name"]: item for item in manifest.get("items", [])}
    for name in names:
        if name == "manifest.json":
            continue
        item = items.get(name)
        if item is None:
            problems.append("entry %s has no item" % name)
            continue
        data = archive.read(name)
        check(item.get("size") == len(data), "%s: size %r, entry holds %d" % (name, item.get("size"), len(data)))
        check(item.get("sha256") == hashlib.sha256(data).hexdigest(), "%s: sha256 differs" % name)
    for name, item in items.items():
        check(item.get("status") in ("ok", "failed", "absent"), "%s: status %r" % (name, item.get("status")))
        check(bool(item.get("source")), "%s: no source" % name)
        if item.get("status") != "ok":
            check(bool(item.get("reason")), "%s: %s without a reason" % (name, item.get("status")))
        if name not in names:
            check("size" not in item and "sha256" not in item, "%s: not in the zip but sized" % name)
    for name in ("Summary.txt", "diag.log"):
        check(name in names, "no %s in the zip" % name)
    for pair in args.status:
        name, status = pair.split("=", 1)
        check(items.get(name, {}).get("status") == status,
              "%s: status %r, expected %r" % (name, items.get(name, {}).get("status"), status))
    for pair in args.reason:
        name, text = pair.split("=", 1)
        check(text in items.get(name, {}).get("reason", ""),
              "%s: reason %r lacks %r" % (name, items.get(name, {}).get("reason"), text))
    return report()


def report():
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
