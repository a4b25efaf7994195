#!/usr/bin/env bash
# Checks the systemd units kestrune@.service and kestrune@.timer as they are
# installed: systemd-analyze verify (where it is installed) on the instance for a
# board in /srv/bbs, alone and with the drop-in the README shows (User=bbs,
# Group=bbs); that the service names no user of its own; and its guard: started
# without a user, that is as root, it refuses with a line that names the drop-in,
# and started as a user it goes on. systemd-analyze reports most faults as warnings
# and still exits 0, so any output fails.
# Usage: check-units.sh UNITS-DIR MAN-DIR [PROGRAM]
#   UNITS-DIR  the folder that holds the two units (a prefix's lib/systemd/system)
#   MAN-DIR    where man finds kestrune(1), which the units name as documentation
#   PROGRAM    the units are checked as copies whose ExecStart names PROGRAM (for a
#              package's units, whose /usr/bin/kestrune is not installed here)
set -euo pipefail
units=$(cd "${1:?usage: check-units.sh UNITS-DIR MAN-DIR [PROGRAM]}" && pwd)
man_dir=${2:?usage: check-units.sh UNITS-DIR MAN-DIR [PROGRAM]}
program=${3:-}

fail() {
  echo "check-units: $*" >&2
  exit 1
}

service=$units/kestrune@.service
timer=$units/kestrune@.timer
[ -f "$service" ] && [ -f "$timer" ] || fail "$units lacks kestrune@.service or kestrune@.timer"
if grep -E '^(User|Group|DynamicUser)=' "$service" >&2; then
  fail "kestrune@.service names a user: the board's user belongs in the operator's drop-in"
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestrune-units-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# The guard, as systemd would run it for kestrune@srv-bbs.service: "$$" is a "$" and
# %n the unit's name.
instance=kestrune@srv-bbs.service
guard=$(sed -n "s/^ExecStartPre=\/bin\/sh -c '\(.*\)'$/\1/p" "$service")
[ -n "$guard" ] || fail "kestrune@.service has no ExecStartPre=/bin/sh -c '...' guard"
guard=${guard//\$\$/\$}
guard=${guard//%n/$instance}
[[ $guard != *%* ]] || fail "the guard has a specifier this check does not expand: $guard"
if [ "$(id -u)" -eq 0 ]; then
  status=0
  refusal=$(sh -c "$guard" 2>&1) || status=$?
  [ "$status" -ne 0 ] || fail "started as root, the service's guard lets the run go on"
  [[ $refusal == "<3>$instance: "*"systemctl edit $instance"* ]] ||
    fail "started as root, the guard does not say at error priority how to name the user: $refusal"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
else
  as_user=()
fi
output=$("${as_user[@]}" sh -c "$guard" 2>&1) || fail "started as a user, the guard refuses: $output"
[ -z "$output" ] || fail "started as a user, the guard writes: $output"

if ! command -v systemd-analyze >/dev/null; then
  echo "units checked (systemd-analyze not found: not verified)"
  exit 0
fi

# The units where systemd-analyze finds them, and the README's drop-in in a folder
# of its own.
search=$units
if [ -n "$program" ]; then
  mkdir "$scratch/units"
  cp "$service" "$timer" "$scratch/units/"
  sed -i "s|^ExecStart=/usr/bin/kestrune |ExecStart=$program |" "$scratch/units/kestrune@.service"
  grep -q "^ExecStart=$program " "$scratch/units/kestrune@.service" ||
    fail "kestrune@.service: no ExecStart=/usr/bin/kestrune to check"
  search=$scratch/units
fi
mkdir -p "$scratch/drop-in/$instance.d"
printf '[Service]\nUser=bbs\nGroup=bbs\n' >"$scratch/drop-in/$instance.d/override.conf"

verify() {
  local status=0 output
  output=$(cd "$scratch" && MANPATH=$man_dir SYSTEMD_UNIT_PATH=$1: systemd-analyze verify \
    kestrune@srv-bbs.service kestrune@srv-bbs.timer 2>&1) || status=$?
  if [ "$status" -ne 0 ] || [ -n "$output" ]; then
    echo "systemd-analyze verify finds faults in the units $2 (exit $status):" >&2
    echo "$output" >&2
    exit 1
  fi
}
verify "$search" "as installed"
verify "$search:$scratch/drop-in" "with the drop-in User=bbs, Group=bbs"
echo "units verified, alone and with the drop-in; the service refuses to run as root"
