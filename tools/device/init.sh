#!/bin/sh
# SPDX-License-Identifier: MIT
# The board's init (the kernel's init=): mounts what a Debian system would, mounts the build
# tree shared by the machine that boots the board at the same path it has there, runs one
# job from it as root, and powers the board off. The kernel command line names both:
#   board.share=PATH   the folder shared over 9p (tag "share")
#   board.job=FILE     a shell script; its exit status goes to FILE.status
PATH=/usr/sbin:/usr/bin:/sbin:/bin
export PATH
mount -o remount,rw /
# The initramfs moves its /proc, /sys and /dev over to the root file system.
mountpoint -q /proc || mount -t proc proc /proc
mountpoint -q /sys || mount -t sysfs sysfs /sys
mountpoint -q /dev || mount -t devtmpfs devtmpfs /dev
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs -o mode=1777,size=8m tmpfs /dev/shm
# /tmp is on the disk: the board's RAM is for the programs.
rm -rf /tmp/* /tmp/.[!.]* 2>/dev/null
chmod 1777 /tmp
hostname board
# The kernel's V4L2 test driver as two capture devices, one single-planar and one
# multi-planar, whose first input is a webcam that offers discrete frame sizes: what
# `resolutionctl check --video` is tried against. Nothing else of the board uses them.
if modprobe vivid n_devs=2 node_types=0x1,0x1 multiplanar=1,2; then
  chmod a+r /dev/video* 2>/dev/null
  echo "board: vivid capture devices $(ls /dev/video* 2>/dev/null | paste -sd ' ')"
else
  echo "board: the vivid driver did not load" >&2
fi
share='' job=''
for arg in $(cat /proc/cmdline); do  # words: the kernel's parameters
  case $arg in
    board.share=*) share=${arg#*=} ;;
    board.job=*) job=${arg#*=} ;;
  esac
done
mkdir -p "$share"
if mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144,cache=mmap share "$share"; then
  echo "board: $(nproc) CPUs, $(awk '/MemTotal/ {print $2}' /proc/meminfo) KiB," \
       "threads-max $(cat /proc/sys/kernel/threads-max)"
  HOME=/root TMPDIR=/tmp sh "$job"
  echo $? >"$job.status"
  umount "$share"
else
  echo "board: cannot mount the shared folder $share" >&2
fi
sync
echo o >/proc/sysrq-trigger
sleep 10
