#!/usr/bin/env python3
"""End-to-end cases of kavlo-run: each runs the built program on copies of
the projects of Tests/Fixtures/Runner in a scratch folder (which is also the
engine's home, temporary and runtime folder) and checks its exit code, its
output and the files it leaves.

    EndToEnd.py --list
    EndToEnd.py <kavlo-run> <fixtures folder> <scratch folder> <case>
"""

import contextlib
import json
import os
import pty
import random
import re
import resource
import select
import shutil
import signal
import socket
import string
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import xml.etree.ElementTree as ElementTree

USAGE_HINT = "Try 'kavlo-run -help' for usage.\n"
DEFAULT_ACTION = "{3A0F5C21-7B64-4E1D-9C2A-0D5E8F1B2C12}"
# What the runner prints when the engine failed the run's records; a case
# that provokes one names it among the texts it expects.
ENGINE_FAULTS = ("A record of the run was not handled", "the run's log is incomplete")
# A message line: time, level, indentation and text.
LINE = re.compile(r"^\d\d:\d\d:\d\d (info   |success|warning|error  |debug  ) ( *)(.*)$")
# The elapsed time of the result line, which differs from run to run.
ELAPSED = re.compile(r"\b(in|after) (\d+\.\d\d s|\d+ min \d\d s|\d+ h \d\d min):")


def without_time(line):
    """The result line with its elapsed time as T."""
    return ELAPSED.sub(r"\1 T:", line)


def counts(actions, handled, warnings):
    return (f"{actions} action{'s' if actions != 1 else ''}, {handled} error{'s' if handled != 1 else ''} handled, "
            f"{warnings} warning{'s' if warnings != 1 else ''}")


def succeeded(actions, handled=0, warnings=0):
    """The result line of a run that succeeded, its time as T."""
    return f"Run succeeded in T: {counts(actions, handled, warnings)}"


# Where a failed run's log is when the run kept none.
NO_LOG = "none kept (-noarchive)"


def failed(action, actions, log, handled=0, warnings=0):
    """The result line of a run that failed at the action, its time as T."""
    return f"Run failed: {action} (after T: {counts(actions, handled, warnings)}); log: {log}"


class Failure(Exception):
    pass


class Scratch:
    """The scratch folder with the fixtures copied in, and runs of the program there."""

    def __init__(self, runner, fixtures, folder):
        self.runner = runner
        self.folder = folder
        shutil.rmtree(folder, ignore_errors=True)
        self.home = os.path.join(folder, "home")
        os.makedirs(self.home)
        for name in os.listdir(fixtures):
            shutil.copy(os.path.join(fixtures, name), folder)
        self.environment = {key: value for key, value in os.environ.items()
                            if key not in ("TERM", "NO_COLOR")}
        for key in ("HOME", "TMPDIR", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"):
            self.environment[key] = self.home

    def run(self, *arguments, file_size_limit=None, address_space_limit=None):
        """(exit code, stdout, stderr) of the program run in the scratch folder. With a file size
        limit, a write beyond that many bytes fails as it would on a full disk; with an address
        space limit, memory beyond that many bytes cannot be had."""
        def limit():
            if file_size_limit is not None:
                signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
                resource.setrlimit(resource.RLIMIT_FSIZE, (file_size_limit, file_size_limit))
            if address_space_limit is not None:
                resource.setrlimit(resource.RLIMIT_AS, (address_space_limit, address_space_limit))

        limited = file_size_limit is not None or address_space_limit is not None
        done = subprocess.run([self.runner, *arguments], cwd=self.folder, env=self.environment,
                              capture_output=True, text=True, timeout=300, preexec_fn=limit if limited else None)
        return done.returncode, done.stdout, done.stderr

    def sanitized(self):
        """Whether the program runs under a sanitizer, which cannot start in a limited address space."""
        linked = subprocess.run(["ldd", self.runner], capture_output=True, text=True).stdout
        return "libasan" in linked or "libtsan" in linked

    def run_on_terminal(self, *arguments):
        """(exit code, output) of the program with a terminal as its stdout."""
        leader, follower = pty.openpty()
        environment = dict(self.environment, TERM="xterm")
        process = subprocess.Popen([self.runner, *arguments], cwd=self.folder, env=environment,
                                   stdin=subprocess.DEVNULL, stdout=follower, stderr=subprocess.PIPE)
        os.close(follower)
        output = b""
        while True:
            try:
                chunk = os.read(leader, 65536)
            except OSError:
                break
            if not chunk:
                break
            output += chunk
        os.close(leader)
        process.stderr.read()
        return process.wait(timeout=300), output.decode("utf-8", "replace")

    def start(self, *arguments):
        """The program started in the scratch folder, its output collected."""
        return subprocess.Popen([self.runner, *arguments], cwd=self.folder, env=self.environment,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    def write_waiting_project(self, name):
        """A project whose one action waits a minute."""
        with open(self.path(name), "w") as project:
            project.write('Project\nbegin\n  name = "Waiting"\n  target\n  begin\n    name = Default\n'
                          '    rootaction\n    begin\n      action.delay\n      begin\n'
                          '        description = "wait a minute"\n        delay = 60000\n      end\n    end\n'
                          '  end\nend\n')

    def run_signalled(self, signals, *arguments):
        """(exit code, stdout, stderr) of the program sent each signal in turn, the first
        once the action "spin" has started, each later one half a second after the last."""
        process = subprocess.Popen([self.runner, *arguments], cwd=self.folder, env=self.environment,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        output = b""
        deadline = time.monotonic() + 60
        while b"spin" not in output and time.monotonic() < deadline and process.poll() is None:
            if select.select([process.stdout], [], [], 0.1)[0]:
                output += os.read(process.stdout.fileno(), 65536)
        for number in signals:
            time.sleep(0.5)
            process.send_signal(number)
        try:
            out, err = process.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            process.kill()
            out, err = process.communicate()
            raise Failure("the signalled run did not end", (output + out).decode("utf-8", "replace"))
        return process.returncode, (output + out).decode("utf-8", "replace"), err.decode("utf-8", "replace")

    def run_signalled_at_start(self, number, *arguments):
        """(exit code, stdout, stderr) of the program started with the signal already waiting
        (blocked in the child before it runs the program, which must take it at once)."""
        def signal_waiting():
            signal.pthread_sigmask(signal.SIG_BLOCK, [number])
            os.kill(os.getpid(), number)

        done = subprocess.run([self.runner, *arguments], cwd=self.folder, env=self.environment,
                              capture_output=True, text=True, timeout=300, preexec_fn=signal_waiting)
        return done.returncode, done.stdout, done.stderr

    def run_signalled_when(self, appeared, signals, *arguments, environment=None):
        """(exit code, stdout, stderr) of the program sent the signals as soon as appeared(process,
        stderr so far) holds, each later one 20 ms after the last. Fails when the program ends first."""
        process = subprocess.Popen([self.runner, *arguments], cwd=self.folder,
                                   env=dict(self.environment, **(environment or {})), stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        for stream in (process.stdout, process.stderr):
            os.set_blocking(stream.fileno(), False)
        out = err = b""
        deadline = time.monotonic() + 120
        try:
            while not appeared(process, err):
                out += process.stdout.read() or b""
                err += process.stderr.read() or b""
                expect(process.poll() is None, "the program ended before the moment to signal it",
                       out.decode("utf-8", "replace")[-2000:], err.decode("utf-8", "replace"))
                expect(time.monotonic() < deadline, "the moment to signal the program never came")
                time.sleep(0.001)
            for index, number in enumerate(signals):
                if index:
                    time.sleep(0.02)
                process.send_signal(number)
            for stream in (process.stdout, process.stderr):
                os.set_blocking(stream.fileno(), True)
            rest_out, rest_err = process.communicate(timeout=120)
        except BaseException:
            process.kill()
            process.communicate()
            raise
        return (process.returncode, (out + rest_out).decode("utf-8", "replace"),
                (err + rest_err).decode("utf-8", "replace"))

    def temporary_files(self):
        """What exports and saves leave half written: the hidden ".NAME.<pid>.<n>.tmp" files and the
        whole-log XML ("ZB...") in the scratch folder and the temporary folder."""
        return sorted(name for folder in (self.folder, self.home) for name in os.listdir(folder)
                      if name.endswith(".tmp") or name.startswith(("ZB", ".ZB")) and not name.startswith("ZBTempLog-"))

    def path(self, name):
        return os.path.join(self.folder, name)

    def last_build(self, project):
        """(end time, stopped) of the last build in the project's log archive."""
        name = project.removesuffix(".qvp5")
        archive = sqlite3.connect(self.path(name + ".log5"))
        try:
            return archive.execute(f'SELECT EndTime, BuildStopped FROM "{name}:ZBBuildHistory" '
                                   'ORDER BY StartTime DESC LIMIT 1').fetchone()
        finally:
            archive.close()

    def archived_messages(self, project):
        """The message texts of every build in the project's log archive, in the order written."""
        name = project.removesuffix(".qvp5")
        archive = sqlite3.connect(self.path(name + ".log5"))
        try:
            return [row[0] for row in archive.execute(f'SELECT Message FROM "{name}:ZBMessages" ORDER BY MessageID')]
        finally:
            archive.close()

    def abandoned_builds(self, project):
        """The number of builds the project's log archive found without their end."""
        name = project.removesuffix(".qvp5")
        archive = sqlite3.connect(self.path(name + ".log5"))
        try:
            return archive.execute(f'SELECT COUNT(*) FROM "{name}:ZBBuildHistory" '
                                   "WHERE LastError LIKE 'BUILD ENDED ABNORMALLY%'").fetchone()[0]
        finally:
            archive.close()

    def builds(self, project, kept_only=False):
        """The number of builds in the project's log archive (only those it has not deleted when
        kept_only), 0 without one."""
        name = project.removesuffix(".qvp5")
        if not os.path.exists(self.path(name + ".log5")):
            return 0
        archive = sqlite3.connect(self.path(name + ".log5"))
        try:
            condition = " WHERE Deleted = 0" if kept_only else ""
            return archive.execute(f'SELECT COUNT(*) FROM "{name}:ZBBuildHistory"{condition}').fetchone()[0]
        finally:
            archive.close()


def expect(condition, what, *shown):
    if not condition:
        raise Failure(what + "".join("\n--- " + str(text) for text in shown))


def expect_run(result, code, *, present=(), absent=(), last=None):
    """The exit code, texts stdout must and must not hold, and its last line."""
    returned, out, err = result
    expect(returned == code, f"exit code {returned}, expected {code}", out, err)
    for text in present:
        expect(text in out, f"'{text}' not printed", out, err)
    for text in absent:
        expect(text not in out, f"'{text}' printed", out)
    if last is not None:
        lines = out.splitlines()
        expect(lines and without_time(lines[-1]) == last, f"the last line is not '{last}'", out)
    for line in out.splitlines()[:-1]:
        expect(LINE.match(line), f"not a message line: '{line}'", out)
    for fault in ENGINE_FAULTS:
        expected = any(fault in text for text in (*present, last or ""))
        expect(fault not in out or expected, f"the engine reported '{fault}'", out)
    return out


def wait_for(condition, what):
    """Polls until the condition holds; a generous bound guards against a hang."""
    deadline = time.monotonic() + 60
    while not condition():
        expect(time.monotonic() < deadline, what)
        time.sleep(0.05)


def expect_bad_input(result, error):
    returned, out, err = result
    expect(returned == 2, f"exit code {returned}, expected 2", out, err)
    expect(err == f"kavlo-run: {error}\n{USAGE_HINT}", "not the one error line and the hint", err)
    expect(out == "", "bad input printed on stdout", out)


def case_passing(scratch):
    out = expect_run(scratch.run("Passing.qvp5"), 0,
                     present=["Run of " + scratch.path("Passing.qvp5") + " started", "Action list Default",
                              "greet", "Variable SEEN set to: greeting is nobody", "note the default list"],
                     absent=["extra list ran"], last=succeeded(2))
    # The actions nest in their list, their messages in the actions.
    depths = {match.group(3): len(match.group(2)) for match in map(LINE.match, out.splitlines()[:-1])}
    expect(depths["greet"] == depths["Action list Default"] + 2, "the action is not nested in its list", out)
    expect(depths["Variable SEEN set to: greeting is nobody"] == depths["greet"] + 2,
           "the message is not nested in its action", out)
    expect(scratch.builds("Passing.qvp5") == 1, "the run is not in the project's log archive")


def case_machine_options_folder_only_read(scratch):
    """A run reads the machine's options and makes no folder for them: the first folder of
    XDG_CONFIG_DIRS, which does not exist, is still missing afterwards."""
    machine = scratch.path("machine-config")
    scratch.environment["XDG_CONFIG_DIRS"] = machine + ":" + scratch.home
    expect_run(scratch.run("-noarchive", "Passing.qvp5"), 0, last=succeeded(2))
    expect(not os.path.exists(machine), "the run made the machine's option folder",
           "\n".join(os.path.join(top, name) for top, folders, files in os.walk(machine) for name in folders + files))


def case_failing(scratch):
    out = expect_run(scratch.run("Failing.qvp5"), 1, present=["before the failure", "broken on purpose"],
                     absent=["never reached"], last=failed("fail on purpose", 2, scratch.path("Failing.log5")))
    error_lines = [line for line in out.splitlines() if line[9:14] == "error"]
    expect(any("broken on purpose" in line for line in error_lines), "the error is not shown as an error", out)
    # A project with nothing to run fails and says so.
    with open(scratch.path("Empty.qvp5"), "w") as empty:
        empty.write('Project\nbegin\n  name = "Empty"\n  target\n  begin\n    name = Default\n'
                    '    rootaction\n    begin\n    end\n  end\nend\n')
    expect_run(scratch.run("Empty.qvp5"), 1, last=failed("nothing to run", 0, scratch.path("Empty.log5")))


def case_result_lines(scratch):
    """The result line's counts, a failure's action and log, and the archive's line."""
    hint = "Log archive: " + scratch.path("Outcomes.log5") + " (-export:FILE.html, .txt or .xml writes the log of"
    cases = [
        # Seventeen actions ran (the called list's among them, not the
        # skipped one); catches handled two errors and one failure was
        # ignored; a branch warned once.
        (["Outcomes.qvp5"], 0, [hint], [], succeeded(17, 3, 1)),
        (["-noarchive", "Outcomes.qvp5"], 0, [], ["Log archive: "], succeeded(17, 3, 1)),
        (["-export:outcomes.txt", "Outcomes.qvp5"], 0,
         ["Log archive: " + scratch.path("Outcomes.log5") + "; the run's log exported to outcomes.txt"], [hint],
         succeeded(17, 3, 1)),
        (["Failing.qvp5"], 1, ["Log archive: " + scratch.path("Failing.log5")], [],
         failed("fail on purpose", 2, scratch.path("Failing.log5"))),
        (["-noarchive", "-export:failed.txt", "Failing.qvp5"], 1, [], ["Log archive: "],
         failed("fail on purpose", 2, "failed.txt")),
        (["-noarchive", "Failing.qvp5"], 1, [], ["Log archive: "], failed("fail on purpose", 2, NO_LOG)),
    ]
    for arguments, code, present, absent, last in cases:
        out = expect_run(scratch.run(*arguments), code, present=present, absent=absent, last=last)
        # The archive's line comes last before the result.
        expect(("Log archive: " in out.splitlines()[-2]) == ("-noarchive" not in arguments),
               f"{arguments}: the archive's line is not the one before the result", out)


def case_outcomes_marked(scratch):
    """Lines of parallel branches name their branch; a handled error, an
    ignored one and a skipped action say so, nested in their action."""
    out = expect_run(scratch.run("-noarchive", "Outcomes.qvp5"), 0, last=succeeded(17, 3, 1))
    shown = [(match.group(1).strip(), len(match.group(2)), match.group(3))
             for match in map(LINE.match, out.splitlines()[:-1])]
    texts = [text for _, _, text in shown]

    def depth_of(text):
        return next(depth for _, depth, shown_text in shown if shown_text == text)

    # Every line below a branch's first action carries the branch, which
    # starts from the group untagged.
    for branch, lines in (("left branch", ["note left"]),
                          ("right branch", ["note right", "the right branch is slow"])):
        expect(branch in texts, f"the branch '{branch}' is not shown untagged", out)
        for line in lines:
            expect(f"[{branch}] {line}" in texts, f"'{line}' does not carry its branch", out)
    expect(texts.count("[left branch] Value appended to variable : ORDER") == 1 and
           texts.count("[right branch] Value appended to variable : ORDER") == 1,
           "the branches' messages cannot be told apart", out)
    expect(("warning", "[right branch] the right branch is slow") in [(level, text) for level, _, text in shown],
           "the branch's warning is not a warning", out)
    # What became of each failure, and the skipped action, one level below the action.
    for action, mark in (("handle the failure", "Error handled: fail inside the try"),
                         ("handle the list's failure", "Error handled: run the failing list"),
                         ("fail and go on", "Error ignored: the action is set to ignore its failures"),
                         ("skip by condition", "Skipped")):
        expect(mark in texts, f"no line '{mark}'", out)
        expect(texts.index(mark) > texts.index(action) and depth_of(mark) == depth_of(action) + 2,
               f"'{mark}' is not nested in '{action}'", out)
    # -quiet shows errors, never the marks.
    returned, quiet, _ = scratch.run("-quiet", "-noarchive", "Outcomes.qvp5")
    expect(returned == 0 and "Error handled" not in quiet and "Skipped" not in quiet and "[left branch]" not in quiet,
           "-quiet printed the marks", quiet)


def case_handled_error_exported(scratch):
    """The HTML log of a run whose failures catches handled shows the failed
    list it called and paints no list or action as failed."""
    expect_run(scratch.run("-noarchive", "-export:outcomes.html", "Outcomes.qvp5"), 0, last=succeeded(17, 3, 1))
    with open(scratch.path("outcomes.html"), encoding="utf-8") as exported:
        page = exported.read()
    classes = dict((head, cls) for cls, head in
                   re.findall(r'<details class="([^"]*)"[^>]*><summary>([^<]*)', page))
    expect(classes.get("Action list: Failing") == "list", "the called list is missing or painted failed", classes)
    for action in ("run the failing list", "fail in the called list", "fail inside the try"):
        expect(classes.get(action) == "action handled", f"'{action}' is not painted handled", classes)
    expect(not [head for head, cls in classes.items() if "error" in cls.split()], "something is painted failed",
           classes)
    expect("Succeeded" in page, "the run is not shown as succeeded", page[:3000])


def case_vbscript_resume_next(scratch):
    # On Error Resume Next goes on after End If, not in the Else branch.
    expect_run(scratch.run("ResumeNext.qvp5"), 0,
               present=["in the branch", "resumed after End If: then, error 11", "after Select: error 11"],
               absent=["the else branch ran", "a case ran for a failing value"], last=succeeded(1))


def script_project(scratch, name, language, script):
    """Writes a project whose one action runs the script before it; its file name."""
    lines = "".join(f"          {line}\n" for line in script.split("\n"))
    with open(scratch.path(name), "w") as project:
        project.write('Project\nbegin\n  name = "Script"\n  target\n  begin\n    name = Default\n'
                      '    rootaction\n    begin\n      action.variable.append\n      begin\n'
                      '        description = "scripted"\n        newvalue = "x"\n        variablename = ORDER\n'
                      '        action.script\n        begin\n          name = BeforeAction\n'
                      f'          script >\n          beginscript\n{lines}          endscript\n'
                      f'          scriptlanguage = {language}\n        end\n      end\n    end\n  end\nend\n')
    return name


def case_script_errors(scratch):
    # Each error is on the script's second line; the run prints that line
    # and what the language says.
    cases = [
        ("JavaScript", "var a = 1;\nnoSuchFunction();", ["ReferenceError", "Line: 2"]),
        ("VBScript", "x = 1\ny = x / 0", ["Division by zero", "Line: 2", "Char : 1"]),
        ("VBScript", "If x = 1 Then\n  y = 2", ["compilation error", "Line: 2"]),
        ("VBScript", "x = 1\ny = Sign(x)", ["Type mismatch: 'Sign'", "Line: 2"]),
        # A number outside an integer property's range is refused, never wrapped into it.
        ("VBScript", "x = 1\nAction.MaxRetryAttempts = -1",
         ['The property "MaxRetryAttempts" takes a whole number from 0 to 4294967295, not -1', "Line: 2"]),
        ("JavaScript", "var x = 1;\nAction.MaxRetryAttempts = 4294967296;",
         ['The property "MaxRetryAttempts" takes a whole number from 0 to 4294967295, not 4294967296', "Line: 2"]),
        # Python's whole numbers beyond 64 bits too, also those whose nearest double is -2^63.
        ("Python", "x = 1\nAction.MaxRetryAttempts = -2 ** 63 - 1",
         ['The property "MaxRetryAttempts" takes a whole number from 0 to 4294967295, not -9.22337203685478E18',
          "Line: 2"]),
        ("Python", "x = 1\nAction.MaxRetryAttempts = 2 ** 64",
         ['The property "MaxRetryAttempts" takes a whole number from 0 to 4294967295, not 1.84467440737096E19',
          "Line: 2"]),
        ("Python", "x = 1\ny = = 2", ["SyntaxError", "Line: 2", "Char : 5"]),
        ("Python", "x = 1\ny = bytearray(1 << 62)", ["MemoryError: Out of memory", "Line: 2"]),
    ]
    for number, (language, script, printed) in enumerate(cases):
        project = script_project(scratch, f"Script{number}.qvp5", language, script)
        out = expect_run(scratch.run(project), 1, present=printed, absent=["Line: 3", "bad_alloc"],
                         last=failed("scripted", 1, scratch.path(project.replace(".qvp5", ".log5"))))
        error_lines = [line for line in out.splitlines() if line[9:14] == "error"]
        expect(any(line.endswith(" Line: 2") for line in error_lines), "the line is not shown as an error", out)


def case_python_whole_number_beyond_64_bits(scratch):
    # A Python whole number beyond 64 bits is refused by an integer variable, also one whose
    # nearest double is -2^63; -2^63 itself is stored.
    cases = [("-2 ** 63", "-9223372036854775808"), ("-2 ** 63 - 1", None), ("2 ** 63", None)]
    for number, (value, stored) in enumerate(cases):
        project = variables_project(scratch, f"Beyond{number}.qvp5", [("N", "btInteger", None), ("SEEN", "btString", None)],
                                    set_variable("set", "SEEN", "%N%", f"ZBVariables.N = {value}", "Python"))
        if stored is not None:
            expect_run(scratch.run("-noarchive", project), 0, present=[f"Variable SEEN set to: {stored}"],
                       last=succeeded(1))
        else:
            expect_run(scratch.run("-noarchive", project), 1,
                       present=["Variable N Is of Type Integer", "Failed to set the value : Variant overflow"],
                       last=failed("set", 1, NO_LOG))


def case_debugger_statements(scratch):
    # Without a debugger a break in a script goes on at once: nothing waits
    # for a person, and Python starts no console debugger.
    cases = [
        ("JavaScript", "var a = 1;\ndebugger;\na = 2;"),
        ("VBScript", "a = 1\nStop\na = 2"),
        ("Python", "a = 1\nbreakpoint()\na = 2"),
    ]
    for number, (language, script) in enumerate(cases):
        project = script_project(scratch, f"Break{number}.qvp5", language, script)
        # The project defines no ORDER: the action itself fails, once its
        # before script has run to the end.
        expect_run(scratch.run(project), 1, present=["Variable ORDER is not defined"],
                   absent=["(Pdb)", "Line: "], last=failed("scripted", 1, scratch.path(project.replace(".qvp5", ".log5"))))


def case_vbscript_long_chains(scratch):
    # Letting go of long chains (dictionaries and arrays each holding the
    # next) neither ends the process nor fails the script.
    script = ("Set head = Nothing\n"
              "For i = 1 To 300000\n"
              "  Set d = CreateObject(\"Scripting.Dictionary\") : d.Add \"next\", head : Set head = d\n"
              "Next\n"
              "Set d = Nothing : Set head = Nothing\n"
              "For i = 1 To 300000 : a = Array(a) : Next\n"
              "a = Empty")
    project = script_project(scratch, "Chains.qvp5", "VBScript", script)
    # The project defines no ORDER: the action fails only once its before
    # script has run to the end.
    expect_run(scratch.run("-noarchive", project), 1, present=["Variable ORDER is not defined"], absent=["Line: "],
               last=failed("scripted", 1, NO_LOG))


def case_out_of_memory(scratch):
    # A script that runs out of memory fails its action with its language's error and the run
    # goes on to its end: one huge array, and a text doubled until a 1 GB address space is full.
    huge = ("VBScript", "x = 1\nReDim a(100000000, 100000000)", None)
    doubling = [("VBScript", 's = "x"\nDo : s = s & s : Loop', 1 << 30),
                ("JavaScript", 'var s = "x";\nwhile (true) { s = s + s; }', 1 << 30)]
    for number, (language, script, limit) in enumerate([huge] + ([] if scratch.sanitized() else doubling)):
        project = script_project(scratch, f"Memory{number}.qvp5", language, script)
        expect_run(scratch.run("-noarchive", project, address_space_limit=limit), 1,
                   present=["Out of memory", "Line: 2"], absent=["bad_alloc"], last=failed("scripted", 1, NO_LOG))


def case_missing_file(scratch):
    expect_bad_input(scratch.run("Missing.qvp5"), "cannot read the project file 'Missing.qvp5': no such file")


def case_bad_input(scratch):
    os.mkdir(scratch.path("Folder.qvp5"))
    with open(scratch.path("Broken.qvp5"), "w") as broken:
        broken.write("Project\nbegin\n  target\n")
    cases = [
        (["-list:Nope", "Passing.qvp5"], "the project has no action list 'Nope'"),
        (["-action:{00000000-0000-0000-0000-000000000000}", "Passing.qvp5"],
         "the project has no action with the ID '{00000000-0000-0000-0000-000000000000}'"),
        (["-action:" + DEFAULT_ACTION, "-action:{3A0F5C21-7B64-4E1D-9C2A-0D5E8F1B2C21}", "Passing.qvp5"],
         "the actions to run belong to different action lists ('Default' and 'Extra')"),
        (["Passing.qvp5", "GREETING"], "'GREETING' is no NAME=VALUE setting: it has no '='"),
        (["Passing.qvp5", "=world"], "'=world' is no NAME=VALUE setting: it has no name"),
        (["GREETING=world", "Passing.qvp5"],
         "'Passing.qvp5' is no NAME=VALUE setting: it has no '='; the project file comes before the NAME=VALUE "
         "settings"),
        (["-export:log.pdf", "Passing.qvp5"],
         "cannot export the log to 'log.pdf': the name must end in .xml, .txt, .html or .htm"),
        (["-bogus", "Passing.qvp5"], "Unknown command line option : -bogus"),
        ([], "no project file given"),
        (["Folder.qvp5"], "cannot read the project file 'Folder.qvp5': it is a folder"),
    ]
    for arguments, error in cases:
        expect_bad_input(scratch.run(*arguments), error)
    returned, out, err = scratch.run("Broken.qvp5")
    expect(returned == 2 and out == "", f"a broken project gave {returned}", out, err)
    expect(re.fullmatch(r"kavlo-run: the project 'Broken\.qvp5' does not load: [^\n]+\n" + re.escape(USAGE_HINT), err),
           "a broken project is not one error line and the hint", err)
    expect(scratch.builds("Passing.qvp5") == 0, "bad input wrote a build into the archive")


def case_packages_and_build_server_files(scratch):
    """What the run starts from besides its project: a folder of packages, a
    build-server context and a trigger-file list, each refused as bad input
    when it cannot be used."""
    os.mkdir(scratch.path("broken"))
    with open(scratch.path("broken/Broken.pkg"), "w") as broken:
        broken.write("not a package")
    with open(scratch.path("triggers.xml"), "w") as triggers:
        triggers.write("<TriggerOutput><ArrayOfModifications>")
    expect_bad_input(scratch.run("-packages:nowhere", "Passing.qvp5"), "the package folder 'nowhere' does not exist")
    expect_bad_input(scratch.run("-triggerfiles:triggers.xml", "Passing.qvp5"),
                     "the trigger-file list 'triggers.xml' cannot be read")
    for arguments, error in [
        (["-packages:broken", "Passing.qvp5"],
         r"the package '" + re.escape(scratch.path("broken/Broken.pkg")) + r"' does not load: [^\n]+"),
        (["-context:none.xml", "Passing.qvp5"], r"the build-server context 'none\.xml' cannot be read(: [^\n]+)?"),
    ]:
        returned, out, err = scratch.run(*arguments)
        expect(returned == 2 and out == "", f"{arguments} gave {returned}", out, err)
        expect(re.fullmatch("kavlo-run: " + error + "\n" + re.escape(USAGE_HINT), err), f"{arguments}: not the error", err)
    # An empty folder of packages changes nothing.
    os.mkdir(scratch.path("empty"))
    expect_run(scratch.run("-packages:empty", "Passing.qvp5"), 0, last=succeeded(2))


def write_package(scratch, folder, actions, options=""):
    """Writes a package of the given <action> elements and <options> element (XML text) into a new
    folder."""
    os.mkdir(scratch.path(folder))
    with open(scratch.path(f"{folder}/Tests.pkg"), "w") as package:
        package.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                      '<zbactionpackage name="Tests" author="" copyright="" zbversion="80">\n'
                      f'{actions}{options}</zbactionpackage>\n')


def package_properties(properties):
    """The <property> elements of (name, type, default)."""
    return "".join(f'<property name="{prop}" type="{kind}"><defaultvalue><![CDATA[{default}]]></defaultvalue></property>'
                   for prop, kind, default in properties)


def package_action(name, number, base, properties, scripts, language="JavaScript"):
    """An <action> of a package: its properties and scripts as (name, type, default) and (event, code)."""
    listed = package_properties(properties)
    written = "".join(f'<script name="{event}" scripttype="0"><scriptcode><![CDATA[{code}]]></scriptcode></script>'
                      for event, code in scripts)
    return (f'  <action name="{name}" category="Tests" id="{{6A0B7C1D-2E3F-4051-8293-A4B5C6D7E8{number:02}}}"\n'
            f'          serialize-as="tests.{name.lower()}" type="Script" base="{base}" language="{language}">\n'
            f'    <properties>{listed}</properties><events/><propertypages/><scripts>{written}</scripts>\n'
            '  </action>\n')


def case_package_mistakes(scratch):
    """A package that does not read names where; a decision or a loop whose
    script raises fails the run instead of skipping its children."""
    raising = [
        ("Decide", "Decision Action", [], [("OnExecute", "throw new Error('no answer');")]),
        ("Each", "Iterator Action", [("Variable", "string", ""), ("FailIfNoIterations", "boolean", "false")],
         [("OnInitialiseIterator", "IteratorList.Add('a'); return true;"),
          ("OnGetCurrentValue", "throw new Error('no value');"), ("IsVariableCompulsory", "return false;")]),
    ]
    write_package(scratch, "raising", "".join(package_action(name, number, base, properties, scripts)
                                              for number, (name, base, properties, scripts) in enumerate(raising)))
    for number, (name, _, _, _) in enumerate(raising):
        child = '        action.comment\n        begin\n          description = "child ran"\n        end\n'
        project = variables_project(scratch, f"{name}.qvp5", [], (
            f'      tests.{name.lower()}\n      begin\n        description = "{name.lower()}"\n'
            f'        actiontypeid = {{6A0B7C1D-2E3F-4051-8293-A4B5C6D7E8{number:02}}}\n{child}      end\n'))
        expect_run(scratch.run("-noarchive", "-packages:raising", project), 1,
                   present=["Error Executing script : "], absent=["child ran"],
                   last=failed(name.lower(), 1, NO_LOG))
    write_package(scratch, "untyped", package_action("Odd", 0, "Standard Action", [("Size", "number", "1")], []))
    unclosed = package_action("Open", 0, "Standard Action", [], []).replace("</action>", "</action")
    write_package(scratch, "unclosed", unclosed)
    plain = package_action("Plain", 0, "Standard Action", [], [("OnExecute", "return true;")])
    write_package(scratch, "plain", plain.replace("<![CDATA[", "").replace("]]>", ""))
    # The error names the action and what in it, or the line and character.
    for folder, error in [
        ("untyped", re.escape('Action "Odd": Property "Size": Unknown ZBUserActionPropertyType : number')),
        ("unclosed", r"[^\n]+ \(line 7, character 1\)"),
        ("plain", re.escape('Action "Plain": The script OnExecute is not held in a CDATA section')),
    ]:
        returned, out, err = scratch.run("-packages:" + folder, "Passing.qvp5")
        expect(returned == 2 and out == "", f"{folder} gave {returned}", out, err)
        prefix = re.escape("kavlo-run: the package '" + scratch.path(folder + "/Tests.pkg") + "' does not load: ")
        expect(re.fullmatch(prefix + error + "\n" + re.escape(USAGE_HINT), err), f"{folder}: not the error", err)


def case_python_package_action(scratch):
    """A Python action of a package reaches its action as WScript, as the other languages do: it logs
    through it and expands its property's references."""
    script = ('WScript.SendLogMessage("Hello " + WScript.ExpandExpression(Context.ActionInfo.Who))\n'
              'WScript.SendLogMessage("careful", stWarning)')
    write_package(scratch, "python", package_action("Greet", 0, "Standard Action", [("Who", "string", "")],
                                                    [("OnExecute", script)], "Python"))
    project = variables_project(scratch, "Greet.qvp5", [("NAME", "btString", "world")], (
        '      tests.greet\n      begin\n        description = "greet"\n'
        '        actiontypeid = {6A0B7C1D-2E3F-4051-8293-A4B5C6D7E800}\n        as.Who = "%NAME%"\n      end\n'))
    out = expect_run(scratch.run("-noarchive", "-packages:python", project), 0, present=["Hello world"],
                     absent=["%NAME%"], last=succeeded(1, warnings=1))
    expect(any(line[9:16] == "warning" and line.endswith("careful") for line in out.splitlines()),
           "the level given to SendLogMessage was not kept", out)


def case_package_answer_that_is_no_boolean(scratch):
    """A package action whose script answers a text instead of a Boolean fails, saying why, in every
    language; the run does not go on as if the answer were false."""
    answers = [("JavaScript", "return 'abc';"), ("VBScript", 'OnExecute = "abc"'), ("Python", "Result = 'abc'")]
    write_package(scratch, "answers", "".join(
        package_action(f"Answer{language}", number, "Standard Action", [], [("OnExecute", script)], language)
        for number, (language, script) in enumerate(answers)))
    why = "Error executing action : Could not convert variant of type (UnicodeString) into type (Boolean)"
    for number, (language, _) in enumerate(answers):
        action = (f'      tests.answer{language.lower()}\n      begin\n        description = "answer"\n'
                  f'        actiontypeid = {{6A0B7C1D-2E3F-4051-8293-A4B5C6D7E8{number:02}}}\n      end\n')
        project = variables_project(scratch, f"{language}.qvp5", [("SEEN", "btString", None)],
                                    action + set_variable("after", "SEEN", "ran on"))
        expect_run(scratch.run("-noarchive", "-packages:answers", project), 1, present=[why],
                   absent=["ran on"], last=failed("answer", 1, NO_LOG))


def dotnet_reader(description, variable, size, reads, collect=False, indent="      "):
    """A Reader action of the package dotnet_package writes as project text (a C# action of the
    test assembly beside the program)."""
    inner = indent + "  "
    return (f'{indent}tests.reader\n{indent}begin\n{inner}description = "{description}"\n'
            f'{inner}actiontypeid = {{6A0B7C1D-2E3F-4051-8293-A4B5C6D7E8F0}}\n{inner}as.Variable = "{variable}"\n'
            f'{inner}as.Size = "{size}"\n{inner}as.Reads = "{reads}"\n{inner}as.Collect = "{collect}"\n{indent}end\n')


def dotnet_package(scratch, folder):
    """Writes a package of the C# Reader action (KVTest.Reader of the test assembly KVTestActions)."""
    properties = package_properties([("Variable", "string", ""), ("Size", "integer", "0"), ("Reads", "integer", "0"),
                                     ("Collect", "boolean", "false")])
    write_package(scratch, folder, (
        '  <action name="Reader" category="Tests" id="{6A0B7C1D-2E3F-4051-8293-A4B5C6D7E8F0}"\n'
        '          serialize-as="tests.reader" type="DotNet" base="Standard Action" assembly="KVTestActions"\n'
        '          progid="KVTest.Reader">\n'
        f'    <properties>{properties}</properties><events/><propertypages/><scripts/>\n  </action>\n'))


def case_dotnet_action_reads_a_variable_many_times(scratch):
    """A C# action reads a variable over and over, each read a new text of the runtime's heap, so
    collections start inside the engine's calls: 20,000 reads of 2,000 characters, a megabyte read
    30 times, 10 MB set and read back, with collections forced. Then two such actions read at once
    in parallel branches, while the group's thread, which ran the first ones, waits for them. Every
    read gives the whole value and the run succeeds, and the process is never ended by the runtime."""
    dotnet_package(scratch, "dotnet")
    branches = ('      action.group.parallel\n      begin\n        description = "side by side"\n' +
                dotnet_reader("left", "LEFT", 2000, 5000, True, "        ") +
                dotnet_reader("right", "RIGHT", 3000, 5000, True, "        ") + '      end\n')
    project = variables_project(scratch, "Reads.qvp5", [("TEXT", "btString", None), ("LEFT", "btString", None),
                                                        ("RIGHT", "btString", None)],
                                dotnet_reader("many", "TEXT", 2000, 20000) +
                                dotnet_reader("a megabyte", "TEXT", 1000000, 30, True) +
                                dotnet_reader("ten megabytes", "TEXT", 10000000, 1) + branches)
    expect_run(scratch.run("-noarchive", "-packages:dotnet", project), 0,
               present=["read 20000 times 2000 characters", "read 30 times 1000000 characters",
                        "read 1 times 10000000 characters", "[left] read 5000 times 2000 characters",
                        "[right] read 5000 times 3000 characters"],
               absent=["Run stopped by"], last=succeeded(6, warnings=5))


def case_python_none_decides_as_null(scratch):
    """A Python decision whose Result is None decides as JavaScript's null and VBScript's Null do; one
    that never sets Result runs its children."""
    decisions = [("JavaScript", "return null;"), ("VBScript", "OnExecute = Null"), ("Python", "Result = None"),
                 ("JavaScript", "var x = 1;"), ("VBScript", "x = 1"), ("Python", "x = 1")]
    write_package(scratch, "decisions", "".join(
        package_action(f"Decide{number}", number, "Decision Action", [], [("OnExecute", script)], language)
        for number, (language, script) in enumerate(decisions)))
    outcomes = []
    for number, (language, script) in enumerate(decisions):
        child = set_variable("child", "SEEN", "child ran")
        project = variables_project(scratch, f"Decide{number}.qvp5", [("SEEN", "btString", None)], (
            f'      tests.decide{number}\n      begin\n        description = "decide"\n'
            f'        actiontypeid = {{6A0B7C1D-2E3F-4051-8293-A4B5C6D7E8{number:02}}}\n{child}      end\n'))
        returned, out, err = scratch.run("-noarchive", "-packages:decisions", project)
        expect(err == "", f"{language} {script}: the run complained", out, err)
        outcomes.append((returned, "Variable SEEN set to: child ran" in out))
    expect(outcomes[1] == outcomes[2] == outcomes[0] and not outcomes[0][1],
           "None did not decide as null does", outcomes)
    expect(outcomes[3:] == [(0, True)] * 3, "a decision without a result did not run its child", outcomes)


def case_example_package_checks_clean(scratch):
    """The check a host makes of a package, through the test module's tests.checkpackage, finds nothing in
    Examples/CustomActions' package: its scripts, Python's among them, compile as their engines run them.
    The module's path comes in KAVLO_TEST_MODULE."""
    module = os.environ.get("KAVLO_TEST_MODULE", "")
    expect(os.path.isfile(module), "KAVLO_TEST_MODULE names no module", module)
    checker = write_module_package(scratch, module)
    examples = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "Examples", "CustomActions",
                            "Packages")
    # The package of the Python action Each Word.
    project = variables_project(scratch, "Check.qvp5", [], (
        '      tests.checkpackage\n      begin\n        description = "check"\n'
        '        typeid = "{6C1E2A40-3B7D-4E11-9A52-0D8F4C6B7E03}"\n      end\n'))
    expect_run(scratch.run("-noarchive", checker, "-packages:" + examples, project), 0,
               present=["Checked the package Example actions: 0 findings"], absent=["script error"],
               last=succeeded(1))


def case_package_program_environment(scratch):
    """The environment block a package's program action edits is the program's whole environment:
    a variable removed from it, or cleared away, stays away from the program."""
    edits = [("Unset", "EnvironmentBlock.RemoveVariable('KV_GONE');"),
             ("Only", "EnvironmentBlock.Clear(); EnvironmentBlock.AddOrSet('KV_ONLY', 'only');")]
    # The program is env itself: what it prints is exactly its environment.
    report = ("var lines = Data.split(/\\r?\\n/).filter(function (line) { return line != ''; });\n"
              "WScript.SendLogMessage('sees ' + lines.length + ' variables');\n"
              "lines.forEach(function (line) { if (line.indexOf('KV_') == 0) WScript.SendLogMessage('seen ' + line); });")
    write_package(scratch, "environment", "".join(package_action(name, number, "Execute Program Action", [], [
        ("OnValidate", "return true;"), ("GetExecutablePath", "return '/usr/bin/env';"), ("GetStartDir", "return '';"),
        ("GetEnvironmentBlock", edit + " return true;"), ("GetCommandLine", "return true;"),
        ("BeforeExecute", "return true;"), ("OnStdOut", report), ("OnStdErr", ""),
        ("OnInterpretResult", "return iRes == 0;"), ("OnSuccess", "return true;"), ("OnFailure", "return false;")])
        for number, (name, edit) in enumerate(edits)))
    project = variables_project(scratch, "Environment.qvp5", [], "".join(
        f'      tests.{name.lower()}\n      begin\n        description = "{name.lower()}"\n'
        f'        actiontypeid = {{6A0B7C1D-2E3F-4051-8293-A4B5C6D7E8{number:02}}}\n      end\n'
        for number, (name, _) in enumerate(edits)))
    scratch.environment.update(KV_KEPT="kept", KV_GONE="gone")
    expect_run(scratch.run("-noarchive", "-packages:environment", project), 0,
               present=["seen KV_KEPT=kept", "sees 1 variables", "seen KV_ONLY=only"], absent=["KV_GONE"],
               last=succeeded(2))


def case_package_program_logs_only_what_its_scripts_log(scratch):
    """A package's program action logs neither the program's folder and parameters nor its output:
    its OnStdOut script sees the output and logs what it chooses."""
    actions = [("Quiet", "unseen words", ""), ("Told", "seen words", "WScript.SendLogMessage('told ' + Data);")]
    write_package(scratch, "programs", "".join(package_action(name, number, "Execute Program Action", [], [
        ("OnValidate", "return true;"), ("GetExecutablePath", "return '/bin/echo';"), ("GetStartDir", "return '';"),
        ("GetEnvironmentBlock", "return true;"),
        ("GetCommandLine", f"CommandLine.AddArgument('', '{words}', 0); return true;"),
        ("BeforeExecute", "return true;"), ("OnStdOut", told), ("OnStdErr", ""),
        ("OnInterpretResult", "return iRes == 0;"), ("OnSuccess", "return true;"), ("OnFailure", "return false;")])
        for number, (name, words, told) in enumerate(actions)))
    project = variables_project(scratch, "Programs.qvp5", [], "".join(
        f'      tests.{name.lower()}\n      begin\n        description = "{name.lower()}"\n'
        f'        actiontypeid = {{6A0B7C1D-2E3F-4051-8293-A4B5C6D7E8{number:02}}}\n      end\n'
        for number, (name, _, _) in enumerate(actions)))
    expect_run(scratch.run("-noarchive", "-packages:programs", project), 0, present=["told seen words"],
               absent=["unseen words", "Parameters:", "Starting Directory:"], last=succeeded(2))


def case_package_options_reach_scripts(scratch):
    """A package's options page, as the user's options store holds it, reaches the scripts of the
    languages that see the global functions by its title: they read and write its properties by name."""
    options = ('<options title="Deploy Settings" category="Deployment" guid="{6A0B7C1D-2E3F-4051-8293-A4B5C6D7E8F0}" '
               'optionkeyname="Deploy Settings" optionslocation="USER"><properties>' +
               package_properties([("Server", "string", "build01"), ("Port", "integer", "8080")]) +
               '</properties><optionpages/></options>\n')
    scripts = [
        ("JavaScript", "var o = GetOptionsObject('Deploy Settings');\n"
                       "WScript.SendLogMessage('JavaScript sees ' + o.Server + ':' + o.Port);\n"
                       "o.Port = o.Port + 1;\nreturn true;"),
        ("VBScript", 'Set o = GetOptionsObject("deploy settings")\n'
                     'WScript.SendLogMessage "VBScript sees " & o.Server & ":" & o.Port\n'
                     'o.Server = "build08"\nOnExecute = True'),
        ("JavaScript", "WScript.SendLogMessage('JavaScript then sees ' + GetOptionsObject('Deploy Settings').Server);\n"
                       "return true;"),
    ]
    write_package(scratch, "optioned", "".join(package_action(f"{language}{number}", number, "Standard Action", [],
                                                              [("OnExecute", code)], language)
                                               for number, (language, code) in enumerate(scripts)), options)
    folder = os.path.join(scratch.home, "Quenvale5")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "Quenvale5.ini"), "w") as stored:
        stored.write("[Deploy Settings]\r\nServer=build07\r\nPort=9000\r\n")
    project = variables_project(scratch, "Options.qvp5", [], "".join(
        f'      tests.{language.lower()}{number}\n      begin\n        description = "{language}"\n'
        f'        actiontypeid = {{6A0B7C1D-2E3F-4051-8293-A4B5C6D7E8{number:02}}}\n      end\n'
        for number, (language, _) in enumerate(scripts)))
    expect_run(scratch.run("-noarchive", "-packages:optioned", project), 0,
               present=["JavaScript sees build07:9000", "VBScript sees build07:9001", "JavaScript then sees build08"],
               last=succeeded(3))


