#!/usr/bin/env python3
"""Holds the tree to its layer map, layers.txt at the root (which says how).

  python3 scripts/check_layers.py [ROOT]

Checks:
  - every source of the tree (any folder but hidden ones and build trees; any
    C or C++ kind, and the .in templates) lies in a folder of the map;
  - every #include "a/b" and #include <a/b> naming one of our folders (or
    meshfx/, the installed SDK) is one its folder's row allows: its own
    folder, the layers below it, the SDK headers where "sdk" is below it;
  - the map itself: its folders and SDK headers exist, its rows form no cycle;
  - what must agree with it: the README's layer table, the header filter of
    .clang-tidy, the includes of the SDK's umbrella header (sdk/meshfx.h.in)
    and the targets each folder's CMakeLists.txt links.
Prints one line for each fault and exits 1 when there is any, else 0."""
import os
import re
import sys

MAP = "layers.txt"
SOURCE_SUFFIXES = (".c", ".cc", ".cpp", ".cxx", ".c++", ".h", ".hh", ".hpp", ".hxx", ".h++", ".inl", ".ipp",
                   ".tpp", ".tcc", ".in")
HEADER_SUFFIXES = (".h", ".hh", ".hpp", ".hxx", ".h++", ".inl", ".ipp", ".tpp", ".tcc")
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*[<"]([^>"\n]+)[>"]', re.M)
INSTALLED = "meshfx"  # the folder the SDK headers are installed in


class LayerMap:
    def __init__(self, root):
        self.rows = {}  # folder -> the folders (and "sdk") right below it
        self.sdk = []  # SDK header paths in the tree
        self.generated = []  # SDK headers the build writes (meshfx/NAME)
        self.links = {}  # CMake target -> the folders whose code it holds
        self.faults = []
        path = os.path.join(root, MAP)
        with open(path) as f:
            for number, line in enumerate(f, 1):
                words = line.split("#", 1)[0].split()
                if not words:
                    continue
                where = f"{MAP}:{number}"
                kind, args = words[0], words[1:]
                if kind == "layer" and len(args) >= 2 and args[0].endswith("/"):
                    self.rows[args[0]] = [] if args[1:] == ["-"] else args[1:]
                elif kind == "sdk" and len(args) == 1:
                    self.sdk.append(args[0])
                elif kind == "generated" and len(args) == 1 and args[0].startswith(INSTALLED + "/"):
                    self.generated.append(args[0])
                elif kind == "link" and len(args) >= 2:
                    self.links[args[0]] = args[1:]
                else:
                    self.faults.append(f"{where}: not a row of the map: {line.strip()}")
        for folder, below in self.rows.items():
            for name in below:
                if name != "sdk" and name not in self.rows:
                    self.faults.append(f"{MAP}: {folder} may include {name}, which has no row")
            if not os.path.isdir(os.path.join(root, folder)):
                self.faults.append(f"{MAP}: {folder} has a row but is no folder of the tree")
        for target, folders in self.links.items():
            for folder in folders:
                if folder not in self.rows:
                    self.faults.append(f"{MAP}: {target} holds {folder}, which has no row")
        for header in self.sdk:
            if not os.path.isfile(os.path.join(root, header)):
                self.faults.append(f"{MAP}: the SDK header {header} is no file of the tree")
            elif self.row_of(header) is None:
                self.faults.append(f"{MAP}: the SDK header {header} lies in no folder of the map")
        self.closures = {}
        for folder in self.rows:
            self.closure(folder, [])

    def closure(self, folder, path):
        """What folder may include: the rows below it, followed down, and "sdk"."""
        if folder in self.closures:
            return self.closures[folder]
        if folder in path:
            self.faults.append(f"{MAP}: the layers form a cycle: {' -> '.join(path + [folder])}")
            return set()
        result = set()
        for name in self.rows.get(folder, []):
            result.add(name)
            if name != "sdk":
                result |= self.closure(name, path + [folder])
        self.closures[folder] = result
        return result

    def row_of(self, path):
        """The folder of the map a path (relative to the root, '/'-separated) lies in."""
        best = None
        for folder in self.rows:
            if path.startswith(folder) and (best is None or len(folder) > len(best)):
                best = folder
        return best

    def tops(self):
        return {folder.split("/")[0] for folder in self.rows}

    def installed_names(self):
        return {os.path.basename(h) for h in self.sdk} | {os.path.basename(h) for h in self.generated}


def is_build_tree(path):
    return os.path.isfile(os.path.join(path, "CMakeCache.txt"))


def source_files(root):
    """Every source of the tree, as '/'-separated paths relative to the root."""
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames[:] = sorted(d for d in dirnames
                             if not d.startswith(".") and not is_build_tree(os.path.join(dirpath, d)))
        for name in sorted(filenames):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, "/")


