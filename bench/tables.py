#!/usr/bin/env python3
"""Runs the operator and interactive benchmarks on one thread, on every core
and on two cores, and prints the comparison tables of docs/performance.md
from that one series (medians of three repetitions).

    bench/tables.py [BUILD_DIR]        (default: build)

BENCH_PROGRAMS (some of the three) and BENCH_FILTER (a benchmark filter)
narrow a run down; rows that were not run show a dash.
"""
import json
import os
import subprocess
import sys
import tempfile

build = sys.argv[1] if len(sys.argv) > 1 else "build"
cores = os.cpu_count() or 1
configs = [
    ("1 thread", {"QUOL_THREADS": "1"}, []),
    (f"{cores} cores", {}, []),
    ("2 cores", {}, ["taskset", "-c", "0,1"]),
]


def run(program, env_extra, prefix):
    with tempfile.NamedTemporaryFile(suffix=".json", delete=False) as out:
        path = out.name
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", **env_extra)
    cmd = prefix + [os.path.join(build, "bench", program), "--benchmark_repetitions=3",
                    "--benchmark_report_aggregates_only=true", f"--benchmark_out={path}",
                    "--benchmark_out_format=json"]
    if os.environ.get("BENCH_FILTER"):
        cmd.append("--benchmark_filter=" + os.environ["BENCH_FILTER"])
    subprocess.run(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    with open(path) as f:
        data = json.load(f)
    os.unlink(path)
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
    medians = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name") == "median":
            medians[b["run_name"]] = b["real_time"] * scale[b["time_unit"]]
    return medians


def ms(v):
    if v >= 100:
        return f"{v:.0f}"
    if v >= 10:
        return f"{v:.1f}"
    if v >= 0.1:
        return f"{v:.2f}"
    return f"{v:.3f}"


def pair(results, ours, theirs, target=True):
    """Times and ratio; the ratio in bold where a target applies."""
    a, b = results.get(ours), results.get(theirs)
    if a is None or b is None:
        return "—"
    ratio = f"**{a / b:.2f}**" if target else f"{a / b:.2f}, no target"
    return f"{ms(a)} / {ms(b)} ms ({ratio})"


def alone(results, name):
    v = results.get(name)
    return "—" if v is None else f"{ms(v)} ms"


ops1 = [
    ("`Binarize`", "`threshold`", "Binarize", "threshold"),
    ("`Median`", "`medianBlur` 3", "Median", "medianBlur 3"),
    ("`Rang_Op` 0", "`erode` 3×3", "Rang_Op/0", "erode 3x3"),
    ("`Rang_Op` 8", "`dilate` 3×3", "Rang_Op/8", "dilate 3x3"),
    ("`Mittelwert` 1", "`blur` 3×3", "Mittelwert", "blur 3x3"),
    ("`Conv` mode 1", "`filter2D` 3×3", "Conv/1", "filter2D 3x3"),
    ("`Sobel`", "`Sobel` dx, dy, `convertScaleAbs`, `add`", "Sobel", "Sobel dx+dy, convertScaleAbs, add"),
    ("`Laplace`", "`Laplacian` 1 to 16S, `convertScaleAbs`", "Laplace", "Laplacian 1 (16S), convertScaleAbs"),
    ("`Equ_Gw_Tr`", "`equalizeHist`", "Equ_Gw_Tr", "equalizeHist"),
    ("`Calc_Histo`", "`calcHist`", "Calc_Histo", "calcHist"),
]
ops2 = [
    ("`MIN_Pic`", "`cv::min`", "BM_MIN_Pic", "BM_cv_min", (4096, 512)),
    ("`MAX_Pic`", "`cv::max`", "BM_MAX_Pic", "BM_cv_max", (4096, 512)),
    ("`Add_Pic` `ADD_CUT`", "`cv::add`", "BM_Add_Pic_CUT", "BM_cv_add", (4096, 512)),
    ("`Sub_Pic` `SUB_ABS`", "`cv::absdiff`", "BM_Sub_Pic_ABS", "BM_cv_absdiff", (4096, 512)),
    ("`Reduce2`", "`cv::resize INTER_AREA to half`", "BM_Reduce2", "BM_cv_resize_area", (2048, 512)),
    ("`Rotate90`", "`cv::rotate 90° ccw`", "BM_Rotate90", "BM_cv_rotate", (4096, 512)),
    ("`HoughTrafo` 180 × 1000", "`cv::HoughLines ρ 3, θ 1°`", "BM_HoughTrafo", "BM_cv_HoughLines", (1024, 512)),
    ("`ProjTrans` nearest", "`cv::warpPerspective INTER_NEAREST`", "BM_ProjTrans/0", "BM_cv_warpPerspective/0",
     (1024, 512)),
    ("`ProjTrans` bilinear", "`cv::warpPerspective INTER_LINEAR`", "BM_ProjTrans/1", "BM_cv_warpPerspective/1",
     (1024, 512)),
    # Sequential by design: a target on one thread only.
    ("labelling scan by runs", "`cv::connectedComponents 8`", "BM_Label_Runs", "BM_cv_connectedComponents",
     (4096,), "sequential"),
    # The scan as the lessons write it and a step towards the one by runs, for comparison.
    ("for comparison: labelling scan, branch-free", "`cv::connectedComponents 8`", "BM_Label_TwoPass",
     "BM_cv_connectedComponents", (4096,), "reference"),
    ("for comparison: labelling scan as the lessons write it", "`cv::connectedComponents 8`",
     "BM_Label_TwoPass_AsWritten", "BM_cv_connectedComponents", (4096,), "reference"),
]
steps = [
    ("One threshold step (all below)", "BM_ThresholdStep/real_time"),
    ("`Binarize`", "BM_Part_Binarize/real_time"),
    ("`Calc_Histo`", "BM_Part_Calc_Histo/real_time"),
    ("`Create_Histo`", "BM_Part_Create_Histo/real_time"),
    ("repaint of the result window", "BM_Part_RepaintResult/real_time"),
    ("repaint of the histogram window", "BM_Part_RepaintHistogram/real_time"),
]

series = []
for label, env_extra, prefix in configs:
    r = {}
    for program in os.environ.get("BENCH_PROGRAMS", "bench_operators1 bench_operators2 bench_interactive").split():
        r.update(run(program, env_extra, prefix))
    series.append((label, r))
    print(f"# {label} done", file=sys.stderr)

head = " | ".join(f"{label}: ours / OpenCV (ratio)" if i == 0 else label for i, (label, _) in enumerate(series))
print(f"| Operator | OpenCV | Size | {head} |")
print("|---|---|---|" + "---|" * len(series))
for name, cv, ours, theirs in ops1:
    for size in (512, 4096):
        cells = " | ".join(pair(r, f"ours/{ours}/report_off@{size}/real_time", f"opencv/{theirs}@{size}/real_time")
                           for _, r in series)
        print(f"| {name} | {cv} | {size}² | {cells} |")
print()
head = " | ".join(f"{label}: ours / OpenCV (ratio)" if i == 0 else label for i, (label, _) in enumerate(series))
print(f"| Operator | OpenCV | Size | {head} |")
print("|---|---|---|" + "---|" * len(series))
for name, cv, ours, theirs, sizes, *kind in ops2:
    kind = kind[0] if kind else None
    for size in sizes:
        # The labelling runs have no size argument; ProjTrans has it second.
        suffix = "" if kind else f"/{size}"
        cells = " | ".join(pair(r, ours + suffix, theirs + suffix, kind is None or (kind == "sequential" and i == 0))
                           for i, (_, r) in enumerate(series))
        print(f"| {name} | {cv} | {size}² | {cells} |")
extra = [("`Verduennung` 8 (blobs)", "BM_Verduennung")]
for name, key in extra:
    print(f"| {name} | — | 4096² | " + " | ".join(alone(r, key) for _, r in series) + " |")
print()
print("| Step at 4096² | " + " | ".join(label for label, _ in series) + " |")
print("|---|" + "---|" * len(series))
for name, key in steps:
    print(f"| {name} | " + " | ".join(alone(r, key) for _, r in series) + " |")
