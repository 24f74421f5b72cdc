#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Measures what including sort.hpp and calling isort cost at compile time, beside std::sort and pdqsort.

    python3 bench/compile_cost.py [--out bench/results/compile] [--runs 7] [--quick]
                                  [--cxx g++] [--flags "-std=c++20 -O2"]
                                  [--variants auto] [--define NAME[=VALUE] ...] [--label NAME]

Writes small translation units into a temporary folder and compiles each with `$CXX $FLAGS -c`
(-I a copy of this checkout's include/, taken at the start so that an edit made meanwhile cannot
reach half the rounds; Boost.Sort's pdqsort from the compiler's own search path). The
files: baseline (<algorithm>, <vector> and one std::sort on std::vector<int>), to which every
time is a ratio; header (sort.hpp alone, nothing called); and for int in its own order, double
under std::greater<> and std::string in its own order, one function `void f(std::vector<T>& v)`
that sorts v with hqs::isort, with std::sort or with boost::sort::pdqsort, each file including
the headers it needs and its sort's header. int with std::sort is the baseline's source again,
so its ratio shows how far the timing can be trusted.

Each file is compiled --runs times (7; --quick: 2, no warm-up round), the files taken in turn
round by round so that the machine's noise falls on all of them alike; the table gives the median
and the lowest wall time of a compile, the median over the baseline's median, the compiler's peak
resident memory, the size of the object file's code (its .text and .text.* sections, by
`size -A`), and for the isort rows the time and the code over those of std::sort and pdqsort on
the same elements. Nothing is judged: the exit status is 0 unless a file fails to compile.

The isort files (and header) are compiled once per variant of the header. --define NAME[=VALUE]
(repeatable) adds -D flags to them, and --label names that variant (else it is named by its
macros); it is measured beside the plain header. Without --define, --variants auto measures the
plain header, and the precompiled one (-DHQS_PRECOMPILED) too when the headers mention that
macro; --variants plain or --variants plain,precompiled choose them by name. A header that does
not know a macro compiles as the plain one.

With --out DIR, writes compile_cost.json (every figure of every run, the compiler's version, the
flags, the commit and whether the tree differs from it, the date and the processor) and
compile_cost.md (the table, headed by the date, the processor, the compiler and the commit). The
table goes to stdout as well.
"""

import argparse
import datetime
import hashlib
import json
import os
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
# The element cases: name, element type, comparator argument ("" for the element's own order), the
# headers the function needs besides its sort's.
CASES = [
    ("int", "int", "", ["<vector>"]),
    ("double, std::greater<>", "double", "std::greater<>{}", ["<functional>", "<vector>"]),
    ("std::string", "std::string", "", ["<string>", "<vector>"]),
]
# The sorts: name, header, the call on v (with {comp} where the comparator goes).
SORTS = [
    ("hqs::isort", "<sort/sort.hpp>", "hqs::isort(v.begin(), v.end(){comp});"),
    ("std::sort", "<algorithm>", "std::sort(v.begin(), v.end(){comp});"),
    ("pdqsort", "<boost/sort/pdqsort/pdqsort.hpp>", "boost::sort::pdqsort(v.begin(), v.end(){comp});"),
]
# The sorts that isort is set beside, with the names of their ratios in the JSON.
PEERS = {"std::sort": "std_sort", "pdqsort": "pdqsort"}
# The variants of the header that --variants knows by name, with their macros.
KNOWN_VARIANTS = {"plain": [], "precompiled": ["HQS_PRECOMPILED"]}


def source(headers: list, body: str) -> str:
    includes = "".join(f"#include {header}\n" for header in headers)
    return f"// SPDX-License-Identifier: MIT\n{includes}\n{body}" if body else f"// SPDX-License-Identifier: MIT\n{includes}"


def translation_units(variants: list) -> list:
    """The files to compile, in the table's order: dicts of name, sort, case, variant, defines, text."""
    units = [{"name": "baseline", "sort": "std::sort", "case": None, "variant": None, "defines": [],
              "text": source(["<algorithm>", "<vector>"], "void f(std::vector<int>& v) { std::sort(v.begin(), v.end()); }\n")}]
    for label, defines in variants:
        units.append({"name": "header" + suffix(label), "sort": "hqs::isort", "case": None, "variant": label,
                      "defines": defines, "text": source(["<sort/sort.hpp>"], "")})
    for case, element, comp, headers in CASES:
        for sort, sort_header, call in SORTS:
            body = f"void f(std::vector<{element}>& v) {{ {call.format(comp=', ' + comp if comp else '')} }}\n"
            text = source([sort_header] + headers, body)
            if sort == "hqs::isort":
                for label, defines in variants:
                    units.append({"name": f"{case}: {sort}{suffix(label)}", "sort": sort, "case": case, "variant": label,
                                  "defines": defines, "text": text})
            else:
                units.append({"name": f"{case}: {sort}", "sort": sort, "case": case, "variant": None, "defines": [],
                              "text": text})
    return units


