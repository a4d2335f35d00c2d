#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Compares the interface of a built libresolution.so.0 with the recorded baseline
# (abi/libresolution.so.0.abi) and fails on any difference: an exported function or symbol
# version added or removed, or a change to a function's parameters or return type or to a
# type it reaches (resolution_entry, resolution_size, ...).
#
#   abi/check.sh LIB [DEBUG_LIB]
#       LIB is the library to check. Its exported symbols are always compared. Types need
#       DWARF: when LIB has none (an optimised build without -g), DEBUG_LIB, a build of the
#       same sources with -g, supplies them; it has to export the same symbols as LIB.
#   abi/check.sh --write DEBUG_LIB
#       Records DEBUG_LIB (built with -g) as the new baseline. Only for a deliberate change of
#       the interface, together with the soname or the symbol version where it breaks
#       callers; see abi/README.md.
#
# Exit status: 0 same interface, 1 interface changed, 2 wrong use or a tool failed.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
baseline=$here/libresolution.so.0.abi
# What the baseline holds: only what the exported functions reach, without source locations,
# build paths or DT_NEEDED entries, so that it does not change with the build folder, the
# compiler or a sanitizer.
abidw_options=(--exported-interfaces-only --no-show-locs --no-corpus-path --no-comp-dir-path
               --no-elf-needed --type-id-style hash)

usage() {
  echo "usage: $0 LIB [DEBUG_LIB] | $0 --write DEBUG_LIB" >&2
  exit 2
}

need_tools() {
  for tool in abidw abidiff readelf; do
    command -v "$tool" >/dev/null || { echo "abi check: $tool is missing (abigail-tools, binutils)" >&2; exit 2; }
  done
}

has_dwarf() { readelf -S --wide "$1" 2>/dev/null | grep -q '\.debug_info'; }

need_file() { [ -f "$1" ] || { echo "abi check: no such file: $1" >&2; exit 2; }; }

# compare WHAT FILE: abidiff of the baseline against FILE. abidiff's exit status is a bit
# field: 1 error, 2 usage error, 4 an ABI change, 8 an incompatible ABI change.
compare() {
  local what=$1 file=$2 report rc
  report=$(abidiff --no-show-locs "$baseline" "$file" 2>&1)
  rc=$?
  if (( rc & 3 )); then
    printf '%s\n' "$report" >&2
    echo "abi check: abidiff failed on $file (status $rc)" >&2
    exit 2
  fi
  if (( rc & 12 )); then
    printf '%s\n' "$report"
    echo "abi check: the $what of $file differ from abi/libresolution.so.0.abi"
    return 1
  fi
  echo "abi check: $what of $file match the baseline"
  return 0
}

# The exported dynamic symbols with their versions, one a line.
exported_symbols() {
  readelf --dyn-syms --wide "$1" | awk '$7 != "UND" && ($5 == "GLOBAL" || $5 == "WEAK") { print $4, $8 }' | sort
}

need_tools
[ $# -ge 1 ] || usage

if [ "$1" = --write ]; then
  [ $# -eq 2 ] || usage
  need_file "$2"
  has_dwarf "$2" || { echo "abi check: $2 has no debug info; build it with -g" >&2; exit 2; }
  abidw "${abidw_options[@]}" --out-file "$baseline" "$2" || exit 2
  echo "abi check: wrote $baseline"
  exit 0
fi

[ $# -le 2 ] || usage
lib=$1 debug_lib=${2:-}
need_file "$baseline"
need_file "$lib"

status=0
if has_dwarf "$lib"; then
  compare "exported functions and types" "$lib" || status=1
else
  compare "exported symbols" "$lib" || status=1
  if [ -z "$debug_lib" ]; then
    echo "abi check: $lib has no debug info; give a -g build of it as DEBUG_LIB to compare types" >&2
    exit 2
  fi
  need_file "$debug_lib"
  has_dwarf "$debug_lib" || { echo "abi check: $debug_lib has no debug info either" >&2; exit 2; }
  if ! diff <(exported_symbols "$lib") <(exported_symbols "$debug_lib") >/dev/null; then
    echo "abi check: $debug_lib does not export the same symbols as $lib:" >&2
    diff <(exported_symbols "$lib") <(exported_symbols "$debug_lib") >&2
    exit 2
  fi
  compare "exported functions and types" "$debug_lib" || status=1
fi
exit $status
