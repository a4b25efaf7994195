#!/usr/bin/env bash
# Verifies the systemd units with systemd-analyze where it is present. The units are
# verified as copies whose ExecStart names the given program, with the manual page
# found in the given folder, so that only faults of the units themselves are reported:
# systemd-analyze reports most faults as warnings and still exits 0, so any output fails.
# Usage: check-units.sh UNITS-DIR PROGRAM MAN-DIR
set -euo pipefail
units=${1:?usage: check-units.sh UNITS-DIR PROGRAM MAN-DIR}
program=${2:?}
man_dir=${3:?}

if ! command -v systemd-analyze >/dev/null; then
  echo "systemd-analyze not found: the timer units are not verified"
  exit 0
fi

copy=$(mktemp -d "${TMPDIR:-/tmp}/kestrune-units-XXXXXX")
trap 'rm -rf "$copy"' EXIT
cp "$units/kestrune.service" "$units/kestrune.timer" "$units/kestrune@.service" \
  "$units/kestrune@.timer" "$copy/"
for service in kestrune.service kestrune@.service; do
  sed -i "s|^ExecStart=/usr/bin/kestrune|ExecStart=$program|" "$copy/$service"
  grep -q "^ExecStart=$program" "$copy/$service" || {
    echo "$service: no ExecStart=/usr/bin/kestrune to check" >&2
    exit 1
  }
done
# The template is verified as an instance for a board in /srv/bbs.
mv "$copy/kestrune@.service" "$copy/kestrune@srv-bbs.service"
mv "$copy/kestrune@.timer" "$copy/kestrune@srv-bbs.timer"

status=0
output=$(cd "$copy" && MANPATH=$man_dir systemd-analyze verify ./kestrune.service ./kestrune.timer \
  ./kestrune@srv-bbs.service ./kestrune@srv-bbs.timer 2>&1) || status=$?
if [ "$status" -ne 0 ] || [ -n "$output" ]; then
  echo "systemd-analyze verify finds faults in the units (exit $status):" >&2
  echo "$output" >&2
  exit 1
fi
echo "timer units verified"
