#!/usr/bin/env python3
"""Checks the layer order of the libraries.

Usage: check_layers.py <source dir> <link graph file>

The link graph (written by CMake, nrv_write_link_graph) gives every target
of the project's folders, the project targets it links and its sources.
Two rules:
  - a target links only targets of lower layers (or of its own folder);
  - a source file includes a header of another folder only when its target
    links, directly or through others, a target of that folder.
Prints each breach and exits 1 when there is one."""

import os
import re
import sys

# Lowest first; folders of one rank are peers and never use each other.
ORDER = [["platform"], ["engine"], ["report", "components"], ["common"], ["data"],
         ["listings"], ["app", "formulation"], ["tablecheck", "launcher", "host"]]
RANK = {f: i for i, group in enumerate(ORDER) for f in group}

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')


def top(path):
    return path.split("/", 1)[0]


def read_graph(path):
    targets = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            name, folder, links, sources = line.split("|")
            targets[name] = (top(folder), [l for l in links.split(";") if l],
                             [s for s in sources.split(";") if s])
    return targets


def closure(targets, name):
    seen, todo = set(), [name]
    while todo:
        t = todo.pop()
        for l in targets.get(t, ("", [], []))[1]:
            if l not in seen:
                seen.add(l)
                todo.append(l)
    return seen


def main(root, graph):
    targets = read_graph(graph)
    breaches = []
    for name, (folder, links, _) in sorted(targets.items()):
        if folder not in RANK:
            breaches.append(f"{name}: folder {folder} has no place in the layer order")
            continue
        for l in links:
            lf = targets[l][0] if l in targets else None
            if lf and lf != folder and RANK.get(lf, 99) >= RANK[folder]:
                breaches.append(f"{name} ({folder}) links {l} ({lf}), not a lower layer")
    for name, (folder, _, sources) in sorted(targets.items()):
        reach = {folder} | {targets[t][0] for t in closure(targets, name) if t in targets}
        for src in sources:
            path = os.path.join(root, src)
            if not os.path.exists(path):
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                for n, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m or "/" not in m.group(1):
                        continue
                    used = top(m.group(1))
                    if used in RANK and used not in reach:
                        breaches.append(f"{src}:{n}: includes {m.group(1)}, "
                                        f"but {name} does not link {used}")
    for b in breaches:
        print(b)
    checked = sum(len(s) for _, _, s in targets.values())
    print(f"{len(targets)} targets, {checked} sources checked, {len(breaches)} breaches")
    return 1 if breaches else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))
