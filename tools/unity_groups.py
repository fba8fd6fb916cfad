#!/usr/bin/env python3
"""Writes tests/unity_groups.txt: which test sources of a program compile
together as one unity source.

Most of a test source's compile time goes to instantiating and emitting the
same GoogleTest and standard-library code as its neighbours; compiled in
groups, a program builds several times faster. Test sources keep file-local
helpers with common names (M, g_warnings, ObserveCall ...), so only sources
whose file-local names are disjoint share a group, and every group is checked
to compile as one source with both compilers.

Run it after adding or renaming test sources, on a release tree whose test
sources were compiled one by one (it reads their objects' symbols):
    cmake --preset release -B build/unitycheck -DVAQ2_UNITY_TESTS=OFF
    cmake --build build/unitycheck
    python3 tools/unity_groups.py --build build/unitycheck
A source the file does not list compiles on its own, so a stale list never
breaks a build; it only makes it slower (the test unity_groups,
tools/check_unity_groups.py, fails until the list is made again). The sources
of a program that share a group with none are listed on its "alone" line.
"""
import argparse
import collections
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CAP = 12  # sources per group: bigger saves more, smaller keeps two cores busy

LOCAL_NAME = re.compile(r"(?:^|[\s<,(&*])(?:[\w:]*::)?\(anonymous namespace\)::(\w+)")


def local_names(obj):
    """Names a source defines for itself: its anonymous namespaces and
    internal-linkage functions and variables at namespace scope."""
    out = subprocess.run(["nm", "-C", obj], capture_output=True, text=True, check=True).stdout
    names = set()
    for line in out.splitlines():
        parts = line.split(None, 2)
        if len(parts) < 3 or parts[1] == "U":
            continue
        sym = parts[2]
        for m in LOCAL_NAME.finditer(sym):
            names.add(m.group(1))
        if parts[1] in "tbdr":
            head = sym.split("(")[0]
            if "::" not in head and re.fullmatch(r"[A-Za-z_]\w*", head) and not head.startswith("_"):
                names.add(head)
    # gtest's own test classes are named by suite and test, unique per program;
    # constants of the shared headers are the same object in every source.
    return {n for n in names if not n.endswith("_Test") and n not in header_names()}


_header_names = None


def header_names():
    global _header_names
    if _header_names is None:
        _header_names = set()
        for top in ("src", "tests"):
            for d, _, fs in os.walk(os.path.join(ROOT, top)):
                for f in fs:
                    if f.endswith(".h"):
                        _header_names |= set(re.findall(r"\b[A-Za-z_]\w*\b", open(os.path.join(d, f)).read()))
    return _header_names


PCH_COPY = None


DECL = re.compile(
    r"^(?:(?:struct|class|union|enum(?: class)?)\s+(\w+)"
    r"|using\s+(\w+)\s*="
    r"|(?:static\s+|inline\s+)*(?:constexpr|const)\s[^=(;{]*?\b(\w+)\s*(?:\[[^\]]*\]\s*)*(?:=|\{)"
    r"|(?:static\s+|inline\s+)*[\w:<>,]+[\s*&]+(\w+)\s*(?:\(|=|;|\{))")


def declared_names(src, with_headers=True):
    """Names declared at namespace scope (written from column 0), which the
    symbols miss: constants folded away, types, aliases."""
    names = set()
    for line in open(src, errors="replace"):
        if line[:1].isspace() or line.startswith(("#", "//", "TEST", "}", "namespace", "return")):
            continue
        m = DECL.match(line)
        if m:
            names.update(n for n in m.groups() if n)
    return names


def header_declared_names(src):
    """Names the test headers a source includes declare: the same entities in
    every source that includes them, so they only clash with a source's own."""
    names = set()
    for inc in re.findall(r'^#include "([^"]+\.h)"', open(src, errors="replace").read(), re.M):
        for base in (os.path.dirname(src), os.path.join(ROOT, "tests")):
            h = os.path.normpath(os.path.join(base, inc))
            if os.path.isfile(h) and h != src:
                names |= declared_names(h) | header_declared_names(h)
                break
    return names


def compiles(cmd_base, files, compiler):
    with tempfile.NamedTemporaryFile("w", suffix=".cpp", delete=False) as f:
        for src in files:
            f.write('#include "%s"\n' % src)
        path = f.name
    try:
        cmd = cmd_base + ["-fsyntax-only", path]
        if compiler == "clang":
            # g++'s precompiled header is of no use to clang: it reads a copy
            # of the header list instead.
            cmd = ["clang++" if a.endswith("c++") or a.endswith("g++") else a for a in cmd]
            cmd = [PCH_COPY if a.endswith("cmake_pch.hxx") else a for a in cmd
                   if a not in ("-Wno-subobject-linkage", "-Winvalid-pch")]
        r = subprocess.run(cmd, capture_output=True, text=True)
        errs = [l for l in r.stderr.splitlines() if ": error:" in l or ": warning:" in l]
        notes = [l for l in r.stderr.splitlines() if ": note:" in l or "In file included from" in l]
        return errs + notes if errs else []
    finally:
        os.unlink(path)


