#!/usr/bin/env bash
# Builds the engine and its libraries on a fresh Debian 12 machine and runs
# every test. Installs the Debian packages it needs first, then checks the
# include layers (scripts/check-layers.py) and the format
# (scripts/check-format.py) before it builds.
#   KAVLO_SANITIZE=address  build and test under AddressSanitizer and
#                           UndefinedBehaviorSanitizer (in build-test-address/)
#   KAVLO_SANITIZE=thread   build and test under ThreadSanitizer (in build-test-thread/)
#   KAVLO_BUILD_DIR=<dir>   build somewhere else
#   KAVLO_TEST_TARGETS="<target>..."
#                           build only these targets (test programs, fuzz
#                           targets, kavlo-run) and run only the tests that
#                           run them (those labelled with their names); a
#                           folder's suite that shares a program with others
#                           (Tests.Core.Messaging in Tests.Core.Running, see
#                           Tests/CMakeLists.txt) builds that program and
#                           runs the folder's tests alone
#   KAVLO_JOBS=<n>          build and test jobs (default: the core count)
#   KAVLO_INCREMENTAL=1     keep the build folder and build only what changed
#                           (for developers; CI builds from scratch)
#   KAVLO_WERROR=ON|OFF     warnings as errors (ON, as in CI, unless the
#                           build is incremental)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
sanitize="${KAVLO_SANITIZE:-}"

options=()
case "$sanitize" in
  "") build_default="$root/build-test" ;;
  address) options+=(-DKAVLO_SANITIZE_ADDRESS=ON); build_default="$root/build-test-address" ;;
  thread) options+=(-DKAVLO_SANITIZE_THREAD=ON); build_default="$root/build-test-thread" ;;
  *) echo "KAVLO_SANITIZE must be 'address' or 'thread', not '$sanitize'" >&2; exit 2 ;;
esac
build="${KAVLO_BUILD_DIR:-$build_default}"
jobs="${KAVLO_JOBS:-$(nproc)}"

"$root/scripts/install-deps.sh"
"$root/scripts/check-layers.py" --quiet
"$root/scripts/check-format.py"

if [[ "${KAVLO_INCREMENTAL:-}" == 1 ]]; then
  options+=(-DKAVLO_WERROR="${KAVLO_WERROR:-OFF}")
else
  options+=(-DKAVLO_WERROR="${KAVLO_WERROR:-ON}")
  rm -rf "$build"
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug "${options[@]}"
read -r -a test_targets <<<"${KAVLO_TEST_TARGETS:-}"
build_targets=()
selected=()
if ((${#test_targets[@]})); then
  programs="$build/KavloTestPrograms.txt"
  selected_labels=()
  for target in "${test_targets[@]}"; do
    program="$(awk -v suite="$target" '$1 == suite { print $2 }' "$programs")"
    build_targets+=(--target "${program:-$target}")
    # A program's tests carry the labels of its folders' suites.
    mapfile -t suites < <(awk -v program="$target" '$2 == program { print $1 }' "$programs")
    selected_labels+=("$target" "${suites[@]}")
  done
  labels="$(IFS='|'; echo "${selected_labels[*]}")"
  selected=(--label-regex "^(${labels//./\\.})\$")
fi
cmake --build "$build" --parallel "$jobs" "${build_targets[@]}"
cd "$build"
ctest --output-on-failure --parallel "$jobs" --timeout 600 "${selected[@]}"
