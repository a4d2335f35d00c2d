#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian packages of debian/ from a copy of the source tree, has lintian check them,
# unpacks them into a scratch root and checks what they give a user: the packages' own files
# (library, development files, resolutionctl with its manual page, the two stand-ins in
# packages of their own), dependencies that the stand-in packages or a device's own platform
# packages satisfy, a consumer built through pkg-config and through the CMake package, and
# resolutionctl checking the example device it ships.
#
# usage: check_debian.sh [options] SOURCE_DIR C_COMPILER GENERATOR
#   --host TRIPLET      cross-build the packages for that target (dpkg-buildpackage -a)
#   --pkg-config PROG   pkg-config program for the consumer (a cross build's triplet-pkg-config)
#   --toolchain FILE    CMake toolchain file for the CMake consumer
#   --emulator CMD      runs the target's programs (qemu-user with its options)
# Exits 77 (skipped) where dpkg-buildpackage or debhelper is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
usage() {
  echo "usage: $0 [--host TRIPLET] [--pkg-config P] [--toolchain F] [--emulator CMD]" \
       "SOURCE_DIR C_COMPILER GENERATOR"
}
host="" pkg_config=pkg-config toolchain="" emulator=""
parse_options 3 "$@"
source=${operands[0]} cc=${operands[1]} generator=${operands[2]}
read -r -a emulate <<<"$emulator"
for tool in dpkg-buildpackage dh dpkg-deb; do
  command -v "$tool" >/dev/null || { echo "check_debian: skipped, no $tool"; exit 77; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/resolution-debian.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "check_debian: $*" >&2; exit 1; }

arch_option=()
if [ -n "$host" ]; then
  arch_option=(-a"$(dpkg-architecture -qDEB_HOST_ARCH -t"$host" 2>/dev/null)")
fi
echo "-- dpkg-buildpackage -us -uc -b ${arch_option[*]}"
# The build writes into its source tree and the packages beside it: it gets a copy of the
# sources without build folders.
mkdir "$work/src"
tar -C "$source" --exclude=./build --exclude='./obj-*' --exclude=./.git -cf - . |
  tar -C "$work/src" -xf -
(cd "$work/src" && DEB_BUILD_OPTIONS="parallel=4 ${DEB_BUILD_OPTIONS:-}" \
   dpkg-buildpackage -us -uc -b "${arch_option[@]}" >"$work/build.log" 2>&1) ||
  { tail -n 60 "$work/build.log" >&2; fail "dpkg-buildpackage failed"; }
arch=$(dpkg-architecture "${arch_option[@]}" -qDEB_HOST_ARCH 2>/dev/null)
multiarch=$(dpkg-architecture "${arch_option[@]}" -qDEB_HOST_MULTIARCH 2>/dev/null)
version=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version)
deb() { echo "$work/${1}_${version}_${arch}.deb"; }
packages=(libresolution0 libresolution-dev resolutionctl libstatuscache1-standin
          libbootblock2-standin)
for p in "${packages[@]}"; do
  [ -f "$(deb "$p")" ] || fail "no package $p"
done

if command -v lintian >/dev/null; then
  echo "-- lintian"
  # Warnings too: each tag that stays has an override with its reason (debian/*.lintian-overrides).
  lintian --display-info --fail-on error,warning "$work/resolution_${version}_${arch}.changes" \
    >"$work/lintian.log" 2>&1 ||
    { cat "$work/lintian.log" >&2; fail "lintian reports errors or warnings"; }
  cat "$work/lintian.log"
else
  echo "-- no lintian here"
fi

echo "-- contents"
# has PACKAGE PATH...: the package holds each path.
has() {
  local p=$1; shift
  local files
  files=$(dpkg-deb -c "$(deb "$p")" | awk '{print $6}' | sed 's|^\./|/|')
  for f in "$@"; do
    grep -qx "$f" <<<"$files" || fail "$p does not hold $f"
  done
}
# The library's manual pages come with the library: the page of the files it reads with the
# library itself, the page of its interface with the header.
has libresolution0 "/usr/lib/$multiarch/libresolution.so.0" /usr/share/man/man5/resolution.conf.5.gz
has libresolution-dev /usr/include/resolution.h "/usr/lib/$multiarch/libresolution.so" \
  "/usr/lib/$multiarch/pkgconfig/resolution.pc" \
  "/usr/lib/$multiarch/cmake/resolution/resolutionConfig.cmake" \
  /usr/share/man/man3/libresolution.3.gz
