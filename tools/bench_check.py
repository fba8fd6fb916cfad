#!/usr/bin/env python3
"""Checks a benchmark program's JSON report (--benchmark_out): fails when the
report is missing or unreadable, lists no benchmark, or any benchmark reports
an error, skipped itself or ran no iteration. Prints only the problems."""
import json
import os
import sys


def problems(path):
    try:
        with open(path, encoding="utf-8") as f:
            report = json.load(f)
    except (OSError, ValueError) as e:
        return [f"{path}: no readable report ({e})"]
    runs = report.get("benchmarks") if isinstance(report, dict) else None
    if not isinstance(runs, list) or not runs:
        return [f"{path}: the report lists no benchmark"]
    program = os.path.splitext(os.path.basename(path))[0]
    found = []
    for run in runs:
        name = program + " " + (run.get("name", "?") if isinstance(run, dict) else "?")
        if not isinstance(run, dict):
            found.append(f"{name}: not a benchmark record")
        elif run.get("error_occurred"):
            found.append(f"{name}: error: {run.get('error_message', '')}")
        elif run.get("skipped"):
            found.append(f"{name}: skipped: {run.get('skip_message', '')}")
        elif run.get("run_type", "iteration") == "iteration" and not run.get("iterations"):
            found.append(f"{name}: ran no iteration")
    return found


def main(argv):
    if len(argv) < 2:
        print("usage: bench_check.py REPORT.json...", file=sys.stderr)
        return 2
    found = [p for path in argv[1:] for p in problems(path)]
    for p in found:
        print(p)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
