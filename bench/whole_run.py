#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Times whole runs of isort_demo against bench/reference_demo, and the steps of isort_demo's run.

    python3 bench/whole_run.py [--build build/bench --build build/bench-clang] [--out bench/results/whole_run]
                               [--pairs 15] [--count 5000000] [--quick]

Build first with `cmake --workflow --preset bench` (g++) and `--preset bench-clang`. For each build:

- whole runs, `isort_demo N > /dev/null` and `reference_demo N > /dev/null` started in turn, pair by
  pair, for N from 1e3 to 3e7; their wall time per element is plotted against N (whole_run.png);
- at N = --count, the ratio of the two per pair (min, median, max over --pairs pairs) and the peak
  resident memory of each, from GNU time;
- the run split into its steps (fill, shuffle, first block, sort, second block): bench/demo_steps.cpp,
  built with the benchmarks (target demo_steps), times each step with the program's own parts (demo/).

Writes whole_run.json (every figure), whole_run.png (drawn by gnuplot) and summary.md. --quick runs
each measure once on small counts, to show that it still works. Needs gnuplot and GNU time.
"""

import argparse
import json
import re
import statistics
import subprocess
import time
from pathlib import Path

SIZES = [1000, 3000, 10000, 30000, 100000, 300000, 1000000, 3000000, 10000000, 30000000]
STEPS = ["fill", "shuffle", "first_block", "sort", "second_block"]


def cache_value(build: Path, name: str) -> str:
    match = re.search(rf"^{name}:\w+=(.*)$", (build / "CMakeCache.txt").read_text(), re.M)
    return match[1] if match else ""


def compiler_name(build: Path) -> str:
    compiler = cache_value(build, "CMAKE_CXX_COMPILER")
    first_line = subprocess.run([compiler, "--version"], capture_output=True, text=True).stdout.splitlines()[0]
    version = re.search(r"\d+\.\d+\.\d+", first_line)
    kind = "clang++" if "clang" in first_line else "g++"
    return f"{kind} {version[0] if version else ''}".strip()


def build_steps(build: Path) -> Path:
    """The step timer, built as part of the build (with its compiler and flags) if it is not up to date."""
    subprocess.run(["cmake", "--build", str(build), "--target", "demo_steps"], check=True, stdout=subprocess.DEVNULL)
    return build / "bench" / "demo_steps"


def timed_run(command: list, memory_file: Path) -> tuple:
    """Wall seconds and peak resident memory (KiB) of one run, its output thrown away. GNU time
    reports the memory: a child forked from Python would count Python's own pages too."""
    start = time.perf_counter()
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", str(memory_file)] + command, stdout=subprocess.DEVNULL,
                   check=True)
    seconds = time.perf_counter() - start
    return seconds, int(memory_file.read_text().split()[-1])


def pairs(build: Path, count: int, runs: int) -> list:
    """[(demo seconds, demo KiB, reference seconds, reference KiB)], the two started in turn."""
    memory_file = build / "whole_run_memory.txt"
    demo = [str(build / "isort_demo"), str(count)]
    reference = [str(build / "bench" / "reference_demo"), str(count)]
    result = []
    for _ in range(runs):
        mine, mine_kib = timed_run(demo, memory_file)
        theirs, theirs_kib = timed_run(reference, memory_file)
        result.append((mine, mine_kib, theirs, theirs_kib))
    return result


def steps(program: Path, count: int, runs: int) -> dict:
    """Median seconds of each step over the runs."""
    seen = {step: [] for step in STEPS}
    for _ in range(runs):
        line = subprocess.run([str(program), str(count)], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                              text=True, check=True).stderr.split()
        for name, value in zip(line[0::2], line[1::2]):
            seen[name].append(float(value))
    return {step: statistics.median(values) for step, values in seen.items()}


