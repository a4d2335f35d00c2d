#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs a build tree and checks what a user of the installed library gets, first from a
# prefix, then from inside a sysroot the way a firmware build links:
#   - a program built through find_package(resolution) and one built through pkg-config link
#     libresolution.so.0 and GLib (whose g_free() releases the library's names), not the
#     library's private dependencies, and run;
#   - the installed library and resolutionctl find their own libraries without
#     LD_LIBRARY_PATH, also after the tree is moved;
#   - the package refuses a version it cannot satisfy;
#   - the example device, and with the tools the manual page and resolutionctl, are there and
#     resolutionctl accepts the installed examples.
# Where a private mount namespace can be had (root, or user namespaces), the consumer also
# runs with the installed example device as the device's configuration and releases default
# names with g_free().
#
# usage: check_install.sh [options] BUILD_DIR
#   --cc CC              C compiler of the consumers (default cc)
#   --generator NAME     CMake generator of the CMake consumer (default Ninja)
#   --tools ON|OFF       whether the build has resolutionctl (default ON)
#   --cflags FLAGS       for compiling and linking both consumers (a sanitizer build's flags)
#   --ldflags FLAGS      in addition for linking
#   --pkg-config PROG    pkg-config program (a cross build's triplet-pkg-config)
#   --toolchain FILE     CMake toolchain file for the CMake consumers
#   --emulator CMD       runs the built programs (a cross build's qemu-user with its options)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
usage() {
  echo "usage: $0 [--cc CC] [--generator G] [--tools ON|OFF] [--cflags F] [--ldflags F]" \
       "[--pkg-config P] [--toolchain FILE] [--emulator CMD] BUILD_DIR"
}
cc=cc generator=Ninja tools=ON cflags="" ldflags="" pkg_config=pkg-config toolchain="" emulator=""
parse_options 1 "$@"
build=${operands[0]}
read -r -a emulate <<<"$emulator"

