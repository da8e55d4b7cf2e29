#!/usr/bin/env python3
"""Writes the projects that scripts/bench-ant.sh times, one folder per size.

For each size N, FOLDER/N/ gets:
  "Set Variables.qvp5"  a text project with project variables V0..V(N-1)
                        and N Set Variable actions in its start list,
                        action i (description "set Vi") setting Vi to
                        "value i": the project of the engine's whole-run
                        benchmark, written as the engine saves it;
  build.xml             the build file doing the same: one target of N
                        <property name="Vi" value="value i"/> tasks.

    scripts/bench-ant-projects.py FOLDER SIZE...
"""

import os
import sys
import uuid

PROJECT_FILE = "Set Variables.qvp5"
BUILD_FILE = "build.xml"

# Stable identities, so that a folder written twice holds the same files.
NAMESPACE = uuid.UUID("5c1f0d2e-8a4b-4f6e-9d3c-2b7a1e0f4c68")


def guid(name):
    return "{" + str(uuid.uuid5(NAMESPACE, name)).upper() + "}"


def project_lines(count):
    yield "project"
    yield "begin"
    yield "  projectid = " + guid("project")
    yield "  target"
    yield "  begin"
    yield "    name = Default"
    yield "    targetid = " + guid("target")
    yield "    rootaction"
    yield "    begin"
    for index in range(count):
        yield "      action.variable.set"
        yield "      begin"
        yield f'        description = "set V{index}"'
        yield "        id = " + guid(f"action {index}")
        yield f'        newvalue = "value {index}"'
        yield f"        variablename = V{index}"
        yield "      end"
    yield "    end"
    yield "  end"
    for index in range(count):
        yield "  variable"
        yield "  begin"
        yield "    canonicalizepath = false"
        yield "    ismacro = false"
        yield "    ispersistent = false"
        yield "    makeenv = false"
        yield f"    name = V{index}"
        yield "    variablescope = vtProject"
        yield "    variabletype = btString"
        yield "  end"
    yield "end"


def build_lines(count):
    yield '<?xml version="1.0" encoding="UTF-8"?>'
    yield '<project name="Set Variables" default="run" basedir=".">'
    yield '  <target name="run">'
    for index in range(count):
        yield f'    <property name="V{index}" value="value {index}"/>'
    yield "  </target>"
    yield "</project>"


def write_project(path, lines):
    """As the engine saves a text project: UTF-16 LE with a BOM, CR LF."""
    with open(path, "w", encoding="utf-16", newline="") as file:
        file.write("\r\n".join(lines))


def write_build_file(path, lines):
    with open(path, "w", encoding="utf-8", newline="\n") as file:
        file.write("\n".join(lines) + "\n")


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__.strip().splitlines()[-1].strip())
    folder = argv[1]
    try:
        sizes = [int(size) for size in argv[2:]]
    except ValueError:
        sys.exit("bench-ant-projects.py: a size must be a whole number")
    for size in sizes:
        if size < 1:
            sys.exit(f"bench-ant-projects.py: size {size} is not a positive number")
        target = os.path.join(folder, str(size))
        os.makedirs(target, exist_ok=True)
        write_project(os.path.join(target, PROJECT_FILE), project_lines(size))
        write_build_file(os.path.join(target, BUILD_FILE), build_lines(size))


if __name__ == "__main__":
    main(sys.argv)