has resolutionctl /usr/bin/resolutionctl /usr/share/man/man1/resolutionctl.1.gz \
  /usr/share/doc/resolutionctl/examples/usr/share/resolutions/resolution.conf
has libstatuscache1-standin "/usr/lib/$multiarch/libstatuscache.so.1"
has libbootblock2-standin "/usr/lib/$multiarch/libbootblock.so.2"
# The stand-ins are nowhere else: a device that leaves out their packages has none of them.
for p in libresolution0 libresolution-dev resolutionctl; do
  if dpkg-deb -c "$(deb "$p")" | grep -Eq 'lib(statuscache|bootblock)\.so|(statuscache|bootblock)\.h'; then
    fail "$p holds a stand-in"
  fi
done

echo "-- dependencies"
# The library and the tool depend on the device's library names, which the stand-ins provide.
for p in libresolution0 resolutionctl; do
  depends=$(dpkg-deb -f "$(deb "$p")" Depends)
  for name in libstatuscache1 libbootblock2; do
    grep -Eq "(^|, )$name(,|$| )" <<<"$depends" || fail "$p does not depend on $name: $depends"
  done
done
grep -qx 'libstatuscache1' <<<"$(dpkg-deb -f "$(deb libstatuscache1-standin)" Provides)" ||
  fail "libstatuscache1-standin does not provide libstatuscache1"
grep -qx 'libbootblock2' <<<"$(dpkg-deb -f "$(deb libbootblock2-standin)" Provides)" ||
  fail "libbootblock2-standin does not provide libbootblock2"

echo "-- a stand-in beside the device's own package"
# The device's packages carry the same files. dpkg, in a scratch administration folder,
# installs the device's package and the stand-in in either order: the stand-in takes the
# place of the device's package or is refused, never half-installed over its files.
device_package() {  # NAME LIBRARY: the device's own package with that library
  local dir=$work/device-$1
  mkdir -p "$dir/DEBIAN" "$dir/usr/lib/$multiarch"
  printf 'Package: %s\nVersion: 1.0\nArchitecture: %s\nMulti-Arch: same\nMaintainer: device <device@example.com>\nDescription: the device'"'"'s own %s\n' \
    "$1" "$arch" "$2" >"$dir/DEBIAN/control"
  echo device >"$dir/usr/lib/$multiarch/$2"
  dpkg-deb --root-owner-group -b "$dir" "$work/$1-device.deb" >/dev/null
}
# dpkg_in_scratch ADMIN ARGS...: dpkg on an empty system of its own (these packages have no
# maintainer scripts, which would need a chroot there), of the target's architecture in a
# cross build.
# dpkg looks for ldconfig and start-stop-daemon on PATH, which for an ordinary user holds no
# sbin folder.
dpkg_in_scratch() {
  local admin=$1; shift
  PATH=$PATH:/usr/sbin:/sbin dpkg --root="$admin/root" --admindir="$admin/dpkg" --force-not-root --force-depends \
    --force-architecture --log=/dev/null "$@"
}
scratch_system() {  # ADMIN
  rm -rf "$1"
  mkdir -p "$1/root" "$1/dpkg/info" "$1/dpkg/updates" "$1/dpkg/triggers"
  : >"$1/dpkg/status"
}
installed() {  # ADMIN PACKAGE: whether dpkg has PACKAGE installed there
  dpkg-query --admindir="$1/dpkg" -W -f='${Status}' "$2" 2>/dev/null | grep -q 'install ok installed'
}
for pair in libstatuscache1-standin:libstatuscache1:libstatuscache.so.1 \
            libbootblock2-standin:libbootblock2:libbootblock.so.2; do
  IFS=: read -r standin name library <<<"$pair"
  for field in Conflicts Replaces; do
    grep -Eq "(^|, )$name(,|$| )" <<<"$(dpkg-deb -f "$(deb "$standin")" "$field")" ||
      fail "$standin has no $field: $name"
  done
  device_package "$name" "$library"
  admin=$work/dpkg-$name
  for order in "$name-device.deb $(basename "$(deb "$standin")")" \
               "$(basename "$(deb "$standin")") $name-device.deb"; do
    scratch_system "$admin"
    read -r first second <<<"$order"
    dpkg_in_scratch "$admin" -i "$work/$first" >"$admin.log" 2>&1 ||
      { cat "$admin.log" >&2; fail "dpkg does not install $first on its own"; }
    dpkg_in_scratch "$admin" -i "$work/$second" >"$admin.log" 2>&1 || true
    if grep -q 'trying to overwrite' "$admin.log"; then
      cat "$admin.log" >&2; fail "$second overwrites the files of $first"
    fi
    if installed "$admin" "$name" && installed "$admin" "$standin"; then
      cat "$admin.log" >&2; fail "dpkg has both $name and $standin installed"
    fi
    if installed "$admin" "${second%%_*}" || installed "$admin" "${second%-device.deb}"; then
      echo "$second after $first: replaces it"
    else
      echo "$second after $first: refused ($(grep -m 1 -o 'conflicting packages.*\|conflicts with.*' "$admin.log"))"
    fi
  done
