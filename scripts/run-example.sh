#!/usr/bin/env bash
# Runs an example project with kavlo-run on a fresh Debian 12 machine:
# installs the Debian packages the build needs first, builds kavlo-run and
# the libraries it needs (Release, in build-run/), then runs the project
# with -noarchive, which leaves its folder as it is, printing the run's
# log. Exits with the runner's code (0 succeeded, 1 failed, 2 bad input).
#   scripts/run-example.sh [project file or folder] [kavlo-run options, NAME=VALUE ...]
#                           the project defaults to Examples/Build
#   KAVLO_BUILD_DIR=<dir>   build somewhere else
#   CMAKE_BUILD_PARALLEL_LEVEL=<n>  build jobs (default: every core)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KAVLO_BUILD_DIR:-$root/build-run}"
project="${1:-$root/Examples/Build}"
shift $(($# > 0 ? 1 : 0))
# An example folder may bring its action packages, a build-server context
# and a trigger-file list.
given=()
if [[ -d "$project" ]]; then
  [[ -d "$project/Packages" ]] && given+=("-packages:$project/Packages")
  [[ -f "$project/context.xml" ]] && given+=("-context:$project/context.xml")
  [[ -f "$project/triggers.xml" ]] && given+=("-triggerfiles:$project/triggers.xml")
  project=("$project"/*.qvp5)
fi

"$root/scripts/install-deps.sh"
options=(-DCMAKE_BUILD_TYPE=Release -DKAVLO_BUILD_TESTS=OFF -DKAVLO_BUILD_BENCHMARKS=OFF)
if command -v ccache >/dev/null; then options+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S "$root" -B "$build" -G Ninja "${options[@]}"
cmake --build "$build" --target kavlo-run --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
exec "$build/bin/kavlo-run" -noarchive "${given[@]}" "${project[0]}" "$@"
