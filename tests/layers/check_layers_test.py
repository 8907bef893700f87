#!/usr/bin/env python3
"""scripts/check_layers.py against copies of this tree, each broken in one way.

The copy as it is passes; every break below must make the checker fail and
name the fault."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
CHECKER = os.path.join(ROOT, "scripts", "check_layers.py")
sys.path.insert(0, os.path.dirname(CHECKER))
import check_layers  # noqa: E402  (found beside the checker)


def copy_tree(destination):
    """The files the checker reads: every source, the map and what it checks."""
    names = list(check_layers.source_files(ROOT)) + ["layers.txt", "README.md", ".clang-tidy"]
    for dirpath, dirnames, filenames in os.walk(ROOT):
        dirnames[:] = [d for d in dirnames if not d.startswith(".") and not check_layers.is_build_tree(
            os.path.join(dirpath, d))]
        if "CMakeLists.txt" in filenames:
            names.append(os.path.relpath(os.path.join(dirpath, "CMakeLists.txt"), ROOT))
    for name in names:
        target = os.path.join(destination, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(os.path.join(ROOT, name), target)


def run(root):
    result = subprocess.run([sys.executable, "-B", CHECKER, root], capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


def append(path, text):
    def change(root):
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "a") as f:
            f.write(text)

    return change


def replace(path, old, new):
    def change(root):
        full = os.path.join(root, path)
        with open(full) as f:
            text = f.read()
        assert old in text, f"{path} no longer holds {old!r}: update the case"
        with open(full, "w") as f:
            f.write(text.replace(old, new, 1))

    return change


# (what breaks the map, the change, a text the checker's report holds)
BREAKS = [
    ("a host file includes a GL header in angle brackets",
     append("host/render/scene_renderer.cpp", "#include <gl/state.h>\n"), "includes gl/state.h"),
    ("a host file includes a header of the records folder that is not SDK",
     append("host/io/readers.cpp", '#include "mesh/unwind.h"\n'), "is not an SDK header"),
    ("a host file includes the exception guard",
     append("host/base/host_objects.cpp", "#include <gl/unwind.h>\n"), "is not an SDK header"),
    ("the viewer includes the frei0r plug-ins",
     append("host/viewer/viewer_window.cpp", '#include "host/frei0r/frei0r_instance.h"\n'),
     "which host/viewer/ may not include"),
    ("fxhost includes the frei0r plug-ins",
     append("host/cli/fxhost.cpp", '#include "host/frei0r/frei0r_instance.h"\n'), "which host/cli/ may not include"),
    ("a lower host layer includes a higher one",
     append("host/io/readers.h", '#include "host/scene/scene.h"\n'), "which host/io/ may not include"),
    ("the testbed includes a renderer",
     append("testbed/testbed.cpp", '#include "renderers/surface.h"\n'), "which testbed/ may not include"),
    ("a test includes the frei0r plug-ins",
     append("tests/unit/extra_test.cpp", '#include "host/frei0r/frei0r_instance.h"\n'),
     "which tests/ may not include"),
    ("one effect family includes another",
     append("generators/mesh_plan.cpp", '#include "renderers/surface.h"\n'), "which generators/ may not include"),
    ("the records include the GL layer",
     append("mesh/vector.h", '#include "gl/records.h"\n'), "which mesh/ may not include"),
    ("an inline file of gl/ includes the framework",
     append("gl/extra.inl", "#  include <framework/effect.h>\n"), "which gl/ may not include"),
    ("a C file in the fuzz targets reaches around with ..",
     append("fuzz/extra.c", '#include "../gl/state.h"\n'), "a relative path"),
    ("a host file includes an installed name that is no SDK header",
     append("host/scene/scene.cpp", "#include <meshfx/mesh_plan.h>\n"), "is no SDK header"),
    ("a host file includes a folder the map does not know",
     append("host/render/sweep.cpp", '#include "host/plugin/module_loader.h"\n'), "lies in no folder of the map"),
    ("a new top-level folder holds sources",
     append("plugins/extra.cpp", "int extra;\n"), "plugins/extra.cpp: lies in no folder"),
    ("a source lies in host/ outside its layers",
     append("host/extra.h", "#pragma once\n"), "host/extra.h: lies in no folder"),
    ("the layers form a cycle",
     replace("layers.txt", "layer mesh/          -", "layer mesh/          module/"), "cycle"),
    ("the README's table lacks a row",
     replace("README.md", "| `host/frei0r/` |", "| frei0r |"), "no row for host/frei0r/"),
    ("the README's table lets a layer include more than the map",
     replace("README.md", "| `host/base/`, the SDK headers; never", "| `host/base/`, `renderers/`, the SDK headers; never"),
     "testbed/ may not include renderers/"),
    ("the umbrella header leaves out an SDK header",
     replace("sdk/meshfx.h.in", '#include "normals.h"\n', ""), "does not include normals.h"),
    ("the tidy filter leaves out a folder with headers",
     replace(".clang-tidy", "|testbed|", "|"), "leaves out testbed"),
    ("the testbed links the effect code",
     replace("testbed/CMakeLists.txt", "PUBLIC fxhost_base", "PUBLIC fxhost_base meshfx_core"),
     "links meshfx_core"),
]


class CheckLayers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="check_layers_")
        cls.tree = os.path.join(cls.work, "tree")
        copy_tree(cls.tree)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def test_the_tree_as_it_is_passes(self):
        status, report = run(self.tree)
        self.assertEqual(status, 0, report)

    def test_each_break_fails_and_is_named(self):
        for number, (what, change, expected) in enumerate(BREAKS):
            with self.subTest(what):
                broken = os.path.join(self.work, f"broken{number}")
                shutil.copytree(self.tree, broken)
                change(broken)
                status, report = run(broken)
                self.assertEqual(status, 1, report)
                self.assertIn(expected, report)
                shutil.rmtree(broken)


if __name__ == "__main__":
    unittest.main()
