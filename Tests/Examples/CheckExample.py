#!/usr/bin/env python3
"""Runs one case of an example project through kavlo-run and checks its exit
code and the lines it prints.

  CheckExample.py --list
  CheckExample.py --runner KAVLO_RUN --examples EXAMPLES_DIR --work DIR CASE [--noarchive] [--export FILE]
                  [--without-mono]

The example's folder is copied into DIR first and run there, with the
engine's home folders (config, data, runtime, temporary) inside DIR too, so
a run never writes into the source tree. Afterwards the copy must hold
exactly the example's files, plus the run's log archive when the archive
is on, and that archive must hold the run's end. A case that exports its
log has it exported as text, XML and HTML, and each export must hold every
line the console printed, the actions nested as the case says and the
actions' types it names. A case
of .NET actions is skipped (exit code 77) when the build has no Mono.
"""

import argparse
import filecmp
import html.parser
import os
import pathlib
import re
import select
import shutil
import signal
import sqlite3
import subprocess
import sys
import time
import xml.etree.ElementTree as ElementTree
from dataclasses import dataclass, field


@dataclass
class Case:
    """A run of an example: what it is given and what it must print, in order."""
    example: str
    arguments: list
    exit_code: int
    lines: list
    absent: list = field(default_factory=list)
    # Export the log in every format. Each path names actions from a list
    # inward ("parent/child"), as the XML export must nest them.
    exported: list = None
    # Given before the project, with {example} standing for the example's copy.
    options: list = field(default_factory=list)
    # The project file's name without .qvp5, when it is not the example's.
    project: str = None
    # Runs .NET actions, which only a build with Mono has.
    needs_mono: bool = False
    # Send SIGINT once, when every one of these lines has been printed.
    interrupt_after: list = None
    # What the last line printed must hold.
    last: str = None
    # The type the XML export gives each of these actions, by name.
    action_types: dict = field(default_factory=dict)


# The exit code CTest reports as a skipped test.
SKIPPED = 77
# What a line at level error holds: the level and the blank after it.
ERROR_LINE = " error   "
# A message line: time, level, indentation and text.
MESSAGE_LINE = re.compile(r"^\d\d:\d\d:\d\d (?:info   |success|warning|error  |debug  ) *(.*)$")
EXPORTS = ("run.txt", "run.xml", "run.html")
# The beginnings of the lines the runner prints of its own.
RUNNER_LINES = ("Run of ", "Stopping the run", "Log archive: ", "Error handled", "Error ignored: ")
# The parallel branch a line comes from, in brackets before its text.
BRANCH_TAG = re.compile(r"^\[[^\]]+\] ")
# The actions of Examples/Deploy every target runs: each shard's, under its
# shard under the group, then the check after the group.
DEPLOY_NESTING = [f"Run the test shards side by side/Shard {shard}/{action} shard {shard}"
                  for shard in "ABC" for action in ("Run the tests of", "Record")] + ["Check every shard passed"]

# The action types of Examples/CustomActions: a package's actions by their
# type IDs, which tell them apart; a built-in action by its class.
CUSTOM_ACTION_TYPES = {
    "Greet the examples": "{6C1E2A40-3B7D-4E11-9A52-0D8F4C6B7E01}",
    "Check the number": "{6C1E2A40-3B7D-4E11-9A52-0D8F4C6B7E02}",
    "Collect the words": "{6C1E2A40-3B7D-4E11-9A52-0D8F4C6B7E03}",
    "Echo a line": "{6C1E2A40-3B7D-4E11-9A52-0D8F4C6B7E04}",
    "Summarise": "{6C1E2A40-3B7D-4E11-9A52-0D8F4C6B7E05}",
    "Show the result": "TSetVariableAction",
}

# The spinning branches of Examples/Stoppable, each under the group.
STOPPABLE_NESTING = [f"Spin side by side/Spin in {language}" for language in ("JavaScript", "VBScript", "Python")]


