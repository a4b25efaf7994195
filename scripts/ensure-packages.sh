#!/usr/bin/env bash
# Installs the Debian packages a build needs when they are missing.
# Usage: ensure-packages.sh demo|test
set -euo pipefail

# libarchive reads the descriptions inside uploaded archives (FILE_ID.DIZ).
need=(cmake ninja-build g++ libarchive-dev)
# The tests (clang and its runtime for the fuzz targets, Google Benchmark for the
# benchmarks' smoke run); the package check (dpkg-shlibdeps and file for the library
# dependencies, binutils' readelf for the hardening, lintian to review the package,
# groff, man and mandoc to check the manual page); fusefat and dosfstools for a board on
# FAT through FUSE, where the machine lets a test mount one, bindfs and unionfs-fuse
# for two more FUSE file systems, strace to widen a window at one system call; patch
# to apply what --diff writes; libarchive-tools' bsdtar to make the archives of the
# upload tests.
if [ "${1:-test}" = test ]; then
  need+=(libgtest-dev libbenchmark-dev tmux clang libclang-rt-dev dpkg-dev file binutils lintian
    groff-base man-db mandoc fusefat dosfstools patch bindfs unionfs-fuse strace libarchive-tools)
fi

missing=()
for pkg in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
  sudo apt-get update -qq && sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
else
  echo "Missing packages: ${missing[*]}" >&2
  echo "Install them (as root: apt-get install ${missing[*]}) and run this again." >&2
  exit 1
fi
