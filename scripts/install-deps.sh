#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing.
#   scripts/install-deps.sh [package ...]  these packages too
# KAVLO_FUZZ=1 adds clang and its libFuzzer and sanitizer runtimes.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config python3
  # Every build compiles through the compiler cache (cmake/KavloCompilerCache.cmake)
  # and links with mold where it is installed (cmake/KavloLinker.cmake).
  ccache mold
  # The format check (scripts/check-format.py) pins Debian 12's version.
  clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  libicu-dev libpcre2-dev zlib1g-dev libssl-dev libcurl4-openssl-dev
  libxml2-dev libxslt1-dev libsqlite3-dev libpam0g-dev libminizip-dev
  # The credential store is built with libsecret's headers and opens its
  # library (libsecret-1-0) on first use; its tests run a private keyring.
  libsecret-1-dev libsecret-1-0 gnome-keyring dbus
  # The dialog monitor reads an X11 display through xcb and its X Resource
  # extension, built with their headers and opened on first use (libxcb1,
  # libxcb-res0); its tests run a virtual display, and xmessage on it.
  libxcb1-dev libxcb1 libxcb-res0-dev libxcb-res0 xvfb x11-utils
  # The embedded interpreter of Python scripts.
  libpython3-dev
  # kavlo-run's allocator.
  libmimalloc-dev
  # Its amalgamated source is compiled into the JavaScript backend.
  duktape-dev
  # The runtime that hosts .NET assemblies, and the compiler of our C# side.
  libmono-2.0-dev mono-mcs
  # The browser the HTML log export is checked in (Tests/Browser).
  chromium
  # Only the YAML benchmarks use these: other libraries run beside ours.
  rapidjson-dev nlohmann-json3-dev libyaml-dev libyaml-cpp-dev
)
if [[ -n "${KAVLO_FUZZ:-}" ]]; then
  packages+=(clang libclang-rt-dev llvm)
fi
packages+=("$@")

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if ((${#missing[@]})); then
  sudo=""
  if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