def include_fault(layers, folder, included, ours):
    """Why the file in folder may not include included, or None when it may."""
    if "/" not in included:
        return None  # a file beside it, or a system or third-party header
    if {".", ".."} & set(included.split("/")):
        return "goes by a relative path ('.' or '..'), around the map"
    top = included.split("/")[0]
    allowed = layers.closures.get(folder, set())
    if top == INSTALLED:
        if "sdk" not in allowed:
            return "is an SDK header, and the SDK is not below " + folder
        if included[len(INSTALLED) + 1:] not in layers.installed_names():
            return "is no SDK header"
        return None
    if top not in ours:
        return None
    target = layers.row_of(included)
    if target is None:
        return "lies in no folder of the map"
    if target == folder or target in allowed:
        return None
    if included in layers.sdk and "sdk" in allowed:
        return None
    if "sdk" in allowed and target not in allowed and top in {f.split("/")[0] for f in layers.sdk}:
        return f"is not an SDK header, and {folder} sees the library only through the SDK"
    return f"is in {target}, which {folder} may not include"


def check_sources(root, layers):
    faults = []
    ours = layers.tops() | {name for name in os.listdir(root) if os.path.isdir(os.path.join(root, name))}
    for path in source_files(root):
        folder = layers.row_of(path)
        if folder is None:
            faults.append(f"{path}: lies in no folder of {MAP} (a new folder needs its row)")
            continue
        with open(os.path.join(root, path), errors="replace") as f:
            text = f.read()
        for included in INCLUDE.findall(text):
            included = included.strip()
            why = include_fault(layers, folder, included, ours)
            if why:
                faults.append(f"{path}: includes {included}, which {why}")
    return faults


def backticked(text):
    return re.findall(r"`([^`]+)`", text)


def check_readme(root, layers):
    """The README's layer table: one row for each folder of the map, naming at
    least the layers right below it and nothing it may not include."""
    faults = []
    seen = {}
    lines = read(root, "README.md").splitlines()
    try:
        start = next(i for i, line in enumerate(lines)
                     if re.match(r"^\|\s*folder\s*\|\s*what\s*\|\s*may include\s*\|", line))
    except StopIteration:
        return ["README.md: no layer table (| folder | what | may include |)"]
    for number in range(start + 2, len(lines)):
        line = lines[number]
        if not line.startswith("|"):
            break
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        where = f"README.md:{number + 1}"
        if len(cells) != 3:
            faults.append(f"{where}: a layer row has three cells")
            continue
        folders = [name for name in backticked(cells[0]) if name.endswith("/")]
        named = {name for name in backticked(cells[2]) if name.endswith("/")}
        if not folders:
            faults.append(f"{where}: names no folder")
        for folder in folders:
            if folder not in layers.rows:
                faults.append(f"{where}: {folder} has no row in {MAP}")
                continue
            seen[folder] = where
            below = {name for name in layers.rows[folder] if name != "sdk"}
            allowed = layers.closures[folder]
            if not below <= named:
                faults.append(f"{where}: {folder} may include {', '.join(sorted(below - named))} ({MAP})")
            if not named <= allowed:
                faults.append(f"{where}: {folder} may not include {', '.join(sorted(named - allowed))} ({MAP})")
            if "sdk" in layers.rows[folder] and "SDK headers" not in cells[2]:
                faults.append(f"{where}: {folder} may include the SDK headers ({MAP})")
            if not layers.rows[folder] and "nothing of ours" not in cells[2]:
                faults.append(f"{where}: {folder} includes nothing of ours ({MAP})")
    for folder in layers.rows:
        if folder not in seen:
            faults.append(f"README.md: the layer table has no row for {folder}")
    return faults


