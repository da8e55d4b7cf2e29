#!/usr/bin/env bash
# Times the command-line runner against Ant on the same job, 10,000 and
# 100,000 variables set one by one, and prints the wall-time ratios (aims:
# 5x and 3x with the log archive off, 3x and 1.5x with it on) and the peak
# memory of each.
# Installs what the build needs, Ant and a Java runtime when missing, builds
# a Release kavlo-run in build-bench/, writes the projects to a temporary
# folder (scripts/bench-ant-projects.py), checks that both sides run them,
# then times them (scripts/bench-ant-time.py). Exits 0 when it measured; the
# aims are reported, not enforced.
#   KAVLO_BENCH_SIZES="10000 100000"  the sizes, in actions
#   KAVLO_BENCH_JOBS=4                 parallel build jobs
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-bench"
read -r -a sizes <<<"${KAVLO_BENCH_SIZES:-10000 100000}"

# Ant and a Java runtime only for this benchmark, beside the build's packages.
"$root/scripts/install-deps.sh" ant default-jre-headless

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAVLO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target kavlo-run --parallel "${KAVLO_BENCH_JOBS:-4}"
runner="$build/bin/kavlo-run"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The runs keep their options and user data inside the temporary folder.
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"

"$root/scripts/bench-ant-projects.py" "$work" "${sizes[@]}"
for size in "${sizes[@]}"; do
  if ! "$runner" -noarchive -quiet "$work/$size/Set Variables.qvp5" >"$work/check.txt" 2>&1; then
    echo "bench-ant.sh: kavlo-run did not run the project of $size actions:" >&2
    cat "$work/check.txt" >&2
    exit 1
  fi
  if ! ant -q -f "$work/$size/build.xml" >"$work/check.txt" 2>&1; then
    echo "bench-ant.sh: ant did not run the build file of $size properties:" >&2
    cat "$work/check.txt" >&2
    exit 1
  fi
done

"$root/scripts/bench-ant-time.py" "$runner" "$work" "${sizes[@]}"
