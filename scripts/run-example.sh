#!/usr/bin/env bash
# Runs an example project with kavlo-run on a fresh Debian 12 machine:
# installs the Debian packages the build needs first, builds kavlo-run and
# the libraries it needs (Release, in build-run/), then runs the project
# with -noarchive, which leaves its folder as it is, printing the run's
# log. Exits with the runner's code (0 succeeded, 1 failed, 2 bad input).
#   scripts/run-example.sh [project file or folder] [kavlo-run options, NAME=VALUE ...]
#                           the project defaults to Examples/Build; a folder
#                           runs its first project (by name)
#   KAVLO_BUILD_DIR=<dir>   build somewhere else
#   CMAKE_BUILD_PARALLEL_LEVEL=<n>  build jobs (default: every core)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KAVLO_BUILD_DIR:-$root/build-run}"
project="${1:-$root/Examples/Build}"
shift $(($# > 0 ? 1 : 0))
# An example folder may bring its action packages (Packages/, and
# <project>Packages/ for one project only, as DotNetPackages/ for
# DotNet.qvp5), a build-server context and a trigger-file list.
if [[ -d "$project" ]]; then
  projects=("$project"/*.qvp5)
  project="${projects[0]}"
fi
folder="$(dirname "$project")"
own_packages="$folder/$(basename "$project" .qvp5)Packages"
given=()
[[ -d "$folder/Packages" ]] && given+=("-packages:$folder/Packages")
[[ -d "$own_packages" ]] && given+=("-packages:$own_packages")
[[ -f "$folder/context.xml" ]] && given+=("-context:$folder/context.xml")
[[ -f "$folder/triggers.xml" ]] && given+=("-triggerfiles:$folder/triggers.xml")

"$root/scripts/install-deps.sh"
options=(-DCMAKE_BUILD_TYPE=Release -DKAVLO_BUILD_TESTS=OFF -DKAVLO_BUILD_BENCHMARKS=OFF)
if command -v ccache >/dev/null; then options+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S "$root" -B "$build" -G Ninja "${options[@]}"
# With Mono, the examples' C# actions go beside kavlo-run too.
targets=(kavlo-run)
if grep -q '^KAVLO_WITH_MONO:BOOL=ON$' "$build/CMakeCache.txt"; then targets+=(KavloExampleActions); fi
cmake --build "$build" --target "${targets[@]}" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
exec "$build/bin/kavlo-run" -noarchive "${given[@]}" "$project" "$@"
