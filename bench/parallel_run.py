#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs parallel_bench, writes the table of ratios and plots speedup against threads.

    python3 bench/parallel_run.py [--build build/bench] [--out bench/results/parallel] [--quick]
                                  [--repeat N] [--replot]

Build first with `cmake --workflow --preset bench`. Writes to the output folder: parallel_bench.json
(Google Benchmark's output of each run, one after another), parallel_threads.png (drawn by
gnuplot) and summary.md, which ends with the parallel isort on the input shapes (int32 at 10^7 and
10^8) and on few values (int32 and bool at 10^7). With --repeat N the benchmark runs N times and
the summary gives the median of the runs' medians, with the lowest and highest; the machine is
shared, so a single run's figures can be off by a fifth. --quick runs the 10^7 ratios, a few
thread counts and the shapes at 10^5 elements, to show that it works. --replot redoes the summary
and the plot from the JSON already there. --shapes-only runs the shapes alone and writes
parallel_shapes.json and shapes.md instead (with --replot, from parallel_shapes.json). The
parallel isort is not timed on an input where short runs make its time, or the sequential isort's,
look quadratic; its cells then say so.
"""

import argparse
import json
import re
import statistics
import subprocess
import sys
from pathlib import Path


# The input shapes (bench::shapes in bench/input_patterns.hpp) and the few-valued inputs, in the
# table's order, with their labels.
SHAPES = {
    ("int32", "shuffled"): "int32, random (shuffled)",
    ("int32", "ascending"): "int32, ascending",
    ("int32", "descending"): "int32, descending",
    ("int32", "nearly_sorted"): "int32, nearly sorted (0.1 % of positions swapped)",
    ("int32", "random_tail"): "int32, in order, the last 100 random",
    ("int32", "rotated"): "int32, rotated by one (last value first)",
    ("int32", "organ_pipe"): "int32, organ pipe",
    ("int32", "sawtooth"): "int32, sawtooth (16 ascending runs)",
    ("int32", "few_distinct"): "int32, few distinct (16 values at random)",
    ("int32", "all_equal"): "int32, all equal",
    ("int32", "runs_of_equal"): "int32, ascending, runs of 32 equal values",
    ("int32", "four_values"): "int32, four values at random",
    ("bool", "shuffled"): "bool, random (as many true as false)",
    ("bool", "all_equal"): "bool, all equal",
}


def run_once(build: Path, quick: bool, shapes_only: bool) -> list:
    command = [str(build / "bench" / "parallel_bench"), "--benchmark_format=json"]
    if shapes_only:
        command += ["--benchmark_filter=^shapes/.*/100000/" if quick else "--benchmark_filter=^shapes/.*/(10000000|100000000)/"]
    elif quick:
        command += ["--benchmark_filter=^ratio/.*/10000000/|^threads/.*/10000000/(1|2|4)/|^shapes/.*/100000/"]
    else:
        # The shapes at 10^5 are for quick runs.
        command += ["--benchmark_filter=-^shapes/.*/100000/"]
    print("running:", " ".join(command), flush=True)
    return json.loads(subprocess.run(command, check=True, capture_output=True, text=True).stdout)["benchmarks"]


def collect(runs: list) -> tuple:
    """({(peer, n): [ratio per run]}, {n: {threads: [speedup per run]}})."""
    ratios: dict = {}
    speedups: dict = {}
    for benchmarks in runs:
        for b in benchmarks:
            match = re.match(r"ratio/isort\(par\):(.+)/int32/shuffled/(\d+)/", b["name"])
            if match:
                ratios.setdefault((match[1], int(match[2])), []).append(b["ratio"])
            match = re.match(r"threads/isort\(par\)/int32/shuffled/(\d+)/", b["name"])
            if match:
                speedups.setdefault(int(match[1]), {}).setdefault(int(b["threads"]), []).append(b["speedup"])
    return ratios, speedups


def collect_shapes(runs: list) -> dict:
    """{(element, shape, n): [benchmark per run]}, the ones not timed too."""
    shapes: dict = {}
    for benchmarks in runs:
        for b in benchmarks:
            match = re.match(r"shapes/isort\(par\)/(\w+)/(\w+)/(\d+)/", b["name"])
            if match:
                shapes.setdefault((match[1], match[2], int(match[3])), []).append(b)
    return shapes


def shape_cell(runs: list, key: str) -> str:
    timed = [b[key] for b in runs if not b.get("error_occurred") and key in b]
    if timed:
        return spread(timed)
    match = re.search(r"about (\d+) s", runs[0].get("error_message", ""))
    return f"not timed (~{match[1]} s)" if match else "failed"


def power(n: int) -> str:
    return f"10^{len(str(n)) - 1}"


def shapes_summary(shapes: dict, repeats: int) -> str:
    if not shapes:
        return ""
    sizes = sorted({n for _, _, n in shapes})
    columns = [(n, key, label) for n in sizes for key, label in
               [("ratio", "/ isort, shuffled"), ("ratio_same", "/ isort, same data"), ("ms", "ms")]]
    lines = [f"# Parallel isort on input shapes ({repeats} run(s); median of each run's pairs, then of the runs)", "",
             "isort(par)'s time over the sequential isort's on shuffled elements of the same type and number, over "
             "the sequential isort's on the same data, and its own median time. Not timed where short runs make "
             "the time of one sort look quadratic; the guess at it is in brackets.", "",
             "| input | " + " | ".join(f"isort(par) {label}, {power(n)}" for n, _, label in columns) + " |",
             "| --- |" + " --- |" * len(columns)]
    for (element, shape), label in SHAPES.items():
        if not any((element, shape, n) in shapes for n in sizes):
            continue
        cells = [shape_cell(shapes[(element, shape, n)], key) if (element, shape, n) in shapes else ""
                 for n, key, _ in columns]
        lines.append(f"| {label} | " + " | ".join(cells) + " |")
    return "\n".join(lines) + "\n"


def spread(values: list) -> str:
    if len(values) == 1:
        return f"{values[0]:.3f}"
    return f"**{statistics.median(values):.3f}** ({min(values):.3f} to {max(values):.3f})"


def summary(ratios: dict, speedups: dict, repeats: int) -> str:
    lines = [f"# Parallel isort, shuffled int32 ({repeats} run(s); median of each run's pairs, then of the runs)", ""]
    sizes = sorted({n for _, n in ratios})
    lines += ["| isort(par) time / peer's time | " + " | ".join(f"10^{len(str(n)) - 1}" for n in sizes) + " |",
              "| --- |" + " --- |" * len(sizes)]
    for peer in dict.fromkeys(p for p, _ in ratios):
        cells = [spread(ratios[(peer, n)]) if (peer, n) in ratios else "" for n in sizes]
        lines.append(f"| {peer} | " + " | ".join(cells) + " |")
    lines += ["", "| threads | " + " | ".join(f"speedup over isort, 10^{len(str(n)) - 1}" for n in sorted(speedups)) + " |",
              "| --- |" + " --- |" * len(speedups)]
    for t in sorted({t for per in speedups.values() for t in per}):
        cells = [spread(speedups[n][t]) if t in speedups[n] else "" for n in sorted(speedups)]
        lines.append(f"| {t} | " + " | ".join(cells) + " |")
    return "\n".join(lines) + "\n"


def plot(speedups: dict, out: Path) -> None:
    data = out / "parallel_threads.dat"
    rows = []
    for n in sorted(speedups):
        rows.append(f"# n={n}")
        for t in sorted(speedups[n]):
            values = speedups[n][t]
            rows.append(f"{t} {statistics.median(values)} {min(values)} {max(values)}")
        rows += ["", ""]
    data.write_text("\n".join(rows))
    top = max(t for per in speedups.values() for t in per)
    series = ", ".join(
        f"'{data}' index {i} using 1:2:3:4 with yerrorlines title 'isort(par), 10^{len(str(n)) - 1} int32'"
        for i, n in enumerate(sorted(speedups)))
    script = f"""
