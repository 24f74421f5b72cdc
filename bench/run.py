#!/usr/bin/env python3
"""Runs sort_bench, plots time per element against size, and times whole runs of isort_demo.

    python3 bench/run.py [--build build/bench] [--out bench/results/gcc] [--quick]

Build first with `cmake --workflow --preset bench` (g++) or `--preset bench-clang`. Writes to the
output folder: sort_bench.json (Google Benchmark's own output), one PNG per element type (drawn by
gnuplot), and summary.md, the table of ratios that the README quotes. --quick runs every benchmark
briefly on the small sizes only, the paired ratios on the smaller size and the stack probe, to
show that it still works.
"""

import argparse
import json
import re
import statistics
import subprocess
import sys
import time
from pathlib import Path

PATTERNS = ["shuffled", "few_distinct", "all_equal", "organ_pipe", "ascending", "descending"]
# The other libraries' sorts are in the benchmark where they were found at configure time.
ALGORITHMS = ["isort", "insert_sort", "std::sort", "std::stable_sort", "std::ranges::sort", "pdqsort", "spreadsort", "vqsort"]
# Timed against std::sort pair by pair; std::ranges::sort, the same algorithm, shows the pairing's error;
# isort[sse2] and isort[plain] are isort held to its narrower paths.
RATIO_PEERS = ["isort", "pdqsort", "spreadsort", "vqsort", "std::ranges::sort", "isort[sse2]", "isort[plain]"]
# The element types of the paired ratios, with their sizes.
RATIO_ELEMENTS = [(element, ["1000000", "10000000"]) for element in ["int16", "int32", "int64", "uint64", "float", "double"]]
RATIO_ELEMENTS.append(("string", ["100000", "1000000"]))
# The inputs of the stack probe, in the summary's order.
DEPTH_PATTERNS = ["shuffled", "organ_pipe", "ascending", "descending", "all_equal", "alternating"]


def run_benchmark(build: Path, out: Path, quick: bool) -> list:
    result = out / "sort_bench.json"
    command = [str(build / "bench" / "sort_bench"), f"--benchmark_out={result}", "--benchmark_out_format=json"]
    if quick:
        command += ["--benchmark_min_time=0.001",
                    "--benchmark_filter=/(10|31|32|100|1000)$|^ratio/.*/int32/.*/1000000/|^ratio/.*/string/.*/100000/|^depth"]
    print("running:", " ".join(command), flush=True)
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return json.loads(result.read_text())["benchmarks"]


def per_element(benchmarks: list) -> dict:
    """{(element, pattern): {algorithm: [(size, ns per element)]}} from the sort benchmarks."""
    series: dict = {}
    for b in benchmarks:
        match = re.fullmatch(r"(.+)/(int32|string)/(\w+)/(\d+)", b["name"])
        if not match or match[1] not in ALGORITHMS or "elements" not in b:
            continue
        scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[b["time_unit"]]
        ns = b["real_time"] * scale / b["elements"]
        series.setdefault((match[2], match[3]), {}).setdefault(match[1], []).append((int(match[4]), ns))
    return series


def plot(series: dict, out: Path, compiler: str) -> None:
    for element in ["int32", "string"]:
        data_files = []
        panels = []
        for pattern in PATTERNS:
            lines = []
            for algorithm in ALGORITHMS:
                points = sorted(series.get((element, pattern), {}).get(algorithm, []))
                if not points:
                    continue
                data = out / f".{element}_{pattern}_{algorithm.replace(':', '')}.dat"
                data.write_text("".join(f"{size} {ns}\n" for size, ns in points))
                data_files.append(data)
                # This project's sorts in solid lines, the other libraries' dashed.
                dash = 1 if algorithm in ["isort", "insert_sort", "std::sort", "std::stable_sort"] else 2
                lines.append(f"'{data}' using 1:2 with linespoints dashtype {dash} title '{algorithm}'")
            if lines:
                panels.append(f"set title '{element}, {pattern.replace('_', ' ')}'\nplot " + ", ".join(lines))
        if not panels:
            continue
        script = f"""
set terminal pngcairo size 1500,900 font ',10' noenhanced
set output '{out / f"sort_bench_{element}.png"}'
set multiplot layout 2,3 title '{compiler}: time per element (ns) against size'
set logscale xy
set format x '1e%L'
set xlabel 'elements'
set ylabel 'ns per element'
set key top left font ',8'
set grid
""" + "\n".join(panels) + "\nunset multiplot\n"
        subprocess.run(["gnuplot"], input=script, text=True, check=True)
        for data in data_files:
            data.unlink()


