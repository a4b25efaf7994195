#!/usr/bin/env bash
# The Debian package as a distribution would review it, and its round trip: builds
# the package from a configured build folder and checks its fields, lintian's verdict
# where lintian is installed, its file list (the systemd units where systemd looks for
# them, nothing enabled, no maintainer scripts), the program's hardening and
# stripping; unpacks it into a scratch root, runs the unpacked program on a copy of
# the packaged example board and checks the listings and backups; checks the manual
# page (groff, man, mandoc) and the units. Then a second build of the same tree in
# another folder must give the same package byte for byte. Last it follows the
# README: its commands for installing from the build, building the package and
# uninstalling, in its order, with a scratch prefix for /usr/local; the install must
# hold the package's files but the lintian override, with units that verify, and the
# uninstall must leave nothing of kestrune under the prefix.
# Usage: package-check.sh BUILD-DIR
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: package-check.sh BUILD-DIR}" && pwd)

fail() {
  echo "package check: $*" >&2
  exit 1
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestrune-package-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# The package, its name and its fields.
version=$("$build/kestrune" --version | head -n 1)
version=${version#kestrune }
(cd "$build" && cpack -G DEB >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log"; fail "cpack failed"; }
deb=("$build"/kestrune_"$version"-*_*.deb)
[ -f "${deb[0]}" ] || fail "no kestrune_${version}-*_*.deb in $build"
deb=${deb[0]}
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Version) == "$version"-* ]] || fail "Version $(field Version) is not $version with a revision"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^@\>]+\>$ ]] || fail "Maintainer without an address: $(field Maintainer)"
[ "$(field Description | wc -l)" -gt 2 ] || fail "no long description: $(field Description)"
# The C++ runtime is the system's, and the dependencies are computed.
depends=$(field Depends)
[[ $depends == *libc6* && $depends == *libstdc++6* ]] ||
  fail "Depends lacks libc6 or libstdc++6, the computed dependencies are missing: '$depends'"
# libarchive, which reads the descriptions in uploads, unless the build goes without:
# the program loads it when it reads an archive, so the package declares it.
if ! "$build/kestrune" --version | grep -q '^Built without archive support'; then
  [[ $depends == *libarchive* ]] || fail "Depends lacks libarchive, which the program loads: '$depends'"
fi

if command -v lintian >/dev/null; then
  # lintian warns when run as root; that line is no verdict on the package.
  if ! lintian -I --pedantic --fail-on error,warning "$deb" >"$scratch/lintian.log" 2>&1; then
    grep -v 'running with root privileges' "$scratch/lintian.log" >&2
    fail "lintian finds errors or warnings in $(basename "$deb")"
  fi
  lintian_verdict="lintian clean"
else
  lintian_verdict="lintian not installed"
fi

# Unpacked, it holds the program, the manual page, the documentation and the systemd
# units, these where systemd looks for a package's units and nowhere else. Nothing
# enables them (no links under /etc, no maintainer scripts): a board's folder and
# user are the operator's to name.
root=$scratch/root
dpkg-deb -x "$deb" "$root"
doc=$root/usr/share/doc/kestrune
for file in usr/bin/kestrune usr/share/man/man1/kestrune.1.gz usr/share/doc/kestrune/README.md \
  usr/share/doc/kestrune/copyright usr/share/doc/kestrune/changelog.Debian.gz \
  usr/share/doc/kestrune/docs/design.md usr/share/doc/kestrune/examples/crontab \
  usr/share/doc/kestrune/examples/logrotate/kestrune usr/share/lintian/overrides/kestrune; do
  [ -f "$root/$file" ] || fail "the package lacks /$file"
done
contents=$(dpkg-deb --contents "$deb" | awk '{ print $1, $NF }')
units=$(grep -E '^[^ ]+ \./usr/lib/systemd/.' <<<"$contents" || true)
expected_units="drwxr-xr-x ./usr/lib/systemd/system/
-rw-r--r-- ./usr/lib/systemd/system/kestrune@.service
-rw-r--r-- ./usr/lib/systemd/system/kestrune@.timer"
[ "$units" = "$expected_units" ] || fail "the package's systemd files are not the two units:
$units"
if grep -E ' \./(etc|lib)/| \./usr/share/doc/kestrune/examples/systemd' <<<"$contents" >&2; then
  fail "the package has files under /etc or /lib, or its units a second time as examples"