def measure(build: Path, quick: bool, count: int, ratio_pairs: int) -> dict:
    compiler = compiler_name(build)
    print(f"{compiler} ({build})", flush=True)
    sizes = SIZES[:3] if quick else SIZES
    pairs(build, sizes[-1], 1)  # warm-up: loads both programs and their libraries into the page cache
    curve = []
    for n in sizes:
        runs = pairs(build, n, 1 if quick else (3 if n >= 10000000 else 7))
        curve.append({"n": n,
                      "isort_demo_ns": statistics.median(r[0] for r in runs) * 1e9 / n,
                      "reference_ns": statistics.median(r[2] for r in runs) * 1e9 / n})
        print(f"  {n:>9}: {curve[-1]['isort_demo_ns']:8.1f} ns, reference {curve[-1]['reference_ns']:8.1f} ns"
              " per element", flush=True)
    runs = pairs(build, count, 1 if quick else ratio_pairs)
    ratios = [r[0] / r[2] for r in runs]
    split = steps(build_steps(build), count, 1 if quick else 11)
    return {
        "compiler": compiler,
        "flags": cache_value(build, "CMAKE_CXX_FLAGS_RELEASE"),
        "curve": curve,
        "count": count,
        "pairs": len(runs),
        "ratio": {"min": min(ratios), "median": statistics.median(ratios), "max": max(ratios)},
        "isort_demo_seconds": statistics.median(r[0] for r in runs),
        "reference_seconds": statistics.median(r[2] for r in runs),
        "isort_demo_peak_mib": max(r[1] for r in runs) / 1024,
        "reference_peak_mib": max(r[3] for r in runs) / 1024,
        "steps_seconds": split,
    }


def plot(results: list, out: Path) -> None:
    lines, data_files = [], []
    for i, result in enumerate(results):
        data = out / f".whole_run_{i}.dat"
        data.write_text("".join(f"{p['n']} {p['isort_demo_ns']} {p['reference_ns']}\n" for p in result["curve"]))
        data_files.append(data)
        lines.append(f"'{data}' using 1:2 with linespoints title 'isort\\_demo, {result['compiler']}'")
        lines.append(f"'{data}' using 1:3 with linespoints dashtype 2 title 'reference, {result['compiler']}'")
    script = f"""
set terminal pngcairo size 1000,650 font ',10'
set output '{out / "whole_run.png"}'
set title 'Whole run, output to /dev/null: wall time per element against N (median of interleaved pairs)'
set logscale xy
set format x '10^{{%L}}'
set xlabel 'N (elements)'
set ylabel 'ns per element'
set key top right
set grid
plot {", ".join(lines)}
"""
    subprocess.run(["gnuplot"], input=script, text=True, check=True)
    for data in data_files:
        data.unlink()


def summary(results: list) -> str:
    rows = ["| measure | " + " | ".join(r["compiler"] for r in results) + " |",
            "| --- |" + " --- |" * len(results)]

    def row(label, cell):
        rows.append(f"| {label} | " + " | ".join(cell(r) for r in results) + " |")

    count = results[0]["count"]
    row(f"whole run `isort_demo {count} > /dev/null` / reference, min / median / max of {results[0]['pairs']} pairs",
        lambda r: f"{r['ratio']['min']:.3f} / **{r['ratio']['median']:.3f}** / {r['ratio']['max']:.3f}")
    row("seconds, isort_demo (reference), medians",
        lambda r: f"{r['isort_demo_seconds']:.3f} ({r['reference_seconds']:.3f})")
    row(f"peak memory, isort_demo (reference); the list is {count * 4 / 2**20:.1f} MiB",
        lambda r: f"{r['isort_demo_peak_mib']:.1f} MiB ({r['reference_peak_mib']:.1f} MiB)")
    for step in STEPS:
        row(f"step: {step.replace('_', ' ')}, ms (median)", lambda r, s=step: f"{r['steps_seconds'][s] * 1e3:.1f}")
    return "\n".join(rows) + "\n"


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", type=Path, action="append")
    parser.add_argument("--out", type=Path, default=Path("bench/results/whole_run"))
    parser.add_argument("--count", type=int, default=5000000)
    parser.add_argument("--pairs", type=int, default=15)
    parser.add_argument("--quick", action="store_true")
    args = parser.parse_args()
    builds = args.build or [Path("build/bench"), Path("build/bench-clang")]
    count = 100000 if args.quick else args.count
    args.out.mkdir(parents=True, exist_ok=True)

    results = [measure(build, args.quick, count, args.pairs) for build in builds]
    (args.out / "whole_run.json").write_text(json.dumps(results, indent=2) + "\n")
    plot(results, args.out)
    text = summary(results)
    (args.out / "summary.md").write_text(text)
    print(text)


if __name__ == "__main__":
    main()