def timed_run(command: list, memory_file: Path) -> tuple:
    """Wall seconds and peak resident memory (KiB) of one run, its output thrown away. GNU time
    reports the memory: a child forked from Python would count Python's own pages too."""
    start = time.perf_counter()
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", str(memory_file)] + command, stdout=subprocess.DEVNULL, check=True)
    seconds = time.perf_counter() - start
    return seconds, int(memory_file.read_text().split()[-1])


def whole_runs(build: Path, count: str, pairs: int) -> dict:
    """isort_demo against the std::shuffle + std::sort reference, run in turn, pair by pair."""
    demo = [str(build / "isort_demo"), count]
    reference = [str(build / "bench" / "reference_demo"), count]
    ratios, demo_seconds, demo_memory, reference_memory = [], [], [], []
    memory_file = build / "peak_memory.txt"
    for _ in range(pairs):
        mine, mine_kib = timed_run(demo, memory_file)
        theirs, theirs_kib = timed_run(reference, memory_file)
        ratios.append(mine / theirs)
        demo_seconds.append(mine)
        demo_memory.append(mine_kib)
        reference_memory.append(theirs_kib)
    return {
        "ratio": statistics.median(ratios),
        "seconds": statistics.median(demo_seconds),
        "peak_mib": max(demo_memory) / 1024,
        "reference_peak_mib": max(reference_memory) / 1024,
    }


def compiler_version(build: Path) -> str:
    cache = (build / "CMakeCache.txt").read_text()
    compiler = re.search(r"^CMAKE_CXX_COMPILER:\w+=(.*)$", cache, re.M)[1]
    flags = re.search(r"^CMAKE_CXX_FLAGS_RELEASE:\w+=(.*)$", cache, re.M)[1]
    first_line = subprocess.run([compiler, "--version"], capture_output=True, text=True).stdout.splitlines()[0]
    return f"{first_line} {flags}"


def counter(benchmarks: list, name_start: str, key: str):
    for b in benchmarks:
        if b["name"].startswith(name_start) and key in b:
            return b[key]
    return None


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", type=Path, default=Path("build/bench"))
    parser.add_argument("--out", type=Path, default=Path("bench/results/gcc"))
    parser.add_argument("--quick", action="store_true")
    args = parser.parse_args()
    args.out.mkdir(parents=True, exist_ok=True)

    compiler = compiler_version(args.build)
    benchmarks = run_benchmark(args.build, args.out, args.quick)
    plot(per_element(benchmarks), args.out, compiler)
    count = "100000" if args.quick else "5000000"
    runs = whole_runs(args.build, count, 1 if args.quick else 15)

    rows = [f"Compiler: {compiler}", "", "| measure | value |", "| --- | --- |"]
    for element, sizes in RATIO_ELEMENTS:
        for peer in RATIO_PEERS:
            for n in sizes:
                start = f"ratio/{peer}:std::sort/{element}/shuffled/{n}/iterations"
                ratio = counter(benchmarks, start, "ratio")
                if ratio is not None:
                    q1, q3, pairs = (counter(benchmarks, start, key) for key in ["ratio_q1", "ratio_q3", "pairs"])
                    rows.append(f"| {peer} / std::sort, shuffled {element}, {int(n):.0e} elements "
                                f"(median of {pairs:.0f} pairs [quartiles]) | {ratio:.3f} [{q1:.3f}, {q3:.3f}] |")
    for pattern in DEPTH_PATTERNS:
        for b in benchmarks:
            match = re.fullmatch(rf"depth/isort/int32/{pattern}/(\d+)/.*", b["name"])
            if match and "stack_bytes" in b:
                rows.append(f"| isort stack on {pattern.replace('_', ' ')} int32, {int(match[1]):.0e} elements | "
                            f"{b['stack_bytes']:.0f} bytes, recursion depth {b['depth']:.0f} "
                            f"({b['bytes_per_level']:.0f} bytes per level; log2 n = {b['log2_n']:.1f}) |")
    rows.append(f"| whole run `isort_demo {count} > /dev/null` / reference (median of pairs) | {runs['ratio']:.3f} ({runs['seconds']:.2f} s) |")
    rows.append(f"| peak memory of the whole run (reference) | {runs['peak_mib']:.1f} MiB ({runs['reference_peak_mib']:.1f} MiB) |")
    summary = "\n".join(rows) + "\n"
    (args.out / "summary.md").write_text(summary)
    print(summary)


if __name__ == "__main__":
    main()
