#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What a firmware build installs. The stand-ins of a finished build installed on their own
# (component "platform") play the device's libstatuscache.so.1 and libbootblock.so.2; the
# library configured with RESOLUTION_SYSTEM_PLATFORM=ON against them builds and installs
# without any stand-in and needs the device's sonames. An install of the finished build's
# component "runtime" alone is libresolution.so.0 and nothing else. resolutionctl built
# against the device's libraries names no folder, file or variable of the stand-ins: the
# device's libraries keep their data where they choose.
#
# usage: check_system_platform.sh SOURCE_DIR BUILD_DIR GENERATOR C_COMPILER CXX_COMPILER
set -euo pipefail
if [ $# -ne 5 ]; then
  echo "usage: $0 SOURCE_DIR BUILD_DIR GENERATOR C_COMPILER CXX_COMPILER" >&2
  exit 2
fi
source=$1 build=$2 generator=$3 cc=$4 cxx=$5
work=$(mktemp -d "${TMPDIR:-/tmp}/resolution-system-platform.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "check_system_platform: $*" >&2; exit 1; }

# installed_files DIR: the files and links below DIR, relative to it, one a line.
installed_files() { (cd "$1" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort); }

echo "-- the runtime component alone"
cmake --install "$build" --prefix "$work/runtime" --component runtime >/dev/null
files=$(installed_files "$work/runtime")
grep -q '/libresolution\.so\.0$' <<<"$files" || fail "the runtime component has no libresolution.so.0"
if grep -v '/libresolution\.so\.0' <<<"$files" | grep -q .; then
  fail "the runtime component installs more than libresolution.so.0: $(tr '\n' ' ' <<<"$files")"
fi

echo "-- the device's libraries"
device=$work/device
cmake --install "$build" --prefix "$device" --component platform >/dev/null
find "$device" -name libstatuscache.so.1 | grep -q . || fail "the platform component has no libstatuscache.so.1"
find "$device" -name bootblock.h | grep -q . || fail "the platform component has no bootblock.h"

echo "-- RESOLUTION_SYSTEM_PLATFORM=ON"
cmake -S "$source" -B "$work/build" -G "$generator" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$device" \
  -DRESOLUTION_SYSTEM_PLATFORM=ON -DRESOLUTION_BUILD_TESTS=OFF -DRESOLUTION_BUILD_BENCH=OFF \
  >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log" >&2; fail "configuring against the device's libraries failed"; }
grep -q "Install: no stand-ins" "$work/configure.log" ||
  { cat "$work/configure.log" >&2; fail "the configure output does not say that no stand-in is installed"; }
cmake --build "$work/build" --parallel 4 >"$work/build.log" 2>&1 ||
  { cat "$work/build.log" >&2; fail "building against the device's libraries failed"; }
if find "$work/build" -name 'libstatuscache*' -o -name 'libbootblock*' | grep -q .; then
  fail "a stand-in was built"
fi
DESTDIR=$work/image cmake --install "$work/build" --prefix /usr >/dev/null
files=$(installed_files "$work/image")
stand_ins='/lib(statuscache|bootblock)\.so|/(statuscache|bootblock)\.h$|resolutionPlatformTargets'
if grep -Eq "$stand_ins" <<<"$files"; then
  fail "the image holds a stand-in: $(grep -E "$stand_ins" <<<"$files" | tr '\n' ' ')"
fi
library=$(find "$work/image" -name libresolution.so.0 | head -n 1)
[ -n "$library" ] || fail "the image has no libresolution.so.0"
needed=$(readelf -d "$library" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
for soname in libstatuscache.so.1 libbootblock.so.2; do
  grep -qx "$soname" <<<"$needed" || fail "the installed library does not need $soname"
done
# The device's libraries are found where the device's loader looks: nothing of this project
# lies beside the installed library for a RUNPATH to find.
if readelf -d "$library" | grep -Eq '\((RUNPATH|RPATH)\)'; then
  fail "the installed library has a RUNPATH: $(readelf -d "$library" | grep -E 'RUNPATH|RPATH')"
fi
"$source/tests/check_runpath.sh" "$work/build" "$work/image" ||
  fail "a file of the build against the device's libraries has an empty RUNPATH element"

echo "-- resolutionctl with the device's libraries"
# The installed stand-ins play the device's libraries here, so they read these; the tool must
# not know of them. A file where the status cache's folder should be makes the store unreadable.
ctl=$work/build/tools/resolutionctl
mkdir "$work/statuscache"
: >"$work/not-a-folder"
touch "$work/no-identity"
stand_ins='STATUSCACHE_DIR|BOOTBLOCK_FILE|/run/statuscache|/etc/bootblock\.conf|'"$work"
# shown NAME ARGS...: the tool's output and messages, each line marked with NAME.
shown() {
  local name=$1; shift
  "$ctl" "$@" 2>&1 | sed "s|^|$name: |" || true
}
outputs=$(
  export STATUSCACHE_DIR=$work/statuscache BOOTBLOCK_FILE=$work/no-identity
  shown help --help
  shown provision-help provision --help
  shown exec-help exec --help
  shown provision --root "$source/data" provision allowed
  shown status --root "$source/data" status
  shown status-json --root "$source/data" --json status
  STATUSCACHE_DIR=$work/not-a-folder shown unreadable --root "$source/data" status
)
if grep -E "$stand_ins" <<<"$outputs"; then
  fail "resolutionctl built against the device's libraries names what only the stand-ins use (above)"
fi
grep -q "^status: status cache: *kept by the device's libstatuscache.so.1$" <<<"$outputs" ||
  { echo "$outputs" >&2; fail "status does not say that the device's library keeps the status cache"; }
status_json=$(STATUSCACHE_DIR=$work/statuscache "$ctl" --root "$source/data" --json status 2>/dev/null |
              tr -d '\n') || true
grep -q '"status_cache" *: *{ *"path" *: *null' <<<"$status_json" ||
  { echo "$outputs" >&2; fail "status --json gives the status cache a path"; }
grep -q "^unreadable: .*check the device's status cache (libstatuscache.so.1)" <<<"$outputs" ||
  { echo "$outputs" >&2; fail "an unreadable status cache's hint does not name the device's library"; }
grep -q "^provision: .*libbootblock.so.2 has no HWID" <<<"$outputs" ||
  { echo "$outputs" >&2; fail "a missing identity is not said to be the device's library's"; }
echo "check_system_platform: ok"
