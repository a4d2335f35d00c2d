#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The README's recipe for building for the device, run as it stands from an empty folder:
# a sysroot of Debian's armhf packages, the library cross-built and installed into it, the
# README's first program built against it with the README's CMakeLists.txt, and that program
# run under qemu-user on the example device. It ends with the program's output: channel 1's
# entries and the largest of them.
#
# usage: check_cross_recipe.sh CHECKOUT
# Exit status 77 (skipped, with the reason) where the machine lacks the cross compiler,
# qemu-user or mmdebstrap, where mmdebstrap cannot unpack without root here, or where
# Debian's archive cannot be reached.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
fail() { echo "check_cross_recipe: $*" >&2; exit 1; }
skip() { echo "check_cross_recipe: skipped: $*"; exit 77; }
[ $# -eq 1 ] || { echo "usage: $0 CHECKOUT" >&2; exit 2; }
checkout=$(cd "$1" && pwd)

for program in arm-linux-gnueabihf-gcc arm-linux-gnueabihf-pkg-config qemu-arm mmdebstrap \
               cmake ninja; do
  command -v "$program" >/dev/null || skip "$program is not installed"
done
# Without root, mmdebstrap unpacks in a user namespace with the user's subordinate ids.
if [ "$(id -u)" -ne 0 ] && ! grep -q "^$(id -un):" /etc/subuid 2>/dev/null; then
  skip "mmdebstrap needs root or subordinate user ids (/etc/subuid) for $(id -un)"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/resolution-cross-recipe.XXXXXX")
# What mmdebstrap unpacked as another user belongs to that user's subordinate ids.
cleanup() { rm -rf "$work" 2>/dev/null || unshare --map-auto --map-root-user rm -rf "$work"; }
trap cleanup EXIT

mkdir "$work/recipe" "$work/recipe/app"
readme_block 'check_install.sh builds and runs the next block' >"$work/recipe/app/app.c"
readme_block 'check_cross_recipe.sh builds app/ with the next block' \
  >"$work/recipe/app/CMakeLists.txt"
recipe=$(readme_block 'check_cross_recipe.sh runs the next block')

echo "== the README's recipe in $work/recipe"
if ! (cd "$work/recipe" && CHECKOUT=$checkout bash -euo pipefail -xc "$recipe") \
       >"$work/out" 2>"$work/log"; then
  if grep -Eq "Failed to fetch|Temporary failure resolving|Could not resolve|Unable to connect" \
       "$work/log"; then
    skip "Debian's archive cannot be reached: $(grep -Em1 'Failed|resolv|connect' "$work/log")"
  fi
  cat "$work/log" >&2
  fail "the README's recipe fails"
fi
# The recipe's builds write to stdout too: the program's output is what follows them.
sed -n '/^[0-9]*x[0-9]* *[0-9]* x [0-9]*/,$p' "$work/out" >"$work/program"
cat "$work/program"

file -L "$work/recipe/build-app/app" | grep -q 'ARM, EABI5' ||
  fail "the recipe's program is no armhf program: $(file -L "$work/recipe/build-app/app")"
# GLib from the sysroot, not from this machine's multiarch packages where it has them.
glib=$(sed -n 's/^GLIB_INCLUDE_DIRS:INTERNAL=//p' "$work/recipe/build-armhf/CMakeCache.txt")
[[ $glib == "$work/recipe/sysroot/"* ]] || fail "the library was built with GLib from $glib"
grep -q 'qemu-arm -L' "$work/log" || fail "the recipe's program did not run under qemu-user"
# The example device's channel 1, then the largest entry, which is the list's first.
[ -s "$work/program" ] || { cat "$work/out" >&2; fail "the program lists no entry"; }
[ "$(tail -n 1 "$work/program")" = "largest: $(head -n 1 "$work/program" | awk '{print $2 " x " $4}')" ] ||
  fail "the program's largest is not the list's first entry"
echo "check_cross_recipe: ok"