def base_command(entry):
    args = shlex.split(entry["command"])
    out = []
    skip = False
    for a in args:
        if skip:
            skip = False
            continue
        if a in ("-o", "-c"):
            skip = True
            continue
        if a == entry["file"]:
            continue
        out.append(a)
    return out + ["-Wno-subobject-linkage"]


def group_program(prog, entries, build):
    files = sorted(e["file"] for e in entries)
    names, shared = {}, {}
    for e in entries:
        obj = os.path.join(e["directory"], e["output"])
        shared[e["file"]] = header_declared_names(e["file"])
        names[e["file"]] = (local_names(obj) | declared_names(e["file"])) - shared[e["file"]]
    cmd_base = base_command(entries[0])
    return group_files(prog, files, names, shared, cmd_base)


def group_files(prog, files, names, shared, cmd_base):
    groups = []  # [files, own names, names of included test headers]
    for f in files:
        for g in groups:
            if len(g[0]) < CAP and not (g[1] & names[f]) and not (g[1] & shared[f]) and not (g[2] & names[f]):
                g[0].append(f)
                g[1] |= names[f]
                g[2] |= shared[f]
                break
        else:
            groups.append([[f], set(names[f]), set(shared[f])])
    # Check each group; a source that breaks it leaves for a group of its own
    # making.
    done = []
    pending = [g[0] for g in groups if len(g[0]) > 1]
    alone = [g[0][0] for g in groups if len(g[0]) == 1]
    while pending:
        g = pending.pop()
        bad = None
        for compiler in ("gcc", "clang"):
            errs = compiles(cmd_base, g, compiler)
            if errs:
                named = [l.split(":")[0].split()[-1] for l in errs]
                named = [f for f in named if f in g]
                bad = named[0] if named else g[-1]
                print("  %s: %s leaves its group: %s" % (prog, os.path.basename(bad), errs[0][:160]),
                      file=sys.stderr)
                break
        if bad is None:
            done.append(g)
        else:
            rest = [s for s in g if s != bad]
            alone.append(bad)
            if len(rest) > 1:
                pending.append(rest)
            elif rest:
                alone.append(rest[0])
    # Sources that left a group may still go together.
    if len(alone) > 1 and len(alone) < len(files):
        more, alone = group_files(prog, sorted(alone), names, shared, cmd_base)
        done += more
    return done, alone


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(ROOT, "build", "unitycheck"))
    ap.add_argument("--jobs", type=int, default=2)
    args = ap.parse_args()
    global PCH_COPY
    entries = json.load(open(os.path.join(args.build, "compile_commands.json")))
    pch = os.path.join(args.build, "tests", "CMakeFiles", "vaq2_test_main.dir", "cmake_pch.hxx")
    with tempfile.NamedTemporaryFile("w", suffix=".h", delete=False) as f:
        f.write(open(pch).read())
        PCH_COPY = f.name
    progs = collections.defaultdict(list)
    for e in entries:
        m = re.search(r"-o (tests/CMakeFiles/(test_\w+)\.dir/\S+\.o)", e["command"])
        if m and e["file"].endswith(".cpp"):
            e["output"] = m.group(1)
            progs[m.group(2)].append(e)
    with ThreadPoolExecutor(args.jobs) as pool:
        results = dict(zip(sorted(progs), pool.map(lambda p: group_program(p, progs[p], args.build),
                                                   sorted(progs))))
    lines = ["# Test sources that compile together as one unity source, a group a line:",
             "# <program> <group> <source> ... (paths under tests/), and each program's",
             "# sources that compile on their own: <program> alone <source> ...",
             "# Written by tools/unity_groups.py."]
    tests = os.path.join(ROOT, "tests") + os.sep
    def rel(s):
        return s[len(tests):] if s.startswith(tests) else s

    for prog in sorted(results):
        done, alone = results[prog]
        for i, g in enumerate(sorted(done)):
            lines.append("%s g%d %s" % (prog, i, " ".join(rel(s) for s in sorted(g))))
        if alone:
            lines.append("%s alone %s" % (prog, " ".join(rel(s) for s in sorted(alone))))
    with open(os.path.join(ROOT, "tests", "unity_groups.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")
    total = sum(len(g) for d, _ in results.values() for g in d)
    print("%d groups holding %d sources; %d sources on their own" %
          (sum(len(d) for d, _ in results.values()), total, sum(len(a) for _, a in results.values())))


if __name__ == "__main__":
    main()
