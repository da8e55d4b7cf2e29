#!/usr/bin/env python3
"""End to end: kavlo-run runs programs that show windows on a virtual X
display, each through a module package's program action with the error-dialog
monitor on. A dialog that stays gets its program ended with exit code 995 and
its texts logged; one that closes when asked lets its program go on, also when
the program does not name itself on its windows (xmessage) or the display
freezes while the dialog closes; a plain window is left alone; without a
display the monitor only follows the program.

    DialogMonitor.py <kavlo-run> <module package> <window program> <scratch folder>

Exits 77 (skipped) when Xvfb or xmessage is not installed. The monitor polls
every five seconds, so it closes a dialog some ten seconds after it shows: the
runs go side by side.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from EndToEnd import (NO_LOG, Failure, Scratch, expect, expect_run, failed, succeeded,  # noqa: E402
                      variables_project, write_module_package)

SKIPPED = 77


def start_display():
    """An Xvfb server on a display it picks itself, and that display's name."""
    reading, writing = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(writing), "-nolisten", "tcp", "-screen", "0", "320x240x24"],
                              pass_fds=(writing,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(writing)
    with os.fdopen(reading) as numbers:
        number = numbers.readline().strip()
    expect(number.isdigit(), "Xvfb did not say which display it took")
    return server, ":" + number


def program_project(scratch, name, program, arguments):
    """A project whose one action runs the program with the arguments, watched by the dialog monitor."""
    return variables_project(scratch, name, [], (
        f'      tests.runprogram\n      begin\n        description = "show windows"\n'
        f'        program = "{program}"\n        extracmdlineparamsatstart = "{arguments}"\n'
        '        useerrordialogmonitor = true\n      end\n'))


def expect_ends_on_frozen_display(scratch, packages, program):
    """A dialog that stops its X server when asked to close: the monitor's wait
    for the display has a bound, so the run ends with the program."""
    server, display = start_display()
    run = None
    try:
        scratch.environment["DISPLAY"] = display
        scratch.environment["DIALOG_WINDOW_SERVER_PID"] = str(server.pid)
        run = scratch.start("-noarchive", packages, program_project(scratch, "Freezes.qvp5", program,
                                                                    "freezing 'Save failed' 'Disk full' 60"))
        try:
            out, err = run.communicate(timeout=120)
        except subprocess.TimeoutExpired:
            raise Failure("the run did not end after its display froze")
        expect_run((run.returncode, out, err), 0, present=[
            "Process displayed a modal dialog, which was then closed.", "Save failed", "froze the display"],
            last=succeeded(1))
    finally:
        os.kill(server.pid, signal.SIGCONT)
        if run is not None and run.poll() is None:
            run.kill()
            run.communicate()
        server.terminate()
        server.wait()
        del scratch.environment["DIALOG_WINDOW_SERVER_PID"]


def main(arguments):
    runner, module, program, folder = arguments
    xmessage = shutil.which("xmessage")
    if shutil.which("Xvfb") is None or xmessage is None:
        print("Xvfb or xmessage is not installed", file=sys.stderr)
        return SKIPPED
    server, display = start_display()
    try:
        with tempfile.TemporaryDirectory() as nothing:
            scratch = Scratch(runner, nothing, folder)
        packages = write_module_package(scratch, module)
        # What each run shows and with which program, its exit code and the texts its log must and must not hold.
        cases = {
            "Stays.qvp5": (program, "stubborn 'Save failed' 'Disk full' 60", 1, [
                "Process displayed a modal dialog, and was terminated.",
                "The following text was read from the dialog (may be incomplete):", "Save failed", "Disk full",
                "returned : 995"], ["time is up"], failed("show windows", 1, NO_LOG)),
            "Closes.qvp5": (program, "dialog 'Save failed' 'Disk full' 60", 0, [
                "Process displayed a modal dialog, which was then closed.", "Save failed", "closed"],
                ["returned"], succeeded(1)),
            "Plain.qvp5": (program, "normal 'Editor' 'Text' 12", 0, ["time is up"], ["modal dialog", "returned"],
                           succeeded(1)),
            # An Xt program's transient window, which names no process: the X server knows whose it is.
            # Closed from outside, xmessage exits 1.
            "Xmessage.qvp5": (xmessage, "-xrm '*transient: true' -name 'Save failed' 'Disk full'", 1, [
                "Process displayed a modal dialog, which was then closed.",
                "The following text was read from the dialog (may be incomplete):", "Save failed",
                "returned : 1"], [], failed("show windows", 1, NO_LOG)),
        }
        scratch.environment["DISPLAY"] = display
        runs = {name: scratch.start("-noarchive", packages, program_project(scratch, name, shower, shown))
                for name, (shower, shown, *_) in cases.items()}
        for name, (_, _, code, present, absent, last) in cases.items():
            out, err = runs[name].communicate(timeout=120)
            expect_run((runs[name].returncode, out, err), code, present=present, absent=absent, last=last)
        expect_ends_on_frozen_display(scratch, packages, program)
        # Without a display the dialog cannot show; the monitor only follows the program.
        del scratch.environment["DISPLAY"]
        out = expect_run(scratch.run("-noarchive", packages, program_project(scratch, "Echo.qvp5", "/bin/echo",
                                                                             "echoed")),
                         0, present=["echoed"], last=succeeded(1))
        expect("modal dialog" not in out, "a dialog reported without a display", out)
    except Failure as failure:
        print(f"DialogMonitor: {failure}", file=sys.stderr)
        return 1
    finally:
        server.terminate()
        server.wait()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