def suffix(label: str) -> str:
    return "" if label == "plain" else f" [{label}]"


def choose_variants(args, parser, include: Path) -> list:
    """[(label, [macro, ...])]: the plain header first, then the others, none measured twice."""
    if args.define:
        names = ["plain"] if args.variants == "auto" else args.variants.split(",")
    elif args.variants == "auto":
        # The macro may be documented in sort.hpp or only in the detail header that reads it.
        knows = any("HQS_PRECOMPILED" in path.read_text(errors="replace") for path in include.rglob("*.hpp"))
        names = ["plain"] + (["precompiled"] if knows else [])
    else:
        names = args.variants.split(",")
    unknown = [name for name in names if name not in KNOWN_VARIANTS]
    if unknown:
        parser.error(f"--variants: unknown {', '.join(unknown)} (known: auto, {', '.join(KNOWN_VARIANTS)})")
    variants = [(name, KNOWN_VARIANTS[name]) for name in dict.fromkeys(names)]
    if args.define:
        label = args.label or " ".join(args.define)
        # The given macros replace a named variant with the same ones, under the given label.
        variants = [(name, defines) for name, defines in variants if sorted(defines) != sorted(args.define)]
        if label in (name for name, _ in variants):
            parser.error(f"--label {label}: that name is taken by another variant")
        variants.append((label, list(args.define)))
    elif args.label:
        parser.error("--label names the variant of --define; give --define too")
    return variants


def compile_once(command: list, log: Path) -> tuple:
    """(wall seconds, peak resident KiB, exit status) of one compile, its output in log. os.wait4
    gives the compiler's own resource use (the driver's, and that of the compiler proper and the
    assembler that it waited for),
    which RUSAGE_CHILDREN, a maximum over all the children so far, cannot; its floor is this
    script's own size, the process the driver was started from."""
    with log.open("wb") as output:
        start = time.perf_counter()
        try:
            process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=output, stderr=subprocess.STDOUT)
        except OSError as error:
            sys.exit(f"compile_cost.py: cannot run {command[0]}: {error}")
        _, status, usage = os.wait4(process.pid, 0)
        seconds = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    return seconds, usage.ru_maxrss, process.returncode


def code_bytes(obj: Path) -> int:
    """The sizes of the object's code sections, .text and .text.* (one per inline function or
    template instance that the file emits), added up, as `size -A` lists them."""
    listing = subprocess.run(["size", "-A", str(obj)], capture_output=True, text=True, check=True).stdout
    total = 0
    for line in listing.splitlines():
        fields = line.split()
        if len(fields) >= 2 and (fields[0] == ".text" or fields[0].startswith(".text.")) and fields[1].isdigit():
            total += int(fields[1])
    return total