def case_package_folder_entries(scratch):
    """Entries of a package folder that are no packages are skipped; a package name that leads
    nowhere is refused by name; a file too large for a package is refused by its size."""
    write_package(scratch, "linked", package_action("Plain", 0, "Standard Action", [],
                                                      [("OnExecute", "return true;")]))
    os.symlink("nowhere", scratch.path("linked/notes"))
    os.mkdir(scratch.path("linked/old.pkg"))
    expect_run(scratch.run("-packages:linked", "Passing.qvp5"), 0, last=succeeded(2))
    # A link to nothing alone in a folder (the last entry read) is skipped too.
    os.mkdir(scratch.path("dangling"))
    os.symlink("nowhere", scratch.path("dangling/notes"))
    expect_run(scratch.run("-packages:dangling", "Passing.qvp5"), 0, last=succeeded(2))
    os.symlink("gone.pkgx", scratch.path("linked/Gone.pkgx"))
    gone = scratch.path("linked/Gone.pkgx")
    expect_bad_input(scratch.run("-packages:linked", "Passing.qvp5"),
                     f"the package '{gone}' cannot be read: it is a link to 'gone.pkgx' (No such file or directory)")
    os.mkdir(scratch.path("large"))
    large = scratch.path("large/Large.pkgx")
    with open(large, "wb") as package:
        package.truncate(200 << 20)  # sparse: no room taken on disk
    expect_bad_input(scratch.run("-packages:large", "Passing.qvp5"),
                     f"the package '{large}' does not load: File : {large} - 209715200 bytes is too large for a "
                     "package (a package file holds at most 64 MiB)")


def case_help(scratch):
    returned, out, err = scratch.run("-help")
    expect(returned == 0 and err == "", f"-help gave {returned}", err)
    expect(out.startswith("Usage: kavlo-run [options] <project file> [NAME=VALUE ...]\n"), "no usage text", out)
    for text in ("-list:<list>", "-action:<action>", "-noarchive", "-export:<export>", "-quiet", "-nocolor",
                 "130 Ctrl-C, 143 SIGTERM", "129 SIGHUP"):
        expect(text in out, f"{text} missing from the usage text", out)
    expect(scratch.run("-h")[1] == out, "-h differs from -help")


def case_variables(scratch):
    expect_run(scratch.run("Passing.qvp5", "GREETING=world"), 0,
               present=["Variable SEEN set to: greeting is world"], last=succeeded(2))
    # A name the project does not define becomes a run-time variable.
    expect_run(scratch.run("-list:Extra", "Passing.qvp5", "NEWVAR=made up", "GREETING="), 0,
               present=["Variable ORDER set to: defined at run time: made up"], last=succeeded(2))


def case_protected_variables_refused(scratch):
    # The system variables the engine sets are not the command line's to set,
    # in any case: each is bad input, found before anything runs.
    for setting in ("ERRORCOUNT=7", "projectdir=/x", "RunType=3", "QVRUNERRORS=", "PROJECTFILENAME=a.qvp5"):
        name = setting.split("=")[0]
        expect_bad_input(scratch.run("Passing.qvp5", "GREETING=world", setting),
                         f"cannot set the variable {name}: it is a system variable that the engine sets")
    expect(scratch.builds("Passing.qvp5") == 0, "a refused setting let the run start")


def case_literal_values(scratch):
    # A value is used as given: a reference to it does not expand it again.
    expect_run(scratch.run("-noarchive", "Passing.qvp5", "GREETING=50% off, %%GREETING%% and $(NOPE)"), 0,
               present=["Variable SEEN set to: greeting is 50% off, %%GREETING%% and $(NOPE)"],
               last=succeeded(2))
    expect_run(scratch.run("-noarchive", "-list:Extra", "Passing.qvp5", "NEWVAR=100%"), 0,
               present=["Variable ORDER set to: defined at run time: 100%"], last=succeeded(2))
    # A project writes a literal percent sign as %%.
    with open(scratch.path("Percent.qvp5"), "w") as percent:
        percent.write('Project\nbegin\n  name = "Percent"\n  target\n  begin\n    name = Default\n'
                      '    rootaction\n    begin\n      action.variable.set\n      begin\n'
                      '        description = "percent"\n        newvalue = "100%% done"\n'
                      '        variablename = SHOWN\n      end\n    end\n  end\n  variable\n  begin\n'
                      '    name = SHOWN\n  end\nend\n')
    expect_run(scratch.run("-noarchive", "Percent.qvp5"), 0, present=["Variable SHOWN set to: 100% done"],
               last=succeeded(1))


