#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every ELF file below the given folders has a RUNPATH and RPATH without empty elements. The
# loader reads an empty element (a leading, trailing or doubled ':') as the current folder:
# a program with one loads whatever library of that name lies where its user stands.
#
# usage: check_runpath.sh DIR...
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 DIR..." >&2; exit 2; }
command -v readelf >/dev/null || { echo "check_runpath: no readelf"; exit 1; }
checked=0 bad=0
while IFS= read -r -d '' file; do
  [ "$(head -c 4 "$file" 2>/dev/null | od -An -c | tr -d ' ')" = '177ELF' ] || continue
  checked=$((checked + 1))
  while IFS= read -r path; do
    case ":$path:" in
      *::*)
        echo "check_runpath: $file has an empty element in [$path]" >&2
        bad=$((bad + 1)) ;;
    esac
  done < <(readelf -d "$file" 2>/dev/null | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]$/\2/p')
done < <(find "$@" -type f \( -perm -u+x -o -name '*.so' -o -name '*.so.*' \) -print0)
[ "$checked" -gt 0 ] || { echo "check_runpath: no ELF file below $*" >&2; exit 1; }
[ "$bad" -eq 0 ] || exit 1
echo "check_runpath: $checked ELF files, no empty RUNPATH or RPATH element"
