#!/usr/bin/env python3
"""Checks that the folders of Src/ include each other one way only.

Reads the layer table (scripts/layers.txt), maps every source file of Src/
to its folder and every #include "..." to the folder of the included file,
prints the folder graph that the includes make, and fails listing each
include the table does not allow (file:line -> target), each cycle of the
graph, each cycle of the graph seen at the top level (a top-level folder
with its subfolders as one node, so the folder tree shows the layers) and
each file whose module name does not name its folder.

    scripts/check-layers.py [--quiet]   (--quiet: print only what fails)
"""

import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCE_ROOT = os.path.join(ROOT, "Src")
TABLE = os.path.join(ROOT, "scripts", "layers.txt")
SOURCE_EXTENSIONS = (".h", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


class TableError(Exception):
    pass


def read_table(path):
    """The folders bottom first, and each folder's direct foundations."""
    order = []
    foundations = {}
    with open(path, encoding="utf-8") as table:
        for number, line in enumerate(table, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            folder, separator, below = line.partition(":")
            folder = folder.strip()
            if not separator or not folder:
                raise TableError(f"{path}:{number}: expected '<folder>: <folders below it>'")
            if folder in foundations:
                raise TableError(f"{path}:{number}: {folder} is listed twice")
            for name in below.split():
                if name not in foundations:
                    raise TableError(f"{path}:{number}: {folder} builds on {name}, which is not listed above it")
            order.append(folder)
            foundations[folder] = below.split()
    return order, foundations


def allowed_folders(order, foundations):
    """Every folder a folder may include: its foundations and theirs."""
    allowed = {}
    for folder in order:
        reach = set()
        for name in foundations[folder]:
            reach.add(name)
            reach |= allowed[name]
        allowed[folder] = reach
    return allowed


def source_files():
    for directory, subdirectories, files in os.walk(SOURCE_ROOT):
        subdirectories.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_EXTENSIONS):
                yield os.path.join(directory, name)


def folder_of(path):
    """The folder of a file below Src/, as the table names it."""
    return os.path.relpath(os.path.dirname(path), SOURCE_ROOT).replace(os.sep, "/")


def includes_of(path):
    """(line number, included file) for every quoted include that names a file of Src/."""
    with open(path, encoding="utf-8", errors="replace") as source:
        for number, line in enumerate(source, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            for base in (SOURCE_ROOT, os.path.dirname(path)):
                target = os.path.normpath(os.path.join(base, match.group(1)))
                if target.startswith(SOURCE_ROOT + os.sep) and os.path.isfile(target):
                    yield number, target
                    break


def module_prefix(folder):
    return "Kavlo." + folder.replace("/", ".")


def misnamed_files(files):
    """Files whose module name does not start with their folder's, or names a subfolder."""
    folders = {folder_of(path) for path in files}
    for path in files:
        folder = folder_of(path)
        stem = os.path.basename(path).rsplit(".", 1)[0]
        prefix = module_prefix(folder)
        if stem != prefix and not stem.startswith(prefix + "."):
            yield path, f"its name does not start with {prefix}"
            continue
        for other in folders:
            if other.startswith(folder + "/") and (stem + ".").startswith(module_prefix(other) + "."):
                yield path, f"its name belongs in {other}"


def cycles(graph):
    """The strongly connected components of more than one folder (Tarjan)."""
    index = {}
    low = {}
    stack = []
    on_stack = set()
    found = []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for successor in sorted(graph.get(node, ())):
            if successor not in index:
                visit(successor)
                low[node] = min(low[node], low[successor])
            elif successor in on_stack:
                low[node] = min(low[node], index[successor])
        if low[node] == index[node]:
            component = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                component.append(member)
                if member == node:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    sys.setrecursionlimit(10000)
    for node in sorted(graph):
        if node not in index:
            visit(node)
    return found


def top_level(folder):
    """The top-level folder a folder belongs to: Core/Actions/FlowControl -> Core/Actions."""
    parts = folder.split("/")
    return "/".join(parts[:2]) if parts[0] == "Core" and len(parts) > 1 else parts[0]


def top_level_graph(graph):
    """The include graph seen at the top level: each top-level folder with its subfolders."""
    collapsed = {}
    for folder, targets in graph.items():
        for target in targets:
            if top_level(folder) != top_level(target):
                collapsed.setdefault(top_level(folder), set()).add(top_level(target))
    return collapsed


def relative(path):
    return os.path.relpath(path, ROOT)


def main(arguments):
    quiet = "--quiet" in arguments
    try:
        order, foundations = read_table(TABLE)
    except TableError as error:
        print(error, file=sys.stderr)
        return 2
    allowed = allowed_folders(order, foundations)
    position = {folder: index for index, folder in enumerate(order)}

    files = list(source_files())
    graph = {}
    problems = []
    unlisted = sorted({folder_of(path) for path in files} - set(order))
    for folder in unlisted:
        problems.append(f"{folder}: folder not listed in {relative(TABLE)}")
    for path in files:
        folder = folder_of(path)
        for number, target in includes_of(path):
            target_folder = folder_of(target)
            if target_folder == folder:
                continue
            graph.setdefault(folder, set()).add(target_folder)
            if folder in unlisted or target_folder in allowed.get(folder, ()):
                continue
            upward = position.get(target_folder, len(order)) > position[folder]
            kind = "upward" if upward else "not among its foundations"
            problems.append(f"{relative(path)}:{number} -> {relative(target)} ({folder} -> {target_folder}: {kind})")
    for component in cycles(graph):
        problems.append("folders in one include cycle: " + " ".join(component))
    # Each top-level folder sits on one layer, so the tree shows the order.
    for component in cycles(top_level_graph(graph)):
        problems.append("top-level folders in one include cycle: " + " ".join(component))
    for path, reason in misnamed_files(files):
        problems.append(f"{relative(path)}: {reason}")

    if not quiet:
        print("Folder graph of Src/, bottom first (folder -> folders it includes):")
        present = {folder_of(path) for path in files}
        for folder in order + unlisted:
            targets = sorted(graph.get(folder, ()), key=lambda name: position.get(name, len(order)))
            edges = " -> " + " ".join(targets) if targets else ""
            print(f"  {folder}{edges}" + ("" if folder in present else " (no files yet)"))
    if problems:
        print(f"{len(problems)} layering problem(s):", file=sys.stderr)
        for problem in problems:
            print("  " + problem, file=sys.stderr)
        return 1
    if not quiet:
        print("No include goes upward; the folder graph has no cycle, also seen at the top level.")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
