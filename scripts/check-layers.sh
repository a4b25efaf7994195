#!/usr/bin/env bash
# Fails when an include runs against the layers, or a POSIX header is included
# outside the host's rooms (posix, naming, terminal, host).
#   platform <- errors <- files, console <- runtime <- order <- listing <- app
#   platform <- posix <- naming <- host, and posix <- terminal: the host implements
#   the platform; only main.cpp and the tests choose it.
# In tests/, a test includes its own layer, the layers below it and tests/support;
# the end-to-end and reliability tests, and the support itself, stand above them all.
# Usage: check-layers.sh [project-dir [folder...]]   (folders: src tests, the default)
set -euo pipefail
top=${1:-$(cd "$(dirname "$0")/.." && pwd)}
shift || true
folders=("$@")
[ ${#folders[@]} -eq 0 ] && folders=(src tests)

# The folders a layer may include from, itself included.
allowed() {
  case "$1" in
    platform) echo "platform" ;;
    posix) echo "platform posix" ;;
    naming) echo "platform posix naming" ;;
    terminal) echo "platform posix terminal" ;;
    host) echo "platform posix naming host" ;;
    errors) echo "platform errors" ;;
    files) echo "platform errors files" ;;
    console) echo "platform errors console" ;;
    runtime) echo "platform errors files console runtime" ;;
    order) echo "platform errors files console runtime order" ;;
    listing) echo "platform errors files console runtime order listing" ;;
    app) echo "platform errors files console runtime order listing app" ;;
    main | support) echo "platform posix naming terminal host errors files console runtime order listing app" ;;
    e2e | reliability) echo "platform posix naming terminal host errors files console runtime order listing app $1" ;;
  esac
}
posix='^(unistd|fcntl|dirent|termios|langinfo|poll|signal|sys/.*|stdlib|stdio|limits)\.h$'

status=0
while IFS= read -r file; do
  rel=${file#"$top"/}
  below=${rel#*/}  # the path below src/ or tests/
  layer=${below%%/*}
  [ "$rel" = src/main.cpp ] && layer=main
  may=$(allowed "$layer")
  if [ -z "$may" ]; then
    echo "$rel: in no layer"
    status=1
    continue
  fi
  posix_ok=no
  case "$rel" in
    tests/*) may="$may support" posix_ok=yes ;;
    src/posix/* | src/naming/* | src/terminal/* | src/host/* | src/main.cpp) posix_ok=yes ;;
  esac
  while IFS= read -r line; do
    if [[ $line =~ ^#include\ \"([a-z_]+)/ ]]; then
      target=${BASH_REMATCH[1]}
      if [[ " $may " != *" $target "* ]]; then
        echo "$rel: includes $target/, against the layers: $line"
        status=1
      fi
    elif [[ $line =~ ^#include\ \<([a-z_/]+\.h)\> ]]; then
      header=${BASH_REMATCH[1]}
      if [[ $header =~ $posix ]] && [ "$posix_ok" != yes ]; then
        echo "$rel: POSIX header <$header> outside the host"
        status=1
      fi
    fi
  done < "$file"
done < <(for f in "${folders[@]}"; do find "$top/$f" \( -name '*.h' -o -name '*.cpp' \); done | sort)

[ "$status" -eq 0 ] && echo "includes follow the layers"
exit "$status"