CASES = {
    # The whole project: Default after the lists it depends on.
    "Build": Case("Build", [], 0, [
        "Action list Prepare",
        "Variable BUILDNAME set to: Example build 1.4",
        "Found 3 files",
        "3 sources: main.c, util.c, version.c",
        "Action list Compile",
        "Looping with UNIT set to 1",
        "Compiling unit 1 of 3",
        "Action Skipped because Condition evaluated to False",
        "Compiling unit 3 of 3",
        "Compiled: unit1 unit3 (1 up to date)",
        "Action list Package",
        "Signing service unreachable (this step fails on purpose)",
        "Handled the signing failure: Signing service unreachable (this step fails on purpose)",
        "Variable PACKAGE set to: app-1.4-unsigned.tar",
        "Action list Default",
        "Variable RESULT set to: Example build 1.4: app-1.4-unsigned.tar from 3 sources",
        "Run succeeded in ",
    ], absent=["Compiling unit 2"], last=": 18 actions, 1 error handled, 0 warnings"),
    # A variable given on the command line wins over the project's default.
    "BuildVersion": Case("Build", ["VERSION=2.0"], 0, [
        "Variable BUILDNAME set to: Example build 2.0",
        "Variable RESULT set to: Example build 2.0: app-2.0-unsigned.tar from 3 sources",
        "Run succeeded",
    ]),
    # One list runs with what it depends on, nothing after it.
    "BuildCompile": Case("Build", ["-list:Compile"], 0, [
        "Action list Prepare",
        "Action list Compile",
        "Compiled: unit1 unit3 (1 up to date)",
        "Run succeeded",
    ], absent=["Action list Package", "Action list Default"]),
    # Branches run side by side; the switch picks the target TARGET names.
    "Deploy": Case("Deploy", [], 0, [
        "Running child actions asynchronously",
        # The branches interleave; each line names its shard.
        "[Shard B] Record shard B",
        "Shards passed: A B C",
        "Switch value: staging",
        "Case [staging] matches",
        "Variable RESULT set to: Deployed 1.4 to staging at https://staging.example.test/app-1.4",
        "Run succeeded in ",
    ], absent=["Case [production] matches"], last=": 15 actions, 0 errors handled, 0 warnings",
        exported=DEPLOY_NESTING + ["Choose the deployment target/Staging/Use the staging server",
                                   "Report the deployment"]),
    "DeployProduction": Case("Deploy", ["TARGET=production"], 0, [
        "Case [staging] doesn't match",
        "Case [production] matches",
        "Variable RESULT set to: Deployed 1.4 to production at https://example.test/app-1.4",
        "Run succeeded",
    ], exported=DEPLOY_NESTING + ["Choose the deployment target/Production/Use the production server",
                                 "Report the deployment"]),
    "DeployUnknownTarget": Case("Deploy", ["TARGET=moon"], 1, [
        "Switch value: moon",
        "Unknown deployment target: moon (use staging or production)",
        "Run failed: Refuse the target (after ",
    ], absent=["Variable RESULT set to"],
        exported=DEPLOY_NESTING + ["Choose the deployment target/Any other target/Refuse the target"]),
    # The example's own package: a standard action in JavaScript, a decision
    # in VBScript, an iterator and a program in Python, each with its messages
    # and the variables it sets; scripts see the build-server context and the
    # trigger files given on the command line.
    "CustomActions": Case("CustomActions", [], 0, [
        "Greet the examples",
        "Hello examples from JavaScript (build 42)",
        "Check the number",
        "VBScript checks 4 against 2 trigger files",
        "Variable NOTE set to: even number",
        "Collect the words",
        "Python iterates over 3 words",
        "Iterator initialised with 3 items",
        "Add alpha", "Add beta", "Add gamma",
        "Echo a line",
        "Python ran the program: a line from the program",
        "2 items in Trigger Files",
        "Note src/main.c", "Note src/util.c",
        "Python sees 4 of the 4 variables; build 42",
        "Variable RESULT set to: Hello examples, even number, words: alpha beta gamma, echoed: a line from the "
        "program; triggered by src/main.c src/util.c",
        "Run succeeded",
    ], absent=[ERROR_LINE], options=["-packages:{example}/Packages", "-context:{example}/context.xml",
                                  "-triggerfiles:{example}/triggers.xml"],
        exported=["Check the number/Note the even number", "Collect the words/Add alpha"],
        action_types=CUSTOM_ACTION_TYPES),
    # The C# action of the package in DotNetPackages/: its log lines, the
    # variable it set and read back, and the expression it expanded.
    "CustomActionsDotNet": Case("CustomActions", [], 0, [
        "Announce in C#",
        "Hello examples from C#",
        "C# reads GREETED: examples",
        "Variable RESULT set to: greeted examples in C#",
        "Run succeeded",
    ], absent=[ERROR_LINE], options=["-packages:{example}/DotNetPackages"], project="DotNet", needs_mono=True),
    # Without its package the project's actions have no definition.
    "CustomActionsWithoutPackage": Case("CustomActions", [], 1, [
        "Action Definition Missing for this Action!",
    ], absent=["Run succeeded"]),
    # Ctrl-C stops scripts that never end, in every language, and the run
    # ends as stopped with its end in the archive and the exports.
    "StoppableBySignal": Case("Stoppable", [], 130, [
        "Running child actions asynchronously",
        "Stopping the run",
    ], absent=["Report the end", "Run succeeded", "Run failed"], exported=STOPPABLE_NESTING,
        interrupt_after=["JavaScript spins", "VBScript spins", "Python spins"], last="Run stopped by SIGINT"),
    # Parameters passed by a dependency and by a Run Action List, values
    # handed back, and a new call chain that runs a dependency again.
    "Parameters": Case("Parameters", [], 0, [
        "Action list Prepare",
        "Variable GREETING set to: Hello the dependency x1",
        "Running Dependencies For [Greet]",
        "Variable PREPARED set to: ++",
        "Parameter: [TIMES] = [3]",
        "Parameter: [WHO] = [team]",
        "Variable GREETING set to: Hello team x3",
        "Out variable [RESULT] was set to [Hello team x3].",
        "Hello the dependency x1 / Hello team x3 / prepared ++",
        "Run succeeded",
    ], absent=["Skipping Action List", ERROR_LINE]),
    # The project format's complete small project.
    "Hello": Case("Hello", [], 0, [
        "Variable GREETING set to: Hello world",
        "Report",
        "Hello world",
        "Run succeeded",
    ]),
    "HelloWho": Case("Hello", ["WHO=you"], 0, ["Hello you", "Run succeeded"], absent=["Hello world"]),
    # The README's tour: a variable holding a literal %, a loop, a decision
    # with its Else, a script, and a value read back with %!NAME%.
    "Tour": Case("Tour", [], 0, [
        "Variable GREETING set to: Hello world, 100% sure",
        "Looping with I set to 3",
        "3 > 2  [integer comparison evaluates true]",
        "Variable SIZE set to: long",
        "Counted 1 2 3 (long)",
        "Variable RESULT set to: Hello world, 100% sure: long count",
        "Run succeeded",
    ], absent=["Looping with I set to 4", "Variable SIZE set to: short"],
        exported=["Count to 3", "Check the count  [ True ]/Note a long count", "Otherwise", "Report", "Sum up"]),
    # Values from the command line are taken literally; the Else runs.
    "TourShort": Case("Tour", ["LAST=2", "WHO=50%"], 0, [
        "Variable GREETING set to: Hello 50%, 100% sure",
        "Variable SIZE set to: short",
        "Counted 1 2 (short)",
        "Variable RESULT set to: Hello 50%, 100% sure: short count",
        "Run succeeded",
    ], absent=["Looping with I set to 3", "Variable SIZE set to: long"]),
    # A condition in each language (the Python one false), a While loop
    # whose condition ends it, and a script error caught with its text.
    "Scripts": Case("Scripts", [], 0, [
        "Condition evaluated to True",
        "JavaScript sees COUNT = 6",
        "Condition evaluated to True",
        "VBScript sees an even COUNT: 6",
        "Only when COUNT is negative (Python)",
        "Action Skipped because Condition evaluated to False",
        "Halve 6",
        "Halve 3",
        "Action Skipped because Condition evaluated to False",
        "Error: checksum abc2 is not abc1",
        "Line: 4",
        "Caught: Error Executing script : BeforeAction | runtime error | Error: checksum abc2 is not abc1 | Line: 4 | "
        "Error in BeforeScript : JavaScript, This Action did not execute.",
        "Run succeeded",
    ], absent=["Halve 1"], exported=["Check the checksum/Compare the checksums",
                                     "Report the mismatch/Show the caught error"]),
    "Failing": Case("Failing", [], 1, [
        "Variable RELEASE set to: release-2.0",
        "Unable to define fileset, no files found.",
        "Run failed: Find the release notes (after ",
    ], absent=["Publish the release", "Run succeeded"]),
}