fi
for unit in kestrune@.service kestrune@.timer; do
  cmp "$top/examples/systemd/$unit" "$root/usr/lib/systemd/system/$unit" ||
    fail "the packaged $unit is not examples/systemd/$unit"
done
control=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||' | grep . | sort | tr '\n' ' ')
[ "$control" = "control md5sums " ] || fail "the package's control files are not control and md5sums: $control"
diff -r "$top/examples/board" "$doc/examples/board" || fail "the packaged example board differs"
program=$root/usr/bin/kestrune
[ "$("$program" --version | head -n 1)" = "kestrune $version" ] ||
  fail "--version of the package: $("$program" --version)"
"$top/scripts/check-hardening.sh" "$program" >/dev/null
readelf --dynamic "$program" | grep -q 'NEEDED.*libstdc++' || fail "the C++ runtime is linked in"
# libarchive is loaded by the runs that read an archive, and linked by none.
if readelf --dynamic "$program" | grep 'NEEDED.*libarchive' >&2; then
  fail "the program links libarchive, which every run would then load"
fi
# stripped PROGRAM WHAT: no symbols, no debugging information, no compiler's notes.
stripped() {
  local sections section
  sections=$(readelf --section-headers --wide "$1")
  for section in .symtab .debug_info .comment; do
    if grep -qF " $section " <<<"$sections"; then fail "$2 keeps $section"; fi
  done
}
stripped "$program" "the packaged program"

# Lines of a listing without their CR LF, each as H (header), C (continuation) or
# E (entry) with its key (the text up to the first space or TAB), a TAB, the line.
classify() {
  sed 's/\r$//' "$1" | LC_ALL=C awk '
    substr($0, 1, 13) == "             " { print "C\t\t" $0; next }
    /^ / { print "H\t\t" $0; next }
    { key = $0; sub(/[ \t].*/, "", key); print "E\t" key "\t" $0 }'
}

# Entries with their continuation lines, one per line, sorted: what a listing holds
# apart from its order.
entries() {
  classify "$1" | LC_ALL=C awk -F '\t' '
    { line = $0; sub(/^[^\t]*\t[^\t]*\t/, "", line) }
    $1 == "E" { if (n++) print group; group = line; next }
    $1 == "C" && n { group = group "|" line }
    END { if (n) print group }' | LC_ALL=C sort
}

# A sorted listing: CR LF line ends, its header lines first in their order, then the
# entries in byte order of their keys, each with its continuation lines; the same
# headers and entries as the listing before the run.
check_sorted() {
  local before=$1 after=$2
  [ -s "$after" ] || fail "$after is empty"
  [ "$(tail -c 2 "$after" | od -An -c | tr -d ' ')" = '\r\n' ] || fail "$after does not end in CR LF"
  if grep -q -v $'\r$' "$after"; then fail "$after has a line without CR"; fi
  classify "$after" | LC_ALL=C awk -F '\t' -v name="$after" '
    $1 == "H" && entry { print name ": a header line after an entry"; bad = 1 }
    $1 == "E" { key = $2 ""  # compared as bytes, also where keys look like numbers
                if (entry && key < last) { print name ": " key " after " last; bad = 1 }
                entry = 1; last = key }
    END { exit bad }' >&2 || fail "$after is not sorted"
  diff <(classify "$before" | grep '^H') <(classify "$after" | grep '^H') >&2 ||
    fail "$after has other header lines"
  diff <(entries "$before") <(entries "$after") >&2 || fail "$after has other entries"
}

# One run of the unpacked program on the board, as cron would start it.
run_on_board() {
  (cd "$board" && KESTRUNE_DRIVE_C="$board" "$program" </dev/null >"$scratch/$1.out" 2>"$scratch/$1.err")
  [ ! -s "$scratch/$1.err" ] || fail "the $1 run wrote to standard error: $(cat "$scratch/$1.err")"
}