def measure(units: list, cxx: str, flags: list, include: Path, runs: int, warm_up: bool, folder: Path) -> None:
    """Compiles every unit runs times, round by round, into each unit's seconds, peak_kib and code_bytes."""
    for index, unit in enumerate(units):
        unit["file"] = folder / f"unit{index}.cpp"
        unit["file"].write_text(unit["text"])
        unit["command"] = ([cxx, *flags, f"-I{include}", *(f"-D{define}" for define in unit["defines"]),
                            "-c", str(unit["file"]), "-o", str(unit["file"].with_suffix(".o"))])
        unit["seconds"], unit["peak_kib"] = [], []
    log = folder / "compiler.log"
    # The warm-up round brings the headers into the page cache before any compile is timed.
    for round_index in range(-1 if warm_up else 0, runs):
        # Each round starts one file further on, so that no file always follows the same one.
        start = round_index % len(units)
        for unit in units[start:] + units[:start]:
            seconds, peak_kib, status = compile_once(unit["command"], log)
            if status != 0:
                sys.stdout.write(log.read_text(errors="replace"))
                sys.exit(f"compile_cost.py: {unit['name']} did not compile (exit status {status}):\n"
                         f"{shlex.join(unit['command'])}\n--- {unit['file'].name}:\n{unit['text']}")
            if round_index >= 0:
                unit["seconds"].append(seconds)
                unit["peak_kib"].append(peak_kib)
        print(f"round {round_index + 1} of {runs} done" if round_index >= 0 else "warm-up round done",
              file=sys.stderr, flush=True)
    for unit in units:
        unit["code_bytes"] = code_bytes(unit["file"].with_suffix(".o"))
        unit["median"] = statistics.median(unit["seconds"])


def ratios(units: list) -> None:
    """Each unit's median over the baseline's, and each isort unit's time and code over those of
    std::sort and pdqsort on the same elements."""
    baseline = units[0]["median"]
    by_sort = {(unit["case"], unit["sort"]): unit for unit in units if unit["variant"] is None}
    for unit in units:
        unit["ratio"] = unit["median"] / baseline
        if unit["sort"] == "hqs::isort" and unit["case"] is not None:
            for peer, key in PEERS.items():
                other = by_sort[(unit["case"], peer)]
                unit[f"time_over_{key}"] = unit["median"] / other["median"]
                unit[f"code_over_{key}"] = unit["code_bytes"] / other["code_bytes"] if other["code_bytes"] else None


def table(units: list) -> list:
    def over(unit, peer):
        time_ratio = unit.get(f"time_over_{PEERS[peer]}")
        if time_ratio is None:
            return ""
        code_ratio = unit[f"code_over_{PEERS[peer]}"]
        if code_ratio is None:
            return f"{time_ratio:.2f} / -"
        # A call into precompiled code leaves a few bytes, whose ratio two decimals would round to 0.
        return f"{time_ratio:.2f} / " + (f"{code_ratio:.2f}" if code_ratio >= 0.1 else f"{code_ratio:.3f}")
    rows = ["| file | seconds, median | seconds, min | time / baseline | code KB | peak MiB "
            "| isort / std::sort, time / code | isort / pdqsort, time / code |",
            "| --- | --- | --- | --- | --- | --- | --- | --- |"]
    for unit in units:
        rows.append(f"| {unit['name']} | {unit['median']:.3f} | {min(unit['seconds']):.3f} | {unit['ratio']:.2f} "
                    f"| {unit['code_bytes'] / 1024:.2f} | {max(unit['peak_kib']) / 1024:.0f} "
                    f"| {over(unit, 'std::sort')} | {over(unit, 'pdqsort')} |")
    return rows


def git(*arguments) -> str:
    return subprocess.run(["git", "-C", str(ROOT), *arguments], capture_output=True, text=True).stdout.strip()


def processor() -> str:
    try:
        for line in Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown"


