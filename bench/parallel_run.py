#!/usr/bin/env python3
"""Runs parallel_bench, writes the table of ratios and plots speedup against threads.

    python3 bench/parallel_run.py [--build build/bench] [--out bench/results/parallel] [--quick]
                                  [--repeat N] [--replot]

Build first with `cmake --workflow --preset bench`. Writes to the output folder: parallel_bench.json
(Google Benchmark's output of each run, one after another), parallel_threads.png (drawn by
gnuplot) and summary.md. With --repeat N the benchmark runs N times and the summary gives the
median of the runs' medians, with the lowest and highest; the machine is shared, so a single run's
figures can be off by a fifth. --quick runs the 10^7 ratios with few pairs and a few thread counts,
to show that it works. --replot redoes the summary and the plot from the JSON already there.
"""

import argparse
import json
import re
import statistics
import subprocess
import sys
from pathlib import Path


def run_once(build: Path, quick: bool) -> list:
    command = [str(build / "bench" / "parallel_bench"), "--benchmark_format=json"]
    if quick:
        command += ["--benchmark_filter=^ratio/.*/10000000/|^threads/.*/10000000/(1|2|4)/"]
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
    args = parser.parse_args()
    args.out.mkdir(parents=True, exist_ok=True)
    if args.replot:
        runs = json.loads((args.out / "parallel_bench.json").read_text())
    else:
        runs = [run_once(args.build, args.quick) for _ in range(args.repeat)]
        (args.out / "parallel_bench.json").write_text(json.dumps(runs, indent=1))
    ratios, speedups = collect(runs)
    text = summary(ratios, speedups, len(runs))
    (args.out / "summary.md").write_text(text)
    print(text)
    plot(speedups, args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
