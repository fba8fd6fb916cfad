#!/usr/bin/env python3
"""Checks that the sources keep to the layers CMakeLists.txt lists.

A file may include only headers of its own layer or of the layers below it,
and a header named *_internal.h only from its own folder. With --build DIR,
it also lists the calls each layer's libraries make into a higher layer (read
from the archives' symbol tables), the same upward calls the vaq2_layer_*
link checks refuse.

Usage: tools/check_layers.py [--build build/release] [--verbose]
Exit status 1 when anything crosses a layer upward.
"""
import argparse
import collections
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def read_layers():
    text = open(os.path.join(ROOT, 'CMakeLists.txt')).read()
    order = re.search(r'set\(VAQ2_LAYERS ([^)]*)\)', text).group(1).split()
    folders = {}
    for rank, layer in enumerate(order):
        found = re.search(r'set\(VAQ2_LAYER_%s ([^)]*)\)' % re.escape(layer), text)
        for folder in found.group(1).split():
            folders[folder] = (rank, layer)
    return order, folders


def folder_of(path, folders):
    """The most specific layered folder a path under src/ belongs to."""
    best = None
    for folder in folders:
        if path == folder or path.startswith(folder + '/'):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def check_includes(folders):
    include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
    src = os.path.join(ROOT, 'src')
    problems = []
    for directory, _, names in os.walk(src):
        for name in sorted(names):
            if not name.endswith(('.h', '.cpp', '.inl')):
                continue
            path = os.path.relpath(os.path.join(directory, name), src)
            own = folder_of(path, folders)
            if own is None:
                continue
            with open(os.path.join(directory, name), errors='replace') as f:
                text = f.read()
            for target in include.findall(text):
                if '/' not in target:
                    target = os.path.join(os.path.dirname(path), target)
                other = folder_of(target, folders)
                if other is None:
                    continue
                if folders[other][0] > folders[own][0]:
                    problems.append('%s includes %s (%s above %s)' %
                                    (path, target, folders[other][1], folders[own][1]))
                if target.endswith('_internal.h') and os.path.dirname(target) != os.path.dirname(path):
                    problems.append('%s includes %s, internal to another folder' % (path, target))
    return problems


def check_symbols(build, folders):
    libs = {}
    for folder in folders:
        lib = os.path.join(build, 'libvaq2_%s.a' % os.path.basename(folder))
        if os.path.exists(lib):
            libs[folder] = lib
    defined, wanted = {}, collections.defaultdict(set)
    line = re.compile(r'[^:]+:([^:]+):\s*[0-9a-f]*\s+(\w)\s+(.*)')
    for folder, lib in libs.items():
        out = subprocess.run(['nm', '-A', '-C', lib], capture_output=True, text=True, check=True).stdout
        for entry in out.splitlines():
            m = line.match(entry)
            if not m:
                continue
            obj, kind, symbol = m.groups()
            if kind == 'U':
                wanted[(folder, obj)].add(symbol)
            elif kind in 'TDBR':
                defined.setdefault(symbol, (folder, obj))
    problems = []
    for (folder, obj), symbols in sorted(wanted.items()):
        for symbol in sorted(symbols):
            if symbol in defined:
                other, where = defined[symbol]
                if folders[other][0] > folders[folder][0]:
                    problems.append('%s/%s calls %s of %s/%s (%s above %s)' %
                                    (folder, obj, symbol.split('(')[0], other, where,
                                     folders[other][1], folders[folder][1]))
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--build', help='a build tree whose libraries are checked too')
    parser.add_argument('--verbose', action='store_true', help='list every crossing, not only the counts')
    args = parser.parse_args()
    order, folders = read_layers()
    problems = check_includes(folders)
    if args.build:
        problems += check_symbols(args.build, folders)
    counts = collections.Counter()
    for p in problems:
        m = re.search(r'\((\w+) above (\w+)\)$', p)
        counts[(m.group(2), m.group(1)) if m else ('internal', 'header')] += 1
    if args.verbose or len(problems) <= 50:
        for p in problems:
            print(p)
    for (low, high), n in sorted(counts.items()):
        print('%-10s -> %-10s %d' % (low, high, n))
    if problems:
        print('%d crossings' % len(problems))
        return 1
    print('layers clean')
    return 0


if __name__ == '__main__':
    sys.exit(main())
