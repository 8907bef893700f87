#!/usr/bin/env python3
"""The benchmark table of scripts/bench.sh: reads the JSON results of the
benchmark programs, prints each hot path's ratio to its baseline, its goal and
whether it meets it, and writes the same table with the machine's description
to a Markdown file."""
import json
import os
import re
import platform
import subprocess
import sys

# (path, program, benchmark, baseline, goal, time) for each size; time is
# "cpu" for paths without GL calls and "real" for paths that draw.
SIZES = [("10k", "10000"), ("100k", "100000"), ("1M", "1000000")]


def sized(path, program, bench, baseline, goal, time, bench_arg="tris:{}", baseline_arg="tris:{}"):
    """One row per size; a baseline given as a tuple is the sum of its parts."""
    parts = baseline if isinstance(baseline, tuple) else (baseline,)
    return [(path, size, program, f"{bench}/{bench_arg.format(n)}",
             tuple(f"{b}/{baseline_arg.format(n)}" for b in parts), goal, time)
            for size, n in SIZES]


ROWS = (
    sized("computeNormals / plain normal pass", "bench_mesh", "BM_ComputeNormals", "BM_PlainNormalsBaseline", 2.0, "cpu")
    + sized("MeshExplode push frame / rand()-and-write", "bench_explode_wave", "BM_ExplodePushing",
            "BM_RandAndWriteBaseline", 1.5, "cpu")
    + sized("MeshExplode falling frame, 1 step / plain Verlet", "bench_explode_wave", "BM_ExplodeFalling",
            "BM_VerletBaseline", 1.5, "cpu", baseline_arg="tris:{}/steps:1")
    + sized("MeshExplode frame, 20 steps / plain Verlet", "bench_explode_wave", "BM_ExplodeTwentySteps",
            "BM_VerletBaseline", 1.5, "cpu", baseline_arg="tris:{}/steps:20")
    + sized("MeshContour frame, adjacency kept / face pass", "bench_contour", "BM_ContourFrame",
            "BM_FacePassBaseline", 3.0, "real", bench_arg="{}", baseline_arg="{}")
    + sized("(GL) the same contour lines drawn alone / face pass", "bench_contour", "BM_ContourLinesBaseline",
            "BM_FacePassBaseline", None, "real", bench_arg="{}", baseline_arg="{}")
    + sized("MeshContour frame / (face pass + the same lines drawn)", "bench_contour", "BM_ContourFrame",
            ("BM_FacePassBaseline", "BM_ContourLinesBaseline"), None, "real", bench_arg="{}", baseline_arg="{}")
    + sized("draw with uvs / glDrawElements (buffers, uvs)", "bench_mesh", "BM_Draw", "BM_DrawElementsTexturedBaseline",
            1.4, "real", bench_arg="tris:{}/uvs:1")
    + sized("sorted draw / glDrawElements (buffers, uvs)", "bench_mesh", "BM_DrawSorted",
            "BM_DrawElementsTexturedBaseline", 1.6, "real")
    + sized("(GL) glDrawElements in back-to-front order / glDrawElements", "bench_mesh",
            "BM_DrawElementsSortedOrderBaseline", "BM_DrawElementsTexturedBaseline", None, "real")
    + sized("sorted draw / glDrawElements in the same order", "bench_mesh", "BM_DrawSorted",
            "BM_DrawElementsSortedOrderBaseline", None, "real")
    + sized("drawCompiled / glDrawElements (buffers, uvs)", "bench_mesh", "BM_DrawCompiled",
            "BM_DrawElementsTexturedBaseline", 1.2, "real")
    + sized("(GL) list of glDrawElements / glDrawElements (buffers, uvs)", "bench_mesh",
            "BM_DrawElementsListBaseline", "BM_DrawElementsTexturedBaseline", None, "real")
    + sized("drawCompiled / list of glDrawElements", "bench_mesh", "BM_DrawCompiled", "BM_DrawElementsListBaseline",
            None, "real")
    + sized("MeshMappingTransform / copyFrom", "bench_mapping_displace", "BM_MappingTransform", "BM_CopyFromBaseline",
            1.3, "cpu")
    + sized("MeshMappingTransform / (copyFrom + the uv arithmetic alone)", "bench_mapping_displace",
            "BM_MappingTransform", ("BM_CopyFromBaseline", "BM_UvArithmeticBaseline"), None, "cpu")
    + [("SplineLoft frame / computeNormals + list of glDrawElements", "128k", "bench_spline_loft", "BM_ProcessFrame",
        ("BM_NormalsAndListBaseline",), 1.2, "real")]
)