board=$scratch/board
cp -R "$doc/examples/board" "$board"
run_on_board first
listings=$(cd "$board" && find bbs -iname files.bbs | sort)
[ "$(echo "$listings" | wc -l)" -eq 3 ] || fail "expected three listings on the board: $listings"
for listing in $listings; do
  backup=$(dirname "$listing")/$(basename "$listing" | sed 's/bbs$/bak/; s/BBS$/BAK/')
  cmp "$top/examples/board/$listing" "$board/$backup" || fail "$backup is not the listing before the run"
  check_sorted "$top/examples/board/$listing" "$board/$listing"
  area=$(dirname "$listing" | tr / '\\')
  grep -q -F "Sorting c:\\$area\\files.bbs" "$scratch/first.out" || fail "no progress line for $listing"
done
grep -q '^completed' "$scratch/first.out" || fail "the run did not complete: $(cat "$scratch/first.out")"

# A second run writes every listing again byte for byte the same.
cp -R "$board" "$scratch/after-first"
run_on_board second
for listing in $listings; do
  cmp "$scratch/after-first/$listing" "$board/$listing" || fail "the second run changed $listing"
done

# The manual page renders without a warning, and mandoc's lint (where it is
# installed) has nothing to say about it.
page=$root/usr/share/man/man1/kestrune.1.gz
warnings=$(gzip -dc "$page" | groff -man -ww -z 2>&1)
[ -z "$warnings" ] || fail "groff warns about the manual page: $warnings"
if command -v man >/dev/null; then
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' man --warnings -E UTF-8 -l -Tutf8 "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man warns about the manual page: $warnings"
fi
if command -v mandoc >/dev/null; then
  warnings=$(mandoc -Tlint "$page" 2>&1) || true
  [ -z "$warnings" ] || fail "mandoc -Tlint on the manual page: $warnings"
fi

"$top/scripts/check-units.sh" "$root/usr/lib/systemd/system" "$root/usr/share/man" "$program"

# Reproducible: the same tree built in a second folder, configured as the first,
# gives the same package to the byte.
second=$scratch/second-build
cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
settings=(-G "$(cached CMAKE_GENERATOR)" -DKESTRUNE_TESTS=OFF)
for name in CMAKE_BUILD_TYPE CMAKE_CXX_COMPILER CMAKE_CXX_FLAGS CMAKE_EXE_LINKER_FLAGS \
  KESTRUNE_STATIC_RUNTIME KESTRUNE_HARDENING KESTRUNE_LTO KESTRUNE_CONTACT; do
  settings+=("-D$name=$(cached "$name")")
done
{ cmake -S "$top" -B "$second" "${settings[@]}" && cmake --build "$second" &&
  (cd "$second" && cpack -G DEB); } >"$scratch/second.log" 2>&1 || { cat "$scratch/second.log"; fail "the second build failed"; }
cmp "$deb" "$second/$(basename "$deb")" || fail "a second build of the same tree gives another package"

# SOURCE_DATE_EPOCH, where it is set, is the time of every file in the package.
epoch=1700000000
(cd "$second" && SOURCE_DATE_EPOCH=$epoch cpack -G DEB) >"$scratch/epoch.log" 2>&1 ||
  { cat "$scratch/epoch.log"; fail "cpack with SOURCE_DATE_EPOCH failed"; }
stamp=$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
times=$(dpkg-deb --fsys-tarfile "$second/$(basename "$deb")" | tar -tv --full-time --utc)
if grep -v -F " $stamp " <<<"$times" >&2; then fail "files in the package not dated SOURCE_DATE_EPOCH ($stamp)"; fi

# same_files_as_package PREFIX: cmake --install to PREFIX installed the package's
# files but the lintian override, which belongs to the package only.
same_files_as_package() {
  diff <(cd "$root/usr" && find . -type f ! -path ./share/lintian/overrides/kestrune | sort) \
    <(cd "$1" && find . -type f | sort) >&2 ||
    fail "cmake --install installs other files than the package holds (less its lintian override)"
}

# cmake --install --strip from the second build installs the package's files under
# the prefix, the program stripped alike; its install manifest removes them again.
second_prefix=$scratch/second-prefix
cmake --install "$second" --prefix "$second_prefix" --strip >/dev/null
same_files_as_package "$second_prefix"
cmp "$program" "$second_prefix/bin/kestrune" || fail "cmake --install --strip gives another program than the package"
xargs -d '\n' rm -f -- <"$second/install_manifest.txt"
find "$second_prefix/share/doc/kestrune" -depth -type d -empty -delete
left=$(find "$second_prefix" -type f -o -path "$second_prefix/share/doc/kestrune")
[ -z "$left" ] || fail "left after the uninstall: $left"

