#!/usr/bin/env bash
# Runs an example project with kavlo-run on a fresh Debian 12 machine:
# installs the Debian packages the build needs first, builds kavlo-run and
# the libraries it needs (Release, in build-run/), then runs the project
# with -noarchive, which leaves its folder as it is, printing the run's
# log. The first run says it builds, which takes minutes; the build shows
# as a short progress on stderr, its full output goes to build.log in the
# build folder, named when the build fails. Exits with the runner's code
# (0 succeeded, 1 failed, 2 bad input), or the build's when it fails.
#   scripts/run-example.sh [project file or folder] [kavlo-run options, NAME=VALUE ...]
#                           the project defaults to Examples/Build; a folder
#                           runs its first project (by name)
#   KAVLO_BUILD_DIR=<dir>   build somewhere else
#   CMAKE_BUILD_PARALLEL_LEVEL=<n>  build jobs (default: every core)
#   KAVLO_SKIP_DEPS=1       do not check the Debian packages (a machine set up by hand)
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

# Copies the build's output into the log and shows its progress ("[n/N]"
# lines) on stderr: one line redrawn on a terminal, else every tenth.
show_progress() {
  local line shown=-1 percent
  while IFS= read -r line; do
    printf '%s\n' "$line" >>"$log"
    [[ $line =~ ^\[([0-9]+)/([0-9]+)\] ]] || continue
    percent=$((BASH_REMATCH[1] * 100 / BASH_REMATCH[2]))
    if [[ -t 2 ]]; then
      printf '\r  building: %3d%% (%s of %s steps)' "$percent" "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}" >&2
      shown=$percent
    elif ((percent / 10 > shown / 10 || shown < 0)); then
      echo "  building: $percent% (${BASH_REMATCH[1]} of ${BASH_REMATCH[2]} steps)" >&2
      shown=$percent
    fi
  done
  if [[ -t 2 ]] && ((shown >= 0)); then echo >&2; fi
}

# Runs a step of the build with its output in the log; on failure names
# the log, shows its end and exits with the step's code.
build_step() {
  local code
  set +e
  "$@" 2>&1 | show_progress
  code=${PIPESTATUS[0]}
  set -e
  if ((code != 0)); then
    echo "The build failed (exit code $code); its last lines:" >&2
    tail -n 20 "$log" >&2
    echo "The full build log: $log" >&2
    exit "$code"
  fi
}

[[ -n "${KAVLO_SKIP_DEPS:-}" ]] || "$root/scripts/install-deps.sh"
mkdir -p "$build"
log="$build/build.log"
: >"$log"
if [[ ! -x "$build/bin/kavlo-run" ]]; then
  echo "First run: building kavlo-run and the libraries it needs in $build." >&2
  echo "This takes several minutes; later runs rebuild only what changed. Full output: $log" >&2
fi
options=(-DCMAKE_BUILD_TYPE=Release -DKAVLO_BUILD_TESTS=OFF -DKAVLO_BUILD_BENCHMARKS=OFF)
build_step cmake -S "$root" -B "$build" -G Ninja "${options[@]}"
# With Mono, the examples' C# actions go beside kavlo-run too.
targets=(kavlo-run)
if grep -q '^KAVLO_WITH_MONO:BOOL=ON$' "$build/CMakeCache.txt"; then targets+=(KavloExampleActions); fi
build_step cmake --build "$build" --target "${targets[@]}" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
exec "$build/bin/kavlo-run" -noarchive "${given[@]}" "$project" "$@"