work=$(mktemp -d "${TMPDIR:-/tmp}/resolution-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The stand-ins keep their state here, never in the machine's /run or /etc.
mkdir "$work/statuscache"
export STATUSCACHE_DIR=$work/statuscache BOOTBLOCK_FILE=$work/no-bootblock.conf

fail() { echo "check_install: $*" >&2; exit 1; }
run() { "${emulate[@]}" "$@"; }

detect_device_namespace "$here/../../data"

# check_needed PROGRAM: the program needs libresolution and GLib, not the library's private
# libraries.
check_needed() {
  local needed
  needed=$(readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  grep -qx 'libresolution.so.0' <<<"$needed" || fail "$1 does not need libresolution.so.0"
  grep -qx 'libglib-2.0.so.0' <<<"$needed" || fail "$1 does not need GLib"
  if grep -Eq '^lib(statuscache|bootblock)\.so' <<<"$needed"; then
    fail "$1 links a private dependency of libresolution: $(tr '\n' ' ' <<<"$needed")"
  fi
}

# cmake_consumer NAME [CMAKE ARGS...]: builds the consumer through find_package(resolution).
cmake_consumer() {
  local name=$1; shift
  local args=(-G "$generator" -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="$cflags"
              -DCMAKE_EXE_LINKER_FLAGS="$ldflags")
  [ -z "$toolchain" ] || args+=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")
  cmake -S "$here/consumer" -B "$work/$name" "${args[@]}" "$@" >"$work/$name.log" 2>&1 ||
    { cat "$work/$name.log" >&2; fail "configuring the CMake consumer $name failed"; }
  cmake --build "$work/$name" >>"$work/$name.log" 2>&1 ||
    { cat "$work/$name.log" >&2; fail "building the CMake consumer $name failed"; }
  check_needed "$work/$name/consumer"
}

# pkgconfig_consumer NAME [COMPILER FLAGS...]: builds consumer.c with the flags pkg-config
# gives for resolution (found through the environment's PKG_CONFIG_* variables).
pkgconfig_consumer() {
  local name=$1; shift
  local compile link
  compile=$("$pkg_config" --cflags resolution) || fail "pkg-config does not find resolution"
  link=$("$pkg_config" --libs resolution) || fail "pkg-config does not find resolution"
  # shellcheck disable=SC2086 # the flags are words by design
  "$cc" "$@" $cflags $compile -std=c99 -pedantic -Wall -Wextra -Werror -c -o "$work/$name.o" \
    "$here/consumer/consumer.c" || fail "compiling with pkg-config failed ($compile)"
  # shellcheck disable=SC2086
  "$cc" "$@" $cflags $ldflags -o "$work/$name" "$work/$name.o" $link ||
    fail "linking with pkg-config failed ($link)"
  check_needed "$work/$name"
}

# check_runpath FILE EXPECTED: the installed file finds its libraries relative to itself.
check_runpath() {
  local runpath
  runpath=$(readelf -d "$1" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
  [ "$runpath" = "$2" ] || fail "$1 has the RUNPATH '$runpath', not '$2'"
}

echo "== prefix"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" ||
  { cat "$work/install.log" >&2; fail "cmake --install failed"; }
pc=$(find "$prefix" -name resolution.pc -path '*/pkgconfig/*' | head -n 1)
[ -n "$pc" ] || fail "no resolution.pc installed"
libdir=$(dirname "$(dirname "$pc")")
[ -e "$libdir/libresolution.so.0" ] || fail "libresolution.so.0 is not beside the pkgconfig folder"
[ -f "$prefix/include/resolution.h" ] || fail "resolution.h is not installed"
check_runpath "$libdir/libresolution.so.0" '$ORIGIN'
examples=$prefix/share/doc/resolutionctl/examples

echo "-- CMake package"
# The consumer runs without LD_LIBRARY_PATH: CMake gives it a RUNPATH to libresolution, whose
# own RUNPATH finds the stand-ins.
cmake_consumer cmake -DCMAKE_PREFIX_PATH="$prefix" -DRESOLUTION_WANTED_VERSION=0.1
run_consumer "$work/cmake/consumer" "$examples"

if cmake -S "$here/consumer" -B "$work/cmake-major" -G "$generator" -DCMAKE_C_COMPILER="$cc" \
     ${toolchain:+-DCMAKE_TOOLCHAIN_FILE="$toolchain"} \
     -DCMAKE_PREFIX_PATH="$prefix" -DRESOLUTION_WANTED_VERSION=1.0 >"$work/major.log" 2>&1; then
  fail "find_package(resolution 1.0) accepted the installed version"
fi
grep -q 'compatible with requested version "1.0"' "$work/major.log" ||
  { cat "$work/major.log" >&2; fail "find_package(resolution 1.0) failed for another reason"; }

# One include folder, and GLib by a name of the package's own.
targets=$libdir/cmake/resolution/resolutionTargets.cmake
includes=$(sed -n 's/.*INTERFACE_INCLUDE_DIRECTORIES "\(.*\)"/\1/p' "$targets")
[ "$includes" = '${_IMPORT_PREFIX}/include' ] ||
  fail "resolution::resolution has the include folders '$includes'"

echo "-- pkg-config"
export PKG_CONFIG_PATH=$libdir/pkgconfig
[ "$("$pkg_config" --modversion resolution)" = "$(sed -n 's/^Version: //p' "$pc")" ] ||
  fail "pkg-config does not read the installed resolution.pc"
# The paths pkg-config hands out lead from the file's own folder to the install's.
pc_prefix=$("$pkg_config" --variable=prefix resolution)
[ "$(cd "$pc_prefix" && pwd -P)" = "$(cd "$prefix" && pwd -P)" ] ||
  fail "resolution.pc's prefix is $pc_prefix, not $prefix"
# The library needs nothing of libm.so.6, nor does a static link of it.
if grep -E '^Libs' "$pc" | grep -Eq '(:| )-lm( |$)'; then
  fail "resolution.pc names -lm: $(grep -E '^Libs' "$pc" | tr '\n' ' ')"
fi
pkgconfig_consumer consumer-pc
LD_LIBRARY_PATH=$libdir run_consumer "$work/consumer-pc" "$examples"

echo "-- the README's first program"
# As it stands, with pkg-config's flags and every warning an error, on the example device.
mkdir "$work/first"
readme_block 'check_install.sh builds and runs the next block' >"$work/first/app.c"
# shellcheck disable=SC2086 # the flags are words by design
"$cc" $cflags -std=c99 -pedantic -Wall -Wextra -Werror $("$pkg_config" --cflags resolution) \
  -o "$work/first/app" "$work/first/app.c" $ldflags $("$pkg_config" --libs resolution) ||
  fail "the README's first program does not build"
if [ $device_namespace = yes ]; then
  LD_LIBRARY_PATH=$libdir in_example_device "$examples" "${emulate[@]}" "$work/first/app" \
    >"$work/first/out" || fail "the README's first program fails on the example device"
  cat "$work/first/out"
  # The channel's entries, each "NAME WIDTH x HEIGHT", then the largest.
  grep -Eq '^[0-9]+x[0-9]+ +[0-9]+ x [0-9]+' "$work/first/out" ||
    fail "the README's first program lists no entry"
  [ "$(tail -n 1 "$work/first/out")" = "largest: $(head -n 1 "$work/first/out" |
      awk '{print $2 " x " $4}')" ] || fail "the README's first program's largest is not the list's first entry"
else
  echo "-- (built, not run: no private mount namespace here)"
fi

if [ "$tools" = ON ]; then
  echo "-- resolutionctl"
  [ -f "$prefix/share/man/man1/resolutionctl.1" ] || fail "the manual page is not installed"
  [ -x "$prefix/bin/resolutionctl" ] || fail "resolutionctl is not installed"
  run "$prefix/bin/resolutionctl" --root "$examples" check ||
    fail "resolutionctl check rejects the installed examples"
fi
check_manual_pages "$prefix" "$prefix/share/man" "$here/../../src/resolution.map"

# The tree still works moved elsewhere: the CMake package finds its prefix from its own
# folder and the binaries their libraries from theirs.
echo "-- moved"
mv "$prefix" "$work/moved"
libdir_moved=$work/moved${libdir#"$prefix"}
prefix=$work/moved
examples=$prefix/share/doc/resolutionctl/examples
cmake_consumer cmake-moved -DCMAKE_PREFIX_PATH="$prefix"
run_consumer "$work/cmake-moved/consumer" "$examples"
# resolution.pc reads from where it lies, with GLib's flags untouched; --define-prefix, which
# guesses every package's prefix from its file's folder, gives resolution's the same paths.
export PKG_CONFIG_PATH=$libdir_moved/pkgconfig
pkgconfig_consumer consumer-pc-moved
LD_LIBRARY_PATH=$libdir_moved run_consumer "$work/consumer-pc-moved" "$examples"
for variable in libdir includedir; do
  plain=$("$pkg_config" --variable=$variable resolution)
  defined=$("$pkg_config" --define-prefix --variable=$variable resolution)
  [ "$(cd "$plain" && pwd -P)" = "$(cd "$defined" && pwd -P)" ] ||
    fail "resolution.pc's $variable reads $plain, with --define-prefix $defined"
  [[ $(cd "$plain" && pwd -P) == "$(cd "$prefix" && pwd -P)"/* ]] ||
    fail "the moved resolution.pc's $variable $plain is outside the moved prefix"
done
unset PKG_CONFIG_PATH
if [ "$tools" = ON ]; then
  run "$prefix/bin/resolutionctl" --root "$examples" check >/dev/null ||
    fail "the moved resolutionctl does not run"
fi

# manual_examples PREFIX: the examples of the installed resolutionctl(1), run as they stand
# with the prefix's bin on PATH, in a folder where the trees they name (firmware/rootfs,
# old/rootfs, new/rootfs) are copies of the example device. The one that runs a program in
# a private namespace is left out where the machine gives none, and the one that asks the
# board's capture devices always.
manual_examples() {
  local prefix=$1 dir=$work/manual script
  mkdir -p "$dir/firmware" "$dir/old" "$dir/new"
  for tree in firmware old new; do cp -r "$prefix/share/doc/resolutionctl/examples" "$dir/$tree/rootfs"; done
  script=$(awk '/^\.SH EXAMPLES/ { on = 1; next } /^\.SH / { on = 0 }
                on && /^\.nf/ { block = 1; next } on && /^\.fi/ { block = 0; next }
                block { gsub(/\\-/, "-"); print }' "$prefix/share/man/man1/resolutionctl.1")
  [ -n "$script" ] || fail "resolutionctl(1) has no examples"
  if [ $device_namespace != yes ]; then
    echo "-- (the exec example left out: no private mount namespace here)"
    script=$(grep -v ' exec ' <<<"$script")
  fi
  # The capture-device example needs the board's V4L2 devices, and fails by design there.
  script=$(grep -v ' --video ' <<<"$script")
  (cd "$dir" && env -u STATUSCACHE_DIR -u BOOTBLOCK_FILE PATH="$prefix/bin:/usr/bin:/bin" \
     bash -euo pipefail -c "$script") >"$dir.log" 2>&1 ||
    { cat "$dir.log" >&2; fail "an example of resolutionctl(1) fails from $prefix"; }
  grep -qx offered "$dir.log" || { cat "$dir.log" >&2; fail "the manual's has example prints no 'offered'"; }
  grep -Eq "^Corridor's largest entry: [0-9]+x[0-9]+" "$dir.log" ||
    { cat "$dir.log" >&2; fail "the manual's max example prints no size"; }
  [ -s "$dir/example.html" ] || fail "the manual's report example wrote no page"
}

# The bash completion, installed into the prefix, is read by a shell that sources it, and by
# bash-completion's own loader when the prefix's share is in XDG_DATA_DIRS (the README's way).
check_completion() {
  local file=$1/share/bash-completion/completions/resolutionctl
  [ -f "$file" ] || fail "the bash completion is not installed"
  bash -c ". '$file' && complete -p resolutionctl" >/dev/null ||
    fail "sourcing $file sets no completion for resolutionctl"
  if [ -f /usr/share/bash-completion/bash_completion ]; then
    XDG_DATA_DIRS=$1/share:/usr/local/share:/usr/share bash -c \
      '. /usr/share/bash-completion/bash_completion && __load_completion resolutionctl &&
       complete -p resolutionctl' >/dev/null ||
      fail "bash-completion does not load the completion from $1/share"
  fi
}

if [ "$tools" = ON ] && [ ${#emulate[@]} -eq 0 ]; then
  echo "-- the manual's examples and the completion from the moved prefix"
  manual_examples "$prefix"
  check_completion "$prefix"
fi

echo "== sysroot"
# A sysroot as a firmware build has one: the machine's own root below it, and the library
# installed into it by the README's own lines (DESTDIR, prefix /usr). The install writes real
# folders only: those it writes into are real here, with the machine's entries linked in.
sysroot=$work/sysroot
libdir_name=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
libdir_name=${libdir_name:-lib}
# mirror DIR EXCEPT...: $sysroot/DIR as a real folder whose entries are links to the
# machine's DIR, but for the names in EXCEPT (patterns).
mirror() {
  local dir=$1 entry name pattern; shift
  mkdir -p "$sysroot$dir"
  for entry in "$dir"/*; do
    [ -e "$entry" ] || continue
    name=${entry##*/}
    for pattern in "$@"; do
      # shellcheck disable=SC2053 # a pattern by design
      [[ $name == $pattern ]] && continue 2
    done
    ln -s "$entry" "$sysroot$dir/$name"
  done
}
ours=('lib*resolution*' 'libstatuscache*' 'libbootblock*' pkgconfig cmake)
mkdir "$sysroot"
for d in lib lib32 lib64 libx32; do
  [ -e "/$d" ] && ln -s "/$d" "$sysroot/$d"
done
mirror /usr bin include lib share sbin local
mirror /usr/include resolution.h statuscache.h bootblock.h
mirror /usr/lib "${ours[@]}" "${libdir_name#lib/}"
[ "$libdir_name" = lib ] || mirror "/usr/$libdir_name" "${ours[@]}"
mkdir -p "$sysroot/usr/share"
[ -e /usr/share/pkgconfig ] && ln -s /usr/share/pkgconfig "$sysroot/usr/share/pkgconfig"
sysroot_libdir=$sysroot/usr/$libdir_name
examples=$sysroot/usr/share/doc/resolutionctl/examples

echo "-- the README's lines"
# The fenced block after the README's marker, run as it stands in a folder where `build` is
# this build and app.c a consumer; cc and pkg-config are the build's.
recipe=$(readme_block 'check_install.sh runs the next block')
mkdir "$work/readme"
ln -s "$(cd "$build" && pwd)" "$work/readme/build"
cp "$here/consumer/consumer.c" "$work/readme/app.c"
(
  cd "$work/readme"
  export SYSROOT=$sysroot
  unset PKG_CONFIG_PATH
  # shellcheck disable=SC2086 # the flags are words by design
  cc() { "$cc" "$@" $cflags $ldflags; }
  pkg-config() { "$pkg_config" "$@"; }
  set -x
  eval "$recipe"
) >"$work/readme.log" 2>&1 || { cat "$work/readme.log" >&2; fail "the README's sysroot lines fail"; }
[ -f "$sysroot_libdir/pkgconfig/resolution.pc" ] || fail "the README's install put no resolution.pc into $sysroot_libdir/pkgconfig"
check_needed "$work/readme/a.out"
LD_LIBRARY_PATH=$sysroot_libdir run_consumer "$work/readme/a.out" "$examples"

# Only the sysroot's pkg-config files, with the sysroot in front of every path.
pc_path=$sysroot_libdir/pkgconfig
multiarch=$("$cc" -print-multiarch 2>/dev/null || dpkg-architecture -qDEB_HOST_MULTIARCH)
for d in "/usr/lib/$multiarch/pkgconfig" /usr/lib/pkgconfig /usr/share/pkgconfig; do
  pc_path=$pc_path:$sysroot$d
done
unset PKG_CONFIG_PATH
export PKG_CONFIG_SYSROOT_DIR=$sysroot PKG_CONFIG_LIBDIR=$pc_path

echo "-- pkg-config"
flags=$("$pkg_config" --cflags --libs resolution) || fail "pkg-config does not find resolution"
for f in $flags; do
  case $f in
    -I*|-L*) [[ $f == "${f:0:2}$sysroot/"* ]] || fail "pkg-config gives $f outside the sysroot" ;;
  esac
done

echo "-- CMake package"
cmake_consumer cmake-sysroot -DCMAKE_SYSROOT="$sysroot" -DCMAKE_PREFIX_PATH=/usr \
  -DRESOLUTION_WANTED_VERSION=0.1
grep -q "^resolution_DIR:PATH=$sysroot/usr/" "$work/cmake-sysroot/CMakeCache.txt" ||
  fail "the CMake consumer did not find the package in the sysroot"
LD_LIBRARY_PATH=$sysroot_libdir run_consumer "$work/cmake-sysroot/consumer" "$examples"

echo "check_install: ok"
