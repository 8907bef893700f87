#!/usr/bin/env python3
"""Checks that every #include "folder/file" of the library and the host runs down the layers.

Layers, bottom up; a folder may include its own files and those of the folders listed for it:
  mesh/        plain records and math
  gl/          mesh
  framework/   mesh
  generators/, modifiers/, renderers/, hatching/   mesh, gl, framework (never each other)
  host/        the SDK headers only: framework/effect.h, framework/host.h, gl/records.h, mesh/*.h
The factory table (framework/exports.cpp) is the one file that includes every effect class.
Prints each include that breaks the rule and exits 1 when there is any."""
import os
import re
import sys

FAMILY = {"mesh", "gl", "framework"}
ALLOWED = {
    "mesh": set(),
    "gl": {"mesh"},
    "framework": {"mesh"},
    "generators": FAMILY,
    "modifiers": FAMILY,
    "renderers": FAMILY,
    "hatching": FAMILY,
}
SDK_HEADERS = {"framework/effect.h", "framework/host.h", "gl/records.h"}
FACTORY = "framework/exports.cpp"
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/([^"]+)"', re.M)


def allowed(folder, target, header):
    if folder == target:
        return True
    if folder == "host":
        return target == "mesh" or f"{target}/{header}" in SDK_HEADERS
    return target in ALLOWED.get(folder, set())


def main(root):
    bad = []
    for folder in list(ALLOWED) + ["host"]:
        for dirpath, _, files in os.walk(os.path.join(root, folder)):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.relpath(os.path.join(dirpath, name), root)
                if path == FACTORY:
                    continue
                with open(os.path.join(root, path), errors="replace") as f:
                    for target, header in INCLUDE.findall(f.read()):
                        if os.path.isdir(os.path.join(root, target)) and not allowed(folder, target, header):
                            bad.append(f"{path}: includes {target}/{header}")
    for line in bad:
        print(line)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
