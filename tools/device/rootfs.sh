#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the board's software: a Debian root file system on an ext4 disk image, the kernel
# and a small initramfs, for armhf or arm64.
#
# usage: rootfs.sh ARCH OUT_DIR
#   writes OUT_DIR/vmlinuz, OUT_DIR/initrd.img and OUT_DIR/rootfs.ext4
#
# mmdebstrap unpacks and configures Debian (--variant=minbase) plus the packages of
# packages.list and the board's kernel. The target's maintainer scripts run under qemu-user:
# the handler is registered in a binfmt_misc of a user namespace of this script's own, so the
# machine's own binfmt_misc (and whatever other programs see there) stays as it is.
#
# The distribution's initramfs (MODULES=most, some 25 MB) does not fit a board with 128 MB
# while the kernel unpacks it, and building it under qemu-user takes minutes. The board needs
# only the drivers of its disk and of the shared build tree: MODULES=list, loaded at boot.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
arch=${1:?usage: rootfs.sh ARCH OUT_DIR}
out=${2:?usage: rootfs.sh ARCH OUT_DIR}
case $arch in
  armhf) kernel=linux-image-armmp qemu=arm ;;
  arm64) kernel=linux-image-arm64 qemu=aarch64 ;;
  *) echo "rootfs.sh: unknown architecture $arch" >&2; exit 2 ;;
esac
# The mirror apt uses on this machine.
# shellcheck disable=SC2016 # $(REPO_URI) is apt's, not the shell's
mirror=$(apt-get indextargets --format '$(REPO_URI)' 'Created-By: Packages' 2>/dev/null |
         grep -v security | head -n 1)
mirror=${mirror:-http://deb.debian.org/debian/}
suite=${RESOLUTION_DEVICE_SUITE:-bookworm}

include=$kernel
while read -r p; do
  case $p in ''|'#'*) continue ;; esac
  include+=",$p"
done <"$here/packages.list"

work=$(mktemp -d "${TMPDIR:-/tmp}/resolution-rootfs.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

# Inside a user namespace that maps the machine's first 65536 ids onto themselves (files keep
# their owners) with a binfmt_misc of its own. F: the kernel opens qemu when the handler is
# registered, so it runs inside the target's chroot too.
case $qemu in  # the ELF header of the target's programs, and which of its bytes count
  arm) magic='\x7f\x45\x4c\x46\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x28\x00' ;;
  aarch64) magic='\x7f\x45\x4c\x46\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00' ;;
esac
mask='\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
# unshare(1) would map the ids through newuidmap, which asks /etc/subuid; root writes the
# map itself while the namespace's first program waits for it.
mkfifo "$work/mapped"
# shellcheck disable=SC2016 # the inner shell expands its own variables
unshare --user --mount \
  env work="$work" here="$here" qemu="$qemu" magic="$magic" mask="$mask" \
      arch="$arch" include="$include" suite="$suite" mirror="$mirror" \
  bash -euo pipefail -c '
    read -r _ <"$work/mapped"
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
    echo ":qemu-$qemu:M::$magic:$mask:/usr/bin/qemu-$qemu-static:F" \
      >/proc/sys/fs/binfmt_misc/register
    mmdebstrap --mode=root --variant=minbase --architectures="$arch" --include="$include" \
      --dpkgopt=force-confold --dpkgopt=force-confdef \
      --dpkgopt=path-exclude=/usr/share/doc/* --dpkgopt=path-exclude=/usr/share/man/* \
      --dpkgopt=path-exclude=/usr/share/locale/* \
      --setup-hook="\"$here/setup-hook.sh\" \"\$1\"" \
      --customize-hook="\"$here/customize-hook.sh\" \"\$1\"" \
      "$suite" "$work/root" "$mirror"
  ' &
inside=$!
while [ "$(readlink "/proc/$inside/ns/user")" = "$(readlink /proc/self/ns/user)" ]; do sleep 0.05; done
echo '0 0 65536' >"/proc/$inside/uid_map"
echo '0 0 65536' >"/proc/$inside/gid_map"
echo >"$work/mapped"
wait "$inside"
root=$work/root
cp "$root"/boot/vmlinuz-* "$out/vmlinuz"
cp "$root"/boot/initrd.img-* "$out/initrd.img"
rm -f "$root"/boot/initrd.img-*
# Room for the tests' fixtures in /tmp; the image file is sparse.
rm -f "$out/rootfs.ext4"
mke2fs -q -t ext4 -L board -d "$root" "$out/rootfs.ext4" 3G
