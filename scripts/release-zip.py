#!/usr/bin/env python3
"""Writes a zip whose bytes depend only on the files' names and contents:
entries in name order, every entry dated EPOCH (seconds since 1970, UTC).
    release-zip.py OUT.zip EPOCH PREFIX [NAME=PATH ...] < names
Names (one per line, relative to the current folder) go in as PREFIX/name;
NAME=PATH takes NAME's content from PATH instead.
"""
import os
import sys
import time
import zipfile

out, epoch, prefix = sys.argv[1], int(sys.argv[2]), sys.argv[3]
elsewhere = dict(arg.split("=", 1) for arg in sys.argv[4:])
# Zip dates are local calendar fields with no zone; 1980 is their earliest.
stamp = time.gmtime(max(epoch, 315532800))[:6]
names = sorted({line.rstrip("\n") for line in sys.stdin if line.strip()})
with zipfile.ZipFile(out + ".part", "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    for name in names:
        info = zipfile.ZipInfo(f"{prefix}/{name}", stamp)
        path = elsewhere.get(name, name)
        mode = os.stat(path).st_mode
        info.external_attr = (0o755 if mode & 0o111 else 0o644) << 16
        info.compress_type = zipfile.ZIP_DEFLATED
        with open(path, "rb") as f:
            z.writestr(info, f.read(), compresslevel=9)
os.replace(out + ".part", out)
