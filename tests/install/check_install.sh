#!/usr/bin/env bash
# Installs a build tree into a temporary prefix and checks what a user of the installed
# library gets: a program built through find_package(resolution) and one built through
# pkg-config both link libresolution.so.0 and run; the package refuses a version it cannot
# satisfy; the example device, and with the tools the manual page and resolutionctl, are
# there and resolutionctl accepts the installed examples.
#
# usage: check_install.sh BUILD_DIR C_COMPILER GENERATOR TOOLS(ON|OFF) [C_FLAGS [LINK_FLAGS]]
#   C_FLAGS are given to both consumer builds, for compiling and linking, and LINK_FLAGS in
#   addition for linking: a sanitizer build needs its flags in the programs that use it.
set -euo pipefail

if [ $# -lt 4 ]; then
  echo "usage: $0 BUILD_DIR C_COMPILER GENERATOR TOOLS(ON|OFF) [C_FLAGS [LINK_FLAGS]]" >&2
  exit 2
fi
build=$1 cc=$2 generator=$3 tools=$4 cflags=${5:-} ldflags=${6:-}
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/resolution-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

fail() { echo "check_install: $*" >&2; exit 1; }

echo "-- install into $prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" ||
  { cat "$work/install.log" >&2; fail "cmake --install failed"; }

pc=$(find "$prefix" -name resolution.pc -path '*/pkgconfig/*' | head -n 1)
[ -n "$pc" ] || fail "no resolution.pc installed"
libdir=$(dirname "$(dirname "$pc")")
[ -e "$libdir/libresolution.so.0" ] || fail "libresolution.so.0 is not beside the pkgconfig folder"
[ -f "$prefix/include/resolution.h" ] || fail "resolution.h is not installed"
export LD_LIBRARY_PATH=$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}

# links_only_resolution PROGRAM: the program needs libresolution and not its private libraries.
links_only_resolution() {
  local needed
  needed=$(readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  grep -qx 'libresolution.so.0' <<<"$needed" || fail "$1 does not need libresolution.so.0"
  if grep -Eq '^lib(statuscache|bootblock|glib-2\.0)\.so' <<<"$needed"; then
    fail "$1 links a private dependency of libresolution: $(tr '\n' ' ' <<<"$needed")"
  fi
}

echo "-- CMake package"
cmake -S "$here/consumer" -B "$work/cmake" -G "$generator" -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_C_FLAGS="$cflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_PREFIX_PATH="$prefix" \
  -DRESOLUTION_WANTED_VERSION=0.1 \
  >"$work/cmake.log" 2>&1 || { cat "$work/cmake.log" >&2; fail "configuring the CMake consumer failed"; }
cmake --build "$work/cmake" >"$work/cmake-build.log" 2>&1 ||
  { cat "$work/cmake-build.log" >&2; fail "building the CMake consumer failed"; }
links_only_resolution "$work/cmake/consumer"
"$work/cmake/consumer" || fail "the CMake consumer failed"

if cmake -S "$here/consumer" -B "$work/cmake-major" -G "$generator" -DCMAKE_C_COMPILER="$cc" \
     -DCMAKE_PREFIX_PATH="$prefix" -DRESOLUTION_WANTED_VERSION=1.0 >"$work/major.log" 2>&1; then
  fail "find_package(resolution 1.0) accepted the installed version"
fi
grep -q 'compatible with requested version "1.0"' "$work/major.log" ||
  { cat "$work/major.log" >&2; fail "find_package(resolution 1.0) failed for another reason"; }

echo "-- pkg-config"
# pkgconfig_consumer NAME: builds consumer.c with the flags of the resolution.pc found through
# PKG_CONFIG_PATH and runs it.
pkgconfig_consumer() {
  local compile link
  compile=$(pkg-config --cflags resolution) || fail "pkg-config does not find resolution"
  link=$(pkg-config --libs resolution) || fail "pkg-config does not find resolution"
  # shellcheck disable=SC2086 # the flags are words by design
  "$cc" $cflags $compile -std=c99 -pedantic -Wall -Wextra -Werror -c -o "$work/$1.o" \
    "$here/consumer/consumer.c" || fail "compiling with pkg-config failed ($compile)"
  # shellcheck disable=SC2086
  "$cc" $cflags $ldflags -o "$work/$1" "$work/$1.o" $link ||
    fail "linking with pkg-config failed ($link)"
  links_only_resolution "$work/$1"
  "$work/$1" || fail "the pkg-config consumer $1 failed"
}
export PKG_CONFIG_PATH=$libdir/pkgconfig
[ "$(pkg-config --modversion resolution)" = "$(sed -n 's/^Version: //p' "$pc")" ] ||
  fail "pkg-config does not read the installed resolution.pc"
pkgconfig_consumer consumer-pc

# The pkg-config file finds its prefix from its own folder: a moved tree still works.
mv "$prefix" "$work/moved"
prefix=$work/moved
libdir=$prefix/${libdir#"$work/prefix/"}
export PKG_CONFIG_PATH=$libdir/pkgconfig LD_LIBRARY_PATH=$libdir
pkgconfig_consumer consumer-moved

echo "-- example device and tools"
examples=$prefix/share/doc/resolution/examples
for f in usr/share/resolutions/resolution.conf usr/share/resolutions/maxresolution.conf \
         usr/share/resolutions/sets.conf etc/sysconfig/le-framework.conf bootblock.conf; do
  [ -f "$examples/$f" ] || fail "example $f is not installed"
done
if [ "$tools" = ON ]; then
  [ -f "$prefix/share/man/man1/resolutionctl.1" ] || fail "the manual page is not installed"
  [ -x "$prefix/bin/resolutionctl" ] || fail "resolutionctl is not installed"
  mkdir "$work/statuscache"
  STATUSCACHE_DIR=$work/statuscache BOOTBLOCK_FILE=$examples/bootblock.conf \
    "$prefix/bin/resolutionctl" --root "$examples" check ||
    fail "resolutionctl check rejects the installed examples"
fi
echo "check_install: ok"
