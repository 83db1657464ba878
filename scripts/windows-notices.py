#!/usr/bin/env python3
"""Gathers the licence texts and notices of the Qt code linked into the
Windows programs: qtbase's and qtsvg's qt_attribution.json entries for what
the static build compiles in, each with its licence files, and one index.
    windows-notices.py QTBASE_SRC QTSVG_SRC INTO
"""
import json
import os
import shutil
import sys

# Where the attributions of linked code sit. Left out on purpose: Android,
# macOS, X11, OpenGL, Vulkan, D-Bus, WebAssembly and Unix-only pieces, the
# old ANGLE and test-only code: this build compiles none of them.
QTBASE = [
    "src/3rdparty/double-conversion", "src/3rdparty/easing", "src/3rdparty/freebsd",
    "src/3rdparty/freetype", "src/3rdparty/harfbuzz", "src/3rdparty/harfbuzz-ng",
    "src/3rdparty/icc", "src/3rdparty/libjpeg", "src/3rdparty/libpng",
    "src/3rdparty/md4", "src/3rdparty/md4c", "src/3rdparty/md5",
    "src/3rdparty/pcre2", "src/3rdparty/rfc6234", "src/3rdparty/sha1",
    "src/3rdparty/sha3", "src/3rdparty/tinycbor", "src/3rdparty/zlib",
    "src/corelib/codecs", "src/corelib/io", "src/corelib/text",
    "src/gui/painting", "src/gui/text",
]
QTSVG = ["src/svg"]


def entries(folder):
    with open(os.path.join(folder, "qt_attribution.json"), encoding="utf-8") as f:
        # Some entries keep line breaks inside their strings.
        data = json.loads(f.read(), strict=False)
    return data if isinstance(data, list) else [data]


def licence_files(entry):
    files = entry.get("LicenseFiles") or entry.get("LicenseFile") or []
    return [files] if isinstance(files, str) else files


def gather(src, folders, into, module, index):
    for rel in folders:
        folder = os.path.join(src, rel)
        for entry in entries(folder):
            copied = []
            for name in licence_files(entry):
                path = os.path.normpath(os.path.join(folder, name))
                if not os.path.isfile(path):
                    sys.exit(f"{module}: {entry.get('Id')} names {name}, which is not in the source")
                target = os.path.join(into, module, os.path.relpath(path, src))
                os.makedirs(os.path.dirname(target), exist_ok=True)
                shutil.copyfile(path, target)
                copied.append(os.path.relpath(target, into).replace("/", "\\"))
            index.append((module, entry, copied))


def main():
    qtbase, qtsvg, into = sys.argv[1:4]
    index = []
    gather(qtbase, QTBASE, into, "qtbase", index)
    gather(qtsvg, QTSVG, into, "qtsvg", index)
    lines = ["Code from others that Qt carries and this build links, with its terms.", ""]
    for module, entry, copied in index:
        lines.append(f"{entry.get('Name', entry.get('Id'))} (in Qt's {module})")
        for key in ("Version", "License"):
            if entry.get(key):
                lines.append(f"  {key}: {entry[key]}")
        if entry.get("Copyright"):
            lines.append("  " + entry["Copyright"].strip().replace("\n", "\n  "))
        lines.extend(f"  Licence text: {c}" for c in copied)
        lines.append("")
    with open(os.path.join(into, "qt-attributions.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


main()
