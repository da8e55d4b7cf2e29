#!/usr/bin/env bash
# Builds the libFuzzer targets of Tests/Fuzz with clang under AddressSanitizer
# and UndefinedBehaviorSanitizer (in build-fuzz/) and runs each for a while.
#   scripts/fuzz.sh [seconds per target, default 300] [target name...]
#   (with names given, only those targets are built and run)
#   KAVLO_FUZZ_JOBS=<n>   targets run side by side (default: the core count)
# Inputs that fail land in build-fuzz/findings/<target>/; new corpus entries in
# build-fuzz/corpus/<target>/. Exits 1 when any target has a finding.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KAVLO_BUILD_DIR:-$root/build-fuzz}"
seconds="${1:-300}"
shift || true
jobs="${KAVLO_FUZZ_JOBS:-$(nproc)}"

KAVLO_FUZZ=1 "$root/scripts/install-deps.sh"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DKAVLO_FUZZ=ON -DKAVLO_SANITIZE_ADDRESS=ON -DKAVLO_BUILD_TESTS=OFF
targets=("$@")
# Named targets: only they (and the libraries they link) are built.
build_targets=()
for name in "${targets[@]}"; do build_targets+=(--target "Fuzz.$name"); done
cmake --build "$build" --parallel "$(nproc)" "${build_targets[@]}"

if ((${#targets[@]} == 0)); then
  for binary in "$build"/bin/Fuzz.*; do targets+=("${binary##*/Fuzz.}"); done
fi

# Seeds beyond Tests/Fuzz/Corpus/<target>/ (Tests/Fuzz/FixtureSeeds.txt).
declare -A extra_seeds=()
while read -r name folder; do
  [[ -z "$name" || "$name" == \#* ]] || extra_seeds[$name]="$root/$folder"
done <"$root/Tests/Fuzz/FixtureSeeds.txt"

run_target() {
  local name="$1"
  local corpus="$build/corpus/$name" findings="$build/findings/$name"
  rm -rf "$findings"
  mkdir -p "$corpus" "$findings"
  local seeds=()
  [[ -d "$root/Tests/Fuzz/Corpus/$name" ]] && seeds+=("$root/Tests/Fuzz/Corpus/$name")
  [[ -n "${extra_seeds[$name]:-}" && -d "${extra_seeds[$name]}" ]] && seeds+=("${extra_seeds[$name]}")
  "$build/bin/Fuzz.$name" "$corpus" "${seeds[@]}" -max_total_time="$seconds" -timeout=20 \
    -rss_limit_mb=4096 -max_len=8192 -print_final_stats=1 -artifact_prefix="$findings/" \
    >"$build/findings/$name.log" 2>&1 || true
}

mkdir -p "$build/findings"
running=0
for name in "${targets[@]}"; do
  echo "fuzzing $name for ${seconds}s"
  run_target "$name" &
  running=$((running + 1))
  if ((running >= jobs)); then wait -n; running=$((running - 1)); fi
done
wait

failed=0
for name in "${targets[@]}"; do
  # libFuzzer also keeps inputs slower than 10 s (slow-unit-*): a hint, no finding.
  mapfile -t found < <(find "$build/findings/$name" -type f ! -name 'slow-unit-*')
  if ((${#found[@]})); then
    failed=1
    echo "FINDING $name: ${found[*]}"
    grep -m1 -E "ERROR: |Fuzz check failed|runtime error" "$build/findings/$name.log" || true
  else
    echo "clean   $name ($(grep -m1 -oE 'stat::number_of_executed_units: *[0-9]+' "$build/findings/$name.log" | grep -oE '[0-9]+$' || echo 0) runs)"
  fi
done
exit "$failed"
