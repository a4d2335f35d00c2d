#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Boots the board, an emulated ARM machine with a real kernel: 128 MB of RAM, two CPUs, no
# display, the serial console on this program's output. Its disk is IMAGE_DIR/rootfs.ext4
# (made by rootfs.sh), written through a snapshot so the image itself stays as it was; SHARE
# is shared with it over 9p at the same path; JOB, a shell script in SHARE, is what it runs
# before it powers off (see init.sh).
#
# usage: board.sh ARCH IMAGE_DIR SHARE JOB
#   exits with JOB's exit status, or 125 when the board did not run it to the end
set -euo pipefail
arch=${1:?} images=${2:?} share=${3:?} job=${4:?}
memory=${RESOLUTION_BOARD_MEMORY:-128}
cpus=${RESOLUTION_BOARD_CPUS:-2}
case $arch in
  armhf) qemu=(qemu-system-arm -M virt -cpu cortex-a15) ;;
  arm64) qemu=(qemu-system-aarch64 -M virt -cpu cortex-a53) ;;
  *) echo "board.sh: unknown architecture $arch" >&2; exit 2 ;;
esac
rm -f "$job.status"
# A hung board ends after a day's worth of the suite's time limits at most.
timeout --foreground "${RESOLUTION_BOARD_TIMEOUT:-14400}" "${qemu[@]}" \
  -m "$memory" -smp "$cpus" -nographic -no-reboot -nic none \
  -kernel "$images/vmlinuz" -initrd "$images/initrd.img" \
  -append "root=/dev/vda rw rootfstype=ext4 console=ttyAMA0 panic=-1 quiet init=/sbin/board-init board.share=$share board.job=$job" \
  -drive "if=none,id=disk,format=raw,snapshot=on,file=$images/rootfs.ext4" \
  -device virtio-blk-device,drive=disk \
  -fsdev "local,id=share,path=$share,security_model=passthrough" \
  -device virtio-9p-device,fsdev=share,mount_tag=share </dev/null || true
[ -f "$job.status" ] || exit 125
exit "$(cat "$job.status")"
