#!/usr/bin/env python3
"""End-to-end cases of kavlo-run: each runs the built program on copies of
the projects of Tests/Fixtures/Runner in a scratch folder (which is also the
engine's home, temporary and runtime folder) and checks its exit code, its
output and the files it leaves.

    EndToEnd.py --list
    EndToEnd.py <kavlo-run> <fixtures folder> <scratch folder> <case>
"""

import os
import pty
import re
import shutil
import sqlite3
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

USAGE_HINT = "Try 'kavlo-run -help' for usage.\n"
DEFAULT_ACTION = "{3A0F5C21-7B64-4E1D-9C2A-0D5E8F1B2C12}"
# A message line: time, level, indentation and text.
LINE = re.compile(r"^\d\d:\d\d:\d\d (info   |success|warning|error  |debug  ) ( *)(.*)$")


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

    def run(self, *arguments):
        """(exit code, stdout, stderr) of the program run in the scratch folder."""
        done = subprocess.run([self.runner, *arguments], cwd=self.folder, env=self.environment,
                              capture_output=True, text=True, timeout=300)
        return done.returncode, done.stdout, done.stderr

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

    def path(self, name):
        return os.path.join(self.folder, name)

    def builds(self, project):
        """The number of builds in the project's log archive, 0 without one."""
        name = project.removesuffix(".qvp5")
        if not os.path.exists(self.path(name + ".log5")):
            return 0
        archive = sqlite3.connect(self.path(name + ".log5"))
        try:
            return archive.execute(f'SELECT COUNT(*) FROM "{name}:ZBBuildHistory"').fetchone()[0]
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
        expect(lines and lines[-1] == last, f"the last line is not '{last}'", out)
    for line in out.splitlines()[:-1]:
        expect(LINE.match(line), f"not a message line: '{line}'", out)
    return out


def expect_bad_input(result, error):
    returned, out, err = result
    expect(returned == 2, f"exit code {returned}, expected 2", out, err)
    expect(err == f"kavlo-run: {error}\n{USAGE_HINT}", "not the one error line and the hint", err)
    expect(out == "", "bad input printed on stdout", out)


def case_passing(scratch):
    out = expect_run(scratch.run("Passing.qvp5"), 0,
                     present=["Run of " + scratch.path("Passing.qvp5") + " started", "Action list Default",
                              "greet", "Variable SEEN set to: greeting is nobody", "note the default list"],
                     absent=["extra list ran"], last="Run succeeded")
    # The actions nest in their list, their messages in the actions.
    depths = {match.group(3): len(match.group(2)) for match in map(LINE.match, out.splitlines()[:-1])}
    expect(depths["greet"] == depths["Action list Default"] + 2, "the action is not nested in its list", out)
    expect(depths["Variable SEEN set to: greeting is nobody"] == depths["greet"] + 2,
           "the message is not nested in its action", out)
    expect(scratch.builds("Passing.qvp5") == 1, "the run is not in the project's log archive")


def case_failing(scratch):
    out = expect_run(scratch.run("Failing.qvp5"), 1, present=["before the failure", "broken on purpose"],
                     absent=["never reached"], last="Run failed: fail on purpose")
    error_lines = [line for line in out.splitlines() if line[9:14] == "error"]
    expect(any("broken on purpose" in line for line in error_lines), "the error is not shown as an error", out)
    # A project with nothing to run fails and says so.
    with open(scratch.path("Empty.qvp5"), "w") as empty:
        empty.write('Project\nbegin\n  name = "Empty"\n  target\n  begin\n    name = Default\n'
                    '    rootaction\n    begin\n    end\n  end\nend\n')
    expect_run(scratch.run("Empty.qvp5"), 1, last="Run failed: nothing to run")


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


def case_help(scratch):
    returned, out, err = scratch.run("-help")
    expect(returned == 0 and err == "", f"-help gave {returned}", err)
    expect(out.startswith("Usage: kavlo-run [options] <project file> [NAME=VALUE ...]\n"), "no usage text", out)
    for option in ("-list:<list>", "-action:<action>", "-noarchive", "-export:<export>", "-quiet", "-nocolor"):
        expect(option in out, f"{option} missing from the usage text", out)
    expect(scratch.run("-h")[1] == out, "-h differs from -help")