def case_long_macro_chain(scratch):
    # Macros that each read the next load (the load resets them) and run:
    # a read that took every link more than once would never end. A
    # sanitizer's frames take several times the stack: there the stack guard
    # would end a chain of 1,000 early.
    links = 300 if scratch.sanitized() else 1000
    macros = "".join(f'  variable\n  begin\n    name = M{index}\n    ismacro = true\n'
                     f'    defaultvalue = "{f"%M{index + 1}%" if index + 1 < links else "end"}"\n  end\n'
                     for index in range(links))
    script = "WScript.SendLogMessage('first ' + WScript.ExpandExpression('%M0%') + ', then ' + " \
             "WScript.ExpandExpression('$(M200.ToUpper)'));"
    with open(scratch.path("Chain.qvp5"), "w") as chain:
        chain.write('Project\nbegin\n  name = "Chain"\n  target\n  begin\n    name = Default\n'
                    '    rootaction\n    begin\n      action.variable.set\n      begin\n'
                    '        description = "read the chain"\n        newvalue = "x"\n        variablename = SHOWN\n'
                    '        action.script\n        begin\n'
                    '          name = BeforeAction\n          script >\n          beginscript\n'
                    f'          {script}\n          endscript\n          scriptlanguage = JavaScript\n'
                    '        end\n      end\n    end\n  end\n  variable\n  begin\n    name = SHOWN\n  end\n' +
                    macros + 'end\n')
    expect_run(scratch.run("-noarchive", "Chain.qvp5"), 0, present=["first end, then END"], last=succeeded(1))


def case_export_folder(scratch):
    # Refused before the run: nothing reaches the archive.
    for target, error in (("nowhere/log.txt", "the folder '" + scratch.path("nowhere") + "' does not exist"),
                          ("Passing.qvp5/log.txt", "the folder '" + scratch.path("Passing.qvp5") + "' is no folder"),
                          ("/proc/log.txt", "the folder '/proc' is not writable: ")):
        returned, out, err = scratch.run("-export:" + target, "Passing.qvp5")
        expect(returned == 2 and out == "", f"-export:{target} gave {returned}", out, err)
        expect(err.startswith(f"kavlo-run: cannot export the log to '{target}': {error}") and
               err.endswith(USAGE_HINT), f"-export:{target} is not refused by one error line", err)
    expect(scratch.builds("Passing.qvp5") == 0, "a refused export still ran the project")
    expect(not any(name.startswith(".kavlo-run") for name in os.listdir(scratch.folder)), "a probe file was left")


def case_not_text(scratch):
    contents = {"Binary.qvp5": bytes(range(256)) * 4,
                "Control.qvp5": b"Project\x01\x1b[31m\x07\nbegin\n",
                "Late.qvp5": b"Project\nbegin\n" + b"  " * 40000 + b"\x1b]0;title\x07\x9b2J\xff\n"}
    for name, content in contents.items():
        with open(scratch.path(name), "wb") as project:
            project.write(content)
        done = subprocess.run([scratch.runner, name], cwd=scratch.folder, env=scratch.environment,
                              capture_output=True, timeout=300)
        err = done.stderr.decode("utf-8", "replace")
        expect(done.returncode == 2 and done.stdout == b"", f"{name} gave {done.returncode}", err)
        expect(not re.search(rb"[\x00-\x08\x0b-\x1f\x7f]|\xc2[\x80-\x9f]", done.stderr),
               f"{name}: raw control bytes reached the terminal", repr(done.stderr[:300]))
        expect(f"the project file '{name}'" in err or f"the project '{name}'" in err, f"{name} is not named", err)
    expect_bad_input(scratch.run("Control.qvp5"),
                     "cannot read the project file 'Control.qvp5': it is not text (byte \\x01 at offset 7)")


def case_without_dotnet_config(scratch):
    # A copy of the program in a folder of its own: no DotNetConfig.xml beside
    # it, then a malformed one; .NET is not needed to run the project.
    folder = scratch.path("program")
    os.makedirs(folder)
    copy = os.path.join(folder, "kavlo-run")
    shutil.copy(scratch.runner, copy)
    config = os.path.join(folder, "DotNetConfig.xml")
    for content in (None, "<DotNetConfig><Framework"):
        if content is not None:
            with open(config, "w") as written:
                written.write(content)
        done = subprocess.run([copy, "-noarchive", "Passing.qvp5"], cwd=scratch.folder, env=scratch.environment,
                              capture_output=True, text=True, timeout=300)
        expect_run((done.returncode, done.stdout, done.stderr), 0, last=succeeded(2))
        expect(done.stderr == "", "the run complained", done.stderr)


def case_password_masked(scratch):
    # Scripts of each language and a program they run print the password;
    # the log shows the mask wherever it went, the scripts the value.
    secret = "Hunt3r-pw"
    out = expect_run(scratch.run("-export:log.txt", "-export:log.xml", "-export:log.html", "Secrets.qvp5",
                                 "PW=" + secret), 1,
                     present=["js sees ***** twice *****", "vbs sees *****", "py sees *****",
                              "program says *****", "bad login *****"],
                     last=failed("fail with it", 4, scratch.path("Secrets.log5")))
    expect(secret not in out, "the password reached the console", out)
    for name in ("log.txt", "log.xml", "log.html", "Secrets.log5"):
        with open(scratch.path(name), "rb") as written:
            content = written.read()
        expect(b"*****" in content or name == "Secrets.log5", f"{name} holds no mask", content[:2000])
        expect(secret.encode() not in content, f"the password is in {name} in clear")


def case_script_objects(scratch):
    # Scripts of each language read a file, build a string list and see the
    # quoting constants; JavaScript creates the objects VBScript creates (and
    # reads a dictionary's item by its key), and
    # VBScript names their members in any case.
    with open(scratch.path("input.txt"), "w") as given:
        given.write("first line\nsecond\n")
    expect_run(scratch.run("-noarchive", "ScriptObjects.qvp5", "INPUT=" + scratch.path("input.txt")), 0,
               present=["js read first line|second; list x,y; quoting 01234", "vbs read first line|second|; list z",
                        "js objects 2 true input.txt 1", "vbs members 2 v /"],
               last=succeeded(4))


def case_metric_constants(scratch):
    # The runner registers the standard metrics: their category ("mc") and
    # metric ("mn") names are constants of every script.
    expect_run(scratch.run("-noarchive", "Metrics.qvp5"), 0,
               present=["js metrics Build_Duration Local_Links Variables Errors", "vbs metrics Artifacts Exe_File"],
               last=succeeded(2))


def case_list(scratch):
    expect_run(scratch.run("-list:Extra", "Passing.qvp5", "NEWVAR=x"), 0,
               present=["Action list Extra", "extra list", "Variable SEEN set to: extra list ran"],
               absent=["Action list Default", "greet"], last=succeeded(2))
    out = expect_run(scratch.run("-list:Extra", "-list:Default", "Passing.qvp5", "NEWVAR=x"), 0,
                     last=succeeded(4))
    expect(out.index("Action list Extra") < out.index("Action list Default"), "the lists ran out of order", out)


def case_cut_project(scratch):
    """A text project cut before its last "end" is refused, naming the line where it ends and
    the object left open, and nothing of it runs; cut after it, it runs whole."""
    whole = ('Project\nbegin\n  name = "Cut"\n  target\n  begin\n    name = Default\n    rootaction\n    begin\n' +
             set_variable("step one", "SEEN", "one") + set_variable("step two", "SEEN", "two") +
             '    end\n  end\n  variable\n  begin\n    name = SEEN\n    variabletype = btString\n  end\nend\n')
    for text in (whole, whole[:-1]):
        with open(scratch.path("Cut.qvp5"), "w") as project:
            project.write(text)
        expect_run(scratch.run("-noarchive", "Cut.qvp5"), 0, last=succeeded(2))
    cuts = [
        (whole.index("step two") + len("step two"), 17, "action.variable.set", 16),
        (whole.index("      action.variable.set\n      begin\n        description = \"step two"), 15, "rootaction", 8),
        (whole.index('        newvalue = "two"') + len('        newvalue = "t'), 18, "action.variable.set", 16),
        (whole.index("  variable\n"), 23, "project", 2),
        (whole.index("    name = SEEN") + len("    name = SEEN"), 25, "variable", 24),
    ]
    for cut, end_line, open_object, begin_line in cuts:
        with open(scratch.path("Cut.qvp5"), "w") as project:
            project.write(whole[:cut])
        returned, out, err = scratch.run("Cut.qvp5")
        expect(returned == 2 and out == "", f"the cut at {cut} gave {returned}", out, err)
        error = (f'kavlo-run: the project \'Cut.qvp5\' does not load: Error parsing project. Errors Reported: '
                 f'Error 1 [{end_line}],[')
        reason = (f'[Expression Error]: The file ends at line {end_line} before the end of the object '
                  f'"{open_object}" begun at line {begin_line}.')
        expect(err.startswith(error) and reason in err and err.endswith(USAGE_HINT), f"the cut at {cut}: not the error",
               repr(whole[:cut][-40:]), err)
        expect(scratch.builds("Cut.qvp5") == 0, f"the cut at {cut} ran")


def case_missing_dependency(scratch):
    """A list that depends on a list the project does not hold fails its run; the result line
    names the missing list, not a stop nobody asked for."""
    with open(scratch.path("MissingDependency.qvp5"), "w") as project:
        project.write('Project\nbegin\n  target\n  begin\n    name = Default\n'
                      '    target.dependencies\n    begin\n      target.dependency\n      begin\n'
                      '        targetid = Nowhere\n      end\n    end\n'
                      '    rootaction\n    begin\n      action.group\n      begin\n'
                      '        description = "never reached"\n      end\n    end\n  end\nend\n')
    error = "Action List [Nowhere] not found in Action List Collection provided"
    for arguments, log in ((["-noarchive"], NO_LOG), ([], scratch.path("MissingDependency.log5"))):
        expect_run(scratch.run(*arguments, "MissingDependency.qvp5"), 1, present=[error],
                   absent=["never reached"], last=failed(error, 0, log))


def dependency_project(scratch, name, lists, calls=None):
    """Writes a project of action lists given as (name, [names of the lists it depends on]), the
    first one the start list "Default", each setting SEEN to its name, or running the list that
    calls maps its name to with a Run Action List action; its file name."""
    calls = calls or {}

    def action(list_name):
        if list_name in calls:
            return (f'      action.target.execute\n      begin\n        description = "call {calls[list_name]}"\n'
                    f'        actionlistid = {calls[list_name]}\n      end\n')
        return set_variable('in ' + list_name, 'SEEN', list_name)

    def action_list(list_name, dependencies):
        entries = "".join(f"      target.dependency\n      begin\n        targetid = {dependency}\n      end\n"
                          for dependency in dependencies)
        depends = f"    target.dependencies\n    begin\n{entries}    end\n" if dependencies else ""
        return (f"  target\n  begin\n    name = {list_name}\n    targetid = {list_name}\n{depends}"
                f"    rootaction\n    begin\n{action(list_name)}    end\n  end\n")
    with open(scratch.path(name), "w") as project:
        project.write('Project\nbegin\n  name = "Dependencies"\n' +
                      "".join(action_list(list_name, dependencies) for list_name, dependencies in lists) +
                      "  variable\n  begin\n    name = SEEN\n    variabletype = btString\n  end\nend\n")
    return name


def case_mistakes_named(scratch):
    """A mistake in a project is reported as what it is, not as a fault of the engine or a failure
    that did not happen."""
    variables = [("SEEN", "btString", None)]
    sleep_rule = "Sleep takes a time from 0 to 2147483647 milliseconds, not "
    cases = [
        ("a Run Action List whose list depends on a missing list",
         dependency_project(scratch, "CallsMissing.qvp5", [("Default", []), ("Called", ["Nowhere"])],
                            {"Default": "Called"}),
         ["Action List [Nowhere] not found in Action List Collection provided"]),
        ("an OnStatusMessage script that raises after the value is set",
         variables_project(scratch, "StatusRaises.qvp5", variables,
                           set_variable("note", "SEEN", "noted", 'throw new Error("status refused");',
                                        "JavaScript", event="OnStatusMessage")),
         ["Variable SEEN set to: noted", "status refused"]),
        ("a negative Sleep in JavaScript",
         variables_project(scratch, "SleepJavaScript.qvp5", variables,
                           set_variable("pause", "SEEN", "x", "Sleep(-5);", "JavaScript")),
         [sleep_rule + "-5"]),
        ("a negative Sleep in VBScript",
         variables_project(scratch, "SleepVBScript.qvp5", variables,
                           set_variable("pause", "SEEN", "x", "Sleep -5", "VBScript")),
         [sleep_rule + "-5"]),
        ("a negative Action.Sleep",
         variables_project(scratch, "ActionSleep.qvp5", variables,
                           set_variable("pause", "SEEN", "x", "Action.Sleep(-1);", "JavaScript")),
         [sleep_rule + "-1"]),
    ]
    for what, project, present in cases:
        try:
            expect_run(scratch.run("-noarchive", project), 1, present=present,
                       absent=["Unhandled Exception", "Please report", "Unable to Set Variable",
                               "Variable SEEN set to: x"])
        except Failure as failure:
            raise Failure(f"{what}: {failure}")

    # A KVXML file marked with a generation this engine does not know is refused by its mark.
    for mark in ("99", "abc"):
        with open(scratch.path("Marked.kvxml"), "w") as marked:
            marked.write(f'<?xml version="1.0" encoding="UTF-8"?>\n<KVXML Generation="{mark}">\n'
                         '  <Object Class="TZBProject" XMLID="{6A1D2C30-0000-4000-8000-000000000001}">\n'
                         '    <Property MultiValue="0" name="Name" type="string">Marked</Property>\n'
                         '  </Object>\n</KVXML>\n')
        returned, out, err = scratch.run("-noarchive", "Marked.kvxml")
        expect(returned == 2 and f'marked Generation="{mark}", a generation this engine does not read' in err
               and "Main" not in err, f"the mark {mark} was not named", out, err)


def lists_run(out):
    """The action lists a run ran, in order."""
    return re.findall(r"^\d\d:\d\d:\d\d info +Action list (\S+)$", out, re.MULTILINE)


def case_dependency_order(scratch):
    """Dependency lists run before the list that needs them, each once per call chain, and a
    cycle runs no dependency."""
    cases = [
        ("chain", [("Default", ["A"]), ("A", ["B"]), ("B", ["C"]), ("C", [])], ["C", "B", "A", "Default"]),
        ("diamond", [("Default", ["B", "C"]), ("B", ["D"]), ("C", ["D"]), ("D", [])], ["D", "B", "C", "Default"]),
        ("shared", [("Default", ["A", "B"]), ("A", ["S", "T"]), ("B", ["T", "S"]), ("S", []), ("T", ["S"])],
         ["S", "T", "A", "B", "Default"]),
        ("twice", [("Default", ["A", "A"]), ("A", [])], ["A", "Default"]),
        ("cycle", [("Default", ["A"]), ("A", ["B"]), ("B", ["A"])], ["Default"]),
    ]
    for name, lists, order in cases:
        project = dependency_project(scratch, name + ".qvp5", lists)
        returned, out, err = scratch.run("-noarchive", project)
        expect(returned == 0, f"{name}: exit code {returned}", out, err)
        expect(lists_run(out) == order, f"{name}: the lists ran in another order", out)
        expect(("Circular reference found in Action List [Default]" in out) == (name == "cycle"),
               f"{name}: the cycle warning", out)


def case_dependency_skipped_in_a_call(scratch):
    """A list that two dependency lists depend on runs once: its second entry is skipped with a
    warning when a Run Action List action calls the list they belong to, and silently among the
    start list's own dependencies, which have no calling action to log under."""
    diamond = [("B", ["D"]), ("C", ["D"]), ("D", ["E"]), ("E", [])]
    warning = "Skipping Action List [D]. It has already run in this call chain."
    cases = [
        ("start", [("Default", ["B", "C"])] + diamond, {}, ["E", "D", "B", "C", "Default"], 0),
        ("called", [("Default", []), ("A", ["B", "C"])] + diamond, {"Default": "A"}, ["Default", "E", "D", "B", "C", "A"],
         1),
    ]
    for name, lists, calls, order, warnings in cases:
        project = dependency_project(scratch, name + ".qvp5", lists, calls)
        returned, out, err = scratch.run("-noarchive", project)
        expect(returned == 0, f"{name}: exit code {returned}", out, err)
        expect(lists_run(out) == order, f"{name}: the lists ran in another order", out)
        expect(out.count(warning) == warnings, f"{name}: the skip warning", out)


def case_many_dependencies(scratch):
    """Lists that each depend on the next two, and a chain of ten thousand, resolve at once; each
    list runs once, and SIGTERM while they run stops the run."""
    lists = [("Default" if index == 0 else f"L{index}", [f"L{n}" for n in (index + 1, index + 2) if n < 32])
             for index in range(32)]
    returned, out, err = scratch.run("-noarchive", dependency_project(scratch, "Pairs.qvp5", lists))
    expect(returned == 0 and sorted(lists_run(out)) == sorted(name for name, _ in lists),
           "not every list of 32 ran once", out[-2000:], err)
    chain = [("Default" if index == 0 else f"L{index}", [f"L{index + 1}"] if index < 9999 else [])
             for index in range(10000)]
    project = dependency_project(scratch, "Chain.qvp5", chain)
    returned, out, err = scratch.run("-quiet", "-noarchive", project)
    expect(returned == 0 and without_time(out) == succeeded(10000) + "\n", "the chain did not run", out, err)
    # SIGTERM once the lists run, which they do only once they are resolved.
    process = scratch.start("-noarchive", project)
    deadline = time.monotonic() + 60
    first = ""
    while "Action list" not in first and time.monotonic() < deadline and process.poll() is None:
        if select.select([process.stdout], [], [], 0.1)[0]:
            first = process.stdout.readline()
    if "Action list" not in first:
        process.kill()
        raise Failure("no list of the chain ran within a minute")
    process.send_signal(signal.SIGTERM)
    try:
        out, err = process.communicate(timeout=60)
    except subprocess.TimeoutExpired:
        process.kill()
        raise Failure("SIGTERM did not stop the lists of the chain")
    lines = out.splitlines()
    expect(process.returncode == 128 + signal.SIGTERM and lines and lines[-1] == "Run stopped by SIGTERM",
           f"exit code {process.returncode}", out[-2000:], err)
    expect(len(lists_run(out)) < 10000, "every list of the chain ran after SIGTERM", out[-2000:])


def case_action(scratch):
    for action in (DEFAULT_ACTION, DEFAULT_ACTION.strip("{}").lower()):
        expect_run(scratch.run("-action:" + action, "Passing.qvp5"), 0,
                   present=["note the default list", "Value appended to variable : ORDER"],
                   absent=["greet", "extra list"],
                   last=succeeded(1))


def case_export(scratch):
    expect_run(scratch.run("-export:out.xml", "-export:out.txt", "-export:out.html", "Passing.qvp5"), 0,
               last=succeeded(2))
    ElementTree.parse(scratch.path("out.xml"))
    for name, text in (("out.xml", "greet"), ("out.txt", "greet"), ("out.html", "<html")):
        with open(scratch.path(name), encoding="utf-8", errors="replace") as exported:
            content = exported.read()
        expect(text in content, f"{name} does not hold '{text}'", content[:2000])
    # A failed run's log is exported too.
    expect_run(scratch.run("-export:failed.txt", "Failing.qvp5"), 1, last=failed("fail on purpose", 2, scratch.path("Failing.log5")))
    with open(scratch.path("failed.txt"), encoding="utf-8", errors="replace") as exported:
        expect("broken on purpose" in exported.read(), "the failure is not in the exported log")


def case_export_read_only(scratch):
    kept = scratch.path("kept.txt")
    with open(kept, "w", encoding="utf-8") as file:
        file.write("kept")
    os.chmod(kept, 0o444)
    # Refused before the run starts: the archive holds no build.
    expect_bad_input(scratch.run("-export:kept.txt", "Passing.qvp5"),
                     "cannot export the log to 'kept.txt': the file is read-only")
    expect(scratch.builds("Passing.qvp5") == 0, "the run started")
    with open(kept, encoding="utf-8") as file:
        expect(file.read() == "kept", "the read-only file was replaced")


def case_noarchive(scratch):
    expect_run(scratch.run("-noarchive", "Passing.qvp5"), 0, last=succeeded(2))
    expect(scratch.builds("Passing.qvp5") == 0, "-noarchive wrote a build")
    expect_run(scratch.run("Passing.qvp5"), 0, last=succeeded(2))
    expect(scratch.builds("Passing.qvp5") == 1, "the run without -noarchive wrote no build")
    expect_run(scratch.run("-noarchive", "Passing.qvp5"), 0, last=succeeded(2))
    # The log of a run kept out of the archive can still be exported.
    expect_run(scratch.run("-noarchive", "-export:only.txt", "Passing.qvp5"), 0, last=succeeded(2))
    with open(scratch.path("only.txt"), encoding="utf-8", errors="replace") as exported:
        expect("greet" in exported.read(), "the exported log misses the run")
    expect(scratch.builds("Passing.qvp5") == 1, "-noarchive added a build")
    leftovers = [name for name in os.listdir(scratch.home) if name.endswith(".log5")]
    expect(leftovers == [], "temporary logs were left behind", leftovers)


def case_archive_in_use(scratch):
    scratch.write_waiting_project("Waiting.qvp5")
    first = scratch.start("Waiting.qvp5")
    try:
        wait_for(lambda: os.path.exists(scratch.path("Waiting.qv5lck")), "the first run never opened its archive")
        returned, out, err = scratch.run("Waiting.qvp5")
        expect(returned == 1, f"exit code {returned}, expected 1", out, err)
        expect(err.startswith("kavlo-run: Unable to read log file: Log file is locked by another Quenvale "
                              f"instance: kavlo-run (process {first.pid}, opened "),
               "the error does not name the run holding the archive", err)
    finally:
        first.kill()
        first.wait()


def case_noarchive_killed(scratch):
    scratch.write_waiting_project("Waiting.qvp5")
    first = scratch.start("-noarchive", "-export:waiting.txt", "Waiting.qvp5")

    def temporary_logs():
        return sorted(name for name in os.listdir(scratch.home) if name.startswith("ZBTempLog-"))
    try:
        wait_for(lambda: any(name.endswith(".qv5lck") for name in temporary_logs()),
                 "the run never opened its temporary log")
    finally:
        first.kill()
        first.wait()
    expect(len(temporary_logs()) >= 2, "the killed run left no temporary log", temporary_logs())
    # The next run removes what the killed one left, and its own at its end.
    expect_run(scratch.run("-noarchive", "Passing.qvp5"), 0, last=succeeded(2))
    expect(temporary_logs() == [], "the killed run's temporary log stayed", temporary_logs())


def case_quiet(scratch):
    # Neither the messages nor the archive's line: the result alone.
    for arguments in (["-quiet", "-noarchive"], ["-quiet"]):
        returned, out, err = scratch.run(*arguments, "Passing.qvp5")
        expect(returned == 0 and without_time(out) == succeeded(2) + "\n", "-quiet printed more than the result",
               out, err)
    returned, out, err = scratch.run("-quiet", "-noarchive", "Failing.qvp5")
    lines = out.splitlines()
    expect(returned == 1 and len(lines) == 2 and "broken on purpose" in lines[0] and
           without_time(lines[1]) == failed("fail on purpose", 2, NO_LOG),
           "-quiet did not print just the error and result", out, err)


def case_terminal(scratch):
    returned, out = scratch.run_on_terminal("-noarchive", "Passing.qvp5")
    expect(returned == 0 and re.search(r"\x1b\[32mRun succeeded in [^\x1b]*\x1b\[0m\r\n$", out),
           "no colour on a terminal", repr(out))
    returned, out = scratch.run_on_terminal("-noarchive", "-nocolor", "Passing.qvp5")
    # A slow machine may show the progress line, which erases itself with
    # an escape sequence; no colour is set.
    expect(returned == 0 and "Run succeeded" in out and not re.search(r"\x1b\[[0-9;]*m", out),
           "colour despite -nocolor", repr(out))
    # A run longer than a second keeps a progress line below the messages,
    # erased before the result.
    with open(scratch.path("Slow.qvp5"), "w") as slow:
        slow.write('Project\nbegin\n  name = "Slow"\n  target\n  begin\n    name = Default\n    rootaction\n'
                   '    begin\n      action.delay\n      begin\n        description = "wait a while"\n'
                   '        delay = 1500\n      end\n    end\n  end\nend\n')
    returned, out = scratch.run_on_terminal("-noarchive", "-nocolor", "Slow.qvp5")
    # The progress line shows the run's time so far, whatever second a busy machine reaches.
    expect(returned == 0 and re.search(r"\[00:0\d\] 1 action  wait a while\r\x1b\[2K", out) and
           re.search(r"\r\x1b\[2KRun succeeded in [^\r\n]*: 1 action, 0 errors handled, 0 warnings\r\n$", out),
           "no progress line on a terminal", repr(out))