set terminal pngcairo size 800,560
set output '{out / 'parallel_threads.png'}'
set title 'Parallel isort: speedup over the sequential isort, shuffled int32 (median, range over runs)'
set xlabel 'threads allowed'
set ylabel 'sequential isort time / isort(par) time'
set key top left
set grid
set xrange [0.5:{top + 0.5}]
set yrange [0:{top + 1}]
plot x title 'threads' with lines dashtype 2 linecolor 'gray', {series}
"""
    subprocess.run(["gnuplot"], input=script, text=True, check=True)
    data.unlink()


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", type=Path, default=Path("build/bench"))
    parser.add_argument("--out", type=Path, default=Path("bench/results/parallel"))
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--repeat", type=int, default=1)
    parser.add_argument("--replot", action="store_true", help="redo summary and plot from the output folder's JSON")
    parser.add_argument("--shapes-only", action="store_true", help="run the input shapes alone (see above)")
    args = parser.parse_args()
    args.out.mkdir(parents=True, exist_ok=True)
    result = args.out / ("parallel_shapes.json" if args.shapes_only else "parallel_bench.json")
    if args.replot:
        runs = json.loads(result.read_text())
    else:
        runs = [run_once(args.build, args.quick, args.shapes_only) for _ in range(args.repeat)]
        result.write_text(json.dumps(runs, indent=1))
    shapes = shapes_summary(collect_shapes(runs), len(runs))
    if args.shapes_only:
        (args.out / "shapes.md").write_text(shapes)
        print(shapes)
        return 0
    ratios, speedups = collect(runs)
    text = summary(ratios, speedups, len(runs))
    if shapes:
        text += "\n" + shapes
    (args.out / "summary.md").write_text(text)
    print(text)
    plot(speedups, args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
