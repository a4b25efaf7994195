#!/usr/bin/env bash
# Fails when an include runs against the layers of src/layers.txt, or a POSIX header
# is included outside the host's rooms (posix, naming, terminal, host); and where
# docs/design.md's table of the layers or README's layout names them otherwise.
# In tests/, a test includes its own layer, the layers below it and tests/support;
# the end-to-end and reliability tests, and the support itself, stand above them all.
# Usage: check-layers.sh [project-dir [folder...]]   (folders: src tests, the default)
set -euo pipefail
top=${1:-$(cd "$(dirname "$0")/.." && pwd)}
shift || true
folders=("$@")
[ ${#folders[@]} -eq 0 ] && folders=(src tests)

# The layer statement: "layer: the layers it stands on".
declare -A stands_on
layers=()
while IFS= read -r line; do
  [[ $line =~ ^([a-z]+):(.*)$ ]] || continue
  layers+=("${BASH_REMATCH[1]}")
  stands_on[${BASH_REMATCH[1]}]=$(echo ${BASH_REMATCH[2]})
done < "$top/src/layers.txt"

# A layer and every layer below it.
below() {
  local seen=" $1 " queue=("$1") layer next
  while [ ${#queue[@]} -gt 0 ]; do
    layer=${queue[0]}
    queue=("${queue[@]:1}")
    for next in ${stands_on[$layer]-}; do
      if [[ $seen != *" $next "* ]]; then
        seen="$seen$next "
        queue+=("$next")
      fi
    done
  done
  echo $seen
}

# The folders a layer may include from, itself included.
allowed() {
  case "$1" in
    support) below main ;;
    e2e | reliability) echo "$(below main) $1" ;;
    *) if [ -n "${stands_on[$1]+set}" ]; then below "$1"; fi ;;
  esac
}
posix='^(unistd|fcntl|dirent|dlfcn|termios|langinfo|poll|signal|sys/.*|stdlib|stdio|limits)\.h$'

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

# The docs name the layers as the statement does: design.md's table each layer's
# direct ones, README's layout each folder.
for layer in "${layers[@]}"; do
  [ "$layer" = main ] && continue
  row=$(grep -m1 -E "^\| src/$layer \|" "$top/docs/design.md" || true)
  said=$(echo "$row" | awk -F'|' '{print $4}' | tr ',' ' ' | xargs -n1 2>/dev/null | sort | xargs)
  if [ "$said" = nothing ]; then said=""; fi
  want=$(echo ${stands_on[$layer]} | xargs -n1 2>/dev/null | sort | xargs)
  if [ "$said" != "$want" ]; then
    echo "docs/design.md: src/$layer stands on '${want:-nothing}' in src/layers.txt, not '${said:-nothing}'"
    status=1
  fi
  if ! grep -qE "^    src/$layer/ " "$top/README.md"; then
    echo "README.md: the layout does not name src/$layer/"
    status=1
  fi
done

[ "$status" -eq 0 ] && echo "includes follow the layers"
exit "$status"