def check_tidy(root, layers):
    """.clang-tidy's header filter names every top folder of the map that holds headers."""
    match = re.search(r"^HeaderFilterRegex:\s*'\^\.\*/\(([^)]*)\)/", read(root, ".clang-tidy"), re.M)
    if not match:
        return [".clang-tidy: no HeaderFilterRegex of the form '^.*/(folder|...)/...'"]
    named = set(match.group(1).split("|"))
    tops = {path.split("/")[0] for path in source_files(root)
            if path.endswith(HEADER_SUFFIXES) and "/" in path and layers.row_of(path)}
    faults = []
    if tops - named:
        faults.append(f".clang-tidy: HeaderFilterRegex leaves out {', '.join(sorted(tops - named))}")
    if named - tops:
        faults.append(f".clang-tidy: HeaderFilterRegex names {', '.join(sorted(named - tops))}, "
                      f"which hold no headers of the map")
    return faults


def check_umbrella(root, layers):
    """The SDK's umbrella header includes every other SDK header, and nothing else of ours."""
    text = read(root, "sdk/meshfx.h.in")
    included = set(re.findall(r'^[ \t]*#[ \t]*include[ \t]*"([^"/\n]+)"', text, re.M))
    expected = layers.installed_names() - {"meshfx.h"}
    faults = []
    for name in sorted(expected - included):
        faults.append(f"sdk/meshfx.h.in: does not include {name}, an SDK header of {MAP}")
    for name in sorted(included - expected):
        faults.append(f"sdk/meshfx.h.in: includes {name}, which is no SDK header of {MAP}")
    return faults


def check_links(root, layers):
    """Each folder's CMakeLists.txt links only targets of the folders its row may include."""
    faults = []
    defined = set()
    files = []
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames[:] = sorted(d for d in dirnames
                             if not d.startswith(".") and not is_build_tree(os.path.join(dirpath, d)))
        if "CMakeLists.txt" in filenames:
            path = os.path.relpath(os.path.join(dirpath, "CMakeLists.txt"), root).replace(os.sep, "/")
            with open(os.path.join(root, path)) as f:
                text = re.sub(r"#[^\n]*", "", f.read())
            files.append((path, text))
            defined |= set(re.findall(r"add_(?:library|executable)\s*\(\s*([A-Za-z0-9_.+-]+)", text))
    for target in layers.links:
        if target not in defined:
            faults.append(f"{MAP}: the target {target} is defined by no CMakeLists.txt")
    for path, text in files:
        folder = layers.row_of(path)
        if folder is None:
            continue
        allowed = layers.closures[folder] | {folder}
        for call in re.findall(r"target_link_libraries\s*\(([^)]*)\)", text):
            for target in call.split()[1:]:
                out = [held for held in layers.links.get(target, []) if held not in allowed]
                if out:
                    faults.append(f"{path}: links {target}, which holds {', '.join(out)}; {folder} may not include that")
    return faults


def read(root, path):
    """A file the map is checked against; an empty text when it is missing
    (what it should hold is then reported missing)."""
    try:
        with open(os.path.join(root, path), errors="replace") as f:
            return f.read()
    except OSError:
        return ""


def check(root):
    if not os.path.isfile(os.path.join(root, MAP)):
        return [f"{MAP}: no layer map at {root}"]
    layers = LayerMap(root)
    if layers.faults:
        return layers.faults
    return (check_sources(root, layers) + check_readme(root, layers) + check_tidy(root, layers) +
            check_umbrella(root, layers) + check_links(root, layers))


def main(argv):
    root = argv[1] if len(argv) > 1 else "."
    faults = check(root)
    for line in faults:
        print(line)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
