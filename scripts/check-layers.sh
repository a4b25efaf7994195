#!/usr/bin/env bash
# Fails when an include in src/ runs against the layers, or a POSIX header is
# included outside the platform layer and main.cpp.
#   platform <- errors <- files, console <- runtime <- listing <- app <- main.cpp
# Usage: check-layers.sh [src-dir]
set -euo pipefail
src=${1:-$(cd "$(dirname "$0")/../src" && pwd)}

rank() {
  case "$1" in
    platform) echo 0 ;; errors) echo 1 ;; files | console) echo 2 ;;
    runtime) echo 3 ;; listing) echo 4 ;; app) echo 5 ;; main) echo 6 ;; *) echo -1 ;;
  esac
}
posix='^(unistd|fcntl|dirent|termios|langinfo|poll|signal|sys/.*|stdlib|stdio|limits)\.h$'

status=0
while IFS= read -r file; do
  rel=${file#"$src"/}
  layer=${rel%%/*}
  [ "$rel" = main.cpp ] && layer=main
  mine=$(rank "$layer")
  if [ "$mine" -lt 0 ]; then
    echo "$rel: in no layer (platform, errors, files, console, runtime, listing, app)"
    status=1
    continue
  fi
  while IFS= read -r line; do
    if [[ $line =~ ^#include\ \"([a-z_]+)/ ]]; then
      target=${BASH_REMATCH[1]}
      theirs=$(rank "$target")
      if [ "$theirs" -lt 0 ] || [ "$theirs" -gt "$mine" ] ||
         { [ "$theirs" -eq "$mine" ] && [ "$target" != "$layer" ]; }; then
        echo "$rel: includes $target/, against the layers: $line"
        status=1
      fi
    elif [[ $line =~ ^#include\ \<([a-z_/]+\.h)\> ]]; then
      header=${BASH_REMATCH[1]}
      if [[ $header =~ $posix ]] && [ "$layer" != platform ] && [ "$layer" != main ]; then
        echo "$rel: POSIX header <$header> outside the platform layer"
        status=1
      fi
    fi
  done < "$file"
done < <(find "$src" -name '*.h' -o -name '*.cpp' | sort)

[ "$status" -eq 0 ] && echo "includes follow the layers"
exit "$status"