def case_variables(scratch):
    expect_run(scratch.run("Passing.qvp5", "GREETING=world"), 0,
               present=["Variable SEEN set to: greeting is world"], last="Run succeeded")
    # A name the project does not define becomes a run-time variable.
    expect_run(scratch.run("-list:Extra", "Passing.qvp5", "NEWVAR=made up", "GREETING="), 0,
               present=["Variable ORDER set to: defined at run time: made up"], last="Run succeeded")


def case_literal_values(scratch):
    # A value is used as given: a reference to it does not expand it again.
    expect_run(scratch.run("-noarchive", "Passing.qvp5", "GREETING=50% off, %%GREETING%% and $(NOPE)"), 0,
               present=["Variable SEEN set to: greeting is 50% off, %%GREETING%% and $(NOPE)"],
               last="Run succeeded")
    expect_run(scratch.run("-noarchive", "-list:Extra", "Passing.qvp5", "NEWVAR=100%"), 0,
               present=["Variable ORDER set to: defined at run time: 100%"], last="Run succeeded")
    # A project writes a literal percent sign as %%.
    with open(scratch.path("Percent.qvp5"), "w") as percent:
        percent.write('Project\nbegin\n  name = "Percent"\n  target\n  begin\n    name = Default\n'
                      '    rootaction\n    begin\n      action.variable.set\n      begin\n'
                      '        description = "percent"\n        newvalue = "100%% done"\n'
                      '        variablename = SHOWN\n      end\n    end\n  end\n  variable\n  begin\n'
                      '    name = SHOWN\n  end\nend\n')
    expect_run(scratch.run("-noarchive", "Percent.qvp5"), 0, present=["Variable SHOWN set to: 100% done"],
               last="Run succeeded")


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
        expect_run((done.returncode, done.stdout, done.stderr), 0, last="Run succeeded")
        expect(done.stderr == "", "the run complained", done.stderr)


def case_password_masked(scratch):
    # Scripts of each language and a program they run print the password;
    # the log shows the mask wherever it went, the scripts the value.
    secret = "Hunt3r-pw"
    out = expect_run(scratch.run("-export:log.txt", "-export:log.xml", "-export:log.html", "Secrets.qvp5",
                                 "PW=" + secret), 1,
                     present=["js sees ***** twice *****", "vbs sees *****", "py sees *****",
                              "program says *****", "bad login *****"],
                     last="Run failed: fail with it")
    expect(secret not in out, "the password reached the console", out)
    for name in ("log.txt", "log.xml", "log.html", "Secrets.log5"):
        with open(scratch.path(name), "rb") as written:
            content = written.read()
        expect(b"*****" in content or name == "Secrets.log5", f"{name} holds no mask", content[:2000])
        expect(secret.encode() not in content, f"the password is in {name} in clear")


def case_script_objects(scratch):
    # Scripts of each language read a file, build a string list and see the
    # quoting constants.
    with open(scratch.path("input.txt"), "w") as given:
        given.write("first line\nsecond\n")
    expect_run(scratch.run("-noarchive", "ScriptObjects.qvp5", "INPUT=" + scratch.path("input.txt")), 0,
               present=["js read first line|second; list x,y; quoting 01234", "vbs read first line|second|; list z"],
               last="Run succeeded")


def case_list(scratch):
    expect_run(scratch.run("-list:Extra", "Passing.qvp5", "NEWVAR=x"), 0,
               present=["Action list Extra", "extra list", "Variable SEEN set to: extra list ran"],
               absent=["Action list Default", "greet"], last="Run succeeded")
    out = expect_run(scratch.run("-list:Extra", "-list:Default", "Passing.qvp5", "NEWVAR=x"), 0,
                     last="Run succeeded")
    expect(out.index("Action list Extra") < out.index("Action list Default"), "the lists ran out of order", out)


