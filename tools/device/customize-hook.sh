#!/bin/sh
# SPDX-License-Identifier: MIT
# After the packages: the board's init and the user the tests that must not run as root run as.
set -eu
root=$1
here=$(cd "$(dirname "$0")" && pwd)
install -m 0755 "$here/init.sh" "$root/sbin/board-init"
chroot "$root" useradd --uid 1000 --create-home --shell /bin/sh tester
printf 'board\n' >"$root/etc/hostname"
rm -rf "$root"/var/cache/apt/archives/*.deb "$root"/var/lib/apt/lists/*