# The README's commands for installing from the build, building the package and
# uninstalling, in the README's order, each as written but that sudo is left out, the
# build folder is one in the scratch folder and /usr/local (cmake --install's
# default) a scratch prefix. `apt install` of the package is not run: the package was
# unpacked above instead, and this machine's /usr is not the check's to change.
readme_commands=$(sed -n '/^\*\*Install from the build\*\*/,/^## /{/^    [^ ]/p}' "$top/README.md")
release=$scratch/build-release
prefix=$scratch/prefix
kinds=()
commands=()
while IFS= read -r line; do
  command=$(sed -E 's/^    //; s/[[:space:]]+#.*$//; s/^sudo //' <<<"$line")
  case $command in
    "cmake -S . -B build-release "*) kinds+=(configure) ;;
    "ninja -C build-release") kinds+=(build) ;;
    "cmake --install build-release "*)
      kinds+=(install)
      command+=' --prefix /usr/local'
      ;;
    "(cd build-release && cpack -G DEB)") kinds+=(package) ;;
    "apt install ./build-release/"*) continue ;;
    "xargs -d '\n' rm -f -- < build-release/install_manifest.txt") kinds+=(uninstall) ;;
    "find /usr/local/share/doc/kestrune -depth -type d -empty -delete") kinds+=(tidy) ;;
    "xargs -d '\n' rmdir --ignore-fail-on-non-empty -- < build-release/install_folders.txt") kinds+=(folders) ;;
    *) fail "a command in the README's install and package sections that this check does not know: $line" ;;
  esac
  command=${command//build-release/\"\$release\"}
  commands+=("${command//\/usr\/local/\"\$prefix\"}")
done <<<"$readme_commands"
[ "${kinds[*]}" = "configure build install package uninstall tidy folders" ] ||
  fail "the README's commands are not configure, build, install, package, uninstall, tidy, folders: ${kinds[*]}"

# After the README's install: the package's files but the lintian override, the
# program stripped, the units verified as installed, their ExecStart naming the
# program under the prefix.
installed() {
  same_files_as_package "$prefix"
  stripped "$prefix/bin/kestrune" "the program the README installs"
  diff <(sed "s|^ExecStart=/usr/bin/kestrune |ExecStart=$prefix/bin/kestrune |" "$top/examples/systemd/kestrune@.service") \
    "$prefix/lib/systemd/system/kestrune@.service" >&2 ||
    fail "the installed kestrune@.service is not the package's with ExecStart=$prefix/bin/kestrune"
  "$top/scripts/check-units.sh" "$prefix/lib/systemd/system" "$prefix/share/man" >/dev/null
}

# Before the uninstall: its list is still that of the install, every line a file
# under the prefix (removing what cpack's install staged would remove the files of
# an installed package instead).
manifest_is_the_installs() {
  local manifest=$release/install_manifest.txt outside
  outside=$(grep -v -F "$prefix/" "$manifest" || true)
  [ -z "$outside" ] || fail "after the README's cpack, $manifest names files outside the prefix, not those the install installed:
$(head -n 3 <<<"$outside")"
  diff <(sort "$manifest") <(find "$prefix" -type f | sort) >&2 ||
    fail "$manifest is not the list of the files installed under the prefix"
}

for index in "${!commands[@]}"; do
  [ "${kinds[index]}" != uninstall ] || manifest_is_the_installs
  (cd "$top" && eval "${commands[index]}") >"$scratch/readme.log" 2>&1 ||
    { cat "$scratch/readme.log"; fail "the README's command failed: ${commands[index]}"; }
  [ "${kinds[index]}" != install ] || installed
done
# The install made the prefix and every folder in it: the uninstall leaves no file
# and no folder of them.
[ ! -e "$prefix" ] || fail "left under the prefix after the README's uninstall: $(find "$prefix" | head -n 5)"

echo "package check: $(basename "$deb") ($lintian_verdict, hardened, reproducible, units in /usr/lib/systemd/system) unpacked, board sorted, manual page and units clean; the README's install, package and uninstall in its order"
