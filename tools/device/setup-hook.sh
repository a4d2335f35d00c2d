#!/bin/sh
# SPDX-License-Identifier: MIT
# Before any package is installed: the initramfs the kernel's package builds holds only the
# modules the board needs to mount its disk and the shared build tree.
set -eu
root=$1
mkdir -p "$root/etc/initramfs-tools/conf.d"
printf 'MODULES=list\nCOMPRESS=gzip\n' >"$root/etc/initramfs-tools/conf.d/board"
cat >"$root/etc/initramfs-tools/modules" <<'LIST'
virtio_mmio
virtio_pci
virtio_blk
ext4
9p
9pnet_virtio
LIST