def load(results):
    times = {}
    context = {}
    for name in sorted(os.listdir(results)):
        if not name.endswith(".json"):
            continue
        with open(os.path.join(results, name)) as f:
            data = json.load(f)
        program = name[:-5]
        context[program] = data.get("context", {})
        for b in data["benchmarks"]:
            if b.get("aggregate_name", "median") != "median":
                continue
            times[(program, b["run_name"])] = (b["real_time"], b["cpu_time"])
    return times, context


def machine(context):
    cpu = platform.processor() or "unknown"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    renderer = next((c.get("GL_RENDERER") for c in context.values() if c.get("GL_RENDERER")), "unknown")
    threads = next((c.get("LP_NUM_THREADS") for c in context.values() if c.get("LP_NUM_THREADS")), "?")
    try:
        load = open("/proc/loadavg").read().split()[:3]
    except OSError:
        load = ["?"]
    return [f"CPU: {cpu}", f"Cores: {os.cpu_count()}", f"GL renderer: {renderer}", f"LP_NUM_THREADS: {threads}",
            f"Load average when the table was written: {' '.join(load)}"]


def benchmark_filter(program):
    """A --benchmark_filter for the benchmarks of program that the table uses."""
    names = set()
    for row in ROWS:
        if row[2] == program:
            names.add(row[3])
            names.update(row[4])
    return "^(" + "|".join(sorted(re.escape(n) for n in names)) + ")$" if names else ""


def main():
    if sys.argv[1] == "--filter":
        print(benchmark_filter(sys.argv[2]))
        return
    results, out = sys.argv[1], sys.argv[2]
    times, context = load(results)
    lines = ["| path | size | ratio | goal | meets? |", "|---|---|---|---|---|"]
    met = counted = 0
    for path, size, program, bench, baseline, goal, kind in ROWS:
        a = times.get((program, bench))
        parts = [times.get((program, part)) for part in baseline]
        b = None if not all(parts) else tuple(sum(p[i] for p in parts) for i in (0, 1))
        if not a or not b:
            lines.append(f"| {path} | {size} | missing | {goal or '-'} | no |")
            counted += goal is not None
            continue
        i = 0 if kind == "real" else 1
        ratio = a[i] / b[i]
        if goal is None:
            lines.append(f"| {path} | {size} | {ratio:.2f} | (measurement) | - |")
            continue
        ok = ratio <= goal
        counted += 1
        met += ok
        lines.append(f"| {path} | {size} | {ratio:.2f} | <= {goal} | {'yes' if ok else 'no'} |")
    summary = f"{met} of {counted} rows meet their goal"
    print("\n".join(lines))
    print(summary)
    with open(out, "w") as f:
        f.write("# Benchmarks\n\n")
        f.write("Written by `scripts/bench.sh`: each hot path's time as a ratio to the baseline measured beside it in\n"
                "the same benchmark program and run (median of the repetitions; main-thread CPU time for paths\n"
                "without GL calls, wall time for paths that draw). The machine is shared, so only these ratios are\n"
                "meaningful, not the absolute times. Rows marked (GL) and rows without a goal are measurements\n"
                "that locate a limit: what the GL itself costs for the same work.\n\n")
        f.write("## Machine\n\n")
        for line in machine(context):
            f.write(f"- {line}\n")
        f.write("\n## Table\n\n")
        f.write("\n".join(lines) + "\n\n" + summary + "\n")
        notes = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "docs", "benchmark-notes.md")
        if os.path.exists(notes):
            f.write("\n" + open(notes).read())


if __name__ == "__main__":
    main()
