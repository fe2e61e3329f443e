#!/usr/bin/env python3
"""Looks for the planted registry secrets (tests/fixtures/secrets/secrets.tsv)
in everything a run wrote or mailed, and fails when one is found.

Each place is searched raw, and its text as ANSI (Windows-1252) and as
UTF-16; zip archives are opened and every entry searched the same way; a
mail (--mail) is searched raw and then per decoded attachment (a zip one
opened too). The ordinary values' texts (QRVISIBLE) must appear in
RegInfo.txt inside the package or beside it (--visible-in names the places
that must show them).

Usage: find_sentinels.py SECRETS_TSV [--zip Z] [--file F] [--dir D]
                         [--mail M] [--visible-in NAME]...
Prints one line per finding; exit 0 when nothing leaked and every visible
text was seen where asked.
"""
import argparse
import email
import io
import os
import sys
import zipfile


def read_sentinels(path):
    secrets, visible = [], []
    for line in open(path, encoding="ascii"):
        if line.startswith("#") or not line.strip():
            continue
        data = line.rstrip("\n").split("\t")[2]
        if data.startswith("QRSECRET"):
            secrets.append(data)
        elif data.startswith("QRVISIBLE"):
            visible.append(data)
    return secrets, visible


def forms(text):
    return [text.encode("cp1252"), text.encode("utf-16-le"), text.encode("utf-16-be")]


class Search:
    def __init__(self, secrets, visible):
        self.secrets = secrets
        self.visible = visible
        self.leaks = []
        self.seen_visible = {}  # place -> set of visible texts

    def bytes_(self, where, data):
        for secret in self.secrets + ["QRSECRET"]:
            for form in forms(secret):
                if form in data:
                    self.leaks.append(f"leak: {secret!r} in {where}")
                    break
        for text in self.visible:
            if text.encode("cp1252") in data:
                self.seen_visible.setdefault(os.path.basename(where), set()).add(text)
        if data[:4] == b"PK\x03\x04":
            try:
                archive = zipfile.ZipFile(io.BytesIO(data))
            except zipfile.BadZipFile:
                return
            for name in archive.namelist():
                self.bytes_(f"{where}!{name}", archive.read(name))

    def mail(self, path):
        raw = open(path, "rb").read()
        self.bytes_(path, raw)
        message = email.message_from_bytes(raw)
        for part in message.walk():
            if part.is_multipart():
                continue
            payload = part.get_payload(decode=True) or b""
            name = part.get_filename() or "body"
            self.bytes_(f"{path}#{name}", payload)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("secrets_tsv")
    parser.add_argument("--zip", action="append", default=[])
    parser.add_argument("--file", action="append", default=[])
    parser.add_argument("--dir", action="append", default=[])
    parser.add_argument("--mail", action="append", default=[])
    parser.add_argument("--visible-in", action="append", default=[])
    args = parser.parse_args()
    secrets, visible = read_sentinels(args.secrets_tsv)
    if not secrets or not visible:
        print(f"no sentinels in {args.secrets_tsv}")
        return 1
    search = Search(secrets, visible)
    for path in args.zip + args.file:
        if not os.path.isfile(path):
            print(f"missing: {path}")
            return 1
        search.bytes_(path, open(path, "rb").read())
    for folder in args.dir:
        for base, _, names in os.walk(folder):
            for name in names:
                full = os.path.join(base, name)
                search.bytes_(full, open(full, "rb").read())
    for path in args.mail:
        search.mail(path)
    failed = bool(search.leaks)
    for leak in search.leaks:
        print(leak)
    for place in args.visible_in:
        shown = set()
        for where, texts in search.seen_visible.items():
            if where.endswith(place):
                shown |= texts
        for text in visible:
            if text not in shown:
                print(f"not visible: {text!r} in {place}")
                failed = True
    print("leaked" if failed else "clean")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
