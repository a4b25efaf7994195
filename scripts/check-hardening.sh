#!/usr/bin/env bash
# Checks that a program carries the hardening Debian builds its packages with, as
# readelf shows it: a position-independent executable, relocations read-only and
# bound before main (-z relro, -z now), the stack protector and fortified library
# calls. Where hardening-check (devscripts) is installed it checks the same.
# Usage: check-hardening.sh PROGRAM
set -euo pipefail
program=${1:?usage: check-hardening.sh PROGRAM}

fail() {
  echo "hardening check: $program: $*" >&2
  exit 1
}

header=$(readelf --file-header "$program")
segments=$(readelf --program-headers --wide "$program")
dynamic=$(readelf --dynamic "$program")
imports=$(readelf --dyn-syms --wide "$program")

grep -Eq 'Type: +DYN' <<<"$header" && grep -Eq 'FLAGS_1.*PIE' <<<"$dynamic" ||
  fail "not a position-independent executable"
grep -q GNU_RELRO <<<"$segments" || fail "no read-only relocations (-z relro)"
grep -Eq '\(BIND_NOW\)|FLAGS_1.* NOW' <<<"$dynamic" || fail "relocations not bound before main (-z now)"
grep -q ' __stack_chk_fail' <<<"$imports" || fail "no stack protector"
grep -Eq ' __[a-z0-9_]+_chk@' <<<"$imports" || fail "no fortified library call (_FORTIFY_SOURCE)"

if command -v hardening-check >/dev/null; then
  # Debian's own C runtime objects carry no CET notes, so no program of this
  # release has them; the check is left to newer releases.
  hardening-check --quiet --nocfprotection "$program" >&2 || fail "hardening-check finds it lacking"
fi
echo "hardening check: PIE, relro, bind-now, stack protector, fortify"
