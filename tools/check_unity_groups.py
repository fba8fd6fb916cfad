#!/usr/bin/env python3
"""Checks that tests/unity_groups.txt is whole: every test source of every
test program is in one of its program's groups or on the program's line of
sources that compile on their own, and every source the list names exists
and belongs to that program.

A source the list leaves out still builds (on its own), so nothing else
notices when the list falls behind: make it again with tools/unity_groups.py
(README, "Layout").

Usage: tools/check_unity_groups.py --sources BUILD/tests/test_sources.txt
The sources file, written by CMake at configure time, holds a line per test
program: "<program> <source> ..." (paths under tests/).
Exit status 1 when the list leaves out a source or names one that is gone.
"""
import argparse
import collections
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ALONE = "alone"  # the group word of a program's sources that compile on their own


def read_lines(path):
    out = []
    for number, line in enumerate(open(path), 1):
        words = line.split()
        if words and not words[0].startswith("#"):
            out.append((number, words))
    return out


def check(sources_path, list_path):
    """The problems found, as lines of text."""
    programs = {}
    for _, words in read_lines(sources_path):
        programs[words[0]] = set(words[1:])
    problems = []
    seen = collections.defaultdict(list)  # (program, source) -> list lines naming it
    name = os.path.relpath(list_path, ROOT)
    for number, words in read_lines(list_path):
        if len(words) < 3:
            problems.append("%s:%d: a line needs a program, a group and sources" % (name, number))
            continue
        program, group, srcs = words[0], words[1], words[2:]
        if program not in programs:
            problems.append("%s:%d: no test program %s" % (name, number, program))
            continue
        for src in srcs:
            if not os.path.isfile(os.path.join(ROOT, "tests", src)):
                problems.append("%s:%d: %s is gone" % (name, number, src))
            elif src not in programs[program]:
                problems.append("%s:%d: %s is not a source of %s" % (name, number, src, program))
            seen[(program, src)].append(number)
    for key, numbers in sorted(seen.items()):
        if len(numbers) > 1:
            problems.append("%s: %s of %s is named on lines %s" % (name, key[1], key[0],
                                                                  ", ".join(map(str, numbers))))
    for program in sorted(programs):
        for src in sorted(programs[program]):
            if (program, src) not in seen:
                problems.append("%s: %s of %s is in no group and not listed as %s" % (name, src, program, ALONE))
    return problems


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sources", required=True)
    ap.add_argument("--list", default=os.path.join(ROOT, "tests", "unity_groups.txt"))
    args = ap.parse_args()
    problems = check(args.sources, args.list)
    for p in problems:
        print(p)
    if problems:
        print("%d problems; make the list again: README, \"Layout\" (tools/unity_groups.py)" % len(problems))
        return 1
    print("every test source is grouped or listed as compiling on its own")
    return 0


if __name__ == "__main__":
    sys.exit(main())