def case_damaged_archive(scratch):
    expect_run(scratch.run("Passing.qvp5"), 0, last=succeeded(2))
    # The pages after the first are overwritten, as a crash of the disk might.
    with open(scratch.path("Passing.log5"), "r+b") as archive:
        size = archive.seek(0, os.SEEK_END)
        archive.seek(4096)
        archive.write(bytes((0xA5 ^ offset) & 0xFF for offset in range(4096, size)))
    aside = scratch.path("Passing.1.log5")
    # Without a stack trace to show, the report shows no heading for one.
    out = expect_run(scratch.run("Passing.qvp5"), 0, present=["greet"], absent=["Stack trace"], last=succeeded(2))
    warnings = [line for line in out.splitlines() if line[9:16] == "warning"]
    expect(any("The log file Passing.log5 is corrupt." in line for line in warnings), "no warning of the damage", out)
    expect(any("The corrupt log file will be renamed to " + aside in line for line in warnings),
           "no warning naming the file set aside", out)
    expect(os.path.exists(aside), "the damaged archive was not set aside", os.listdir(scratch.folder))
    expect(scratch.builds("Passing.qvp5") == 1, "the new archive does not hold the run alone")
    expect_run(scratch.run("Passing.qvp5"), 0, absent=["corrupt"], last=succeeded(2))


def case_log_write_fails(scratch):
    # A run that logs a great deal, on an archive that can grow only a little.
    with open(scratch.path("Long.qvp5"), "w") as project:
        project.write('Project\nbegin\n  name = "Long"\n  target\n  begin\n    name = Default\n    rootaction\n'
                      '    begin\n      action.forloop\n      begin\n        description = "count"\n'
                      '        fromvalue = 1\n        tovalue = 1000\n        stepvalue = 1\n        zbvariable = N\n'
                      '        action.variable.set\n        begin\n          description = "note %N%"\n'
                      '          variablename = NOTE\n          newvalue = "note number %N% of the long run"\n'
                      '        end\n      end\n    end\n  end\nend\n')
    variables = ("N=0", "NOTE=")
    expect_run(scratch.run("-noarchive", "Long.qvp5", *variables), 0, last=succeeded(2001))
    incomplete = "the run's log is incomplete: it could not all be written to '" + scratch.path("Long.log5") + "'"
    out = expect_run(scratch.run("Long.qvp5", *variables, file_size_limit=128 * 1024), 1,
                     present=["note 1000"],
                     last=failed(incomplete, 2001, scratch.path("Long.log5")))
    expect(any(line[9:16] == "warning" and "An error occurred while running" in line for line in out.splitlines()),
           "the failed write was not reported", out)
    expect(any(line[9:14] == "error" and line.endswith(incomplete) for line in out.splitlines()),
           "no error line saying the log is incomplete", out)


def write_module_package(scratch, module):
    """A package folder whose package brings the test module (the actions it registers); the option
    that loads it."""
    folder = scratch.path("packages")
    os.mkdir(folder)
    shutil.copy(module, folder)
    with open(os.path.join(folder, "Tests.pkg"), "w") as package:
        package.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                      '<zbactionpackage name="Tests" author="" copyright="" zbversion="80">\n'
                      f'  <AssociatedMCX><![CDATA[{os.path.basename(module)}]]></AssociatedMCX>\n</zbactionpackage>\n')
    return "-packages:" + folder


def variables_project(scratch, name, variables, actions):
    """Writes a project of the given actions (project text) and variables (name, type, default or
    None); its file name."""
    definitions = "".join(
        f'  variable\n  begin\n    name = {variable}\n    variabletype = {kind}\n' +
        ("" if default is None else f'    defaultvalue = "{default}"\n') + '  end\n'
        for variable, kind, default in variables)
    with open(scratch.path(name), "w") as project:
        project.write(f'Project\nbegin\n  name = "Variables"\n  target\n  begin\n    name = Default\n'
                      f'    rootaction\n    begin\n{actions}    end\n  end\n{definitions}end\n')
    return name


def action_script(name, script, language, indent="        "):
    """An action's script of that name as project text, its block indented so (an action's own
    members by default)."""
    inner = indent + "  "
    lines = "".join(f"{inner}{line}\n" for line in script.split("\n"))
    return (f'{indent}action.script\n{indent}begin\n{inner}name = {name}\n'
            f'{inner}script >\n{inner}beginscript\n{lines}{inner}endscript\n'
            f'{inner}scriptlanguage = {language}\n{indent}end\n')


def set_variable(description, variable, value, script=None, language=None, event="BeforeAction"):
    """A Set Variable action as project text, with a script (before it, unless event names
    another) when given."""
    before = "" if script is None else action_script(event, script, language)
    return (f'      action.variable.set\n      begin\n        description = "{description}"\n'
            f'        newvalue = "{value}"\n        variablename = {variable}\n{before}      end\n')


def case_variables_without_default(scratch):
    # A typed variable without a default starts at its type's zero.
    variables = [("N", "btInteger", None), ("F", "btDouble", None), ("B", "btBoolean", None),
                 ("SEEN", "btString", None)]
    project = variables_project(scratch, "Zeros.qvp5", variables, set_variable("show", "SEEN", "%N% %F% %B%"))
    expect_run(scratch.run("-noarchive", project), 0, present=["Variable SEEN set to: 0 0 False"],
               last=succeeded(1))
    # A default its variable does not take is refused before the run, naming the file and the variable.
    project = variables_project(scratch, "BadDefault.qvp5", [("N", "btInteger", "many")],
                                set_variable("show", "N", "1"))
    expect_bad_input(scratch.run(project),
                     "the project 'BadDefault.qvp5' does not load: Variable N Is of Type Integer "
                     "Failed to set the value : Could not convert variant of type (UnicodeString) into type (Int64)")
    expect(scratch.builds(project) == 0, "a project that does not load ran")


def case_script_text_beyond_basic_plane(scratch):
    """A character beyond U+FFFF that a JavaScript script writes, as a literal or an escaped
    pair, reaches the log, the exports and the variables as UTF-8; one a variable holds reaches
    the script as JavaScript counts it."""
    smile = "\U0001F600"
    script = (f"Action.SendLogMessage('literal {smile} escaped \\uD83D\\uDE00 counted ' + ZBVariables.SMILE.length);\n"
              "ZBVariables.BACK = 'set \\uD83D\\uDE00';")
    project = variables_project(scratch, "Smile.qvp5", [("SMILE", "btString", smile), ("BACK", "btString", None),
                                                                ("SEEN", "btString", None)],
                                set_variable("from script", "SEEN", "%BACK% %SMILE%", script, "JavaScript") +
                                set_variable("back in the host", "BACK", "%BACK%!"))
    printed = [f"literal {smile} escaped {smile} counted 2", f"Variable SEEN set to: set {smile} {smile}",
               f"Variable BACK set to: set {smile}!"]
    expect_run(scratch.run("-export:smile.txt", project), 0, present=printed, last=succeeded(2))
    with open(scratch.path("smile.txt"), encoding="utf-8-sig") as export:
        exported = export.read()
    for text in printed:
        expect(text in exported, f"'{text}' not exported", exported)


def case_many_variables(scratch):
    # A project of many variables: each found by name in any case, reset after
    # what its default refers to (A reads Z), and a password masked wherever
    # a value reads it.
    secret = "Many-pw-42"
    variables = ([(f"V{index}", "btString", f"v{index}") for index in range(3000)] +
                 [("A", "btString", "%z%-a"), ("Z", "btString", "z"), ("PW", "btPassword", secret),
                  ("SEEN", "btString", None)])
    actions = (set_variable("show", "seen", "%A% %v1500% %V2999%") + set_variable("copy", "V7", "%PW%") +
               set_variable("read", "SEEN", "%V7%"))
    project = variables_project(scratch, "Many.qvp5", variables, actions)
    out = expect_run(scratch.run("-noarchive", project), 0,
                     present=["Variable seen set to: z-a v1500 v2999", "Variable V7 set to: ****",
                              "not a password variable", "Variable SEEN set to: *****"],
                     last=succeeded(3, warnings=1))
    expect(secret not in out, "the password reached the console", out)


def case_large_project_ends_whole(scratch):
    # After the last report of a large run the process ends: the archive
    # holds every action, its files are closed (no journal or holder left),
    # an exported log is whole, and a temporary log is gone.
    count = 3000
    actions = "".join(set_variable(f"step {index}", "V", str(index)) for index in range(count))
    project = variables_project(scratch, "Large.qvp5", [("V", "btString", "")], actions)
    expect_run(scratch.run("-export:large.txt", project), 0, present=[f"Variable V set to: {count - 1}"],
               last=succeeded(count))
    failing = variables_project(scratch, "LargeFailing.qvp5", [("V", "btString", "")],
                                actions + set_variable("late failure", "V", "x", "x = 1\ny = x / 0", "VBScript"))
    expect_run(scratch.run(failing), 1, present=["Division by zero"],
               last=failed("late failure", count + 1, scratch.path("LargeFailing.log5")))
    expect_run(scratch.run("-noarchive", "-export:temporary.txt", project), 0, last=succeeded(count))
    for name in ("Large", "LargeFailing"):
        end_time, stopped = scratch.last_build(name + ".qvp5")
        expect(end_time and not stopped, f"{name}.log5 does not hold the run's end", end_time, stopped)
        archive = sqlite3.connect(scratch.path(name + ".log5"))
        try:
            logged = archive.execute(f'SELECT COUNT(*) FROM "{name}" WHERE ItemName LIKE \'step %\' '
                                     'AND EndTime IS NOT NULL').fetchone()[0]
        finally:
            archive.close()
        expect(logged == count, f"{name}.log5 holds {logged} of the {count} steps")
    for name in ("large.txt", "temporary.txt"):
        with open(scratch.path(name), encoding="utf-8", errors="replace") as exported:
            expect(f"step {count - 1}" in exported.read(), f"{name} misses the last action")
    expected = {"Large.qvp5", "Large.log5", "LargeFailing.qvp5", "LargeFailing.log5", "large.txt", "temporary.txt"}
    left = {name for name in os.listdir(scratch.folder) if name.startswith(("Large", "large", "temporary"))}
    expect(left == expected, "the runs left other files", sorted(left - expected), sorted(expected - left))
    temporary = [name for name in os.listdir(scratch.home) if name.startswith("ZBTempLog-")]
    expect(temporary == [], "the temporary log stayed", temporary)


def case_python_loaded_on_first_use(scratch):
    # A run without Python never loads its library; a Python script loads it
    # and runs with the interpreter's extension modules.
    scratch.environment["LD_DEBUG"] = "files"
    returned, out, err = scratch.run("-noarchive", "Passing.qvp5")
    expect_run((returned, out, ""), 0, last=succeeded(2))
    expect("libpython" not in err, "a run without Python loaded its library", err[-3000:])
    script = "import decimal, json\nprint(json.dumps([str(decimal.Decimal(1) / 8)]))"
    project = variables_project(scratch, "Python.qvp5", [("V", "btString", "")],
                                set_variable("scripted", "V", "x", script, "Python"))
    returned, out, err = scratch.run("-noarchive", project)
    expect_run((returned, out, ""), 0, present=['["0.125"]'], last=succeeded(1))
    expect("libpython" in err, "the Python library was not loaded", err[-3000:])


def case_python_isolated_from_environment(scratch):
    # The embedded interpreter takes nothing from the process's Python set-up: no PYTHON*
    # variable, no path file beside the first python3 on PATH or in the current folder, no
    # current folder on its path.
    planted = scratch.path("planted")
    os.makedirs(planted)
    with open(os.path.join(planted, "python3"), "w") as program:
        program.write("#!/bin/sh\n")
    os.chmod(os.path.join(planted, "python3"), 0o755)
    for folder in (planted, scratch.folder):
        with open(os.path.join(folder, "python3._pth"), "w") as path_file:
            path_file.write(folder + "\n")
        with open(os.path.join(folder, "plantedmodule.py"), "w") as module:
            module.write('print("planted code ran")\n')
    scratch.environment.update(PATH=planted + os.pathsep + scratch.environment.get("PATH", ""),
                               PYTHONHOME="/nonexistent", PYTHONPATH=planted, PYTHONSTARTUP=planted,
                               PYTHONNOUSERSITE="", PYTHONSAFEPATH="")
    script = ("import json, sys\ntry:\n    import plantedmodule\nexcept ImportError:\n    pass\n"
              f"print('planted on the path: ' + json.dumps([p for p in sys.path if p in ('', '.') or "
              f"p.startswith({scratch.folder!r})]))")
    project = variables_project(scratch, "Isolated.qvp5", [("V", "btString", "")],
                                set_variable("python", "V", "x", script, "Python"))
    expect_run(scratch.run("-noarchive", project), 0, present=["planted on the path: []"],
               absent=["planted code ran"], last=succeeded(1))


def expect_python_cannot_start(scratch, name, error):
    """Runs a project whose Python scripts cannot start: each fails with the error, the other
    actions run, and the run's end is exported and archived."""
    actions = (set_variable("plain", "V", "x") + '      action.try\n      begin\n'
               + set_variable("python", "V", "y", "a = 1", "Python") + '      end\n      action.catch\n      begin\n'
               '      end\n      action.end\n      begin\n      end\n'
               + set_variable("python again", "V", "z", "a = 1", "Python"))
    project = variables_project(scratch, name + ".qvp5", [("V", "btString", "")], actions)
    out = expect_run(scratch.run(f"-export:{name}.txt", project), 1, present=["Variable V set to: x", error],
                     last=failed("python again", 6, scratch.path(name + ".log5"), handled=1))
    expect(out.count(error) == 2, "not each Python script failed", out)
    expect(os.path.exists(scratch.path(name + ".txt")), "the run's log was not exported", out)
    end_time, stopped = scratch.last_build(project)
    expect(end_time is not None and stopped == 0, "the archive holds no end of the run", end_time, stopped)


def python_version(library):
    """The Python version of a library file ("3.11" for libpython3.11.so.1.0)."""
    return re.match(r"libpython(\d+\.\d+)", os.path.basename(library)).group(1)


def case_python_runtime_broken(scratch):
    # A Python library whose standard library is broken fails each Python script with an error
    # naming it; the process, the other actions and the run's end are not touched.
    script = "ZBVariables.V = [line.split()[-1] for line in open('/proc/self/maps') if '/libpython' in line][0]"
    project = variables_project(scratch, "Library.qvp5", [("V", "btString", "")],
                                set_variable("find", "V", "%V%", script, "Python"))
    found = re.search(r"Variable V set to: (\S+)", expect_run(scratch.run("-noarchive", project), 0, last=succeeded(1)))
    real_library = found.group(1)
    version = python_version(real_library)
    library = scratch.path(os.path.join("lib", os.path.basename(real_library)))
    os.makedirs(scratch.path(os.path.join("lib", "python" + version)))
    with open(scratch.path(os.path.join("lib", "python" + version, "os.py")), "w") as broken:
        broken.write('raise ImportError("broken on purpose")\n')
    shutil.copy(real_library, library)
    scratch.environment["LD_LIBRARY_PATH"] = scratch.path("lib")
    scratch.environment["PYTHONHOME"] = "/nonexistent"
    expect_python_cannot_start(scratch, "Broken", "The Python runtime " + library + " could not be started: ")


def set_script_options(scratch, python_library_dir):
    """Writes the user's script options (the scratch home stands for ~/.config)."""
    folder = os.path.join(scratch.home, "Quenvale5")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "Quenvale5.ini"), "w") as options:
        options.write(f"[Scripting]\r\nPythonLibraryDir={python_library_dir}\r\n")


def embedded_python(scratch, name):
    """(library, prefix, module path) of the Python runtime a script of a run sees; the library as
    the process mapped it (its real path)."""
    script = ("import json, sys\n"
              "library = [line.split()[-1] for line in open('/proc/self/maps') if '/libpython' in line][0]\n"
              "print('runtime: ' + json.dumps([library, sys.prefix, sys.path]))")
    project = variables_project(scratch, name, [("V", "btString", "")], set_variable("probe", "V", "x", script, "Python"))
    out = expect_run(scratch.run("-noarchive", project), 0, last=succeeded(1))
    found = re.search(r" runtime: (\[.*\])$", out, re.MULTILINE)
    expect(found, "the script printed no runtime", out)
    return json.loads(found.group(1))


def installed_python(library):
    """[prefix, module path] of the python3 program installed with the library, run isolated (no
    PYTHON* variables, user site or current folder), as the engine starts its interpreter."""
    version = python_version(library)
    probe = ("import json, os, sys, sysconfig\n"
             "library = os.path.join(sysconfig.get_config_var('LIBDIR') or '', "
             "sysconfig.get_config_var('INSTSONAME') or '')\n"
             "print(json.dumps([os.path.realpath(library), sys.prefix, sys.path]))")
    folders = os.environ.get("PATH", "").split(os.pathsep) + ["/usr/bin", "/usr/local/bin"]
    for program in dict.fromkeys(os.path.join(folder, "python" + version) for folder in folders if folder):
        if not os.access(program, os.X_OK):
            continue
        done = subprocess.run([program, "-I", "-c", probe], capture_output=True, text=True)
        if done.returncode == 0:
            found, prefix, path = json.loads(done.stdout)
            if found == os.path.realpath(library):
                return [prefix, path]
    raise Failure(f"no python{version} installed with {library} to compare with")


def case_python_sees_system_packages(scratch):
    # The embedded interpreter's home is the prefix above the library's real path, so its prefix
    # and module path (the system-wide site folders with them) are those of the python3
    # installed with the library, also when the loader finds the library through a linked
    # folder (as /lib linked to /usr/lib).
    library, *runtime = embedded_python(scratch, "Runtime.qvp5")
    expected = installed_python(library)
    expect(runtime == expected, "the embedded runtime differs from python3's", runtime, expected)
    os.symlink(os.path.dirname(library), scratch.path("linked"))
    scratch.environment["LD_LIBRARY_PATH"] = scratch.path("linked")
    _, *linked = embedded_python(scratch, "Linked.qvp5")
    expect(linked == expected, "through a linked folder the runtime differs from python3's", linked, expected)


def case_python_library_option(scratch):
    # The PythonLibraryDir script option names the Python runtime scripts start: the folder of
    # its library (here through a link: the home is found above the library's real path), or a
    # Python installed in a folder, which becomes the interpreter's home.
    library, *_ = embedded_python(scratch, "Default.qvp5")
    expected = installed_python(library)
    os.symlink(os.path.dirname(library), scratch.path("linked"))
    set_script_options(scratch, scratch.path("linked"))
    _, *linked = embedded_python(scratch, "Linked.qvp5")
    expect(linked == expected, "the library's folder gives another runtime than python3's", linked, expected)
    version = python_version(library)
    home = scratch.path("installed")
    os.makedirs(os.path.join(home, "lib"))
    os.symlink(os.path.join(expected[0], "lib", "python" + version), os.path.join(home, "lib", "python" + version))
    set_script_options(scratch, home)
    _, prefix, path = embedded_python(scratch, "Home.qvp5")
    expect(prefix == os.path.realpath(home), "the option's installation is not the home", prefix)
    expect(os.path.join(prefix, "lib", "python" + version) in path, "the home's standard library is not on the path",
           path)
    # The folder of the standard library (where os.py lies), itself and through a link: the
    # installation it belongs to.
    standard_library = os.path.join(expected[0], "lib", "python" + version)
    os.symlink(standard_library, scratch.path("stdlib"))
    for number, folder in enumerate([standard_library, scratch.path("stdlib")]):
        set_script_options(scratch, folder)
        _, *runtime = embedded_python(scratch, f"StandardLibrary{number}.qvp5")
        expect(runtime == expected, f"the standard library {folder} gives another runtime than python3's", runtime,
               expected)


def case_python_library_option_wrong(scratch):
    # A PythonLibraryDir script option that names no Python runtime fails each Python script with
    # an error naming it and why; the other actions and the run's end are not touched.
    os.makedirs(scratch.path("empty"))
    os.makedirs(scratch.path("loose"))
    with open(scratch.path(os.path.join("loose", "os.py")), "w"):
        pass
    cases = [(scratch.path("missing"), "PythonLibraryDir names no such file or folder"),
             (scratch.path("empty"), "PythonLibraryDir names a folder that holds neither libpython"),
             (scratch.path("loose"), "PythonLibraryDir names a standard library that is not the lib/python"),
             ("lib/python", "PythonLibraryDir is not an absolute path")]
    for number, (python_library_dir, why) in enumerate(cases):
        set_script_options(scratch, python_library_dir)
        expect_python_cannot_start(scratch, f"Option{number}",
                                   f"The Python runtime {python_library_dir} could not be started: {why}")


def case_text_with_lone_surrogate(scratch):
    # A text holding a surrogate without its partner is logged with U+FFFD in its place.
    cases = [
        ("JavaScript", 'Action.SendLogMessage("a\\ud800b");'),
        ("Python", 'Action.SendLogMessage("a\\ud800b")\nprint("a\\udfffb")'),
    ]
    for language, script in cases:
        project = variables_project(scratch, f"Surrogate{language}.qvp5", [("V", "btString", "")],
                                    set_variable("logged", "V", "x", script, language))
        out = expect_run(scratch.run("-noarchive", project), 0, last=succeeded(1))
        texts = [LINE.match(line).group(3) for line in out.splitlines()[:-1]]
        expected = 2 if language == "Python" else 1
        expect(texts.count("a\ufffdb") == expected, f"{language}: the text is not logged with U+FFFD", out)


def forget_credential(description, application):
    """A Windows Cred Manager Delete action as project text."""
    return (f'      action.windows.cred.delete\n      begin\n        description = "{description}"\n'
            f'        application = "{application}"\n      end\n')


