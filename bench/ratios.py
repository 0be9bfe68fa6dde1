#!/usr/bin/env python3
"""Prints the ratios of benchmarks against their baselines from one run.

usage: document_bench --benchmark_format=json | bench/ratios.py
       library_bench --benchmark_format=json | bench/ratios.py
       sheet_bench --benchmark_format=json | bench/ratios.py
Run with --benchmark_repetitions=N --benchmark_enable_random_interleaving=true
to compare medians where the disk's sync times scatter (the saves).
"""
import json
import sys

PAIRS = [
    ("BM_Speichern_OverItsOwnFile", "BM_SaveBaseline_AtomicWriteOfTheSameBytes", 1.2),
    ("BM_Speichern_LayoutTestAlone", "BM_SaveBaseline_AtomicWriteOfTheSameBytes", 0.2),
    ("BM_DateiZeile_Line63", "BM_LineBaseline_ReadWholeFile", 1.5),
    ("BM_Load_InitialFile", "BM_LoadBaseline_ReadAndSplitAtCrLf", 3.0),
    # The summary exists to be faster than the model it stands in for.
    ("Summarize", "Parse", 0.5),
    # All edits of a file are made in one go, so a row of 20,000 cells costs about an export.
    ("ImportOneWideRow", "ExportOneWideFile", 3.0),
]

benchmarks = json.load(sys.stdin)["benchmarks"]
runs = {b["name"]: b for b in benchmarks if b.get("run_type") == "iteration"}
# With repetitions, each benchmark's median stands for it.
runs.update({b["run_name"]: b for b in benchmarks if b.get("aggregate_name") == "median"})
ok = True
for subject, baseline, limit in PAIRS:
    if subject in runs and baseline in runs:
        ratio = runs[subject]["real_time"] / runs[baseline]["real_time"]
        ok &= ratio <= limit
        print(f"{subject} / {baseline}: {ratio:.3g}x (at most {limit}x)")
per_line = {int(n.split("/")[1]): runs[n]["real_time"] / int(n.split("/")[1])
            for n in runs if n.startswith("BM_Load_Lines/")}
if 1000 in per_line and 100000 in per_line:
    ratio = per_line[100000] / per_line[1000]
    ok &= ratio <= 1.5
    print(f"load time per line, 100000 / 1000 lines: {ratio:.2f}x (at most 1.5x)")
sys.exit(0 if ok else 1)
