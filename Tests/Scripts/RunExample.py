#!/usr/bin/env python3
"""scripts/run-example.sh with a stand-in cmake on PATH, which "builds" a
kavlo-run that prints its arguments: the first run says it builds, the
build shows as a short progress while its output goes to the build log,
and a failed build names that log and runs nothing.

    RunExample.py <run-example.sh> <scratch folder>
"""

import os
import shutil
import stat
import subprocess
import sys

# Configures by writing a cache; builds in three steps, the second failing
# when FAKE_BUILD_FAILS is set, the third writing bin/kavlo-run.
FAKE_CMAKE = r"""#!/bin/sh
if [ "$1" = "--build" ]; then
  echo "[1/3] Building CXX object one.o"
  echo "[2/3] Building CXX object two.o"
  if [ -n "$FAKE_BUILD_FAILS" ]; then
    echo "two.cpp:1:1: error: broken on purpose"
    echo "ninja: build stopped: subcommand failed."
    exit 1
  fi
  echo "[3/3] Linking CXX executable bin/kavlo-run"
  mkdir -p "$2/bin"
  printf '#!/bin/sh\necho "runner ran: $*"\n' >"$2/bin/kavlo-run"
  chmod +x "$2/bin/kavlo-run"
  exit 0
fi
while [ "$1" != "-B" ]; do shift; done
mkdir -p "$2"
echo "KAVLO_WITH_MONO:BOOL=OFF" >"$2/CMakeCache.txt"
echo "-- Configuring done"
"""


class Failure(Exception):
    pass


def expect(condition, what, *shown):
    if not condition:
        raise Failure(what + "".join("\n--- " + str(text) for text in shown))


def main(script, folder):
    shutil.rmtree(folder, ignore_errors=True)
    tools = os.path.join(folder, "tools")
    os.makedirs(tools)
    cmake = os.path.join(tools, "cmake")
    with open(cmake, "w") as written:
        written.write(FAKE_CMAKE)
    os.chmod(cmake, stat.S_IRWXU)
    environment = dict(os.environ, PATH=tools + os.pathsep + os.environ["PATH"], KAVLO_SKIP_DEPS="1")

    def run(build, **extra):
        done = subprocess.run([script], env=dict(environment, KAVLO_BUILD_DIR=build, **extra), capture_output=True,
                              text=True, stdin=subprocess.DEVNULL, timeout=120)
        return done.returncode, done.stdout, done.stderr

    build = os.path.join(folder, "build")
    log = os.path.join(build, "build.log")
    returned, out, err = run(build)
    expect(returned == 0, f"exit code {returned}", out, err)
    expect("First run: building kavlo-run" in err, "the first run does not say it builds", err)
    for step in ("building: 33% (1 of 3 steps)", "building: 100% (3 of 3 steps)"):
        expect(step in err, f"no progress '{step}'", err)
    expect(out.startswith("runner ran: -noarchive ") and out.rstrip().endswith("Build.qvp5"),
           "the runner did not run the example, or build lines reached stdout", out)
    expect("Building CXX" not in out + err and "Configuring done" not in out + err, "build lines were shown", out, err)
    with open(log) as written:
        kept = written.read()
    expect("[2/3] Building CXX object two.o" in kept and "-- Configuring done" in kept,
           "the build log does not hold the build's output", kept)

    # Built before: no word of a first run.
    returned, out, err = run(build)
    expect(returned == 0 and "First run" not in err and out.startswith("runner ran: "), "the second run differs",
           out, err)

    # A failed build names its log, shows its end and runs nothing.
    failing = os.path.join(folder, "failing")
    returned, out, err = run(failing, FAKE_BUILD_FAILS="1")
    expect(returned == 1 and out == "", f"a failed build gave {returned}", out, err)
    expect("The full build log: " + os.path.join(failing, "build.log") in err and "broken on purpose" in err,
           "the failure does not name the log or show its end", err)


if __name__ == "__main__":
    try:
        main(*sys.argv[1:])
    except Failure as failure:
        print(f"RunExample: {failure}", file=sys.stderr)
        sys.exit(1)
