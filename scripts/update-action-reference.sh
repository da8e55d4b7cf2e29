#!/usr/bin/env bash
# Rewrites docs/actions.md, the reference of the built-in action types, from
# the action type registry: builds kavlo-action-reference in the test build
# and runs it (the CTest case Docs.ActionReferenceIsCurrent fails until the
# file is current). Configures the build folder first when it has none.
#   KAVLO_BUILD_DIR=<dir>   build somewhere else (default: build-test/)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KAVLO_BUILD_DIR:-$root/build-test}"
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug
fi
cmake --build "$build" --target update-action-reference