def case_secret_library_loaded_on_first_use(scratch):
    # A run without credential actions never loads the Secret Service library nor the GLib
    # it is built on; a credential action loads it.
    scratch.environment["LD_DEBUG"] = "files"
    returned, out, err = scratch.run("-noarchive", "Passing.qvp5")
    expect_run((returned, out, ""), 0, last=succeeded(2))
    for library in ("libsecret", "libglib"):
        expect(library not in err, f"a run without credentials loaded {library}", err[-3000:])
    # No session bus: the store is reached and fails as it does without a Secret Service.
    scratch.environment["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + scratch.path("no-bus")
    project = variables_project(scratch, "Forget.qvp5", [], forget_credential("forget", "kv-e2e"))
    returned, out, err = scratch.run("-noarchive", project)
    expect_run((returned, out, ""), 1, present=["The credential store could not delete the credential: "],
               last=failed("forget", 1, NO_LOG))
    expect("libsecret-1.so.0" in err, "the credential action did not load the Secret Service library", err[-3000:])


class SilentBus:
    """A session bus that takes connections and never answers, for as long as it is open.
    Its socket lies in a folder of its own under /tmp: a socket path must stay short."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="kv-bus-", dir="/tmp")
        self.path = os.path.join(self.folder, "bus")
        self.server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.server.bind(self.path)
        self.server.listen()
        self.held = []
        threading.Thread(target=self.hold, daemon=True).start()

    def hold(self):
        try:
            while True:
                self.held.append(self.server.accept()[0])
        except OSError:
            pass

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.server.close()
        for connection in self.held:
            connection.close()
        shutil.rmtree(self.folder, ignore_errors=True)


def case_secret_service_never_answers(scratch):
    # A credential action on a bus that never answers fails after its time limit, naming why,
    # and the run goes on to its end; a signal stops it at once.
    with SilentBus() as bus:
        scratch.environment["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + bus.path
        project = variables_project(scratch, "Silent.qvp5", [], forget_credential("forget", "kv-e2e"))
        expect_run(scratch.run("-noarchive", project), 1,
                   present=["The credential store could not delete the credential: "
                            "the Secret Service did not answer within 25 s"], last=failed("forget", 1, NO_LOG))
        project = variables_project(scratch, "Spin.qvp5", [], forget_credential("spin", "kv-e2e"))
        result = scratch.run_signalled([signal.SIGINT], project)
        expect("did not answer within" not in result[1], "the stopped credential action went on waiting",
               result[1])
        expect_run(result, 128 + signal.SIGINT, present=["Stopping the run"], last="Run stopped by SIGINT")
        end_time, stopped = scratch.last_build(project)
        expect(end_time is not None and stopped == 1, "the archive holds no stopped end of the run", end_time, stopped)


def loaded_library(name):
    """The path of the library this process has loaded whose file name starts with name."""
    with open("/proc/self/maps") as maps:
        paths = {line.split()[-1] for line in maps if "/" + name in line}
    expect(paths, f"{name} is not loaded")
    return paths.pop()


def case_secret_library_missing(scratch):
    # Where the Secret Service library found is not the library, only credential actions
    # fail, naming it and why.
    os.makedirs(scratch.path("lib"))
    scratch.environment["LD_LIBRARY_PATH"] = scratch.path("lib")
    planted = scratch.path(os.path.join("lib", "libsecret-1.so.0"))
    text = scratch.path("not-a-library")
    with open(text, "w") as file:
        file.write("not a library\n")
    actions = set_variable("plain", "V", "x") + forget_credential("forget", "kv-e2e") + set_variable("after", "V", "y")
    project = variables_project(scratch, "Forget.qvp5", [("V", "btString", "")], actions)
    for source, reason in ((text, planted + ": file too short"),
                           (loaded_library("libz.so"), "it has no secret_password_clear_finish")):
        shutil.copy(source, planted)
        expect_run(scratch.run("-noarchive", project), 1,
                   present=["Variable V set to: x",
                            "The Secret Service library libsecret-1.so.0 could not be loaded: " + reason],
                   last=failed("forget", 2, NO_LOG))


def case_libraries_not_from_run_folder(scratch):
    # Files named like the libraries the runner loads, in the folder it runs
    # in and where the loader would look below it, are never loaded.
    names = ["libmimalloc.so.2", "libKavlo.Core.so", "libKavlo.Platform.so", "libz.so.1", "libsqlite3.so.0",
             "libxml2.so.2", "libstdc++.so.6"]
    for folder in ["", "x86_64", "tls", os.path.join("glibc-hwcaps", "x86-64-v2")]:
        os.makedirs(scratch.path(folder), exist_ok=True)
        for name in names:
            with open(os.path.join(scratch.path(folder), name), "w") as planted:
                planted.write("not a library\n")
    expect_run(scratch.run("-noarchive", "Passing.qvp5"), 0, last=succeeded(2))


def case_script_sets_refused_value(scratch):
    # Each language's error names the variable that refused the text and why.
    refused = "Variable N Is of Type Integer"
    reason = "Could not convert variant of type (UnicodeString) into type (Int64)"
    for language, script in (("JavaScript", 'ZBVariables.N = "many";'), ("VBScript", 'ZBVariables.N = "many"'),
                             ("Python", 'ZBVariables.N = "many"')):
        project = variables_project(scratch, f"Refused{language}.qvp5", [("N", "btInteger", "1")],
                                    set_variable("scripted", "N", "2", script, language))
        out = expect_run(scratch.run("-noarchive", project), 1, present=[refused, reason],
                         absent=["OLE error", "Unknown runtime error"], last=failed("scripted", 1, NO_LOG))
        expect(any(line[9:14] == "error" and refused in line for line in out.splitlines()),
               f"{language}: the variable is not named in an error", out)


def case_log_history_count(scratch):
    # The archive keeps as many runs as the LogHistoryCount option says (in
    # the machine's options: the scratch home stands for /etc/xdg).
    folder = os.path.join(scratch.home, "Kavlo", "Quenvale5")
    os.makedirs(folder)
    with open(os.path.join(folder, "Quenvale5.ini"), "w") as options:
        options.write("[Quenvale\\Logging]\r\nLogHistoryCount=3\r\n")
    for _ in range(5):
        expect_run(scratch.run("Passing.qvp5"), 0, last=succeeded(2))
    kept = scratch.builds("Passing.qvp5", kept_only=True)
    expect(kept == 3, f"the archive keeps {kept} runs, not 3")


def case_loop_title_in_exports(scratch):
    # The exports show a loop's title as the console does, its variables expanded.
    loop = ('      action.forloop\n      begin\n        description = "Count to %LAST%"\n'
            '        fromvalue = 1\n        tovalue = 2\n        stepvalue = 1\n        zbvariable = I\n'
            + set_variable("note %I%", "SEEN", "%I%") + '      end\n')
    project = variables_project(scratch, "Loop.qvp5", [("LAST", "btString", "2"), ("I", "btInteger", "0"),
                                                      ("SEEN", "btString", None)], loop)
    expect_run(scratch.run("-export:loop.txt", "-export:loop.xml", project), 0, present=["Count to 2"],
               last=succeeded(5))
    for name in ("loop.txt", "loop.xml"):
        with open(scratch.path(name), encoding="utf-8", errors="replace") as exported:
            content = exported.read()
        expect("Count to 2  [ I = 1 ]" in content, f"{name} does not show the expanded title", content[:3000])
        expect("%LAST%" not in content, f"{name} shows the title unexpanded", content[:3000])


def case_failing_condition(scratch):
    # A condition that fails names its action as the run's failure, and
    # its error is logged once.
    for language, error in [("JavaScript", "ReferenceError"), ("Python", "NameError")]:
        condition = ('        action.script\n        begin\n          name = Condition\n'
                     '          script >\n          beginscript\n          noSuchFunction()\n          endscript\n'
                     f'          scriptlanguage = {language}\n        end\n')
        guarded = set_variable("guarded", "SEEN", "x").replace("      end\n", condition + "      end\n", 1)
        project = variables_project(scratch, f"Condition{language}.qvp5", [("SEEN", "btString", None)], guarded)
        out = expect_run(scratch.run("-noarchive", project), 1,
                         present=[f"Error In Execute Condition ({language}) guarded", error],
                         last=failed("guarded", 1, NO_LOG))
        logged = [line for line in out.splitlines() if error in line]
        expect(len(logged) == 1, f"{language}: the error was logged {len(logged)} times", out)


def case_python_condition_truth(scratch):
    # A Python condition decides by Python's truth rules; the texts True and False keep their word.
    conditions = [("[]", False), ("[0]", True), ("''", False), ("'abc'", True), ("'False'", False), ("{}", False)]
    body = "".join(set_variable(f"when {text}", "SEEN", f"ran {number}", text, "Python", "Condition")
                   for number, (text, _) in enumerate(conditions))
    project = variables_project(scratch, "Truth.qvp5", [("SEEN", "btString", None)], body)
    out = expect_run(scratch.run("-noarchive", project), 0, absent=["Could not convert"],
                     last=succeeded(sum(runs for _, runs in conditions)))
    for number, (text, runs) in enumerate(conditions):
        expect((f"Variable SEEN set to: ran {number}" in out) == runs, f"the condition {text} did not decide {runs}",
               out)


def case_vbscript_dates_and_error_numbers(scratch):
    # English long and medium dates read as dates; status codes a script
    # raises become the language's own error numbers.
    script = ('For Each t In Array("March 5, 2024", "Mar 5, 2024", "5 March 2024", "Tuesday, March 5, 2024")\n'
              '  s = s & Year(DateValue(t)) & "-" & Month(CDate(t)) & "-" & Day(t) & " "\n'
              'Next\n'
              'On Error Resume Next\n'
              'For Each c In Array(&H80020001, &H8002802F, &H80028CA3, &H80030020, &H800300FC, &H80030101)\n'
              '  Err.Raise c\n'
              '  s = s & Err.Number & " "\n'
              '  Err.Clear\n'
              'Next\n'
              'ZBVariables.SEEN = s')
    project = variables_project(scratch, "Dates.qvp5", [("SEEN", "btString", None)],
                                set_variable("dates", "SEEN", "%SEEN%", script, "VBScript"))
    expect_run(scratch.run("-noarchive", project), 0,
               present=["Variable SEEN set to: " + "2024-3-5 " * 4 + "438 453 322 75 53 70"], last=succeeded(1))


def case_vbscript_condition_unknown_function(scratch):
    # A VBScript condition that calls a function nobody defined fails its action, with
    # arguments or without.
    for number, call in enumerate(["NoSuchFunction()", "NoSuchFunction(1)"]):
        condition = ('        action.script\n        begin\n          name = Condition\n'
                     f'          script >\n          beginscript\n          {call}\n          endscript\n'
                     '          scriptlanguage = VBScript\n        end\n')
        guarded = set_variable("guarded", "SEEN", "x").replace("      end\n", condition + "      end\n", 1)
        project = variables_project(scratch, f"Condition{number}.qvp5", [("SEEN", "btString", None)], guarded)
        expect_run(scratch.run("-noarchive", project), 1,
                   present=["Error In Execute Condition (VBScript) guarded", "Type mismatch"],
                   absent=["Variable SEEN set to"], last=failed("guarded", 1, NO_LOG))


def case_caught_errors_line_breaks(scratch):
    # The errors a Catch hands its variable end every line in CR LF.
    count = ('text = ZBVariables.CAUGHT\nrest = text.replace("\\r\\n", "")\n'
             'ZBVariables.SEEN = "bare " + str(rest.count("\\n") + rest.count("\\r")) + " crlf " + '
             'str(text.count("\\r\\n"))')
    body = ('      action.try\n      begin\n'
            + set_variable("scripted", "SEEN", "x", "var a = 1;\nnoSuchFunction();", "JavaScript")
            + '      end\n      action.catch\n      begin\n        errorsvariablename = CAUGHT\n      end\n'
            '      action.end\n      begin\n      end\n'
            + set_variable("count", "SEEN", "%SEEN%", count, "Python"))
    project = variables_project(scratch, "Caught.qvp5", [("SEEN", "btString", None), ("CAUGHT", "btString", None)],
                                body)
    out = expect_run(scratch.run("-noarchive", project), 0, last=succeeded(5, handled=1))
    expect(re.search(r"Variable SEEN set to: bare 0 crlf [1-9]", out), "the caught errors mix line breaks", out)


def case_script_changes_current_folder(scratch):
    # SetCurrentDir moves the whole process and answers whether it did; a
    # folder that is not there leaves it where it was.
    folder = scratch.path("moved")
    os.makedirs(folder)
    open(os.path.join(folder, "marker.txt"), "w").close()
    missing = scratch.path("missing")
    scripts = {
        "JavaScript": (f'var moved = SetCurrentDir("{folder}");\nvar missing = SetCurrentDir("{missing}");\n'
                       'ZBVariables.SEEN = "moved " + moved + ", missing " + missing + ", in " + GetCurrentDir() +\n'
                       '  ", marker " + FileExists("marker.txt");', "true", "false"),
        "VBScript": (f'moved = SetCurrentDir("{folder}")\nmissing = SetCurrentDir("{missing}")\n'
                     'ZBVariables.SEEN = "moved " & moved & ", missing " & missing & ", in " & GetCurrentDir() & '
                     '", marker " & FileExists("marker.txt")', "True", "False"),
    }
    for language, (script, true, false) in scripts.items():
        project = variables_project(scratch, f"Folder{language}.qvp5", [("SEEN", "btString", None)],
                                    set_variable("move", "SEEN", "%SEEN%", script, language))
        expect_run(scratch.run("-noarchive", project), 0,
                   present=[f"Variable SEEN set to: moved {true}, missing {false}, in {folder}, marker {true}"],
                   last=succeeded(1))


# Before scripts that never end, one per language.
SPINNING_SCRIPTS = {
    "JavaScript": ["while (true) {}"],
    "VBScript": ["Do", "Loop"],
    "Python": ["while True:", "    pass"],
}


def spinning_project(scratch, language, script_lines):
    """A project whose action "spin" runs the script before it, then "after"."""
    file_name = f"Spin{language}.qvp5"
    script = "".join(f"            {line}\n" for line in script_lines)
    with open(scratch.path(file_name), "w") as project:
        project.write(
            f'Project\nbegin\n  name = "Spin {language}"\n  target\n  begin\n    name = Default\n'
            '    rootaction\n    begin\n      action.variable.set\n      begin\n        description = "spin"\n'
            '        newvalue = "spun"\n        variablename = SEEN\n        action.script\n        begin\n'
            '          name = BeforeAction\n          script >\n          beginscript\n'
            f'{script}          endscript\n          scriptlanguage = {language}\n        end\n      end\n'
            '      action.variable.set\n      begin\n        description = "after"\n        newvalue = "after"\n'
            '        variablename = SEEN\n      end\n    end\n  end\n  variable\n  begin\n    name = SEEN\n'
            '    variabletype = btString\n  end\nend\n')
    return file_name


def stopping_signal(result):
    """The signal the last line names, which the exit code must be: two signals pending together
    are taken in no set order (a busy machine lets both wait), so either may end the run."""
    returned, out, err = result
    lines = out.splitlines()
    for number in (signal.SIGINT, signal.SIGTERM):
        if lines and lines[-1] == f"Run stopped by {signal.Signals(number).name}" and returned == 128 + number:
            return number
    raise Failure(f"exit code {returned} and the last line name no one signal that stopped the run", out, err)


def expect_stopped_run(scratch, project, result, number):
    name = signal.Signals(number).name
    expect_run(result, 128 + number, present=["Stopping the run"], absent=["Variable SEEN set to"],
               last=f"Run stopped by {name}")
    end_time, stopped = scratch.last_build(project)
    expect(end_time is not None and stopped == 1, "the archive holds no stopped end of the run", end_time, stopped)


def case_stop_run_in_a_branch(scratch):
    """A Stop Run in one branch of an ASync Action Group ends that branch only: the branch
    beside it runs to its end and the queued one still starts; then the run stops with the
    Stop Run's result, before the action after the group."""
    branches = (
        '      action.group.parallel\n      begin\n        description = "side by side"\n'
        '        limitthreads = true\n        maxthreads = 2\n'
        '        action.build.stop\n        begin\n          description = "stop the run"\n'
        '          buildresult = false\n        end\n'
        '        action.group\n        begin\n          description = "clean up"\n'
        '          action.delay\n          begin\n            description = "wait a moment"\n'
        '            delay = 1000\n          end\n'
        '  ' + set_variable("note the clean-up", "CLEANED", "yes").replace("\n      ", "\n        ") +
        '        end\n'
        '  ' + set_variable("upload", "UPLOADED", "yes").replace("\n      ", "\n        ") +
        '      end\n')
    project = variables_project(scratch, "StopBranch.qvp5", [("CLEANED", "btString", None),
                                                             ("UPLOADED", "btString", None)],
                                branches + set_variable("after the group", "CLEANED", "after"))
    out = expect_run(scratch.run(project), 1,
                     present=["Run Stopped", "[clean up] Variable CLEANED set to: yes",
                              "[upload] Variable UPLOADED set to: yes"],
                     absent=["Variable CLEANED set to: after"])
    expect(out.index("Run Stopped") < out.index("Variable CLEANED set to: yes"),
           "the clean-up did not go on after the stop", out)
    end_time, stopped = scratch.last_build(project)
    expect(end_time is not None and stopped == 1, "the archive holds no stopped end of the run", end_time, stopped)


def case_stop_by_signal(scratch):
    # A script that never ends stops at the first SIGINT or SIGTERM, in every language.
    for language, lines in SPINNING_SCRIPTS.items():
        project = spinning_project(scratch, language, lines)
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            result = scratch.run_signalled([number], project)
            expect_stopped_run(scratch, project, result, number)


def leftover_scripts(marker):
    """Per language, a script that leaves behind code (a finalizer, a Class_Terminate, a __del__)
    that creates the marker file as its engine drops it, then never returns."""
    return {
        "JavaScript": ["leftover = {};", "Duktape.fin(leftover, function () {",
                       f'  new ActiveXObject("Scripting.FileSystemObject").CreateTextFile("{marker}").Close();',
                       "  while (true) {}", "});"],
        "VBScript": ['ExecuteGlobal "Class Stuck : Sub Class_Terminate : CreateObject(""Scripting.FileSystemObject"")'
                     f'.CreateTextFile(""{marker}"").Close : Do : Loop : End Sub : End Class"',
                     'ExecuteGlobal "Dim leftover : Set leftover = New Stuck"'],
        "Python": ["class Stuck:", "    def __del__(self):", f"        open({marker!r}, 'w').close()",
                   "        while True:", "            pass", "leftover = Stuck()"],
    }


def case_stop_ends_what_a_script_left(scratch):
    # Code a script leaves behind runs as its engine drops it, and the first SIGINT stops it as it
    # stops the script.
    marker = scratch.path("leftover ran")
    for language, lines in leftover_scripts(marker).items():
        with contextlib.suppress(FileNotFoundError):
            os.remove(marker)
        project = spinning_project(scratch, language, lines)
        result = scratch.run_signalled_when(lambda process, err: os.path.exists(marker), [signal.SIGINT], project)
        expect_run(result, 130, present=["Stopping the run"], last="Run stopped by SIGINT")


def case_no_script_code_after_the_run(scratch):
    # A finalizer left in a cycle, which only the interpreter's end would run, never runs after the
    # run: the runner ends after its last line and the finalizer writes nothing.
    marker = scratch.path("finalized after the run")
    project = spinning_project(scratch, "JavaScript", [
        "var leftover = {};", "leftover.self = leftover;", "Duktape.fin(leftover, function () {",
        f'  new ActiveXObject("Scripting.FileSystemObject").CreateTextFile("{marker}").Close();',
        "  while (true) {}", "});"])
    process = scratch.start(project)
    try:
        out, err = process.communicate(timeout=120)
    except subprocess.TimeoutExpired:
        process.send_signal(signal.SIGINT)
        with contextlib.suppress(subprocess.TimeoutExpired):
            process.communicate(timeout=10)
        process.kill()
        out, err = process.communicate()
        raise Failure("the runner did not end after its last line", out, err)
    expect_run((process.returncode, out, err), 0, present=["Run succeeded"])
    expect(not os.path.exists(marker), "a finalizer ran after the run", out)


def case_stop_as_the_run_starts(scratch):
    # A signal that comes as the run starts is asked of the runner right after its Run, before
    # the run's first reply: the script that never ends does not start, in every language.
    for language, lines in SPINNING_SCRIPTS.items():
        project = spinning_project(scratch, language, lines)
        result = scratch.run_signalled_when(lambda process, err: b"holding as the run starts" in err,
                                            [signal.SIGTERM], project,
                                            environment={"KAVLO_RUN_TEST_HOLD": "run-start"})
        expect_stopped_run(scratch, project, result, signal.SIGTERM)


def case_second_signal(scratch):
    # A script inside a long call does not stop: a second signal ends the
    # process once the archive holds the run's records and its end.
    # The signals wait until the script is in its call: the first one, sent
    # while the interpreter still started, would stop the script at once.
    sleeping = scratch.path("sleeping")
    project = spinning_project(scratch, "Python", ["import time", f"open({sleeping!r}, 'w').close()",
                                                   "time.sleep(3600)"])
    result = scratch.run_signalled_when(lambda process, err: os.path.exists(sleeping),
                                        [signal.SIGINT, signal.SIGTERM], project)
    expect_stopped_run(scratch, project, result, stopping_signal(result))
    expect(scratch.temporary_files() == [], "temporary files were left", scratch.temporary_files())
    expect_read_without_abnormal_end(scratch, project)


def case_stop_while_a_script_waits_for_a_program(scratch):
    # One signal stops a script that waits for a program that never ends (WScript.Shell's Exec or
    # Run, the global RunProcess): the program is ended, the run stops, and no statement after the
    # call runs, not even past a JavaScript catch or VBScript's On Error Resume Next. Python has
    # neither road; its wait in Action.Sleep stops the same way.
    started = scratch.path("started")
    after = scratch.path("after.ini")
    program = scratch.path("forever.sh")
    with open(program, "w") as script:
        script.write(f"#!/bin/sh\necho $$ > {started}\nexec sleep 3600\n")
    os.chmod(program, 0o755)
    js_after = f'SetValueInIniFile("{after}", "s", "k", "v");'
    vb_after = f'SetValueInIniFile "{after}", "s", "k", "v"'
    scripts = {
        ("JavaScript", "Exec"): [f'new ActiveXObject("WScript.Shell").Exec("{program}");', js_after],
        ("JavaScript", "Run"): ["try {", f'  new ActiveXObject("WScript.Shell").Run("{program}", 0, true);',
                                "} catch (e) {}", js_after],
        ("JavaScript", "RunProcess"): ["try {", f'  RunProcess("{program}", "", true, true, "");', "} catch (e) {}",
                                       js_after],
        ("VBScript", "Exec"): [f'Set e = CreateObject("WScript.Shell").Exec("{program}")', vb_after],
        ("VBScript", "Run"): ["On Error Resume Next", f'x = CreateObject("WScript.Shell").Run("{program}", 0, True)',
                              vb_after],
        ("VBScript", "Exec past errors"): ["On Error Resume Next",
                                           f'Set e = CreateObject("WScript.Shell").Exec("{program}")', vb_after],
        ("VBScript", "RunProcess"): ["On Error Resume Next", f'x = RunProcess("{program}", "", True, True, "")',
                                    vb_after],
        ("Python", "Action.Sleep"): [f"open({started!r}, 'w').write('0\\n')", "try:",
                                     "    Action.Sleep(3600000)", "except BaseException:", "    pass",
                                     f"open({after!r}, 'w').close()"],
    }

    def program_started(process, err):
        with contextlib.suppress(FileNotFoundError):
            with open(started) as pid_file:
                return pid_file.read().endswith("\n")
        return False

    for (language, call), lines in scripts.items():
        for written in (started, after):
            with contextlib.suppress(FileNotFoundError):
                os.remove(written)
        project = spinning_project(scratch, language, lines)
        try:
            result = scratch.run_signalled_when(program_started, [signal.SIGINT], project)
        finally:
            with open(started) as pid_file:
                pid = int(pid_file.read())
            alive = pid != 0 and process_alive(pid)
            if alive:
                os.kill(pid, signal.SIGKILL)
        expect(not alive, f"{language} {call}: the program outlived the run")
        expect_run(result, 130, present=["Stopping the run"], last="Run stopped by SIGINT")
        expect(not os.path.exists(after), f"{language} {call}: the statement after the call ran", result[1])


def process_alive(pid):
    """Whether a process of the ID runs (a zombie counts as ended)."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


def steps_project(scratch, name, count):
    """A project of count Set Variable actions "step 0" to "step <count - 1>"."""
    actions = "".join(set_variable(f"step {index}", "V", str(index)) for index in range(count))
    return variables_project(scratch, name, [("V", "btString", "")], actions)


def expect_whole_log(scratch, project, count, stopped=0):
    """The archive holds the run's end and every one of its count steps."""
    name = project.removesuffix(".qvp5")
    end_time, was_stopped = scratch.last_build(project)
    expect(end_time is not None and was_stopped == stopped, "the archive misses the run's end", end_time, was_stopped)
    archive = sqlite3.connect(scratch.path(name + ".log5"))
    try:
        logged = archive.execute(f'SELECT COUNT(*) FROM "{name}" WHERE ItemName LIKE \'step %\' '
                                 'AND EndTime IS NOT NULL AND BuildID = (SELECT BuildID FROM '
                                 f'"{name}:ZBBuildHistory" ORDER BY rowid DESC LIMIT 1)').fetchone()[0]
    finally:
        archive.close()
    expect(logged == count, f"the archive holds {logged} of the {count} steps of the last run")


def expect_read_without_abnormal_end(scratch, project):
    """The next run finds the last one ended as it was written, not ended abnormally."""
    name = project.removesuffix(".qvp5")
    expect_run(scratch.run("-quiet", "-list:Nothing", project), 2)
    archive = sqlite3.connect(scratch.path(name + ".log5"))
    try:
        errors = [row[0] or "" for row in archive.execute(f'SELECT LastError FROM "{name}:ZBBuildHistory"')]
    finally:
        archive.close()
    expect(not any("ENDED ABNORMALLY" in error for error in errors), "a run reads as ended abnormally", errors)


def export_begun(scratch, name):
    """Whether the export to name has begun writing: its temporary file (or, for HTML, the
    whole-log XML it is made from) exists."""
    def begun(process, err):
        hidden = f".{name}.{process.pid}."
        return any(entry.startswith(hidden) for entry in os.listdir(scratch.folder)) or (
            name.endswith(".html") and any(entry.startswith("ZB") and not entry.startswith("ZBTempLog-")
                                           for entry in os.listdir(scratch.home)))
    return begun


def case_stop_before_first_action(scratch):
    # A signal that waits as the runner starts stops the run before it starts.
    for number in (signal.SIGINT, signal.SIGHUP):
        name = signal.Signals(number).name
        expect_run(scratch.run_signalled_at_start(number, "-export:start.txt", "Passing.qvp5"), 128 + number,
                   present=["Stopping the run"], absent=["greet", "Action list"], last=f"Run stopped by {name}")
        expect(scratch.builds("Passing.qvp5") == 0, "the run started")
        expect(not os.path.exists(scratch.path("start.txt")), "a run that never started was exported")


def case_stop_after_last_action(scratch):
    # A signal once the last action has ended lets the closing work finish:
    # the archive and the export get the whole log, and the process ends as
    # a signal ended it.
    count = 3000
    project = steps_project(scratch, "After.qvp5", count)
    for number in (signal.SIGINT, signal.SIGHUP):
        name = signal.Signals(number).name
        result = scratch.run_signalled_when(lambda process, err: b"holding after the run" in err, [number],
                                            "-export:after.txt", project,
                                            environment={"KAVLO_RUN_TEST_HOLD": "after-run"})
        expect_run(result, 128 + number, present=["Stopping the run", f"Variable V set to: {count - 1}",
                                                  "Log archive: "], last=f"Run stopped by {name}")
        expect_whole_log(scratch, project, count)
        with open(scratch.path("after.txt"), encoding="utf-8-sig") as exported:
            expect(f"step {count - 1}" in exported.read(), "the export misses the last action")
        expect(scratch.temporary_files() == [], "temporary files were left", scratch.temporary_files())


def case_stop_during_export(scratch):
    # A signal while the log is exported lets each export finish whole.
    count = 5000
    project = steps_project(scratch, "Exported.qvp5", count)
    for name in ("during.xml", "during.txt", "during.html"):
        result = scratch.run_signalled_when(export_begun(scratch, name), [signal.SIGTERM], "-export:" + name, project)
        expect_run(result, 143, present=["Stopping the run"], last="Run stopped by SIGTERM")
        expect_whole_log(scratch, project, count)
        with open(scratch.path(name), encoding="utf-8-sig", errors="replace") as exported:
            content = exported.read()
        expect(f"step {count - 1}" in content, f"{name} misses the last action", content[-2000:])
        expect(scratch.temporary_files() == [], "temporary files were left", scratch.temporary_files())


def case_second_signal_while_project_loads(scratch):
    # A second signal while the project loads (before its archive opens) ends the process at once,
    # however long the load would take: the run never starts, and no archive is made.
    result = scratch.run_signalled_when(lambda process, err: b"holding while the project loads" in err,
                                        [signal.SIGINT, signal.SIGINT], "Passing.qvp5",
                                        environment={"KAVLO_RUN_TEST_HOLD": "loading"})
    expect_run(result, 130, present=["Stopping the run", "Ending the process without waiting for the run"],
               absent=["Action list"], last="Run stopped by SIGINT")
    expect(not os.path.exists(scratch.path("Passing.log5")), "the archive was made")


def case_second_signal_during_export(scratch):
    # A second signal while the log is exported ends the process at once: no
    # export and no temporary file is left, and the archive holds the run,
    # which the next run reads as ended.
    count = 5000
    project = steps_project(scratch, "Abandoned.qvp5", count)
    for name in ("second.xml", "second.txt", "second.html"):
        result = scratch.run_signalled_when(export_begun(scratch, name), [signal.SIGINT, signal.SIGTERM],
                                            "-export:" + name, project)
        number = stopping_signal(result)
        expect_run(result, 128 + number, present=["Stopping the run", "Ending the process without waiting for the run"],
                   last=f"Run stopped by {signal.Signals(number).name}")
        expect_whole_log(scratch, project, count)
        expect(scratch.temporary_files() == [], "temporary files were left", scratch.temporary_files())
        expect_read_without_abnormal_end(scratch, project)


def case_second_signal_with_temporary_log(scratch):
    # With -noarchive the run's log is a temporary archive: a second signal
    # removes it with the export it was feeding.
    project = steps_project(scratch, "NoArchive.qvp5", 5000)
    result = scratch.run_signalled_when(export_begun(scratch, "gone.txt"), [signal.SIGINT, signal.SIGTERM],
                                        "-noarchive", "-export:gone.txt", project)
    number = stopping_signal(result)
    expect_run(result, 128 + number, present=["Ending the process without waiting for the run"],
               last=f"Run stopped by {signal.Signals(number).name}")
    left = [name for name in os.listdir(scratch.home) if name.startswith("ZBTempLog-")]
    expect(left == [] and scratch.temporary_files() == [], "temporary files were left", left,
           scratch.temporary_files())


def case_closed_output(scratch):
    # A reader that stops reading (kavlo-run ... | head) does not end the run:
    # it goes on to its end, which the archive and the export get whole.
    count = 3000
    project = steps_project(scratch, "Piped.qvp5", count)
    process = subprocess.Popen([scratch.runner, "-export:piped.txt", project], cwd=scratch.folder,
                               env=scratch.environment, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    first = process.stdout.readline()
    process.stdout.close()
    try:
        err = process.stderr.read()
        returned = process.wait(timeout=120)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        raise Failure("the run with a closed output did not end")
    expect(b"Run of " in first and returned == 0, f"exit code {returned}, expected 0", first, err)
    expect_whole_log(scratch, project, count)
    with open(scratch.path("piped.txt"), encoding="utf-8-sig") as exported:
        expect(f"step {count - 1}" in exported.read(), "the export misses the last action")


def start_making_archive(scratch, delay):
    """A first run of Passing.qvp5 (its archive and side files removed), delay seconds after it
    began to make its archive."""
    archive = scratch.path("Passing.log5")
    for name in (archive, archive + "-journal", scratch.path("Passing.qv5lck")):
        if os.path.exists(name):
            os.remove(name)
    process = scratch.start("-quiet", "Passing.qvp5")
    deadline = time.monotonic() + 60
    while not os.path.exists(archive) and process.poll() is None:
        expect(time.monotonic() < deadline, "the first run never made its archive")
        time.sleep(0.0005)
    time.sleep(delay)
    return process


def case_abrupt_first_run(scratch):
    # A first run ended while it makes the project's archive (kill -9, or a
    # second signal) leaves an archive the next run makes anew: that run
    # succeeds and is archived.
    for attempt in range(16):
        process = start_making_archive(scratch, attempt % 4 * 0.001)
        if attempt % 2:
            process.send_signal(signal.SIGINT)
            time.sleep(0.002)
            process.send_signal(signal.SIGTERM)
        else:
            process.kill()
        process.communicate()
        returned, out, err = scratch.run("-quiet", "Passing.qvp5")
        expect(returned == 0, f"try {attempt}: exit code {returned} after an abrupt first run", out, err)
        expect(scratch.builds("Passing.qvp5") >= 1, f"try {attempt}: the run is not archived")


def case_like_named_projects(scratch):
    # Two project files whose names map to one archive name never share it:
    # the one that did not write it is refused, naming the other, and the
    # archive keeps the runs of its own project only.
    with open(scratch.path("Passing.qvp5"), encoding="utf-8") as passing:
        text = passing.read()
    for first, second in (("build_v2.qvp5", "build.v2.qvp5"), ("tour.1.qvp5", "tour_1.qvp5")):
        for name in (first, second):
            with open(scratch.path(name), "w", encoding="utf-8") as project:
                project.write(text)
        own = first.removesuffix(".qvp5").replace(".", "_")
        expect_run(scratch.run("-quiet", first), 0, last=succeeded(2))
        returned, out, err = scratch.run("-quiet", second)
        archive = scratch.path(own + ".log5")
        expect(returned == 2 and out == "" and err.startswith(
            f"kavlo-run: the log archive of the project '{second}' cannot be used: The log file {archive} holds the "
            f"runs of another project, {scratch.path(first)}"), f"{second} was not refused", returned, out, err)
        expect_run(scratch.run("-quiet", first), 0, last=succeeded(2))
        expect(scratch.builds(own + ".qvp5") == 2,
               "the archive does not hold the two runs of its own project")


def case_archive_of_an_older_run_found(scratch):
    # An archive made before archives named their project is still the
    # project's: the run finds it and adds to it.
    expect_run(scratch.run("-quiet", "Passing.qvp5"), 0, last=succeeded(2))
    archive = sqlite3.connect(scratch.path("Passing.log5"))
    try:
        archive.execute("DELETE FROM \"Passing:ZBAdmin\" WHERE Property <> 'Version'")
        archive.commit()
    finally:
        archive.close()
    expect_run(scratch.run("-quiet", "Passing.qvp5"), 0, last=succeeded(2))
    expect(scratch.builds("Passing.qvp5") == 2, "the older archive was not found")


def case_closed_standard_streams(scratch):
    # Started with its output and error output closed (as a service manager
    # or `cmd >&-` starts it), the runner's lines go nowhere: the files the
    # run opens, which take the lowest free descriptors, hold only what the
    # run wrote into them.
    names = ("data1.txt", "data2.txt")
    script = (f'import os\nfor name in {names}:\n'
              '    os.write(os.open(name, os.O_WRONLY | os.O_CREAT | os.O_TRUNC), b"data\\n")')
    project = variables_project(scratch, "Opens.qvp5", [("V", "btString", "")],
                                set_variable("open", "V", "x", script, "Python") + set_variable("after", "V", "y"))
    for arguments in (["-noarchive", project], [project]):
        done = subprocess.run([scratch.runner, *arguments], cwd=scratch.folder, env=scratch.environment,
                              stdin=subprocess.DEVNULL, timeout=300, preexec_fn=lambda: (os.close(1), os.close(2)))
        written = {}
        for name in names:
            with open(scratch.path(name), "rb") as data:
                written[name] = data.read()
            os.remove(scratch.path(name))
        expect(done.returncode == 0 and all(text == b"data\n" for text in written.values()),
               f"{arguments}: exit code {done.returncode}, or the runner wrote into the run's files", written)


def case_like_named_projects_through_a_linked_folder(scratch):
    # A like-named project reached through a link to its folder is the same
    # other project: it is refused, and the project the archive holds is
    # itself however its folder is reached.
    with open(scratch.path("Passing.qvp5"), encoding="utf-8") as passing:
        text = passing.read()
    os.mkdir(scratch.path("real"))
    os.symlink("real", scratch.path("linked"))
    for name in ("build.v2.qvp5", "build_v2.qvp5"):
        with open(scratch.path("real/" + name), "w", encoding="utf-8") as project:
            project.write(text)
    owner = scratch.path("real/build.v2.qvp5")
    runs = [("real/build.v2.qvp5", True), ("linked/build_v2.qvp5", False), ("linked/build.v2.qvp5", True),
            ("real/build_v2.qvp5", False), ("linked/build_v2.qvp5", False), ("real/build.v2.qvp5", True)]
    for project, runs_there in runs:
        returned, out, err = scratch.run("-quiet", project)
        if runs_there:
            expect_run((returned, out, err), 0, last=succeeded(2))
        else:
            expect(returned == 2 and out == "" and f"holds the runs of another project, {owner}" in err,
                   f"{project} was not refused", returned, out, err)
    archive = sqlite3.connect(scratch.path("real/build_v2.log5"))
    try:
        held = archive.execute('SELECT COUNT(*) FROM "build_v2:ZBBuildHistory"').fetchone()[0]
    finally:
        archive.close()
    expect(held == 3, f"the archive holds {held} runs, not the 3 of its own project")


def case_like_named_project_after_a_killed_first_run(scratch):
    # A first run killed once its run is in the archive leaves the archive
    # its project's: the like-named project is refused, and the project's
    # own next run adds to it.
    scratch.write_waiting_project("build_v2.qvp5")
    shutil.copy(scratch.path("Passing.qvp5"), scratch.path("build.v2.qvp5"))
    for attempt in range(10):
        for name in ("build_v2.log5", "build_v2.log5-journal", "build_v2.qv5lck"):
            if os.path.exists(scratch.path(name)):
                os.remove(scratch.path(name))
        first = scratch.start("build_v2.qvp5")
        output = b""
        while b"wait a minute" not in output and first.poll() is None:
            output += os.read(first.stdout.fileno(), 65536)
        time.sleep(0.2)
        first.kill()
        first.communicate()
        if scratch.builds("build_v2.qvp5"):
            break
    expect(scratch.builds("build_v2.qvp5") == 1, "no killed run stayed in the archive")
    returned, out, err = scratch.run("-quiet", "build.v2.qvp5")
    expect(returned == 2 and f"holds the runs of another project, {scratch.path('build_v2.qvp5')}" in err,
           "the like-named project took the archive of the killed run", returned, out, err)


def case_path_through_a_link_and_up(scratch):
    # A path that goes through a link to a folder and then up names the file
    # the system opens for it (the link's target's parent), as every other
    # program reads it: that file is run and archived beside itself.
    os.makedirs(scratch.path("target/inner"))
    os.mkdir(scratch.path("other"))
    os.symlink("../target/inner", scratch.path("other/link"))

    def write(folder, value):
        variables_project(scratch, f"{folder}/p.qvp5", [("V", "btString", "")], set_variable("mark", "V", value))
    path = "other/link/../p.qvp5"
    # (the projects there are, whose runs, and what the run prints)
    cases = [(("target", "other"), "target"), (("target",), "target"), (("other",), None)]
    for folders, runs in cases:
        for folder in ("target", "other"):
            for name in ("p.qvp5", "p.log5"):
                if os.path.exists(scratch.path(f"{folder}/{name}")):
                    os.remove(scratch.path(f"{folder}/{name}"))
        for folder in folders:
            write(folder, f"from {folder}")
        result = scratch.run(path)
        if runs is None:
            expect_bad_input(result, f"cannot read the project file '{path}': no such file")
            continue
        expect_run(result, 0, present=[f"Run of {scratch.path(runs + '/p.qvp5')} started", f"set to: from {runs}"],
                   last=succeeded(1))
        archived = [folder for folder in ("target", "other") if os.path.exists(scratch.path(f"{folder}/p.log5"))]
        expect(archived == [runs], f"{folders}: the run was archived in {archived}")


def expect_one_ran(results, what):
    """Of runs of one project started together, one ran, and each other ran too or was refused
    as the archive was in use; (exit codes in order, of which how many ran)."""
    codes = sorted(code for code, _, _ in results)
    expect(codes[0] == 0, f"{what}: no run ran, exit codes {codes}", results)
    for code, out, err in results:
        expect(code == 0 or code == 1 and err.startswith(
            "kavlo-run: Unable to read log file: Log file is locked by another Quenvale instance"),
            f"{what}: exit code {code}, not a run nor refused as in use", out, err)
    return codes.count(0)


def remove_archive(scratch, project):
    base = scratch.path(project.removesuffix(".qvp5"))
    for name in (base + ".log5", base + ".log5-journal", base + ".qv5lck"):
        if os.path.exists(name):
            os.remove(name)


def case_first_runs_together(scratch):
    # A first run that finds its new archive held by another process that
    # is only making it (the file still empty) waits for it: it runs, where
    # it was refused, and the archive is made.
    archive = scratch.path("Passing.log5")
    open(archive, "w").close()
    maker = sqlite3.connect(archive, isolation_level=None)
    maker.execute("BEGIN")
    maker.execute("SELECT count(*) FROM sqlite_schema").fetchone()
    run = scratch.start("-quiet", "Passing.qvp5")
    try:
        run.wait(timeout=1)
    except subprocess.TimeoutExpired:
        pass
    maker.close()
    out, err = run.communicate()
    ran = expect_one_ran([(run.returncode, out, err)], "after a maker")
    expect(scratch.builds("Passing.qvp5") == ran == 1, "the run did not wait for the archive's maker", out, err)
    # Two first runs of a project started together (pairs of several
    # projects at once, so that the two of a pair meet): one runs, the other
    # runs after it or is refused as the archive is in use, and the archive
    # holds the runs that ran.
    projects = [f"Together{index}.qvp5" for index in range(2)]
    for project in projects:
        shutil.copy(scratch.path("Passing.qvp5"), scratch.path(project))
    for attempt in range(10):
        for project in projects:
            remove_archive(scratch, project)
        pairs = {project: [scratch.start("-quiet", project) for _ in range(2)] for project in projects}
        for project, pair in pairs.items():
            results = [(process.returncode, out, err) for process in pair for out, err in [process.communicate()]]
            ran = expect_one_ran(results, f"try {attempt}, {project}")
            expect(scratch.builds(project) == ran, f"try {attempt}, {project}: not the runs archived")


def signal_after_opening(scratch, project, delay):
    """When to signal run_signalled_when's program: delay seconds after it opened the project's
    archive (whose lock file names it while it is open)."""
    lock = scratch.path(project.removesuffix(".qvp5") + ".qv5lck")
    if os.path.exists(lock):
        os.remove(lock)  # left by a run killed before
    opened = []

    def due(process, err):
        if not opened and os.path.exists(lock):
            opened.append(time.monotonic())
        return bool(opened) and time.monotonic() >= opened[0] + delay
    return due


def expect_readable(path, what, *shown):
    """A reader that only reads opens the SQLite file at once (no journal waits for a writer)."""
    reader = sqlite3.connect("file:" + path + "?mode=ro", uri=True)
    refused = None
    try:
        reader.execute("SELECT count(*) FROM sqlite_schema").fetchone()
    except sqlite3.Error as error:
        refused = error
    finally:
        reader.close()
    expect(refused is None, f"{what}: a reader cannot read the archive: {refused}", *shown)


def case_double_signal_leaves_archive_readable(scratch):
    # A second signal ends the process outside a write of the archive: a
    # reader that only reads opens it at once, whatever the moment, also
    # while the first run makes the archive.
    archive = scratch.path("Passing.log5")
    for attempt in range(20):
        process = start_making_archive(scratch, attempt % 4 * 0.001)
        process.send_signal(signal.SIGINT)
        process.send_signal(signal.SIGTERM)
        out, err = process.communicate()
        if os.path.exists(archive):
            expect_readable(archive, f"making, try {attempt}", out, err)
    # Long enough (some 0.4 s on a quick machine) that the signals, at most
    # 0.1 s after the archive opened, come while the run goes on.
    count = 6000
    project = steps_project(scratch, "Readable.qvp5", count)
    for attempt in range(6):
        returned, out, err = scratch.run_signalled_when(signal_after_opening(scratch, project, attempt * 0.02),
                                                        [signal.SIGINT, signal.SIGTERM], "-quiet", project)
        expect(returned in (130, 143), f"try {attempt}: exit code {returned}", out, err)
        if os.path.exists(scratch.path("Readable.log5")):
            expect_readable(scratch.path("Readable.log5"), f"run, try {attempt}", out, err)


def case_signals_close_together(scratch):
    # SIGINT and SIGTERM 20 ms apart, at any moment of a run: the last line
    # and the exit code name the same signal, and no line claims a loss.
    # Long enough (some 0.3 s on a quick machine) for the later tries to come
    # while it goes on; a run that is over by then is signalled too late.
    count = 8000
    project = steps_project(scratch, "Together.qvp5", count)
    for attempt in range(20):
        due = signal_after_opening(scratch, project, attempt * 0.01)
        returned, out, err = scratch.run_signalled_when(lambda process, err: process.poll() is not None or
                                                        due(process, err), [signal.SIGINT, signal.SIGTERM],
                                                        "-export:together.txt", project)
        lines = out.splitlines()
        named = {f"Run stopped by {signal.Signals(number).name}": 128 + number
                 for number in (signal.SIGINT, signal.SIGTERM)}
        # A run that ended before the signals says so; the signal then gives
        # the exit code alone, unless the process had ended before it came.
        ended = lines and without_time(lines[-1]).startswith(("Run succeeded", "Run failed"))
        expect(lines and (named.get(lines[-1]) == returned or ended and returned in (0, 1, 130, 143)),
               f"try {attempt}: the last line does not name the signal of exit code {returned}", out[-2000:], err)
        for claim in (*ENGINE_FAULTS, "Assertion failure", "could not be exported"):
            expect(claim not in out, f"try {attempt}: the run claims '{claim}'", out[-3000:], err)
        build = scratch.builds(project) and scratch.last_build(project)
        expect(build[0] is not None if build else "Action list" not in out,
               f"try {attempt}: the archive misses the run's end", out[-2000:])


def case_control_characters_escaped(scratch):
    # Control characters a message holds reach neither the console nor the
    # text export raw: each shows as \xNN, as in the runner's own errors.
    script = ('Action.SendLogMessage "bell" & Chr(7) & " escape" & Chr(27) & "[31mred" & Chr(27) & "[0m null" & '
              'Chr(0) & "end"')
    project = variables_project(scratch, "Control.qvp5", [("SEEN", "btString", None)],
                                set_variable("control", "SEEN", "seen", script, "VBScript"))
    shown = "bell\\x07 escape\\x1B[31mred\\x1B[0m null\\x00end"
    out = expect_run(scratch.run("-export:control.txt", project), 0, present=[shown], last=succeeded(1))
    with open(scratch.path("control.txt"), encoding="utf-8-sig") as exported:
        text = exported.read()
    expect(shown in text, "the export does not show the characters escaped", text)
    for raw in ("\x07", "\x1b", "\x00"):
        expect(raw not in out and raw not in text, f"{raw!r} reached the console or the export raw", out, text)


def case_failed_export_keeps_the_archive(scratch):
    """An Export Log that fails (here into a folder that does not exist) is that
    action's failure: the archive goes on recording the run to its end."""
    export = ('      action.log.export\n      begin\n        description = "export nowhere"\n'
              '        outputfile = "%PROJECTDIR%/no/such/folder/log.txt"\n        exportformat = efText\n'
              '        ignorefailure = true\n      end\n')
    project = variables_project(scratch, "ExportNowhere.qvp5", [("NOTE", "btString", None)],
                                set_variable("before", "NOTE", "one") + export + set_variable("after", "NOTE", "two"))
    for run in range(2):
        expect_run(scratch.run(project), 0,
                   present=["Error Exporting Log : ", "no/such/folder/log.txt", "Error ignored", "Variable NOTE set to: two"],
                   absent=["An Unhandled Exception", "Please report this problem"], last=succeeded(3, 1))
        end, stopped = scratch.last_build(project)
        expect(end and not stopped, f"run {run + 1}: the archive holds no end of the run", (end, stopped))
    messages = scratch.archived_messages(project)
    expect(messages.count("Variable NOTE set to: two") == 2, "the lines after the export are not archived", messages)
    expect(scratch.abandoned_builds(project) == 0, "a run counts as ended abnormally")


def case_project_mistakes_warn(scratch):
    """What a project file holds that the reader cannot read as written loads
    all the same, each with a warning naming the file, line, object and
    property, counted in the closing line: a misspelt property, enumeration
    value or class, a word where a number belongs; in the text and XML formats."""
    actions = [("action.variable.set", "shout", [("variablename", "NOTE"), ("newvalue", "x"), ("modifier", "smUpper")]),
               ("action.delay", "wait", [("delay", "soon")]),
               ("action.variable.sett", "misspelt class", []),
               ("action.variable.set", "misspelt", [("variablenam", "NOTE"), ("newvalue", "y")])]
    text = "".join(f'      {kind}\n      begin\n        description = "{description}"\n' +
                   "".join(f"        {name} = {value}\n" for name, value in properties) + "      end\n"
                   for kind, description, properties in actions)
    xml = ('<?xml version="1.0"?>\n<quenvale><project><target><name>Default</name><rootaction>\n' +
           "".join(f"<{kind}>\n<description>{description}</description>\n" +
                   "".join(f"<{name}>{value}</{name}>\n" for name, value in properties) + f"</{kind}>\n"
                   for kind, description, properties in actions) +
           '</rootaction></target>\n<variable><name>NOTE</name><variabletype>btString</variabletype></variable>\n'
           '</project></quenvale>\n')
    with open(scratch.path("Mistakes.qvx5"), "w") as written:
        written.write(xml)
    for project in (variables_project(scratch, "Mistakes.qvp5", [("NOTE", "btString", None)], text), "Mistakes.qvx5"):
        with open(scratch.path(project)) as written:
            lines = written.read().splitlines()

        def at(line):
            return f"{scratch.path(project)}, line {lines.index(line) + 1}: "

        text_format = project.endswith(".qvp5")
        spell = (lambda name, value: f"        {name} = {value}") if text_format else (
            lambda name, value: f"<{name}>{value}</{name}>")
        # An XML element may name a property or an object's class.
        unknown = (lambda name: f'The object has no property "{name}"; it was ignored.') if text_format else (
            lambda name: f'The object has no property "{name}" and no class is registered under that name; it was '
                         "ignored with its contents.")
        enumeration = ("smNone, smTrim, smTrimLeft, smTrimRight, smIncludeTrailingBackSlash, smExcludeTrailingBackSlash, "
                       "smExtractFileName, smExtractFilePath, smExtractFileDrive, smExtractFileExt, smShortFileName, "
                       "smAddQuotes, smAddDoubleQuotes, smStripQuotes, smIncrement, smDeincrement, smLowerCase, "
                       "smUpperCase, smEncrypt, smDecrypt, smRemoveFileExt")
        warnings = [
            at(spell("modifier", "smUpper")) + 'action.variable.set: The property "Modifier" has no value "smUpper" '
            f"(it takes {enumeration}); it was left as it was.",
            at(spell("delay", "soon")) + 'action.delay: The property "Delay" takes a whole number, not "soon"; '
            "it was read as 0.",
            at(spell("variablenam", "NOTE")) + "action.variable.set: " + unknown("variablenam"),
            at("      action.variable.sett") + 'rootaction: An object of the unregistered class '
            '"action.variable.sett" was skipped with its contents.' if text_format else
            at("<action.variable.sett>") + "rootaction: " + unknown("action.variable.sett"),
        ]
        out = expect_run(scratch.run("-noarchive", project), 1,
                         present=["Variable NOTE set to: x", "No Variable specified"],
                         last=failed("misspelt", 3, NO_LOG, warnings=len(warnings)))
        shown = [line[17:] for line in out.splitlines() if line[9:16] == "warning"]
        expect(sorted(shown) == sorted(warnings), f"{project}: not the warnings", "\n".join(shown),
               "\n".join(warnings))
        # An included project's warnings are lines of the Include Project action.
        include = ('      action.project.include\n      begin\n        description = "include"\n'
                   f'        projectfile = "%PROJECTDIR%/{project}"\n      end\n')
        host = variables_project(scratch, "Host.qvp5", [], include)
        out = expect_run(scratch.run("-noarchive", host), 1, present=["Variable NOTE set to: x"],
                         last=failed("include", 4, NO_LOG, warnings=len(warnings)))
        shown = [line[17:].strip() for line in out.splitlines() if line[9:16] == "warning"]
        expect(sorted(shown) == sorted(warnings), f"{project} included: not the warnings", "\n".join(shown))


def case_missing_package_named(scratch):
    """A package action without its package names its type and the option that
    loads packages."""
    write_package(scratch, "greeting", package_action("Greet", 0, "Standard Action", [],
                                                      [("OnExecute", "return true;")]))
    project = variables_project(scratch, "Greet.qvp5", [], (
        '      tests.greet\n      begin\n        description = "greet"\n'
        '        actiontypeid = {6A0B7C1D-2E3F-4051-8293-A4B5C6D7E800}\n      end\n'))
    expect_run(scratch.run("-noarchive", "-packages:greeting", project), 0, last=succeeded(1))
    expect_run(scratch.run("-noarchive", project), 1,
               present=['Action Definition Missing for this Action! No loaded package defines the action type '
                        '"tests.greet" ({6A0B7C1D-2E3F-4051-8293-A4B5C6D7E800}). kavlo-run loads the packages of '
                        "a folder with -packages:FOLDER."],
               last=failed("greet", 1, NO_LOG))


def case_is_empty_failure_says_why(scratch):
    """Is Empty that fails on its condition says why in an error line, which a
    catch reads."""
    define = ('      action.stack-queue.define\n      begin\n        description = "define"\n'
              '        listname = WORK\n        list\n        begin\n          name = WORK\n'
              '          listtype = ltStack\n        end\n      end\n')
    check = ('        action.stack-queue.isempty\n        begin\n          description = "check"\n'
             '          listname = WORK\n        end\n')
    caught = ('      action.try\n      begin\n        description = "try"\n' + check + '      end\n'
              '      action.catch\n      begin\n        description = "catch"\n        errorsvariablename = ERR\n' +
              set_variable("say", "SEEN", "caught: %ERR%") +
              '      end\n      action.end\n      begin\n      end\n')
    project = variables_project(scratch, "Empty.qvp5", [("ERR", "btString", None), ("SEEN", "btString", None)],
                                define + caught)
    error = "Stack [WORK] is empty; the action is set to fail when it is empty"
    out = expect_run(scratch.run("-noarchive", project), 0, present=["Variable SEEN set to: caught: " + error],
                     last=succeeded(6, 1))
    expect(any(line[9:14] == "error" and line.endswith(error) for line in out.splitlines()),
           "no error line saying why Is Empty failed", out)


def attributes(count):
    """XML attributes a0 to a(count-1)."""
    return "".join(f' a{index}="v"' for index in range(count))


def case_crowded_elements_refused(scratch):
    """An element with more attributes than any real file holds is refused at once, in a project and in a
    package, naming the limit (reading it would take time that grows with the square of their number); one
    at the limit loads."""
    limit = 1024
    refusal = re.escape("The document holds an element with more than 1024 attributes, the most an element may have")

    def project(name, count):
        with open(scratch.path(name), "w") as written:
            written.write(f'<?xml version="1.0"?>\n<quenvale><project{attributes(count)}><target><name>Default</name>'
                          '<rootaction><action.delay><description>pause</description><delay>0</delay></action.delay>'
                          '</rootaction></target></project></quenvale>\n')
        return name

    def package(folder, count):
        action = package_action("Greet", 0, "Standard Action", [], [("OnExecute", "return true;")])
        write_package(scratch, folder, action.replace("<properties>", f"<properties{attributes(count)}>"))
        return "-packages:" + folder

    expect_run(scratch.run("-noarchive", project("Full.qvx5", limit)), 0, last=succeeded(1))
    expect_run(scratch.run("-noarchive", package("full", limit), "Passing.qvp5"), 0, last=succeeded(2))
    for count in (limit + 1, 100000):
        returned, out, err = scratch.run(project("Crowded.qvx5", count))
        expect(returned == 2 and out == "", f"a project of {count} attributes gave {returned}", out, err)
        expect(re.fullmatch(r"kavlo-run: the project 'Crowded\.qvx5' does not load: [^\n]*" + refusal + r"[^\n]*\n" +
                            re.escape(USAGE_HINT), err), f"a project of {count} attributes: not the error", err)
        shutil.rmtree(scratch.path(f"crowded{count}"), ignore_errors=True)
        returned, out, err = scratch.run(package(f"crowded{count}", count), "Passing.qvp5")
        expect(returned == 2 and out == "", f"a package of {count} attributes gave {returned}", out, err)
        prefix = re.escape("kavlo-run: the package '" + scratch.path(f"crowded{count}/Tests.pkg") + "' does not load: ")
        expect(re.fullmatch(prefix + r"[^\n]*" + refusal + r"[^\n]*\n" + re.escape(USAGE_HINT), err),
               f"a package of {count} attributes: not the error", err)


def utf7_document(text):
    """The XML text as a document declared in UTF-7, its markup characters encoded (none of them stored as
    its ASCII byte)."""
    encoded = {"<": "+ADw-", ">": "+AD4-", "=": "+AD0-", '"': "+ACI-"}
    return (b'<?xml version="1.0" encoding="UTF-7"?>\n' +
            "".join(encoded.get(character, character) for character in text).encode("ascii"))


def ebcdic_document(text):
    """The XML text as a document in EBCDIC (IBM037), its declaration too; its values in single quotes (a
    double quote is byte 7F there, which no text file holds)."""
    return ('<?xml version="1.0" encoding="IBM037"?>\n' + text).replace('"', "'").encode("cp037")


def case_crowded_elements_refused_in_every_encoding(scratch):
    """A file declared in an encoding whose markup is no ASCII byte (UTF-7, EBCDIC) is refused for an
    element with too many attributes as a plain one is, at once, as a project, a package, a build-server
    context and a trigger-file list; one at the limit loads."""
    limit = 1024
    count = 200000
    refusal = re.escape("The document holds an element with more than 1024 attributes, the most an element may have")
    project_text = ('<quenvale><project{}><target><name>Default</name><rootaction><action.delay>'
                    '<description>pause</description><delay>0</delay></action.delay></rootaction></target></project>'
                    '</quenvale>\n')
    for encode in (utf7_document, ebcdic_document):
        kind = encode.__name__
        with open(scratch.path(f"Full-{kind}.qvx5"), "wb") as written:
            written.write(encode(project_text.format(attributes(limit))))
        expect_run(scratch.run("-noarchive", f"Full-{kind}.qvx5"), 0, last=succeeded(1))

        with open(scratch.path(f"Crowded-{kind}.qvx5"), "wb") as written:
            written.write(encode(project_text.format(attributes(count))))
        returned, out, err = scratch.run(f"Crowded-{kind}.qvx5")
        expect(returned == 2 and out == "", f"a {kind} project gave {returned}", out, err)
        expect(re.fullmatch(r"kavlo-run: the project 'Crowded-" + kind + r"\.qvx5' does not load: [^\n]*" + refusal +
                            r"[^\n]*\n" + re.escape(USAGE_HINT), err), f"a {kind} project: not the error", err)

        folder = f"crowded-{kind}"
        os.mkdir(scratch.path(folder))
        with open(scratch.path(f"{folder}/Tests.pkg"), "wb") as written:
            written.write(encode(f'<zbactionpackage name="Tests"{attributes(count)}></zbactionpackage>\n'))
        returned, out, err = scratch.run("-packages:" + folder, "Passing.qvp5")
        prefix = re.escape("kavlo-run: the package '" + scratch.path(f"{folder}/Tests.pkg") + "' does not load: ")
        expect(returned == 2 and re.fullmatch(prefix + r"[^\n]*" + refusal + r"[^\n]*\n" + re.escape(USAGE_HINT), err),
               f"a {kind} package: not the error", out, err)

        with open(scratch.path(f"crowded-{kind}.xml"), "wb") as written:
            written.write(encode(f'<context{attributes(count)}/>\n'))
        expect_bad_input(scratch.run(f"-context:crowded-{kind}.xml", "Passing.qvp5"),
                         f"the build-server context 'crowded-{kind}.xml' cannot be read")
        expect_bad_input(scratch.run(f"-triggerfiles:crowded-{kind}.xml", "Passing.qvp5"),
                         f"the trigger-file list 'crowded-{kind}.xml' cannot be read")


def case_all_actions_disabled(scratch):
    """A list whose actions are all disabled has nothing to run and says so, as an empty list does."""
    disabled = "".join(f'      action.comment\n      begin\n        description = "{text}"\n        enabled = false\n'
                       '      end\n' for text in ("first", "second"))
    variables_project(scratch, "Disabled.qvp5", [], disabled)
    expect_run(scratch.run("Disabled.qvp5"), 1, absent=["ProcessInitialStepMode", "first", "second"],
               last=failed("nothing to run", 0, scratch.path("Disabled.log5")))


def case_include_only_reads(scratch):
    """Including a project leaves no side file beside it unless its run changed a value the file keeps, and
    one that cannot be written is a warning: the run that succeeded stays a success."""
    os.mkdir(scratch.path("lib"))
    kept = ('  variable\n  begin\n    name = KEPT\n    variabletype = btString\n    ispersistent = true\n'
            '    variablescope = vtProject\n  end\n')
    with open(scratch.path("lib/Lib.qvp5"), "w") as written:
        written.write('Project\nbegin\n  name = "Lib"\n  target\n  begin\n    name = Default\n    rootaction\n'
                      '    begin\n' + set_variable("keep", "KEPT", "%VALUE%") + '    end\n  end\n' + kept + 'end\n')
    with open(scratch.path("lib/Plain.qvp5"), "w") as written:
        written.write('Project\nbegin\n  name = "Plain"\n  target\n  begin\n    name = Default\n    rootaction\n'
                      '    begin\n      action.delay\n      begin\n        description = "pause"\n        delay = 0\n'
                      '      end\n'
                      '    end\n  end\nend\n')

    def host(included):
        return variables_project(scratch, "Host.qvp5", [("VALUE", "btString", "one")], (
            '      action.project.include\n      begin\n        description = "include"\n'
            f'        projectfile = "%PROJECTDIR%/lib/{included}"\n      end\n'))

    # Nothing changed that a side file keeps: none is written.
    expect_run(scratch.run("-noarchive", host("Plain.qvp5")), 0, present=["Included project successfully run"],
               last=succeeded(2))
    expect(sorted(os.listdir(scratch.path("lib"))) == ["Lib.qvp5", "Plain.qvp5"], "a side file was written",
           os.listdir(scratch.path("lib")))
    # A persistent variable the run set is kept beside the included project.
    expect_run(scratch.run("-noarchive", host("Lib.qvp5")), 0, last=succeeded(2))
    with open(scratch.path("lib/Lib.qvpInf"), encoding="utf-16") as side:
        expect("one" in side.read(), "the persistent value was not kept")
    # In a folder that cannot be written (also for root: no file may grow), the run still succeeds.
    before = sorted(os.listdir(scratch.path("lib")))
    os.chmod(scratch.path("lib"), 0o555)
    try:
        out = expect_run(scratch.run("-noarchive", host("Lib.qvp5"), "VALUE=two", file_size_limit=0), 0,
                         present=["Included project successfully run"], last=succeeded(2, warnings=1))
    finally:
        os.chmod(scratch.path("lib"), 0o755)
    expect(any(line[9:16] == "warning" and "Unable to save project information: " + scratch.path("lib/Lib.qvp5")
               in line for line in out.splitlines()), "no warning naming the side file", out)
    expect(sorted(os.listdir(scratch.path("lib"))) == before, "the read-only folder changed",
           os.listdir(scratch.path("lib")))


def case_persistent_variable_name_not_an_element(scratch):
    """A persistent variable whose name cannot name an element of the side file is not left out without a word:
    the included project's side file keeps the others and the run warns, naming the variable."""
    os.mkdir(scratch.path("lib"))
    persistent = "".join(f'  variable\n  begin\n    name = "{name}"\n    variabletype = btString\n'
                         '    ispersistent = true\n    variablescope = vtProject\n  end\n' for name in ("KEPT", "1KEPT"))
    with open(scratch.path("lib/Lib.qvp5"), "w") as written:
        written.write('Project\nbegin\n  name = "Lib"\n  target\n  begin\n    name = Default\n    rootaction\n'
                      '    begin\n' + set_variable("keep", "KEPT", "one") + set_variable("keep too", '"1KEPT"', "two")
                      + '    end\n  end\n' + persistent + 'end\n')
    host = variables_project(scratch, "Host.qvp5", [], (
        '      action.project.include\n      begin\n        description = "include"\n'
        '        projectfile = "%PROJECTDIR%/lib/Lib.qvp5"\n      end\n'))
    out = expect_run(scratch.run("-noarchive", host), 0, present=["Included project successfully run"],
                     last=succeeded(3, warnings=1))
    warning = ("Unable to save project information: " + scratch.path("lib/Lib.qvp5") + " : Error saving project info "
               "file : " + scratch.path("lib/Lib.qvpInf"))
    expect(any(line[9:16] == "warning" and warning in line for line in out.splitlines()),
           "no warning naming the side file", out)
    expect('Persistent variable "1KEPT" was not saved: its name cannot be an XML element name' in out,
           "the warning does not name the variable", out)
    with open(scratch.path("lib/Lib.qvpInf"), encoding="utf-16") as side:
        kept = side.read()
    expect("<KEPT>" in kept and "<![CDATA[one]]>" in kept, "the other persistent variable was not kept", kept)


def define_variable(description, variable, default, persistent=False):
    """A Define Variable action as project text."""
    return (f'      action.variable.define\n      begin\n        description = "{description}"\n'
            f'        zbvariable = {variable}\n        defaultvalue = "{default}"\n' +
            ('        persistent = true\n' if persistent else '') + '      end\n')


def case_defined_variable_seen_by_later_actions(scratch):
    """A variable a Define Variable action defines is there for the actions that follow: they read and set it,
    and a second definition finds it defined and leaves the value set."""
    actions = (define_variable("define", "NEWV", "nv") + set_variable("read", "SEEN", "[%NEWV%]") +
               set_variable("change", "NEWV", "changed") + define_variable("define again", "NEWV", "nv") +
               set_variable("read again", "SEEN", "[%NEWV%]"))
    project = variables_project(scratch, "Define.qvp5", [("SEEN", "btString", None)], actions)
    expect_run(scratch.run("-noarchive", project), 0,
               present=["New project variable NEWV defined.", "Default value : nv", "Variable SEEN set to: [nv]",
                        "Variable NEWV set to: changed", "Warning: Variable NEWV is already defined.",
                        "Variable SEEN set to: [changed]"],
               absent=["does not exist", "no longer defined"], last=succeeded(5, warnings=1))


def case_run_defined_variables_never_saved(scratch):
    """A variable a Define Variable action defines, and one the command line makes, live for the run: every
    later action, expansion and script sees them, also after a Save Project action over the project, but the
    saved file holds neither (no command-line secret in it), and the next run defines the variable again."""
    scripts = [("JavaScript", "JS", 'ZBVariables.JS = ZBVariables.RT + " " + ZBVariables.DEPLOYPASSWORD;'),
               ("VBScript", "VB", 'ZBVariables.VB = ZBVariables.RT & " " & ZBVariables.DEPLOYPASSWORD'),
               ("Python", "PY", 'ZBVariables.PY = ZBVariables.RT + " " + ZBVariables.DEPLOYPASSWORD')]
    actions = ('      action.variable.define\n      begin\n        description = "define"\n'
               '        zbvariable = RT\n        defaultvalue = "rt"\n        failifalreadydefined = true\n'
               '      end\n'
               '      action.project.save\n      begin\n        description = "save"\n      end\n' +
               set_variable("read", "SEEN", "[%RT%] [%DEPLOYPASSWORD%]") +
               "".join(set_variable(language, name, f"%{name}%", script, language)
                       for language, name, script in scripts) +
               define_variable("define again", "RT", "other"))
    project = variables_project(scratch, "Defines.qvp5", [("SEEN", "btString", None)] +
                                [(name, "btString", None) for _, name, _ in scripts], actions)
    for run in ("first", "second"):
        expect_run(scratch.run("-noarchive", project, "DEPLOYPASSWORD=hunter2"), 0,
                   present=["New project variable RT defined.", "Saved project file to " + scratch.path(project),
                            "Variable SEEN set to: [rt] [hunter2]", "Variable JS set to: rt hunter2",
                            "Variable VB set to: rt hunter2", "Variable PY set to: rt hunter2",
                            "Warning: Variable RT is already defined."],
                   absent=["Error: Variable RT is already defined."], last=succeeded(7, warnings=1))
        with open(scratch.path(project), "rb") as saved:
            raw = saved.read()
        text = raw.decode("utf-16") if raw[:2] == b"\xff\xfe" else raw.decode("utf-8")
        expect("hunter2" not in text and "name = DEPLOYPASSWORD" not in text,
               f"the {run} run saved the command line's variable", text)
        expect("name = RT" not in text and "Runtime Defined" not in text,
               f"the {run} run saved the defined variable", text)
        expect("name = SEEN" in text and "action.variable.define" in text, f"the {run} run's save lost the project",
               text)


def case_persistent_values_kept_between_runs(scratch):
    """A run keeps the values of the project's persistent variables for the next run, also those a Define
    Variable action made persistent; a Save Project action keeps the values the run has when it saves."""
    kept = ('  variable\n  begin\n    name = KEPT\n    variabletype = btString\n    defaultvalue = "a"\n'
            '    ispersistent = true\n    variablescope = vtProject\n  end\n')
    save = '      action.project.save\n      begin\n        description = "save"\n      end\n'

    def project(name, actions):
        with open(scratch.path(name), "w") as written:
            written.write(f'Project\nbegin\n  name = "Kept"\n  target\n  begin\n    name = Default\n'
                          f'    rootaction\n    begin\n{actions}    end\n  end\n{kept}end\n')
        return name

    plain = project("Plain.qvp5", set_variable("grow", "KEPT", "%KEPT%b") + define_variable("define", "DV", "d", True)
                    + set_variable("grow defined", "DV", "%DV%e"))
    for run, (value, defined) in enumerate((("ab", "de"), ("abb", "dee")), 1):
        expect_run(scratch.run("-noarchive", plain), 0,
                   present=[f"Variable KEPT set to: {value}", f"Variable DV set to: {defined}"],
                   last=succeeded(3))
    # A side file that cannot be written is a warning naming it; the run's result stays
    # (also for root: no file may grow).
    os.mkdir(scratch.path("ro"))
    shutil.copy(scratch.path(plain), scratch.path("ro"))
    os.chmod(scratch.path("ro"), 0o555)
    try:
        out = expect_run(scratch.run("-noarchive", "ro/Plain.qvp5", file_size_limit=0), 0,
                         present=["Variable KEPT set to: ab"], last=succeeded(3, warnings=1))
    finally:
        os.chmod(scratch.path("ro"), 0o755)
    expect(any(line[9:16] == "warning" and "Unable to save project information: " + scratch.path("ro/Plain.qvp5")
               in line for line in out.splitlines()), "no warning naming the project", out)
    # The Save Project action runs before the last change: the side file then keeps that change too.
    saving = project("Saving.qvp5", set_variable("grow", "KEPT", "%KEPT%b") + save +
                     set_variable("grow after saving", "KEPT", "%KEPT%c"))
    for value in ("abc", "abcbc"):
        expect_run(scratch.run("-noarchive", saving), 0, present=[f"Variable KEPT set to: {value}"],
                   last=succeeded(3))


def case_console_run_flags(scratch):
    """A run of kavlo-run is a console run nobody watches, and so are the runs of the projects it includes."""
    os.mkdir(scratch.path("lib"))
    shown = "%ISCONSOLE% %ISAUTORUN% %ISINTERACTIVE%"
    # The included project's flags are the run's as values and as defaults: a default that reads them, and
    # the flags reset to their defaults, give what the run gives.
    resets = "".join(f'      action.variable.reset\n      begin\n        description = "reset {flag}"\n'
                     f'        zbvariable = {flag}\n      end\n'
                     for flag in ("ISCONSOLE", "ISAUTORUN", "ISINTERACTIVE"))
    variables_project(scratch, "lib/Lib.qvp5", [("INNER", "btString", None), ("INREAD", "btString", shown),
                                                ("INDEFAULT", "btString", None), ("INRESET", "btString", None)],
                      set_variable("inner", "INNER", shown) + set_variable("inner read", "INDEFAULT", "%INREAD%") +
                      resets + set_variable("inner reset", "INRESET", shown))
    # A default that reads the flags is set from the run's flags too; the included project's are the same
    # whether it shares the host's variables or not.
    for share in ("true", "false"):
        host = variables_project(scratch, "Host.qvp5", [("OUTER", "btString", None), ("READ", "btString", shown)],
                                 set_variable("outer", "OUTER", shown) + set_variable("read", "OUTER", "%READ%") +
                                 '      action.project.include\n      begin\n        description = "include"\n'
                                 f'        sharehostvariablenamespace = {share}\n'
                                 '        projectfile = "%PROJECTDIR%/lib/Lib.qvp5"\n      end\n')
        expect_run(scratch.run("-noarchive", host), 0,
                   present=["Variable OUTER set to: True True False", "Variable INNER set to: True True False",
                            "Variable INDEFAULT set to: True True False", "Variable INRESET set to: True True False"],
                   absent=["False False True"], last=succeeded(9))


def case_kvxml_project_saves_as_it_loads(scratch):
    """A project kept as KVXML is saved by a Save Project action with its secrets as they are (the format keeps
    values in clear), and what was saved loads back as saved: no upgrade from an older generation."""
    with open(scratch.path("Vault.kvxml"), "w") as written:
        written.write(
            '<?xml version="1.0" encoding="UTF-8"?>\n<KVXML>\n'
            '  <Object Class="TZBProject" XMLID="{6A1D2C30-0000-4000-8000-000000000001}">\n'
            '    <Property MultiValue="0" name="Name" type="string">Vault</Property>\n'
            '    <Object Class="TZBActionList" XMLID="{6A1D2C30-0000-4000-8000-000000000002}">\n'
            '      <Property MultiValue="0" name="Name" type="string">Main</Property>\n'
            '      <Object Class="TRootAction" XMLID="{6A1D2C30-0000-4000-8000-000000000003}">\n'
            '        <Object Class="TWindowsCredentialWriteAction" XMLID="{6A1D2C30-0000-4000-8000-000000000004}">\n'
            '          <Property MultiValue="0" name="Description" type="string">store</Property>\n'
            '          <Property name="Enabled" type="Boolean">false</Property>\n'
            '          <Property MultiValue="0" name="Secret" type="string">s3cret-value</Property>\n'
            '        </Object>\n'
            '        <Object Class="TZBSaveProjectAction" XMLID="{6A1D2C30-0000-4000-8000-000000000005}">\n'
            '          <Property MultiValue="0" name="Description" type="string">save</Property>\n'
            '        </Object>\n'
            '      </Object>\n'
            '    </Object>\n'
            '  </Object>\n'
            '</KVXML>\n')
    saved = "Saved project file to " + scratch.path("Vault.kvxml")
    for run in ("the older generation, upgraded", "the project as saved"):
        expect_run(scratch.run("-noarchive", "Vault.kvxml"), 0, present=[saved], last=succeeded(1))
        with open(scratch.path("Vault.kvxml"), "rb") as written:
            text = written.read().decode("utf-16")
        expect("s3cret-value" in text and "*****" not in text, f"the secret was not kept saving {run}", text)
        document = ElementTree.fromstring(text.split("?>", 1)[1])
        lists = [element.text for element in document.iter("Property") if element.get("name") == "Name"
                 and element.text in ("Default", "Main")]
        expect(lists == ["Default"], f"not the one start list saving {run}", text)


def case_integer_out_of_range(scratch):
    """A number outside an integer property's range is a load warning and leaves the property as it was:
    no run waits for a value wrapped into the range."""
    cases = [("-1", "0 to 4294967295"), ("-2147483649", "0 to 4294967295"),
             ("12345678901234567890123", "0 to 4294967295")]
    actions = "".join(f'      action.delay\n      begin\n        description = "wait {index}"\n'
                      f'        delay = {value}\n      end\n' for index, (value, _) in enumerate(cases))
    variables_project(scratch, "Delays.qvp5", [], actions)
    with open(scratch.path("Delays.qvp5")) as written:
        lines = written.read().splitlines()
    warnings = [f'{scratch.path("Delays.qvp5")}, line {lines.index(f"        delay = {value}") + 1}: action.delay: '
                f'The property "Delay" takes a whole number from {bounds}, not "{value}"; it was left as it was.'
                for value, bounds in cases]
    out = expect_run(scratch.run("-noarchive", "Delays.qvp5"), 0,
                     last=succeeded(len(cases), warnings=len(cases)))
    shown = [line[17:] for line in out.splitlines() if line[9:16] == "warning"]
    expect(shown == warnings, "not the warnings", "\n".join(shown), "\n".join(warnings))


def case_reference_cut_off_by_the_end_reports_both_errors(scratch):
    """A reference cut off by the end of the text reports what it lacked there twice: the name's
    end and the reference's (or the parameter list's) close, in one error line."""
    cases = [
        ("Hi %WHO", ['Expected . or % but got "EOF". [Hi %WHO\u2038]',
                     'Expected % or . or ( but got "EOF". [Hi %WHO\u2038]']),
        ("$(WHO", ['Expected . or ) but got "EOF". [$(WHO\u2038]',
                   'Expected ) but got "EOF". [$(WHO\u2038]']),
        ("$(S.SubString(1,2,", ['Expected ) but got "EOF". [$(S.SubString(1,2,\u2038]',
                                'Expected . or ) but got "EOF". [$(S.SubString(1,2,\u2038]']),
        # A reference that fails before the end is one error.
        ("%%%", ['Empty Variable Reference. [%%\u2038%]']),
    ]
    for number, (text, messages) in enumerate(cases):
        project = variables_project(scratch, f"Cut{number}.qvp5", [("S", "btString", "abcdef"),
                                                                    ("SEEN", "btString", None)],
                                    set_variable("greet", "SEEN", text))
        error = "|".join("[Expression Error]: " + message for message in messages)
        out = expect_run(scratch.run("-noarchive", project), 1, last=failed("greet", 1, NO_LOG))
        reported = [LINE.match(line) for line in out.splitlines() if "[Expression Error]" in line]
        expect(len(reported) == 1 and reported[0] and reported[0].group(1) == "error  "
               and reported[0].group(3) == error, f"not one error line with '{error}' for {text!r}", out)


# An event script that raises, in each language: (script, text).
RAISING_SCRIPTS = {
    "JavaScript": ('throw new Error("boom");', "boom"),
    "VBScript": ("Err.Raise 5", "Invalid procedure call or argument"),
    "Python": ('raise ValueError("boom")', "ValueError"),
}

# A condition is an expression: one that raises, in each language: (expression, text).
RAISING_CONDITIONS = {
    "JavaScript": ('(function () { throw new Error("boom"); })()', "boom"),
    "VBScript": ("1 / 0", "Division by zero"),
    "Python": ("1 / 0", "ZeroDivisionError"),
}


# The indent of an action's members inside a Try.
NESTED = "          "


def case_event_script_errors_caught(scratch):
    """An event script that raises inside a Try, in each language, fails its action: the Catch
    handles the error, which names the script, and the run goes on after the Try."""
    for language, (raising, error) in RAISING_SCRIPTS.items():
        condition, condition_error = RAISING_CONDITIONS[language]
        cases = [
            ("Condition", condition, f"Error In Execute Condition ({language}) risky", condition_error),
            ("BeforeAction", raising, f"Error in BeforeScript : {language}", error),
            ("AfterAction", raising, f"Error in AfterScript : {language}", error),
            ("OnStatusMessage", raising, "Could not execute OnStatusMessage script : ", error),
            ("OnRetry", raising, "Could not execute OnRetry script : ", error),
        ]
        for script, text, expected, reported in cases:
            # The action fails by itself (a Set Variable of an undefined variable) only for OnRetry,
            # which runs before a retry; it logs a line first for OnStatusMessage. A condition that
            # raises inside a Try is caught as well (outside one it ends the list).
            variable = "NOSUCH" if script == "OnRetry" else "SEEN"
            before = "" if script in ("Condition", "BeforeAction") else action_script(
                "BeforeAction", 'Action.SendLogMessage("hello");', "JavaScript", NESTED)
            risky = (f'        action.variable.set\n        begin\n          description = "risky"\n'
                     f'          maxretryattempts = 1\n          newvalue = "x"\n'
                     f'          variablename = {variable}\n'
                     + before + action_script(script, text, language, NESTED) + '        end\n')
            body = ('      action.try\n      begin\n' + risky + '      end\n'
                    '      action.catch\n      begin\n        errorsvariablename = CAUGHT\n      end\n'
                    '      action.end\n      begin\n      end\n'
                    + set_variable("after", "SEEN", "AFTER TRY REACHED"))
            project = variables_project(scratch, f"Raising{language}{script}.qvp5",
                                        [("SEEN", "btString", None), ("CAUGHT", "btString", None)], body)
            result = scratch.run("-noarchive", project)
            out = expect_run(result, 0, present=[expected, reported, "Variable SEEN set to: AFTER TRY REACHED"],
                             absent=["The run raised an error", "failed to compile"])
            expect(re.search(r"Run succeeded in T: \d+ actions?, 1 error handled", without_time(out.splitlines()[-1])),
                   f"{language} {script}: the error was not handled once", out)
            if script not in ("Condition", "BeforeAction"):
                expect("hello" in out, f"{language} {script}: the line the script failed on was lost", out)


# A script's Action.Sleep of that many milliseconds, in each language.
ACTION_SLEEPS = {
    "JavaScript": "Action.Sleep({});",
    "VBScript": "Action.Sleep {}",
    "Python": "Action.Sleep({})",
}


def case_action_sleep_ends_at_a_stop(scratch):
    # A script asleep for an hour in Action.Sleep wakes at the first signal,
    # which stops the run, in every language.
    for language, sleep in ACTION_SLEEPS.items():
        project = spinning_project(scratch, language, [sleep.format(3600000)])
        expect_stopped_run(scratch, project, scratch.run_signalled([signal.SIGINT], project), signal.SIGINT)


def case_action_sleep_negative_refused(scratch):
    # A negative time is refused naming the range, never taken as a wait of 49 days.
    for language, sleep in ACTION_SLEEPS.items():
        project = script_project(scratch, f"Sleep{language}.qvp5", language, sleep.format(-1))
        expect_run(scratch.run("-noarchive", project), 1,
                   present=["Sleep takes a time from 0 to 2147483647 milliseconds, not -1"],
                   last=failed("scripted", 1, NO_LOG))


def case_script_members(scratch):
    """Members that take an argument reach the scripts of every language: a status message's lines
    by index, Run Action List's SetActionListByName (a list found and one not), and Include
    Project's Parameters, one line a parameter however often read."""
    other = ('  target\n  begin\n    name = Other\n    targetid = Other\n    rootaction\n    begin\n' +
             set_variable("in other", "SEEN", "other ran") + '    end\n  end\n')

    def call(description, language, script):
        return (f'      action.target.execute\n      begin\n        description = "{description}"\n' +
                action_script("BeforeAction", script, language) + '      end\n')

    def project(name, actions):
        with open(scratch.path(name), "w") as written:
            written.write('Project\nbegin\n  name = "Members"\n  target\n  begin\n    name = Default\n'
                          f'    rootaction\n    begin\n{actions}    end\n  end\n{other}'
                          '  variable\n  begin\n    name = SEEN\n    variabletype = btString\n  end\nend\n')
        return name

    status = set_variable("status", "SEEN", "x", 'StatusMessage.MessageText = "first line: " + '
                          'StatusMessage.Lines.Strings(0) + " of " + StatusMessage.Lines.Count;', "JavaScript",
                          event="OnStatusMessage")
    calls = (call("js call", "JavaScript", 'Action.SetActionListByName("Other");') +
             call("vbs call", "VBScript", 'Action.SetActionListByName "Other"'))
    out = expect_run(scratch.run("-noarchive", project("Members.qvp5", status + calls)), 0,
                     present=["first line: Variable SEEN set to: x of 1", "Variable SEEN set to: other ran"],
                     last=succeeded(5))
    expect(out.count("Set Action List to: Other") == 2, "not both calls set the list", out)
    for language, script in (("JavaScript", 'Action.SetActionListByName("Nope");'),
                             ("VBScript", 'Action.SetActionListByName "Nope"')):
        expect_run(scratch.run("-noarchive", project("Nope.qvp5", call("call", language, script))), 1,
                   present=["Unable to find Action List: Nope"], absent=["other ran"],
                   last=failed("call", 1, NO_LOG))

    variables_project(scratch, "Lib.qvp5", [("A", "btString", None), ("B", "btString", None)],
                      set_variable("joined", "A", "%A%-%B%"))
    reading = ('Action.SendLogMessage("parameters " + Action.Parameters.CommaText + ", read again " + '
               'Action.Parameters.Count + ", A is " + Action.Parameters.Values("A"));')
    parameters = "".join(f'        projectparameter\n        begin\n          name = {name}\n'
                         f'          strvalue = {value}\n        end\n' for name, value in (("A", "1"), ("B", "two")))
    host = variables_project(scratch, "Host.qvp5", [], (
        '      action.project.include\n      begin\n        description = "include"\n'
        '        projectfile = "%PROJECTDIR%/Lib.qvp5"\n' + action_script("BeforeAction", reading, "JavaScript") +
        parameters + '      end\n'))
    expect_run(scratch.run("-noarchive", host), 0,
               present=["parameters A=1,B=two, read again 2, A is 1", "Variable A set to: 1-two"],
               last=succeeded(2))


def case_property_sets_reach_scripts(scratch):
    """A property set reaches the event scripts of JavaScript and VBScript by its name, and the
    package scripts of every language through Context.PropertySetService, with its values and the
    members of its interface; a set of a type a package declares shows its own values by name, in any
    case, read and assigned."""
    info = ('<propertyset typename="Script.Info" id="{6A0B7C1D-2E3F-4051-8293-A4B5C6D7E8F1}"><description>'
            '<![CDATA[Stamp values]]></description><properties>' +
            package_properties([("Label", "string", "main"), ("Count", "integer", "3")]) + '</properties></propertyset>\n')
    stamping = ("var s = Context.PropertySetService.GetPropertySetByName('Stamp');\n"
                "WScript.SendLogMessage('package sees ' + s.LABEL + ' ' + s.TypeName() + ' ' + s.Category);\n"
                "s.label = 'from package'; s.SetPropertyAsString('Count', '9', true);\nreturn true;")
    reading = ("sets = Context.PropertySetService\n"
               "v = sets.GetPropertySetList('').PropertySets(0)\n"
               "WScript.SendLogMessage('python ' + str(v.MajorVersion) + ' ' + v.GetPropertyAsString('MajorVersion', "
               "True) + ' ' + v.ToString() + ' ' + sets.GetPropertySetByName('stamp').Label)")
    write_package(scratch, "sets", package_action("Stamper", 0, "Standard Action", [], [("OnExecute", stamping)]) +
                  package_action("Reader", 1, "Standard Action", [], [("OnExecute", reading)], "Python"), info)
    scripts = [
        ("JavaScript", "Version.MajorVersion = 2; Version.SetPropertyAsString('MinorVersion', '5', true);\n"
                       "Action.SendLogMessage('js ' + Version.TypeName() + ' ' + Version.ToString() + ' ' + "
                       "Version.GetPropertyAsString('minorversion', true) + ' ' + Stamp.Label + ' ' + Stamp.Count);"),
        ("VBScript", 'Action.SendLogMessage "vbs " & Version.Category & " " & Version.GetPropertyListEx(True) & " " & '
                     'Stamp.TypeName & " " & Stamp.label'),
    ]
    defined = ('      action.propertyset.define\n      begin\n        description = "version"\n'
               '        propertysetname = Version\n        propertyset.win32.numbers\n        begin\n'
               '        end\n      end\n'
               '      action.propertyset.define\n      begin\n        description = "stamp"\n'
               '        propertysetname = Stamp\n        propertyset.scriptinfo\n        begin\n'
               '          custompropertysettypename = Script.Info\n          as.Label = stored\n        end\n      end\n')
    stamper, reader = (f'      tests.{name}\n      begin\n        description = "{name}"\n'
                       f'        actiontypeid = {{6A0B7C1D-2E3F-4051-8293-A4B5C6D7E8{number:02}}}\n      end\n'
                       for number, name in ((0, "stamper"), (1, "reader")))
    readers = "".join(set_variable(language, "SEEN", language, script, language) for language, script in scripts)
    project = variables_project(scratch, "Sets.qvp5", [("SEEN", "btString", None)], defined + stamper + readers + reader)
    expect_run(scratch.run("-noarchive", "-packages:sets", project), 0,
               present=["package sees stored Script.Info PropertySetObject", "js Win32 Version Numbers 2.5.0.0 5 from package 9",
                        "vbs PropertySetObject Name,MajorVersion,MinorVersion,ReleaseVersion,BuildVersion Script.Info "
                        "from package", "python 2 2 2.5.0.0 from package"],
               last=succeeded(6))

def case_project_objects_by_name_in_every_language(scratch):
    """An event script of every language sees the project's property sets and file sets by their names,
    in a condition too; what a Python script changes in a set reaches the next script and the expansion,
    and a script's own name, a parameter or a constant hides a set of the same name."""
    with open(scratch.path("a.txt"), "w") as written:
        written.write("a")
    file_set = ('      action.fileset.define\n      begin\n        description = "define Sources"\n'
                '        filesetname = Sources\n        fileset\n        begin\n          name = Sources\n'
                '          basedirectory = %PROJECTDIR%\n          fileset.patternlist\n          begin\n'
                '            name = PATTERNLIST\n            fileset.pattern\n            begin\n'
                '              item = *.txt\n            end\n          end\n        end\n      end\n')
    # Sets named as a variables object and a constant: those keep their meaning.
    sets = (define_property_set("Version", "propertyset.win32.numbers", [("majorversion", 2), ("minorversion", 1)]) +
            define_property_set("QVVars", "propertyset.win32.numbers", [("majorversion", 7)]) +
            define_property_set("stWarning", "propertyset.win32.numbers", [("majorversion", 8)]) + file_set)
    scripts = [
        ("JavaScript", "Action.SendLogMessage('JavaScript sees ' + Version.MajorVersion + ' ' + Version.ToString() + "
                       "' ' + Sources.Count + ' ' + Sources.Name + ' ' + QVVars.GetCount() + ' ' + stWarning);"),
        ("VBScript", 'Action.SendLogMessage "VBScript sees " & Version.MajorVersion & " " & Version.ToString() & " " & '
                     'Sources.Count & " " & Sources.Name & " " & QVVars.GetCount & " " & stWarning'),
        ("Python", "Action.SendLogMessage('Python sees ' + str(Version.MajorVersion) + ' ' + Version.ToString() + "
                   "' ' + str(Sources.Count) + ' ' + Sources.Name + ' ' + str(QVVars.GetCount()) + ' ' + "
                   "str(stWarning))\nVersion.MajorVersion = 5"),
    ]
    readers = "".join(set_variable(language, "SEEN", language, script, language) for language, script in scripts)
    after = set_variable("after", "SEEN", "%Version.MajorVersion%",
                         "Action.SendLogMessage('JavaScript then sees ' + Version.MajorVersion);", "JavaScript")
    condition = set_variable("condition", "SEEN", "ran", "Version.MajorVersion == 5 and Sources.Count == 1", "Python",
                             "Condition")
    project = variables_project(scratch, "Named.qvp5", [("SEEN", "btString", None)],
                                sets + readers + after + condition)
    expect_run(scratch.run("-noarchive", project), 0,
               present=[f"{language} sees 2 2.1.0.0 1 Sources 1 2" for language, _ in scripts] +
                       ["JavaScript then sees 5", "Variable SEEN set to: 5", "Variable SEEN set to: ran"],
               absent=["NameError"], last=succeeded(9))


def case_encryption_change_between_save_and_load(scratch):
    """A package update between a save and a load turns one property's encryption on and another's off:
    every value the engine stored runs as it was given, plain or encrypted, and only the change of
    form is reported, once for each value."""
    generator = random.Random(4711)
    alphabet = string.ascii_letters + string.digits
    count = 2000
    plain = [''.join(generator.choice(alphabet) for _ in range(generator.randint(4, 16))) for _ in range(count)]
    secret = [''.join(generator.choice(alphabet) for _ in range(generator.randint(4, 16))) for _ in range(count)]
    show = [("OnExecute", "WScript.SendLogMessage('V|' + Context.ActionInfo.Plain + '|' + "
                          "Context.ActionInfo.Secret); return true;")]

    def package(folder, secret_now):
        encrypted = ('<property name="Plain" type="string"%s><defaultvalue><![CDATA[]]></defaultvalue></property>'
                     '<property name="Secret" type="string"%s><defaultvalue><![CDATA[]]></defaultvalue></property>')
        action = package_action("Hold", 0, "Standard Action", [], show).replace(
            "<properties></properties>", "<properties>" + encrypted % (
                ("", ' encrypted="true"') if secret_now else (' encrypted="true"', "")) + "</properties>")
        write_package(scratch, folder, action)

    package("before", True)
    package("after", False)
    # Written by hand with the mark that says every value is plain: the engine encrypts Secret when it saves.
    actions = "".join(f'      tests.hold\n      begin\n        description = "hold"\n'
                      f'        actiontypeid = {{6A0B7C1D-2E3F-4051-8293-A4B5C6D7E800}}\n'
                      f'        as.kavlo.storedencrypted = ";"\n        as.Plain = {p}\n        as.Secret = {s}\n'
                      '      end\n' for p, s in zip(plain, secret))
    save = '      action.project.save\n      begin\n        description = "save"\n      end\n'
    with open(scratch.path("Given.qvp5"), "w") as written:
        written.write('Project\nbegin\n  name = "Held"\n  target\n  begin\n    name = Default\n'
                      f'    rootaction\n    begin\n{actions}    end\n  end\n  target\n  begin\n    name = Save\n'
                      f'    rootaction\n    begin\n{save}    end\n  end\nend\n')
    shutil.copy(scratch.path("Given.qvp5"), scratch.path("Held.qvp5"))
    expect_run(scratch.run("-noarchive", "-packages:before", "-list:Save", "Held.qvp5"), 0,
               last=succeeded(1, warnings=count))
    with open(scratch.path("Held.qvp5"), encoding="utf-16", newline="") as written:
        saved = written.read()
    expect("as.kavlo.storedencrypted = Secret\r\n" in saved, "no mark written", saved[:2000])
    expect(not any(f"as.secret = {s}\r\n" in saved for s in secret), "a secret was saved in plain text")

    def values(out):
        return [tuple(line.split("V|", 1)[1].split("|")) for line in out.splitlines() if "V|" in line]

    # The same package: no word about any value.
    out = expect_run(scratch.run("-noarchive", "-packages:before", "Held.qvp5"), 0, last=succeeded(count))
    expect(values(out) == list(zip(plain, secret)), "not the values given", out)
    # The update: each value runs as given, each reported once as changing its form at the next save.
    out = expect_run(scratch.run("-noarchive", "-packages:after", "Held.qvp5"), 0,
                     last=succeeded(count, warnings=2 * count))
    expect(values(out) == list(zip(plain, secret)), "not the values given after the update", out)
    warnings = [line for line in out.splitlines() if line[9:16] == "warning"]
    now_encrypted = sum('"Plain" was not stored encrypted, as its definition now asks' in line for line in warnings)
    now_plain = sum('"Secret" was stored encrypted, which its definition no longer asks for' in line
                    for line in warnings)
    expect((now_encrypted, now_plain) == (count, count), f"warnings {now_encrypted}, {now_plain}", *warnings[:5])


def case_output_monitor_levels(scratch):
    """A message passes an output monitor at Information unless the monitor's rule sets its level; one
    of two lines takes the level its last line set."""
    def monitored(description, behaviour, script):
        monitor = (f"        action.outputmonitor\n        begin\n          behaviour = {behaviour}\n"
                   "          matchstring = needle\n        end\n")
        action = set_variable(description, "SEEN", description, script, "JavaScript")
        return action[:-len("      end\n")] + monitor + "      end\n"

    actions = (monitored("unmatched", "mbFailIfFound", 'Action.SendLogMessage("careful", stWarning);') +
               monitored("matched", "mbSucceedIfFound", 'Action.SendLogMessage("a needle", stWarning);') +
               monitored("two lines", "mbSucceedIfFound",
                         'Action.SendLogMessage("needle first\\r\\nthen more", stWarning);'))
    project = variables_project(scratch, "Monitored.qvp5", [("SEEN", "btString", None)], actions)
    out = expect_run(scratch.run("-noarchive", project), 0, last=succeeded(3))
    levels = {line[17:].strip(): line[9:16].strip() for line in out.splitlines()[:-1]}
    for text, level in (("careful", "info"), ("a needle", "success"), ("needle first", "success"),
                        ("then more", "success"), ('Output Monitor : Succeeding because "needle" found', "success")):
        expect(levels.get(text) == level, f"'{text}' at {levels.get(text)}, not {level}", out)


def write_stamp_package(scratch, actions=""):
    """A package in the folder "sets" that declares the property-set type Stamp.Set (Label, Count),
    stored as propertyset.stampset, beside the given actions."""
    write_package(scratch, "sets", actions, '<propertyset typename="Stamp.Set" id="{6A0B7C1D-2E3F-4051-8293-A4B5C6D7E8F2}">'
                  '<description><![CDATA[Stamp]]></description><properties>' +
                  package_properties([("Label", "string", "main"), ("Count", "integer", "3")]) +
                  '</properties></propertyset>\n')


def define_property_set(name, class_name, values):
    """A Define Property Set action as project text: the set of that class with (property, value) lines."""
    lines = "".join(f"          {prop} = {value}\n" for prop, value in values)
    return (f'      action.propertyset.define\n      begin\n        description = "define {name}"\n'
            f'        propertysetname = {name}\n        {class_name}\n        begin\n{lines}        end\n      end\n')


SAVE_PROJECT = '      action.project.save\n      begin\n        description = "save"\n      end\n'


def saved_text(scratch, name):
    """The text of a project the engine saved (UTF-16)."""
    with open(scratch.path(name), "rb") as saved:
        return saved.read().decode("utf-16")


def case_property_set_values_in_file_reach_run_and_save(scratch):
    """The values a project file gives its property sets, of every built-in type and of a type a package
    declares, reach the run (an expansion and scripts of every language see them), Save Project writes them
    with what the run changed, and the saved file runs from those."""
    # Python scripts reach the sets through the property-set service of a package action's script.
    python = ("sets = Context.PropertySetService\nv = lambda name: sets.GetPropertySetByName(name)\n"
              "WScript.SendLogMessage('Python sees ' + v('Version').ToString() + ' ' + v('Info').CompanyName + ' ' + "
              "str(v('Net').RevisionVersion) + ' ' + v('NetInfo').Title + ' ' + v('Stamp').Label + ' ' + "
              "str(v('Stamp').Count))")
    write_stamp_package(scratch, package_action("Reader", 1, "Standard Action", [], [("OnExecute", python)], "Python"))
    reader = ('      tests.reader\n      begin\n        description = "Python"\n'
              '        actiontypeid = {6A0B7C1D-2E3F-4051-8293-A4B5C6D7E801}\n      end\n')
    sets = (define_property_set("Version", "propertyset.win32.numbers",
                                [("majorversion", 2), ("minorversion", 1), ("buildversion", 17)]) +
            define_property_set("Info", "propertyset.win32.info", [("companyname", '"Acme"'), ("majorversion", 3)]) +
            define_property_set("Net", "propertyset.dotnet.numbers", [("majorversion", 4), ("revisionversion", 9)]) +
            define_property_set("NetInfo", "propertyset.dotnet.info", [("title", "Tool")]) +
            define_property_set("Stamp", "propertyset.stampset",
                                [("custompropertysettypename", "Stamp.Set"), ("as.Label", "fromfile"),
                                 ("as.Count", 7)]))
    shown = ("%Version.MajorVersion%.%Version.MinorVersion%.%Version.BuildVersion% %Info.CompanyName% "
             "%Info.MajorVersion% %Net.RevisionVersion% %Net.FileMajorVersion% %NetInfo.Title% %Stamp.Label% "
             "%Stamp.Count%")
    scripts = [
        ("JavaScript", "Action.SendLogMessage('JavaScript sees ' + Version.ToString() + ' ' + Info.CompanyName + ' ' + "
                       "Net.RevisionVersion + ' ' + NetInfo.Title + ' ' + Stamp.Label + ' ' + Stamp.Count);"),
        ("VBScript", 'Action.SendLogMessage "VBScript sees " & Version.ToString() & " " & Info.CompanyName & " " & '
                     'Net.RevisionVersion & " " & NetInfo.Title & " " & Stamp.Label & " " & Stamp.Count'),
    ]
    readers = "".join(set_variable(language, "SEEN", language, script, language) for language, script in scripts)
    changing = set_variable("change", "SEEN", "changed", "Version.BuildVersion = Version.BuildVersion + 1;\n"
                            "Stamp.Label = 'run' + Version.BuildVersion;", "JavaScript")
    project = variables_project(scratch, "Sets.qvp5", [("SEEN", "btString", None)],
                                sets + set_variable("expand", "SEEN", shown) + readers + reader + changing +
                                SAVE_PROJECT)
    for build, label in ((17, "fromfile"), (18, "run18")):
        seen = f"2.1.0.{build} Acme 9 Tool {label} 7"
        expect_run(scratch.run("-noarchive", "-packages:sets", project), 0,
                   present=[f"Variable SEEN set to: 2.1.{build} Acme 3 9 4 Tool {label} 7"] +
                           [f"{language} sees {seen}" for language in ("JavaScript", "VBScript", "Python")],
                   absent=[" warning "], last=succeeded(11))
        text = saved_text(scratch, project)
        for written in (f"buildversion = {build + 1}", "majorversion = 2", 'companyname = Acme',
                        "revisionversion = 9", "title = Tool", f"as.label = run{build + 1}", "as.count = 7"):
            expect(written in text, f"'{written}' not saved", text)


def case_package_property_set_by_class_name_and_without_its_package(scratch):
    """A set of a package type written by its class name alone loads as that type and is saved so that it
    loads again; without the package the set is kept with its values (and a warning) through a save, and
    the package's return brings them back."""
    write_stamp_package(scratch)
    project = variables_project(scratch, "Stamp.qvp5", [("SEEN", "btString", None)],
                                SAVE_PROJECT + define_property_set("Stamp", "propertyset.stampset",
                                                                   [("as.Label", "fromfile")]) +
                                set_variable("expand", "SEEN", "%Stamp.Label% %Stamp.Count%"))
    original = open(scratch.path(project)).read()
    for run in range(2):
        expect_run(scratch.run("-noarchive", "-packages:sets", project), 0,
                   present=["Variable SEEN set to: fromfile 3"], absent=[" warning "], last=succeeded(3))
        text = saved_text(scratch, project)
        expect("propertyset.stampset\r\n" in text and "as.label = fromfile" in text, "the set is not saved", text)
    with open(scratch.path(project), "w") as written:
        written.write(original)
    kept = ('action.propertyset.define: The property set "propertyset.stampset" is of a type no loaded package '
            'declares; it was kept with its values, which are saved as they were read.')
    for run in range(2):
        out = expect_run(scratch.run("-noarchive", project), 1,
                         present=['Property set type missing: no loaded package declares "propertyset.stampset"'],
                         absent=["Property set object is nil"], last=failed("define Stamp", 2, NO_LOG, warnings=1))
        expect(kept in out, "no warning for the kept set", out)
        text = saved_text(scratch, project)
        expect("propertyset.stampset\r\n" in text and "as.label = fromfile" in text, "the kept set is not saved", text)
    expect_run(scratch.run("-noarchive", "-packages:sets", project), 0,
               present=["Variable SEEN set to: fromfile 3"], absent=[" warning "], last=succeeded(3))


CASES = {name[len("case_"):]: function for name, function in globals().items() if name.startswith("case_")}


def main(arguments):
    if arguments == ["--list"]:
        print(";".join(CASES))
        return 0
    runner, fixtures, folder, case = arguments
    try:
        CASES[case](Scratch(runner, fixtures, folder))
    except Failure as failure:
        print(f"{case}: {failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
