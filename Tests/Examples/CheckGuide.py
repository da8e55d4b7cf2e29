#!/usr/bin/env python3
"""Checks that every project the guide shows is an example the tests run.

  CheckGuide.py REPOSITORY

Reads README.md and docs/*.md. A code block that shows project text (a
line that is just "begin") must follow a line

  <!-- file: Examples/<name>/<name>.qvp5 -->

and its lines must stand in that file: the whole block as consecutive
lines of it, or, where the block leaves lines out with a line "...", each
piece as consecutive lines, in order. Tests/Examples runs every project
under Examples/, so what the guide shows cannot drift from the engine.
"""

import pathlib
import re
import sys

MARKER = re.compile(r"^<!-- file: (\S+) -->$")
FENCE = re.compile(r"^\s*```")


def blocks(text):
    """(file the marker names or None, first line number, lines) of each fenced block."""
    lines = text.splitlines()
    found = []
    index = 0
    while index < len(lines):
        if not FENCE.match(lines[index]):
            index += 1
            continue
        previous = next((line.strip() for line in reversed(lines[:index]) if line.strip()), "")
        marker = MARKER.match(previous)
        indent = len(lines[index]) - len(lines[index].lstrip())
        end = next(number for number in range(index + 1, len(lines)) if FENCE.match(lines[number]))
        body = [line[indent:] for line in lines[index + 1:end]]
        found.append((marker.group(1) if marker else None, index + 1, body))
        index = end + 1
    return found


def pieces(body):
    """The runs of lines between lines that are just "..."."""
    runs = [[]]
    for line in body:
        if line.strip() == "...":
            runs.append([])
        else:
            runs[-1].append(line)
    return [run for run in runs if run]


def stands_in(run, lines, start):
    """Where the run of lines stands in lines at or after start, or None."""
    for at in range(start, len(lines) - len(run) + 1):
        if lines[at:at + len(run)] == run:
            return at + len(run)
    return None


def problems_of(document, repository):
    problems = []
    for file, line, body in blocks(document.read_text(encoding="utf-8")):
        where = f"{document.relative_to(repository)}:{line}"
        shows_project = any(text.strip() == "begin" for text in body)
        if file is None:
            if shows_project:
                problems.append(f"{where}: the block shows project text but names no example file "
                                "(<!-- file: Examples/... --> before it)")
            continue
        path = repository / file
        if not path.is_file():
            problems.append(f"{where}: {file} does not exist")
            continue
        lines = path.read_text(encoding="utf-8").splitlines()
        at = 0
        for run in pieces(body):
            at = stands_in(run, lines, at)
            if at is None:
                problems.append(f"{where}: these lines do not stand in {file} (in this order): {run[0].strip()} ...")
                break
    return problems


def main():
    repository = pathlib.Path(sys.argv[1]).resolve()
    documents = [repository / "README.md", *sorted((repository / "docs").glob("*.md"))]
    problems = [problem for document in documents for problem in problems_of(document, repository)]
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