def run_case(options, case):
    """The problems of one run, an empty list when it passes."""
    work = options.work.resolve()
    shutil.rmtree(work, ignore_errors=True)
    home = work / "home"
    home.mkdir(parents=True)
    source = options.examples / case.example
    copy = work / case.example
    shutil.copytree(source, copy)

    environment = dict(os.environ)
    for key in ("HOME", "TMPDIR", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"):
        environment[key] = str(home)
    exports = [work / name for name in EXPORTS] if case.exported is not None else []
    if options.export:
        exports.append(options.export.resolve())
    command = [str(options.runner.resolve()), "-nocolor", *(["-noarchive"] if options.noarchive else []),
               *[f"-export:{export}" for export in exports],
               *[option.replace("{example}", str(copy)) for option in case.options],
               str(copy / ((case.project or case.example) + ".qvp5")), *case.arguments]
    try:
        returncode, stdout, stderr = run_command(command, work, environment, case.interrupt_after)
    except subprocess.TimeoutExpired:
        return [f"{' '.join(command)} did not end within 120 s"]
    output = stdout + stderr
    print(f"$ {' '.join(command)}\n{output}")

    problems = []
    if returncode != case.exit_code:
        problems.append(f"exit code {returncode}, expected {case.exit_code}")
    printed = output.splitlines()
    if case.last is not None and not (printed and case.last in printed[-1]):
        problems.append(f"the last line does not hold: {case.last}")
    at = 0
    for expected in case.lines:
        found = next((index for index in range(at, len(printed)) if expected in printed[index]), None)
        if found is None:
            problems.append(f"missing (in this order): {expected}")
        else:
            at = found + 1
    problems += [f"printed, but must not be: {unwanted}" for unwanted in case.absent if unwanted in output]
    problems += left_behind(source, copy, options.noarchive)
    if not options.noarchive:
        problems += unended_runs(copy)
    if case.exported is not None:
        problems += missing_from_exports(stdout, exports[:len(EXPORTS)], case.exported)
        problems += wrong_action_types(exports[1], case.action_types)
    return problems


def run_command(command, work, environment, interrupt_after):
    """(exit code, stdout, stderr) of the command; with interrupt_after, it is sent
    SIGINT once every one of those lines has been printed. Raises TimeoutExpired
    when it does not end within 120 s."""
    process = subprocess.Popen(command, cwd=work, env=environment, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    deadline = time.monotonic() + 120
    early = b""
    if interrupt_after:
        waiting = [line.encode() for line in interrupt_after]
        while any(line not in early for line in waiting) and process.poll() is None and time.monotonic() < deadline:
            if select.select([process.stdout], [], [], 0.1)[0]:
                early += os.read(process.stdout.fileno(), 65536)
        process.send_signal(signal.SIGINT)
    try:
        out, err = process.communicate(timeout=max(deadline - time.monotonic(), 1))
    except subprocess.TimeoutExpired:
        process.kill()
        process.communicate()
        raise
    return process.returncode, (early + out).decode("utf-8", "replace"), err.decode("utf-8", "replace")


def unended_runs(copy):
    """The runs of the example's log archive whose end was not written."""
    archives = list(copy.glob("*.log5"))
    if not archives:
        return []
    archive = sqlite3.connect(f"file:{archives[0]}?mode=ro", uri=True)
    try:
        table = next(name for (name,) in archive.execute("SELECT name FROM sqlite_schema WHERE type = 'table'")
                     if name.endswith(":ZBBuildHistory"))
        runs = archive.execute(f'SELECT BuildID, EndTime, LastError FROM "{table}"').fetchall()
    finally:
        archive.close()
    return [f"the archive holds run {build} without its end ({error})" for build, end, error in runs
            if end is None or "ABNORMALLY" in (error or "")]


class TextOfHtml(html.parser.HTMLParser):
    """The text of an HTML page, each piece on a line of its own."""

    def __init__(self):
        super().__init__()
        self.pieces = []

    def handle_data(self, data):
        self.pieces.append(data)


def export_texts(path):
    """What an export shows: its text, or the texts and attribute values of its XML or HTML."""
    content = path.read_text(encoding="utf-8-sig", errors="replace")
    if path.suffix == ".xml":
        root = ElementTree.fromstring(content)
        return "\n".join(piece for element in root.iter()
                         for piece in [*element.attrib.values(), element.text or "", element.tail or ""])
    if path.suffix == ".html":
        parser = TextOfHtml()
        parser.feed(content)
        return "\n".join(parser.pieces)
    return content


def missing_from_exports(stdout, exports, nesting):
    """What the exports lack of the console's lines, and the nesting the XML export lacks."""
    printed = [match.group(1) for match in map(MESSAGE_LINE.match, stdout.splitlines()) if match]
    # The runner's own lines (the run's first, a stop's notice, what became
    # of an action, the archive's line) and a branch's tag are the
    # console's; a list shows by its name.
    expected = [BRANCH_TAG.sub("", text).removeprefix("Action list ") for text in printed
                if not text.startswith(RUNNER_LINES) and text != "Skipped"]
    problems = []
    for export in exports:
        if not export.exists():
            problems.append(f"no export {export.name}")
            continue
        texts = export_texts(export)
        problems += [f"{export.name} lacks the printed line: {text}" for text in expected if text not in texts]
    xml = exports[1]
    if xml.exists():
        lists = list(ElementTree.parse(xml).getroot().iter("actionlist"))
        problems += [f"{xml.name} does not nest {path}" for path in nesting if not nested(lists, path)]
    return problems


def wrong_action_types(xml, expected):
    """Where the XML export gives an action of the case another type than expected."""
    if not xml.exists():
        return []
    found = {}
    for action in ElementTree.parse(xml).getroot().iter("action"):
        found.setdefault(action.get("name"), action.get("actiontype"))
    return [f"{xml.name} gives {name} the type {found.get(name)}, expected {kind}"
            for name, kind in expected.items() if found.get(name) != kind]


def nested(lists, path):
    """Whether some action list holds the actions of the path, each named one inside the one before."""
    for action_list in lists:
        elements = [action_list]
        for name in path.split("/"):
            elements = [child for element in elements for child in element.findall("action")
                        if child.get("name") == name]
        if elements:
            return True
    return False


def left_behind(source, copy, noarchive):
    """What the run changed in the example's folder: with the archive on it
    adds its log archive and nothing else, with -noarchive nothing at all."""
    comparison = filecmp.dircmp(source, copy)
    problems = []

    def walk(folder, relative):
        for name in folder.left_only + folder.diff_files:
            problems.append(f"the run removed or changed {relative / name}")
        added = [relative / name for name in folder.right_only]
        archives = [path for path in added if path.suffix == ".log5" and relative == pathlib.Path()]
        for path in added:
            if path not in archives:
                problems.append(f"the run wrote {path} into the example's folder")
        if noarchive and archives:
            problems.append(f"-noarchive, yet the run wrote its log archive {archives[0]}")
        if not noarchive and relative == pathlib.Path() and not archives:
            problems.append("the archive is on, yet no log archive (*.log5) lies beside the project")
        for name, sub in folder.subdirs.items():
            walk(sub, relative / name)

    walk(comparison, pathlib.Path())
    return problems


def main():
    if sys.argv[1:] == ["--list"]:
        print("\n".join(CASES))
        return 0
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--runner", type=pathlib.Path, required=True)
    parser.add_argument("--examples", type=pathlib.Path, required=True)
    parser.add_argument("--work", type=pathlib.Path, required=True)
    parser.add_argument("--noarchive", action="store_true")
    parser.add_argument("--export", type=pathlib.Path, help="export the run's log to this file too")
    parser.add_argument("--without-mono", action="store_true", help="the build has no Mono (.NET actions)")
    options = parser.parse_args()
    if CASES[options.case].needs_mono and options.without_mono:
        print(f"skipped: {options.case} runs a .NET action, and this build has no Mono (KAVLO_WITH_MONO is OFF)")
        return SKIPPED
    problems = run_case(options, CASES[options.case])
    for problem in problems:
        print(f"{options.case}: {problem}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