def case_action(scratch):
    for action in (DEFAULT_ACTION, DEFAULT_ACTION.strip("{}").lower()):
        expect_run(scratch.run("-action:" + action, "Passing.qvp5"), 0,
                   present=["note the default list", "Value appended to variable : ORDER"],
                   absent=["greet", "extra list"],
                   last="Run succeeded")


def case_export(scratch):
    expect_run(scratch.run("-export:out.xml", "-export:out.txt", "-export:out.html", "Passing.qvp5"), 0,
               last="Run succeeded")
    ElementTree.parse(scratch.path("out.xml"))
    for name, text in (("out.xml", "greet"), ("out.txt", "greet"), ("out.html", "<html")):
        with open(scratch.path(name), encoding="utf-8", errors="replace") as exported:
            content = exported.read()
        expect(text in content, f"{name} does not hold '{text}'", content[:2000])
    # A failed run's log is exported too.
    expect_run(scratch.run("-export:failed.txt", "Failing.qvp5"), 1, last="Run failed: fail on purpose")
    with open(scratch.path("failed.txt"), encoding="utf-8", errors="replace") as exported:
        expect("broken on purpose" in exported.read(), "the failure is not in the exported log")


def case_noarchive(scratch):
    expect_run(scratch.run("-noarchive", "Passing.qvp5"), 0, last="Run succeeded")
    expect(scratch.builds("Passing.qvp5") == 0, "-noarchive wrote a build")
    expect_run(scratch.run("Passing.qvp5"), 0, last="Run succeeded")
    expect(scratch.builds("Passing.qvp5") == 1, "the run without -noarchive wrote no build")
    expect_run(scratch.run("-noarchive", "Passing.qvp5"), 0, last="Run succeeded")
    # The log of a run kept out of the archive can still be exported.
    expect_run(scratch.run("-noarchive", "-export:only.txt", "Passing.qvp5"), 0, last="Run succeeded")
    with open(scratch.path("only.txt"), encoding="utf-8", errors="replace") as exported:
        expect("greet" in exported.read(), "the exported log misses the run")
    expect(scratch.builds("Passing.qvp5") == 1, "-noarchive added a build")
    leftovers = [name for name in os.listdir(scratch.home) if name.endswith(".log5")]
    expect(leftovers == [], "temporary logs were left behind", leftovers)


def case_quiet(scratch):
    returned, out, err = scratch.run("-quiet", "-noarchive", "Passing.qvp5")
    expect(returned == 0 and out == "Run succeeded\n", "-quiet printed more than the result", out, err)
    returned, out, err = scratch.run("-quiet", "-noarchive", "Failing.qvp5")
    lines = out.splitlines()
    expect(returned == 1 and len(lines) == 2 and "broken on purpose" in lines[0] and
           lines[1] == "Run failed: fail on purpose", "-quiet did not print just the error and result", out, err)


def case_terminal(scratch):
    returned, out = scratch.run_on_terminal("-noarchive", "Passing.qvp5")
    expect(returned == 0 and "\x1b[32mRun succeeded\x1b[0m" in out, "no colour on a terminal", repr(out))
    returned, out = scratch.run_on_terminal("-noarchive", "-nocolor", "Passing.qvp5")
    expect(returned == 0 and "Run succeeded" in out and "\x1b[" not in out, "colour despite -nocolor", repr(out))
    # A run longer than a second keeps a progress line below the messages,
    # erased before the result.
    with open(scratch.path("Slow.qvp5"), "w") as slow:
        slow.write('Project\nbegin\n  name = "Slow"\n  target\n  begin\n    name = Default\n    rootaction\n'
                   '    begin\n      action.delay\n      begin\n        description = "wait a while"\n'
                   '        delay = 1500\n      end\n    end\n  end\nend\n')
    returned, out = scratch.run_on_terminal("-noarchive", "-nocolor", "Slow.qvp5")
    expect(returned == 0 and "[00:01] 1 action  wait a while\r\x1b[2K" in out and
           out.endswith("\r\x1b[2KRun succeeded\r\n"), "no progress line on a terminal", repr(out))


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
