#!/usr/bin/env python3
"""The Kdenlive descriptions of the frei0r plug-ins against the services melt
reports for them: ids, parameter indices, types and ranges; and the
descriptions' defaults given to melt render as the plug-ins' own defaults do
(the exposed values keep the scene's, the transition runs over the mix).

usage: kdenlive_descriptions_test.py DESCRIPTIONS_DIR PLUGIN_DIR SOURCE_DIR SCRATCH_DIR [PRELOAD] [SKIP_REASON]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

import yaml

SCENE_VALUE = 0.5 + 2.0**-30  # the plug-ins' "keep the scene's value"
KEYFRAMABLE = {"animated", "keyframe"}

# description file, its root element, melt's service type and id, the scene it renders
SERVICES = [
    ("frei0r_meshfx.xml", "effect", "filter", "frei0r.meshfx", "frei0r_wave.json"),
    ("frei0r_meshfx_src.xml", "generator", "producer", "frei0r.meshfx_src", "frei0r_source.json"),
    ("frei0r_meshfx_mix.xml", "transition", "transition", "frei0r.meshfx_mix", "frei0r_explode_mix.json"),
]

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
    return ok


def environment(plugin_dir, preload):
    env = dict(os.environ, FREI0R_PATH=plugin_dir)
    if preload:
        env.update(LD_PRELOAD=preload, ASAN_OPTIONS="detect_leaks=0")
    return env


def query(kind, service, env):
    run = subprocess.run(["melt", "-query", f"{kind}={service}"], env=env, capture_output=True, text=True,
                         timeout=120)
    for doc in yaml.safe_load_all(run.stdout):
        if isinstance(doc, dict) and doc.get("identifier") == service:
            return doc
    return None


def number(text, factor, what):
    try:
        return float(text) / factor
    except (TypeError, ValueError):
        check(False, f"{what}: {text!r} is not a number")
        return None


def keyframe_values(text, factor, what):
    """The values of a default: one number, or an MLT animation ("0=0;-1=1")."""
    values = []
    for key in text.split(";"):
        value = key.rsplit("=", 1)[-1]
        values.append(number(value, factor, what))
    return [v for v in values if v is not None]


def check_description(path, root_tag, kind, service, metadata):
    """Returns {name: default} as the description gives them."""
    name = os.path.basename(path)
    root = ET.parse(path).getroot()
    check(root.tag == root_tag, f"{name}: root <{root.tag}>, wanted <{root_tag}>")
    check(root.get("tag") == service and root.get("id") == service,
          f"{name}: tag/id {root.get('tag')}/{root.get('id')}, melt's service is {service}")
    for element in ("name", "description", "author"):
        check(bool((root.findtext(element) or "").strip()), f"{name}: no <{element}>")
    check(metadata.get("type") == kind, f"{name}: melt reports a {metadata.get('type')}, not a {kind}")

    described = {p.get("name"): p for p in root.findall("parameter")}
    check(len(described) == len(root.findall("parameter")), f"{name}: a parameter is described twice")
    reported = {str(p["identifier"]): p for p in metadata.get("parameters", [])}
    check(set(described) == set(reported),
          f"{name}: describes {sorted(described)}, melt reports {sorted(reported)}")

    defaults = {}
    for index, mlt in reported.items():
        p = described.get(index)
        if p is None:
            continue
        what = f"{name} parameter {index} ({mlt.get('title')})"
        check(bool((p.findtext("name") or "").strip()), f"{what}: no <name>")
        kind_ = p.get("type")
        defaults[index] = p.get("default")
        if mlt["type"] == "string":
            check(kind_ == "url" and p.get("filter") == "*.json", f"{what}: a scene file wants a *.json url")
            continue
        check(mlt["type"] == "float", f"{what}: melt reports type {mlt['type']}")
        check(kind_ in KEYFRAMABLE, f"{what}: type {kind_} is not keyframable")
        factor = float(p.get("factor", "1"))
        low, high = number(p.get("min"), factor, what), number(p.get("max"), factor, what)
        check(low == float(mlt["minimum"]) and high == float(mlt["maximum"]),
              f"{what}: range {low}..{high}, melt reports {mlt['minimum']}..{mlt['maximum']}")
        values = keyframe_values(p.get("default") or "", factor, what)
        check(values and all(low <= v <= high for v in values), f"{what}: default {p.get('default')} out of range")
        if mlt.get("title") == "progress":
            check("=" in p.get("default", ""), f"{what}: the progress is keyed over the mix by default")
        else:
            # (exactly: any other value overrides the scene's)
            check(values == [SCENE_VALUE], f"{what}: default {p.get('default')} is not the scene's value")
            check(abs(values[0] - float(mlt["default"])) < 1e-6, f"{what}: melt's default is {mlt['default']}")
    return defaults


def render(args, env, scratch, label):
    profile = os.path.join(scratch, "kdenlive_profile.txt")
    with open(profile, "w") as f:
        f.write("description=192x108 10 frames/s\nwidth=192\nheight=108\nprogressive=1\n"
                "sample_aspect_num=1\nsample_aspect_den=1\ndisplay_aspect_num=16\ndisplay_aspect_den=9\n"
                "frame_rate_num=10\nframe_rate_den=1\ncolorspace=709\n")
    out = os.path.join(scratch, f"kdenlive_{label}.rgba")
    run = subprocess.run(["melt", "-silent", "-quiet", "-profile", profile] + args +
                         ["-consumer", f"avformat:{out}", "f=rawvideo", "vcodec=rawvideo", "pix_fmt=rgba"],
                         env=env, capture_output=True, text=True, timeout=300)
    if not check(run.returncode == 0, f"melt {' '.join(args)}: {run.stderr.strip()}"):
        return b""
    with open(out, "rb") as f:
        return f.read()


def check_defaults_render(kind, service, scene, defaults, env, scratch):
    """The description's defaults change nothing from the plug-in's own
    (the mixer's: from progress keyed over the mix, as docs/frei0r.md shows)."""
    given = [f"{k}={v}" for k, v in sorted(defaults.items(), key=lambda kv: int(kv[0])) if k != "0"]
    own = ["9=0=0;-1=1"] if kind == "transition" else []
    frames = 192 * 108 * 4
    if kind == "filter":
        clip = ["color:0xff0000ff", "out=4", "-filter", service, f"0={scene}"]
    elif kind == "producer":
        clip = [service, f"0={scene}", "out=4"]
    else:
        clip = ["color:0xff0000ff", "out=15", "color:0x0000ffff", "out=15", "-mix", "12", "-mixer", service,
                f"0={scene}"]
    plain = render(clip + own, env, scratch, f"{kind}_own")
    described = render(clip + given, env, scratch, f"{kind}_described")
    if not check(len(plain) >= 5 * frames and len(plain) % frames == 0, f"{service}: melt wrote {len(plain)} bytes"):
        return
    check(described == plain, f"{service}: the description's defaults render differently from the plug-in's own")
    # (and the scene's values matter: a slider set away from its default shows)
    if kind != "transition":
        moved = render(clip + ["1=0.05"], env, scratch, f"{kind}_moved")
        check(moved != plain, f"{service}: parameter 1 at 0.05 renders as its default does")


def main():
    descriptions, plugin_dir, source_dir, scratch = sys.argv[1:5]
    preload = sys.argv[5] if len(sys.argv) > 5 else ""
    skip = sys.argv[6] if len(sys.argv) > 6 else ""
    if not skip and shutil.which("melt") is None:
        skip = "melt is not installed (scripts/install-deps.sh installs it)"
    if skip:
        print(f"skipped: {skip}")
        return 77
    env = environment(plugin_dir, preload)
    os.makedirs(scratch, exist_ok=True)
    scratch = tempfile.mkdtemp(dir=scratch)
    for file, root_tag, kind, service, scene in SERVICES:
        metadata = query(kind, service, env)
        if not check(metadata is not None, f"melt -query {kind}={service} reports no service"):
            continue
        defaults = check_description(os.path.join(descriptions, file), root_tag, kind, service, metadata)
        check_defaults_render(kind, service, os.path.join(source_dir, "examples", scene), defaults, env, scratch)
    for f in failures:
        print(f"FAIL {f}")
    print(f"{len(SERVICES)} descriptions, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