done

echo "-- unpacked into a scratch root"
root=$work/root
for p in "${packages[@]}"; do dpkg-deb -x "$(deb "$p")" "$root"; done
libdir=$root/usr/lib/$multiarch
# Nothing in the packages points at the build folder or needs a RUNPATH in the system's
# library folder.
if readelf -d "$libdir/libresolution.so.0" "$root/usr/bin/resolutionctl" | grep -q RUNPATH; then
  fail "a packaged binary has a RUNPATH"
fi
run() { "${emulate[@]}" "$@"; }
mkdir "$work/statuscache"
export STATUSCACHE_DIR=$work/statuscache BOOTBLOCK_FILE=$work/no-bootblock.conf

# The packaged file names the system's /usr; here it is read relocated into the scratch root.
grep -qx 'prefix=/usr' "$libdir/pkgconfig/resolution.pc" ||
  fail "the packaged resolution.pc has $(grep '^prefix=' "$libdir/pkgconfig/resolution.pc")"
mkdir "$work/pkgconfig"
sed "s|^prefix=/usr\$|prefix=$root/usr|" "$libdir/pkgconfig/resolution.pc" >"$work/pkgconfig/resolution.pc"
export PKG_CONFIG_PATH=$work/pkgconfig
compile=$("$pkg_config" --cflags resolution) && link=$("$pkg_config" --libs resolution) ||
  fail "pkg-config does not find the packaged resolution.pc"
# shellcheck disable=SC2086 # the flags are words by design
"$cc" -std=c99 -pedantic -Wall -Wextra -Werror $compile -o "$work/consumer-pc" \
  "$here/consumer/consumer.c" $link || fail "building the consumer with pkg-config failed"

cmake -S "$here/consumer" -B "$work/cmake" -G "$generator" -DCMAKE_C_COMPILER="$cc" \
  ${toolchain:+-DCMAKE_TOOLCHAIN_FILE="$toolchain"} \
  -DCMAKE_PREFIX_PATH="$root/usr" >"$work/cmake.log" 2>&1 &&
  cmake --build "$work/cmake" >>"$work/cmake.log" 2>&1 ||
  { cat "$work/cmake.log" >&2; fail "building the consumer with the CMake package failed"; }

echo "-- manual pages"
check_manual_pages "$root/usr" "$root/usr/share/man" "$source/src/resolution.map"

# The linkers had no help from LD_LIBRARY_PATH; the programs need it to find the packaged
# libraries in the scratch root.
export LD_LIBRARY_PATH=$libdir
examples=$root/usr/share/doc/resolutionctl/examples
detect_device_namespace "$examples"
run_consumer "$work/consumer-pc" "$examples"
run_consumer "$work/cmake/consumer" "$examples"
run "$root/usr/bin/resolutionctl" --root "$examples" check ||
  fail "the packaged resolutionctl rejects the example device"
# provision allowed fails without a hardware identity: give it the example device's.
echo "HWID=VC4200-DUAL" >"$work/bootblock.conf"
BOOTBLOCK_FILE=$work/bootblock.conf run "$root/usr/bin/resolutionctl" --root "$examples" \
  provision allowed >/dev/null &&
  run "$root/usr/bin/resolutionctl" --root "$examples" default --channel 1 | grep -q 1920x1080 ||
  fail "the packaged resolutionctl does not give channel 1's default of the example device"
echo "check_debian: ok"
