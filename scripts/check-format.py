#!/usr/bin/env python3
"""Checks that every C and C++ source of the repository follows .clang-format.

Uses the clang-format of Debian 12 (version 14): another version may format
the same code differently, so the check names the version it needs.

    scripts/check-format.py         list the files that differ, fail if any
    scripts/check-format.py --fix   reformat them in place
"""

import concurrent.futures
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FORMATTER = os.environ.get("CLANG_FORMAT", "clang-format")
WANTED_VERSION = "14"
PATTERNS = ["*.c", "*.cc", "*.cpp", "*.h", "*.hpp"]
BATCH = 40
VIOLATION = re.compile(r"^(.+?):\d+:\d+: (?:warning|error): code should be clang-formatted")


def formatter_version():
    try:
        output = subprocess.run([FORMATTER, "--version"], capture_output=True, text=True, check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return None
    match = re.search(r"version (\d+)\.", output)
    return match.group(1) if match else None


def differing(batch):
    """The files of the batch that clang-format would change."""
    done = subprocess.run([FORMATTER, "--dry-run", *batch], cwd=ROOT, capture_output=True, text=True)
    return {match.group(1) for line in done.stderr.splitlines() if (match := VIOLATION.match(line))}


def main():
    version = formatter_version()
    if version != WANTED_VERSION:
        print(f"check-format: needs clang-format {WANTED_VERSION} (Debian 12's), found {version or 'none'}",
              file=sys.stderr)
        return 2
    files = subprocess.run(["git", "ls-files", *PATTERNS], cwd=ROOT, capture_output=True, text=True,
                           check=True).stdout.split()
    batches = [files[i:i + BATCH] for i in range(0, len(files), BATCH)]
    if sys.argv[1:] == ["--fix"]:
        with concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
            list(pool.map(lambda batch: subprocess.run([FORMATTER, "-i", *batch], cwd=ROOT, check=True), batches))
        return 0
    with concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
        found = sorted(set().union(*pool.map(differing, batches)))
    if found:
        print(f"check-format: {len(found)} file(s) differ from .clang-format (scripts/check-format.py --fix):",
              file=sys.stderr)
        for name in found:
            print(f"  {name}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