def include_digest(include: Path) -> str:
    """A digest of every file under include, which says which state of the header was measured
    where the tree differs from the commit."""
    digest = hashlib.sha256()
    for path in sorted(include.rglob("*")):
        if path.is_file():
            digest.update(str(path.relative_to(include)).encode() + b"\0" + path.read_bytes())
    return digest.hexdigest()[:16]


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out", type=Path, help="write compile_cost.json and compile_cost.md here")
    parser.add_argument("--runs", type=int, default=7, help="timed compiles of each file (default 7)")
    parser.add_argument("--quick", action="store_true", help="2 runs and no warm-up round, to show that it works")
    parser.add_argument("--cxx", default="g++", help="the compiler (default g++)")
    parser.add_argument("--flags", default="-std=c++20 -O2", help='its flags, one string (default "-std=c++20 -O2")')
    parser.add_argument("--define", action="append", default=[], metavar="NAME[=VALUE]",
                        help="a macro for the isort files of the variant measured beside the plain header (repeatable)")
    parser.add_argument("--label", help="the name of the --define variant in the table")
    parser.add_argument("--variants", default="auto",
                        help="auto (default), or a comma list of: " + ", ".join(KNOWN_VARIANTS))
    args = parser.parse_args()
    runs = 2 if args.quick else args.runs
    if runs < 1:
        parser.error("--runs must be at least 1")
    flags = shlex.split(args.flags)

    with tempfile.TemporaryDirectory(prefix="compile_cost.") as folder:
        # The files compile against a copy of include/ taken now, so that every round sees the same
        # header even while someone edits the checkout's.
        include = Path(folder) / "include"
        shutil.copytree(ROOT / "include", include)
        digest = include_digest(include)
        commit = git("rev-parse", "--short", "HEAD") or "unknown"
        changed = git("status", "--porcelain")
        date = datetime.datetime.now().astimezone().isoformat(timespec="seconds")
        variants = choose_variants(args, parser, include)
        units = translation_units(variants)
        load_before = os.getloadavg()
        measure(units, args.cxx, flags, include, runs, not args.quick, Path(folder))
        load_after = os.getloadavg()
    moved_on = include_digest(ROOT / "include") != digest
    if moved_on:
        print("compile_cost.py: include/ changed during the run; the copy taken at its start was measured",
              file=sys.stderr)
    ratios(units)

    version = subprocess.run([args.cxx, "--version"], capture_output=True, text=True).stdout.splitlines()
    compiler = f"{version[0] if version else args.cxx} {shlex.join(flags)}"
    changed_in_include = sorted({line[3:] for line in changed.splitlines() if line[3:].startswith("include/")})
    cpu = processor()
    variant_text = ", ".join(f"{label}" + (f" (-D{' -D'.join(defines)})" if defines else "") for label, defines in variants)
    tree = "differs from it" + (f" in {', '.join(changed_in_include)}" if changed_in_include else " (not in include/)")
    heading = [f"Date: {date}", "", f"Processor: {cpu} ({os.cpu_count()} logical processors; load average "
               f"{load_before[0]:.1f} before, {load_after[0]:.1f} after)", "",
               f"Compiler: {compiler}", "",
               f"Commit: {commit}" + (f", the working tree {tree}" if changed else ""), "",
               f"Header variants: {variant_text}; include/ digest {digest}"
               + (" (copied at the start; include/ has changed since)" if moved_on else ""), "",
               f"Wall time of one `-c` compile over {runs} rounds, the files in turn; time / baseline is the median over "
               "the baseline's median. Code: the .text and .text.* sections of the object file. Peak MiB: the "
               "compiler's highest resident memory. The isort columns give isort's median time and code over "
               "those of the other sort on the same elements. int: std::sort is the baseline's source compiled "
               "again: its ratio is the noise.", ""]
    text = "\n".join(heading + table(units)) + "\n"
    print(text)
    if args.out:
        args.out.mkdir(parents=True, exist_ok=True)
        record = {
            "date": date,
            "processor": cpu,
            "logical_processors": os.cpu_count(),
            "load_average_before": load_before,
            "load_average_after": load_after,
            "compiler": args.cxx,
            "compiler_version": version[0] if version else "",
            "flags": flags,
            "include": "include/ of the checkout, copied at the start of the run",
            "commit": commit,
            "dirty": bool(changed),
            "changed_in_include": changed_in_include,
            "include_digest": digest,
            "include_changed_during_run": moved_on,
            "runs": runs,
            "warm_up": not args.quick,
            "variants": [{"label": label, "defines": defines} for label, defines in variants],
            "files": [{key: unit.get(key) for key in
                       ["name", "sort", "case", "variant", "defines", "text", "seconds", "median", "ratio", "peak_kib",
                        "code_bytes", "time_over_std_sort", "code_over_std_sort", "time_over_pdqsort",
                        "code_over_pdqsort"]} | {"min": min(unit["seconds"])} for unit in units],
        }
        (args.out / "compile_cost.json").write_text(json.dumps(record, indent=1) + "\n")
        (args.out / "compile_cost.md").write_text(text)


if __name__ == "__main__":
    main()
