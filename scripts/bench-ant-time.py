#!/usr/bin/env python3
"""Times the runner against Ant on the projects of scripts/bench-ant-projects.py
and prints the table of scripts/bench-ant.sh.

Each command runs RUNS times, each a fresh process, the commands taking turns;
the table gives the median wall time, and the highest peak resident memory of
the runs (the child's own rusage from wait4, which counts the processes it
waited for, so Ant's Java machine is counted under its launcher). Before each run with the archive on,
the project's log archive is deleted, so that every run writes a new one.

    scripts/bench-ant-time.py RUNNER FOLDER SIZE...
"""

import glob
import os
import statistics
import subprocess
import sys
import tempfile
import time

PROJECT_FILE = "Set Variables.qvp5"
BUILD_FILE = "build.xml"
RUNS = 3
# The speed aims: Ant's time over the runner's, without and with the
# archive, at 10,000 and at 100,000 actions.
AIMS = "5x and 3x with -noarchive (logging off), 3x and 1.5x with the archive on, at 10,000 and 100,000 actions"


class Measurement:
    def __init__(self, seconds, peak_mb):
        self.seconds = seconds
        self.peak_mb = peak_mb


def run_once(command, cwd):
    """Wall seconds and peak resident MB of one run of command; fails loudly."""
    with open(os.devnull, "wb") as devnull, tempfile.TemporaryFile() as errors:
        start = time.perf_counter()
        child = subprocess.Popen(command, cwd=cwd, stdin=subprocess.DEVNULL, stdout=devnull, stderr=errors)
        # wait4 gives this child's own rusage, not the highest of all children.
        _, status, usage = os.wait4(child.pid, 0)
        seconds = time.perf_counter() - start
        child.returncode = os.waitstatus_to_exitcode(status)
        if child.returncode != 0:
            errors.seek(0)
            sys.exit(f"bench-ant-time.py: {' '.join(command)} exited {child.returncode}\n"
                     + errors.read().decode(errors="replace"))
    return Measurement(seconds, usage.ru_maxrss / 1024.0)


def measure(jobs):
    """Each job (command, folder, step before each run or None) run RUNS times,
    the jobs taking turns so that a change in the machine's load falls on
    all of them alike."""
    runs = [[] for _ in jobs]
    for _ in range(RUNS):
        for index, (command, cwd, before_each) in enumerate(jobs):
            if before_each:
                before_each()
            runs[index].append(run_once(command, cwd))
    return [Measurement(statistics.median(run.seconds for run in job_runs), max(run.peak_mb for run in job_runs))
            for job_runs in runs]


def delete_archive(folder):
    for path in glob.glob(os.path.join(glob.escape(folder), "*.log5")):
        os.remove(path)


def main(argv):
    if len(argv) < 4:
        sys.exit(__doc__.strip().splitlines()[-1].strip())
    runner, folder, sizes = os.path.abspath(argv[1]), argv[2], argv[3:]
    header = (f"{'actions':>8} {'Ant s':>8} {'runner s':>9} {'ratio':>6} {'archive s':>10} {'ratio':>6}"
              f" {'Ant MB':>7} {'runner MB':>10} {'archive MB':>11}")
    rows = []
    load_before = os.getloadavg()[0]
    for size in sizes:
        project_folder = os.path.join(folder, size)
        project = os.path.join(project_folder, PROJECT_FILE)
        ant, plain, archive = measure([
            (["ant", "-q", "-f", BUILD_FILE], project_folder, None),
            ([runner, "-noarchive", "-quiet", project], project_folder, None),
            ([runner, "-quiet", project], project_folder, lambda: delete_archive(project_folder)),
        ])
        rows.append(f"{size:>8} {ant.seconds:>8.3f} {plain.seconds:>9.3f} {ant.seconds / plain.seconds:>6.1f}"
                    f" {archive.seconds:>10.3f} {ant.seconds / archive.seconds:>6.1f}"
                    f" {ant.peak_mb:>7.0f} {plain.peak_mb:>10.0f} {archive.peak_mb:>11.0f}")
    print(f"Wall time, median of {RUNS} fresh processes; ratio = Ant's time / the runner's;"
          f" MB = peak resident memory")
    print(f"Load average {load_before:.1f} before, {os.getloadavg()[0]:.1f} after, on {os.cpu_count()} processors")
    print(header)
    for row in rows:
        print(row)
    print("runner: kavlo-run -noarchive -quiet; archive: kavlo-run -quiet (the run written to the log archive);"
          " Ant: ant -q")
    print(f"Aims: ratio {AIMS}")


if __name__ == "__main__":
    main(sys.argv)
