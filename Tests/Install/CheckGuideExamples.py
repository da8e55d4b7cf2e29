#!/usr/bin/env python3
"""Compiles the C++ examples of a guide against an installed tree and runs
the ones that are whole programs.

  CheckGuideExamples.py DOCS_ROOT DOCUMENT PREFIX WORK_DIR CXX [CXX_FLAGS]

DOCUMENT (docs/hosting.md) is read below DOCS_ROOT, the installed copy of
the documentation (share/doc/Kavlo, which holds docs/ and Examples/ as the
repository does). Every C++ block (fenced ```cpp) must follow a marker line,
the last non-blank line before it:

  <!-- example: fragment -->
      a translation unit without main: it includes the installed headers it
      uses and declares or defines what it shows; it is compiled only.

  <!-- example: program ARG... [=> TEXT] -->
      a whole program with main: compiled, linked with the installed
      libraries and run in a scratch folder with a scratch home, finding
      the libraries as the pkg-config flags say (no LD_LIBRARY_PATH); it must
      exit with 0 and, with "=> TEXT", print TEXT. An ARG that names a file
      below DOCS_ROOT (Examples/Hello/Hello.qvp5) is given as the path of a
      copy in the scratch folder; others are given as written.

Both compile with -Wall -Wextra -Werror and the flags pkg-config gives for
the installed libraries, so an example that stops compiling, warns, fails
or prints something else fails the check. A C++ block without a marker, a
marker without a C++ block, a program without main and a fragment with one
are reported too.
"""

import os
import pathlib
import re
import shutil
import subprocess
import sys

MARKER = re.compile(r"^<!-- example: (program|fragment)\b(.*?)-->$")
CPP_FENCE = re.compile(r"^```(cpp|c\+\+)\s*$")
FENCE = re.compile(r"^```")
MAIN = re.compile(r"\bint\s+main\s*\(")
MODULES = ["kavlo-core", "kavlo-yaml", "kavlo-httpclient", "kavlo-commandline"]


class Example:
    def __init__(self, line, kind, arguments, expected, code):
        self.line = line
        self.kind = kind
        self.arguments = arguments
        self.expected = expected
        self.code = code


def examples(text):
    """The C++ examples of the text, and the problems of its markers."""
    lines = text.splitlines()
    found, problems = [], []
    marker = None  # (line number, match) of a marker waiting for its block
    index = 0
    while index < len(lines):
        line = lines[index].strip()
        match = MARKER.match(line)
        if match:
            if marker:
                problems.append(f"line {marker[0]}: the example marker is followed by no C++ block")
            marker = (index + 1, match)
        elif FENCE.match(line):
            end = next((at for at in range(index + 1, len(lines)) if FENCE.match(lines[at].strip())), len(lines))
            if CPP_FENCE.match(line):
                code = "\n".join(lines[index + 1:end]) + "\n"
                if marker is None:
                    problems.append(f"line {index + 1}: the C++ block has no marker "
                                    "(<!-- example: fragment --> or <!-- example: program ... -->)")
                else:
                    kind = marker[1].group(1)
                    rest, _, expected = marker[1].group(2).partition("=>")
                    example = Example(index + 1, kind, rest.split(), expected.strip(), code)
                    has_main = bool(MAIN.search(code))
                    if kind == "program" and not has_main:
                        problems.append(f"line {index + 1}: the program defines no main")
                    elif kind == "fragment" and has_main:
                        problems.append(f"line {index + 1}: the fragment defines main; mark it a program")
                    else:
                        found.append(example)
            elif marker:
                problems.append(f"line {marker[0]}: the example marker is followed by no C++ block")
            marker = None
            index = end
        elif line and marker:
            problems.append(f"line {marker[0]}: the example marker is followed by no C++ block")
            marker = None
        index += 1
    if marker:
        problems.append(f"line {marker[0]}: the example marker is followed by no C++ block")
    return found, problems


def run(command, **options):
    """The command's result, its output and errors together."""
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **options)


def check(example, docs_root, folder, cxx, cxx_flags, pc_flags):
    """What is wrong with the example, or None."""
    folder.mkdir(parents=True)
    source = folder / "example.cpp"
    source.write_text(example.code, encoding="utf-8")
    warnings = ["-std=c++20", "-Wall", "-Wextra", "-Werror"]
    if example.kind == "fragment":
        built = run([cxx, *warnings, *cxx_flags, "-c", str(source), "-o", str(folder / "example.o"), *pc_flags])
        return None if built.returncode == 0 else f"does not compile:\n{built.stdout}"
    program = folder / "example"
    built = run([cxx, *warnings, *cxx_flags, str(source), "-o", str(program), *pc_flags])
    if built.returncode != 0:
        return f"does not compile:\n{built.stdout}"
    arguments = []
    for argument in example.arguments:
        file = docs_root / argument
        if file.is_file():
            copy = folder / file.name
            shutil.copyfile(file, copy)
            arguments.append(str(copy))
        else:
            arguments.append(argument)
    home = folder / "home"
    home.mkdir()
    # The program finds the installed libraries through the rpath the .pc
    # files give it, as a host's own build does.
    environment = {name: value for name, value in os.environ.items() if name != "LD_LIBRARY_PATH"}
    environment["TMPDIR"] = str(home)
    for name in ("XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_RUNTIME_DIR"):
        environment[name] = str(home)
    try:
        ran = run([str(program), *arguments], cwd=folder, env=environment, timeout=300)
    except subprocess.TimeoutExpired:
        return "did not end within 5 minutes"
    if ran.returncode != 0:
        return f"exited with {ran.returncode}:\n{ran.stdout}"
    if example.expected and example.expected not in ran.stdout:
        return f"did not print {example.expected!r}:\n{ran.stdout}"
    return None


def main(argv):
    if len(argv) not in (6, 7):
        print(__doc__, file=sys.stderr)
        return 2
    docs_root, document, prefix, work = (pathlib.Path(argument) for argument in argv[1:5])
    cxx = argv[5]
    cxx_flags = argv[6].split() if len(argv) == 7 else []
    found, problems = examples((docs_root / document).read_text(encoding="utf-8"))
    pc_dir = next(prefix.glob("lib*/pkgconfig"))
    flags = run(["pkg-config", "--cflags", "--libs", *MODULES], env=dict(os.environ, PKG_CONFIG_PATH=str(pc_dir)))
    if flags.returncode != 0:
        problems.append(f"pkg-config fails:\n{flags.stdout}")
        found = []
    shutil.rmtree(work, ignore_errors=True)
    for number, example in enumerate(found):
        problem = check(example, docs_root, work / f"example{number}", cxx, cxx_flags, flags.stdout.split())
        if problem:
            problems.append(f"line {example.line}: the {example.kind} {problem}")
    for problem in problems:
        print(f"{document}: {problem}", file=sys.stderr)
    print(f"{len(found)} examples of {document} checked, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
