#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs sort_bench, plots time per element against size, and times whole runs of isort_demo.

    python3 bench/run.py [--build build/bench] [--out bench/results/gcc] [--quick]

Build first with `cmake --workflow --preset bench` (g++) or `--preset bench-clang`. Writes to the
output folder: sort_bench.json (Google Benchmark's own output), one PNG per element type (drawn by
gnuplot), sort_bench_shapes.png (the ratios on the input shapes) and summary.md, the table of
ratios that the README quotes followed by the tables of the input shapes. --quick runs every
benchmark briefly on the small sizes only, the paired ratios on the smaller size, the input shapes
at 10^4 elements and the stack probe, to show that it still works.

    python3 bench/run.py --shapes-only [--build build/bench] [--out DIR] [--quick]

runs the input shapes alone (int32 and double at 10^6 and 10^7; strings, pairs, records by
comparator and by projection, and int32 under std::greater<> at 10^6; with --quick all at 10^4) and
writes sort_bench_shapes.json, shapes.md and sort_bench_shapes.png, leaving the folder's other
files alone. isort is not timed on an input where two short runs make its time look
quadratic; its cells then say so, with the time that one sort was guessed to take.

    python3 bench/run.py --ratios-only [--build build/bench] [--out DIR] [--quick]

runs the paired ratios on shuffled input alone (the rows of summary.md's first table) and writes
sort_bench_ratio.json and ratios.md; --peers isort,isort[precompiled] (say) keeps only those sorts'
rows, to time two of them side by side in one run.

    python3 bench/run.py --records-only [--build build/bench] [--out DIR] [--quick]

runs the records alone ({int32 key, int32 id}, {int64 key, int64 id}, {double key, 24 bytes},
{std::string name, int id} and std::string, at 10^6 and 10^7, the strings at 10^6; with --quick at
10^4) and writes sort_bench_records.json, records.md and sort_bench_records.png. A whole run puts
the records' table in summary.md too.

    python3 bench/run.py --selection-only [--build build/bench] [--out DIR] [--quick]

runs the selections alone (iselect beside std::nth_element at the middle and at a hundredth,
ipartial_sort beside std::partial_sort at a hundredth; int32 and double at 10^6 and 10^7, records
and strings at 10^6, on every input shape; with --quick at 10^4) and writes
sort_bench_selection.json and selection.md.

Each table says which vector path isort took in its rows ("swaps" where the elements and the order
are ones that isort sorts by swaps on every path); HQS_VECTOR_PATH=avx512, avx2, sse2 or plain in
the environment caps it. The summaries begin with the compiler, the commit of the sources (with a
note where the working tree differs from it), the processor with its vector extensions and the date
of the run (UTC).
"""

import argparse
import json
import re
import statistics
import subprocess
import sys
import time
from datetime import datetime, timezone
from pathlib import Path

PATTERNS = ["shuffled", "few_distinct", "all_equal", "organ_pipe", "ascending", "descending"]
# The other libraries' sorts are in the benchmark where they were found at configure time.
ALGORITHMS = ["isort", "insert_sort", "std::sort", "std::stable_sort", "std::ranges::sort", "pdqsort", "spreadsort", "vqsort"]
# Timed against std::sort pair by pair; std::ranges::sort, the same algorithm, shows the pairing's error;
# isort[sse2] and isort[plain] are isort held to its narrower paths, isort[precompiled] isort through
# the precompiled library, isort_exact the documented partitions where isort's are free to differ.
RATIO_PEERS = ["isort", "pdqsort", "spreadsort", "vqsort", "std::ranges::sort", "isort[sse2]", "isort[plain]",
               "isort[precompiled]", "isort_exact"]
# The element types of the paired ratios, with their sizes.
RATIO_ELEMENTS = [(element, ["1000000", "10000000"]) for element in ["int16", "int32", "int64", "uint64", "float", "double"]]
RATIO_ELEMENTS.append(("string", ["100000", "1000000"]))
# The input shapes, in the tables' order (bench::shapes in bench/input_patterns.hpp), with their labels.
SHAPES = {
    "shuffled": "random (shuffled)",
    "ascending": "ascending",
    "descending": "descending",
    "nearly_sorted": "nearly sorted (0.1 % of positions swapped)",
    "random_tail": "in order, the last 100 random",
    "rotated": "rotated by one (last value first)",
    "organ_pipe": "organ pipe",
    "sawtooth": "sawtooth (16 ascending runs)",
    "few_distinct": "few distinct (16 values at random)",
    "all_equal": "all equal",
    "runs_of_equal": "ascending, runs of 32 equal values",
}
# The sorts timed against std::sort on each shape (vqsort on int32 and double only).
SHAPE_PEERS = ["isort", "pdqsort", "vqsort"]
# The element types of the shapes: int32, double and strings in their own order, then the calls with an
# order of the caller's (std::pair<int, int>; {int32 key, int32 id} by a comparator on the key and by
# projection onto it; int32 under std::greater<>), beside std::sort and pdqsort with the same order.
SHAPE_ELEMENTS = ["int32", "double", "string", "pair", "rec_comparator", "rec_projection", "int32_greater"]
# The records, in the table's order, with their labels, and the sorts timed against std::sort on them.
RECORDS = {
    "rec_int32": "{int32 key, int32 id}",
    "rec_int64": "{int64 key, int64 id}",
    "rec_double": "{double key, 24 bytes}",
    "rec_string": "{std::string name, int id}",
    "string": "std::string",
}
RECORD_SORTS = ["isort", "isort(projection)", "isort(comparator)", "pdqsort", "spreadsort", "vqsort"]
# The inputs of the stack probe, in the summary's order.
DEPTH_PATTERNS = ["shuffled", "organ_pipe", "ascending", "descending", "all_equal", "alternating"]


def run_benchmark(build: Path, out: Path, quick: bool, only: str, peers: list) -> list:
    result = out / (f"sort_bench_{only}.json" if only else "sort_bench.json")
    command = [str(build / "bench" / "sort_bench"), f"--benchmark_out={result}", "--benchmark_out_format=json"]
    if only == "selection":
        command += ["--benchmark_filter=^selection/[^/]*/[^/]*/[^/]*/10000/" if quick
                    else "--benchmark_filter=^selection/[^/]*/[^/]*/[^/]*/(1000000|10000000)/"]
    elif only == "ratio":
        # The benchmark's regular expressions take no escapes: a bracket is matched by any character.
        chosen = "(" + "|".join(peer.replace("[", ".").replace("]", ".") for peer in peers) + "):" if peers else ".*"
        command += [f"--benchmark_filter=^ratio/{chosen}.*/int32/.*/1000000/|^ratio/{chosen}.*/string/.*/100000/"
                    if quick else f"--benchmark_filter=^ratio/{chosen}"]
    elif only:
        command += [f"--benchmark_filter=^{only}/.*/10000/" if quick else f"--benchmark_filter=^{only}/.*/(1000000|10000000)/"]
    elif quick:
        command += ["--benchmark_min_time=0.001",
                    "--benchmark_filter=/(10|31|32|100|1000)$|^ratio/.*/int32/.*/1000000/|^ratio/.*/string/.*/100000/"
                    "|^(shapes|records)/.*/10000/|^depth|^adversary/.*/100000/"
                    "|^selection/[^/]*/int32/shuffled/10000/"]
    else:
        # The shapes, records and selections at 10^4 are for quick runs.
        command += ["--benchmark_filter=-^(shapes|records)/.*/10000/|^selection/[^/]*/[^/]*/[^/]*/10000/"]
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
        run_gnuplot(script, data_files)


def run_gnuplot(script: str, data_files: list) -> None:
    """Draws script's plot, then removes the data files it read."""
    subprocess.run(["gnuplot"], input=script, text=True, check=True)
    for data in data_files:
        data.unlink()


def ratio_histogram(yrange: str, rotate: int) -> str:
    """gnuplot settings for bars of time / std::sort time on a log scale."""
    return f"""set style data histogram
set style histogram clustered gap 1
set style fill solid 0.8 border -1
set boxwidth 0.9
set datafile missing '?'
set logscale y
set yrange {yrange}
set format y '%g'
set ylabel 'time / std::sort time'
set xtics rotate by {rotate} font ',8'
set key top left font ',8'
set grid ytics
"""


def shape_results(benchmarks: list) -> dict:
    """{(element, n): {shape: {peer: benchmark}}} from the shapes benchmarks, the skipped ones too."""
    results: dict = {}
    for b in benchmarks:
        match = re.fullmatch(r"shapes/(.+):std::sort/(\w+)/(\w+)/(\d+)/.*", b["name"])
        if match and match[3] in SHAPES:
            results.setdefault((match[2], int(match[4])), {}).setdefault(match[3], {})[match[1]] = b
    return results


def shape_groups(results: dict) -> list:
    """The (element, n, peers) of the results, in the tables' order."""
    groups = []
    for element in SHAPE_ELEMENTS:
        for n in sorted(n for e, n in results if e == element):
            found = {peer for per_shape in results[(element, n)].values() for peer in per_shape}
            groups.append((element, n, [peer for peer in SHAPE_PEERS if peer in found]))
    return groups


def power(n: int) -> str:
    exponent = len(str(n)) - 1
    return f"10^{exponent}" if n == 10**exponent else str(n)


def not_timed(b: dict) -> str:
    """The cell of a benchmark that did not run, with the guess at isort's time where there is one."""
    match = re.search(r"about (\d+) s", b.get("error_message", ""))
    return f"not timed (~{match[1]} s)" if match else "failed"


def pair_counts(results: dict, groups: list) -> list:
    """(element, n, pairs) for each group, from the benchmarks that ran."""
    counts = []
    for element, n, _ in groups:
        found = {round(b["pairs"]) for per_peer in results[(element, n)].values() for b in per_peer.values() if "pairs" in b}
        counts.append((element, n, "/".join(str(p) for p in sorted(found)) or "none"))
    return counts


def path_of(b: dict) -> str:
    """The vector path that isort took in a row (its label), or "" for the other sorts."""
    return b.get("label", "")


def shapes_summary(results: dict) -> str:
    groups = shape_groups(results)
    if not groups:
        return ""
    columns = [(element, n, peer) for element, n, peers in groups for peer in peers]
    header = "| shape | " + " | ".join(f"{peer} {element} {power(n)}" for element, n, peer in columns) + " |"
    lines = ["## Input shapes", "",
             "Time / std::sort's time on the same data: median of the per-pair ratios (pairs per figure: "
             + ", ".join(f"{element} {power(n)}: {pairs}" for element, n, pairs in pair_counts(results, groups))
             + "). isort is not timed where its time looks quadratic; the guess at one sort's time is in brackets."
             " The path is the same for every shape of a column, so it is a row here.",
             "", header, "| --- |" + " --- |" * len(columns)]
    path_cells = []
    for element, n, peer in columns:
        paths = sorted({path_of(b) for per_shape in results[(element, n)].values()
                        for name, b in per_shape.items() if name == peer and path_of(b)})
        path_cells.append(" / ".join(paths))
    lines.append("| isort's vector path | " + " | ".join(path_cells) + " |")
    for shape, label in SHAPES.items():
        cells = []
        for element, n, peer in columns:
            b = results[(element, n)].get(shape, {}).get(peer)
            cells.append("" if b is None else not_timed(b) if b.get("error_occurred") else f"{b['ratio']:.3f}")
        lines.append(f"| {label} | " + " | ".join(cells) + " |")
    time_columns = [(element, n, peer) for element, n, peers in groups for peer in ["std::sort"] + peers]
    lines += ["", "Median time of one sort (ms), from the same pairs.", "",
              "| shape | " + " | ".join(f"{peer} {element} {power(n)}" for element, n, peer in time_columns) + " |",
              "| --- |" + " --- |" * len(time_columns)]
    for shape, label in SHAPES.items():
        cells = []
        for element, n, peer in time_columns:
            per_peer = results[(element, n)].get(shape, {})
            if peer == "std::sort":
                values = [b["std_sort_ms"] for b in per_peer.values() if "std_sort_ms" in b]
                cells.append(f"{statistics.median(values):.3g}" if values else "")
            else:
                b = per_peer.get(peer)
                cells.append("" if b is None else not_timed(b) if b.get("error_occurred") else f"{b['ms']:.3g}")
        lines.append(f"| {label} | " + " | ".join(cells) + " |")
    return "\n".join(lines) + "\n"


def plot_shapes(results: dict, out: Path, compiler: str) -> None:
    """One panel per element type and size: each sort's ratio to std::sort on each shape, as bars."""
    groups = shape_groups(results)
    if not groups:
        return
    data_files = []
    panels = []
    for element, n, peers in groups:
        data = out / f".shapes_{element}_{n}.dat"
        rows = []
        for shape in SHAPES:
            values = []
            for peer in peers:
                b = results[(element, n)].get(shape, {}).get(peer)
                values.append("?" if b is None or b.get("error_occurred") else f"{b['ratio']}")
            rows.append(f"\"{shape.replace('_', ' ')}\" " + " ".join(values))
        data.write_text("\n".join(rows) + "\n")
        data_files.append(data)
        bars = ", ".join(f"'{data}' using {i + 2}:xtic(1) title '{peer}'" for i, peer in enumerate(peers))
        panels.append(f"set title '{element}, {power(n)} elements'\nplot {bars}, 1 with lines dashtype 2 linecolor 'gray' notitle")
    rows_of_panels = (len(panels) + 2) // 3
    script = f"""
set terminal pngcairo size 1500,{450 * rows_of_panels} font ',10' noenhanced
set output '{out / "sort_bench_shapes.png"}'
set multiplot layout {rows_of_panels},{min(3, len(panels))} title '{compiler}: time / std::sort time on the same data (median of pairs; missing bar: not timed)'
""" + ratio_histogram("[0.001:*]", -40) + "\n".join(panels) + "\nunset multiplot\n"
    run_gnuplot(script, data_files)


def record_results(benchmarks: list) -> dict:
    """{(record, n): {sort: benchmark}} from the records benchmarks."""
    results: dict = {}
    for b in benchmarks:
        match = re.fullmatch(r"records/(.+):std::sort/(\w+)/(\d+)/.*", b["name"])
        if match and match[2] in RECORDS:
            results.setdefault((match[2], int(match[3])), {})[match[1]] = b
    return results


def records_summary(results: dict) -> str:
    if not results:
        return ""
    lines = ["## Records", "",
             "Each sort's time / std::sort's time on the same records, sorted by key with a comparator on the key "
             "(median of the per-pair ratios, [quartiles]), and the median times of one sort. The keys are n draws "
             "from n / 2 values at random; the ids are the positions before the sort. isort(projection) is "
             "`hqs::isort(v, {}, &rec::key)`, isort(comparator) `hqs::isort(v, comparator)` with a lambda on the "
             "key, isort on std::string `hqs::isort(v)`. pdqsort is Boost.Sort's pdqsort_branchless (pdqsort on "
             "the strings), by the same comparator; spreadsort is Boost.Sort's integer_sort, float_sort or "
             "string_sort with functors on the key; vqsort is Highway's, on {int32 key, int32 id} packed into a "
             "uint64 (key above, id below) and on {int64 key, int64 id} as hwy::K64V64, the packing and unpacking "
             "timed with the sort.",
             "", "| record | n | sort | time / std::sort [quartiles] | ms | std::sort ms | pairs | isort's path |",
             "| --- | --- | --- | --- | --- | --- | --- | --- |"]
    for record, label in RECORDS.items():
        for n in sorted(n for r, n in results if r == record):
            per_sort = results[(record, n)]
            for name in RECORD_SORTS:
                b = per_sort.get(name)
                if b is None:
                    continue
                if b.get("error_occurred"):
                    lines.append(f"| {label} | {power(n)} | {name} | {b.get('error_message', 'failed')} | | | | {path_of(b)} |")
                    continue
                lines.append(f"| {label} | {power(n)} | {name} | {b['ratio']:.3f} [{b['ratio_q1']:.3f}, {b['ratio_q3']:.3f}] "
                             f"| {b['ms']:.3g} | {b['std_sort_ms']:.3g} | {b['pairs']:.0f} | {path_of(b)} |")
    return "\n".join(lines) + "\n"


def selection_summary(benchmarks: list) -> str:
    """The selections' table: a row for each call, element, size and place, a column for each shape."""
    rows: dict = {}
    for b in benchmarks:
        match = re.fullmatch(r"selection/(.+):(std::\w+)/([\w()]+)/(\w+)/(\d+)/(\d+)/.*", b["name"])
        if match and match[4] in SHAPES:
            key = (match[1], match[2], match[3], int(match[5]), int(match[6]))
            rows.setdefault(key, {})[match[4]] = b
    if not rows:
        return ""
    lines = ["## Selection", "",
             "Time of the call / the standard library's time on the same data, with the same order: iselect beside "
             "std::nth_element, ipartial_sort beside std::partial_sort (median of the per-pair ratios; the standard's "
             "median time in ms in the last column, on shuffled input). k is the place selected at, or the size of "
             "the front sorted. (comparator) is the call with a lambda for <; rec_int64(projection) is "
             "{int64 key, int64 id} by projection onto the key, beside the standard's with a comparator on the key.",
             "", "| call | element | n | k | " + " | ".join(SHAPES) + " | standard ms, shuffled |",
             "| --- | --- | --- | --- |" + " --- |" * len(SHAPES) + " --- |"]
    for (call, standard, element, n, k), per_shape in rows.items():
        cells = []
        for shape in SHAPES:
            b = per_shape.get(shape)
            cells.append("" if b is None else "failed" if b.get("error_occurred") else f"{b['ratio']:.3f}")
        shuffled = per_shape.get("shuffled", {})
        standard_ms = f"{shuffled['std_sort_ms']:.3g}" if "std_sort_ms" in shuffled else ""
        lines.append(f"| {call} | {element} | {power(n)} | {k} | " + " | ".join(cells) + f" | {standard_ms} |")
    return "\n".join(lines) + "\n"


def plot_records(results: dict, out: Path, compiler: str) -> None:
    """One panel per size: each sort's ratio to std::sort on each record type, as bars."""
    sizes = sorted({n for _, n in results})
    if not sizes:
        return
    data_files = []
    panels = []
    for n in sizes:
        records = [record for record in RECORDS if (record, n) in results]
        sorts = [name for name in RECORD_SORTS if any(name in results[(record, n)] for record in records)]
        data = out / f".records_{n}.dat"
        rows = []
        for record in records:
            values = []
            for name in sorts:
                b = results[(record, n)].get(name)
                values.append("?" if b is None or b.get("error_occurred") else f"{b['ratio']}")
            rows.append(f"\"{RECORDS[record]}\" " + " ".join(values))
        data.write_text("\n".join(rows) + "\n")
        data_files.append(data)
        bars = ", ".join(f"'{data}' using {i + 2}:xtic(1) title '{name}'" for i, name in enumerate(sorts))
        panels.append(f"set title '{power(n)} records'\nplot {bars}, 1 with lines dashtype 2 linecolor 'gray' notitle")
    script = f"""
set terminal pngcairo size {max(1200, 750 * len(panels))},600 font ',10' noenhanced
set output '{out / "sort_bench_records.png"}'
set multiplot layout 1,{len(panels)} title '{compiler}: time / std::sort time on the same records, by key (median of pairs; missing bar: not run)'
""" + ratio_histogram("[0.03:3]", -25) + "\n".join(panels) + "\nunset multiplot\n"
    run_gnuplot(script, data_files)


def source_commit() -> str:
    """The commit that the sources were taken at, with a note where the working tree differs from it."""
    root = Path(__file__).resolve().parent.parent
    def git(*arguments):
        return subprocess.run(["git", "-C", str(root), *arguments], capture_output=True, text=True).stdout
    commit = git("log", "-1", "--format=%h %s").strip()
    if not commit:
        return "unknown"
    commit = commit if len(commit) <= 90 else commit[:87] + "..."
    changed = git("status", "--porcelain", "--", "include", "bench/sort_bench.cpp", "bench/input_patterns.hpp",
                  "bench/parallel_bench.cpp")
    files = sorted({line[3:] for line in changed.splitlines()})
    return commit + (f" (working tree differs in: {', '.join(files)})" if files else "")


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


def processor() -> str:
    """The processor's model name and the vector extensions that isort's paths use, from /proc/cpuinfo."""
    try:
        cpuinfo = Path("/proc/cpuinfo").read_text()
    except OSError:
        return "unknown"
    name = re.search(r"^model name\s*:\s*(.*)$", cpuinfo, re.M)
    flags = re.search(r"^flags\s*:\s*(.*)$", cpuinfo, re.M)
    found = set(flags[1].split()) if flags else set()
    # The kernel spells the last one avx512_vbmi2.
    extensions = [flag for flag in ["avx2", "avx512f", "avx512bw", "avx512vl", "avx512_vbmi2"] if flag in found]
    return f"{name[1].strip() if name else 'unknown'} ({', '.join(extensions) or 'no AVX2 or AVX-512'})"


def counter(benchmarks: list, name_start: str, key: str):
    for b in benchmarks:
        if b["name"].startswith(name_start) and key in b:
            return b[key]
    return None


def ratio_table(benchmarks: list) -> list:
    """The table of the paired ratios on shuffled input, with their quartiles and isort's path, as lines."""
    rows = ["| measure | value | isort's path |", "| --- | --- | --- |"]
    for element, sizes in RATIO_ELEMENTS:
        for peer in RATIO_PEERS:
            for n in sizes:
                start = f"ratio/{peer}:std::sort/{element}/shuffled/{n}/iterations"
                ratio = counter(benchmarks, start, "ratio")
                if ratio is not None:
                    q1, q3, pairs = (counter(benchmarks, start, key) for key in ["ratio_q1", "ratio_q3", "pairs"])
                    path = counter(benchmarks, start, "label") or ""
                    rows.append(f"| {peer} / std::sort, shuffled {element}, {int(n):.0e} elements "
                                f"(median of {pairs:.0f} pairs [quartiles]) | {ratio:.3f} [{q1:.3f}, {q3:.3f}] | {path} |")
    return rows


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", type=Path, default=Path("build/bench"))
    parser.add_argument("--out", type=Path, default=Path("bench/results/gcc"))
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--shapes-only", action="store_true", help="run the input shapes alone (see above)")
    parser.add_argument("--records-only", action="store_true", help="run the records alone (see above)")
    parser.add_argument("--ratios-only", action="store_true", help="run the paired ratios alone (see above)")
    parser.add_argument("--selection-only", action="store_true", help="run the selections alone (see above)")
    parser.add_argument("--peers", default="", help="with --ratios-only: only these sorts' rows, comma-separated")
    args = parser.parse_args()
    if args.shapes_only + args.records_only + args.ratios_only + args.selection_only > 1:
        parser.error("--shapes-only, --records-only, --ratios-only and --selection-only exclude each other")
    args.out.mkdir(parents=True, exist_ok=True)

    compiler = compiler_version(args.build)
    heading = (f"Compiler: {compiler}\n\nSources: {source_commit()}\n\nProcessor: {processor()}\n\n"
               f"Date: {datetime.now(timezone.utc):%Y-%m-%d} (UTC)\n\n")
    only = ("shapes" if args.shapes_only else "records" if args.records_only else "ratio" if args.ratios_only
            else "selection" if args.selection_only else "")
    benchmarks = run_benchmark(args.build, args.out, args.quick, only, [p for p in args.peers.split(",") if p])
    if only == "ratio":
        text = "\n".join([heading.rstrip("\n"), "", *ratio_table(benchmarks)]) + "\n"
        (args.out / "ratios.md").write_text(text)
        print(text)
        return
    if only == "selection":
        text = heading + selection_summary(benchmarks)
        (args.out / "selection.md").write_text(text)
        print(text)
        return
    shapes = shape_results(benchmarks)
    records = record_results(benchmarks)
    if only != "records":
        plot_shapes(shapes, args.out, compiler)
    if only != "shapes":
        plot_records(records, args.out, compiler)
    if only:
        text = heading + (shapes_summary(shapes) if args.shapes_only else records_summary(records))
        (args.out / f"{only}.md").write_text(text)
        print(text)
        return
    plot(per_element(benchmarks), args.out, compiler)
    count = "100000" if args.quick else "5000000"
    runs = whole_runs(args.build, count, 1 if args.quick else 15)

    rows = [heading.rstrip("\n"), "", *ratio_table(benchmarks)]
    for pattern in DEPTH_PATTERNS:
        for b in benchmarks:
            match = re.fullmatch(rf"depth/isort/int32/{pattern}/(\d+)/.*", b["name"])
            if match and "stack_bytes" in b:
                rows.append(f"| isort stack on {pattern.replace('_', ' ')} int32, {int(match[1]):.0e} elements | "
                            f"{b['stack_bytes']:.0f} bytes, recursion depth {b['depth']:.0f} "
                            f"({b['bytes_per_level']:.0f} bytes per level; log2 n = {b['log2_n']:.1f}) | |")
    for n in ["100000", "1000000"]:
        found = [(peer, counter(benchmarks, f"adversary/{peer}/{n}/", "per_n_log2_n"))
                 for peer in ["isort", "std::sort", "pdqsort"]]
        found = [(peer, value) for peer, value in found if value is not None]
        if found:
            rows.append(f"| comparisons against McIlroy's adversary, {int(n):.0e} elements, per n log2 n: "
                        + ", ".join(peer for peer, _ in found) + " | "
                        + " / ".join(f"{value:.2f}" for _, value in found) + " | |")
    rows.append(f"| whole run `isort_demo {count} > /dev/null` / reference (median of pairs) | {runs['ratio']:.3f} ({runs['seconds']:.2f} s) | |")
    rows.append(f"| peak memory of the whole run (reference) | {runs['peak_mib']:.1f} MiB ({runs['reference_peak_mib']:.1f} MiB) | |")
    summary = "\n".join(rows) + "\n"
    for table in [shapes_summary(shapes), records_summary(records), selection_summary(benchmarks)]:
        if table:
            summary += "\n" + table
    (args.out / "summary.md").write_text(summary)
    print(summary)

if __name__ == "__main__":
    main()
