#!/usr/bin/env python3
"""Checks that every #include "folder/file" of the library and the host runs down the layers.

Layers, bottom up; a folder may include its own files and those of the folders listed for it:
  mesh/        plain records and math
  gl/          mesh
  framework/   mesh
  generators/, modifiers/, renderers/, hatching/   mesh, gl, framework (never each other)
  module/      all of the above: the exports and the catalogue of effect classes
  host/        the SDK headers only: framework/effect.h, framework/host.h, framework/record_layout.h,
               gl/records.h, mesh/*.h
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
    "module": FAMILY | {"generators", "modifiers", "renderers", "hatching"},
}
SDK_HEADERS = {"framework/effect.h", "framework/host.h", "framework/record_layout.h", "gl/records.h"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/([^"]+)"', re.M)


def allowed(folder, target, header):
    if folder == target:
        return True
    if folder == "host":
        return target == "mesh" or f"{target}/{header}" in SDK_HEADERS
    return target in ALLOWED.get(folder, set())


# Inside host/, every file lies in a layer folder, and a layer includes its own
# files and those of the layers below it (besides the SDK headers, as above):
#   base/ < io/ < scene/ < render/ < frei0r/ < viewer/ < cli/
# tools/ may include any host layer and the SDK headers.
HOST_LAYERS = ["base", "io", "scene", "render", "frei0r", "viewer", "cli"]
# Folders beside host/ that build on it.
HOST_USERS = ["tools"]


def host_files(root, folder):
    for dirpath, _, files in os.walk(os.path.join(root, folder)):
        for name in sorted(files):
            if name.endswith((".h", ".cpp")):
                yield os.path.relpath(os.path.join(dirpath, name), root)


def check_host_layers(root):
    """The host/ and tools/ rules: lines naming each include out of order."""
    bad = []
    for path in host_files(root, "host"):
        parts = path.split(os.sep)
        if len(parts) < 3 or parts[1] not in HOST_LAYERS:
            bad.append(f"{path}: not in a host layer folder ({', '.join(HOST_LAYERS)})")
            continue
        below = HOST_LAYERS[: HOST_LAYERS.index(parts[1]) + 1]
        with open(os.path.join(root, path), errors="replace") as f:
            for target, header in INCLUDE.findall(f.read()):
                layer = header.split("/")[0]
                if target == "host" and layer not in below:
                    bad.append(f"{path}: includes {target}/{header}")
    for folder in HOST_USERS:
        for path in host_files(root, folder):
            with open(os.path.join(root, path), errors="replace") as f:
                for target, header in INCLUDE.findall(f.read()):
                    if target == folder or not os.path.isdir(os.path.join(root, target)):
                        continue
                    ok = header.split("/")[0] in HOST_LAYERS if target == "host" else allowed("host", target, header)
                    if not ok:
                        bad.append(f"{path}: includes {target}/{header}")
    return bad


def main(root):
    bad = []
    for folder in list(ALLOWED) + ["host"]:
        for dirpath, _, files in os.walk(os.path.join(root, folder)):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.relpath(os.path.join(dirpath, name), root)
                with open(os.path.join(root, path), errors="replace") as f:
                    for target, header in INCLUDE.findall(f.read()):
                        if os.path.isdir(os.path.join(root, target)) and not allowed(folder, target, header):
                            bad.append(f"{path}: includes {target}/{header}")
    bad += check_host_layers(root)
    for line in bad:
        print(line)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
