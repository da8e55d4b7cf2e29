#!/usr/bin/env python3
"""End to end: a stored program action's environment lines reach the program
kavlo-run starts through a module package's program action. A line without
"=" is left out with a warning naming it, and the program still runs; a
"NAME=" line gives the program that variable with an empty value when it has
none, and takes it away when it has one.

    ProgramEnvironment.py <kavlo-run> <module package> <scratch folder>
"""

import os
import stat
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from EndToEnd import (Failure, Scratch, expect, expect_run, succeeded, variables_project,  # noqa: E402
                      write_module_package)


def write_printer(scratch):
    """A program that prints the variables whose names begin with KV_, sorted; its path."""
    path = scratch.path("print-environment.sh")
    with open(path, "w") as program:
        program.write("#!/bin/sh\nenv | grep '^KV_' | sort\necho printed\n")
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
    return path


def environment_project(scratch, program, lines):
    """A project whose one action runs the program with the environment lines, as stored."""
    stored = " +\n          ".join('"' + line.replace("=", "\\=") + '"' for line in lines)
    return variables_project(scratch, "Environment.qvp5", [], (
        '      tests.runprogram\n      begin\n        description = "print the environment"\n'
        f'        program = "{program}"\n        environmentvariables = {stored}\n      end\n'))


def main(arguments):
    runner, module, folder = arguments
    try:
        with tempfile.TemporaryDirectory() as nothing:
            scratch = Scratch(runner, nothing, folder)
        packages = write_module_package(scratch, module)
        scratch.environment["KV_INHERITED"] = "from the runner"
        project = environment_project(scratch, write_printer(scratch), [
            "KV_SET=a value", "KV_NO_EQUALS", "KV_EMPTY=", "KV_INHERITED=", "", "KV_LAST=last"])
        out = expect_run(scratch.run("-noarchive", packages, project), 0,
                         present=["KV_LAST=last", "KV_SET=a value", "printed",
                                  'The environment line "KV_NO_EQUALS" has no "=" between a name and a value; '
                                  "it is ignored"],
                         absent=["KV_NO_EQUALS\n", "KV_INHERITED"], last=succeeded(1, warnings=1))
        expect(any(line.rstrip().endswith(" KV_EMPTY=") for line in out.splitlines()), "no empty KV_EMPTY", out)
        warnings = [line for line in out.splitlines() if line[9:16] == "warning"]
        expect(len(warnings) == 1 and "KV_NO_EQUALS" in warnings[0], "not the one warning for the line", out)
    except Failure as failure:
        print(f"ProgramEnvironment: {failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
