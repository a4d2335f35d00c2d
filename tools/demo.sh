#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Walks through the example device in data/ with resolutionctl: provisions a private status
# cache as the device's provisioning process would, asks what each channel offers, switches
# the active resolution set from another process and shows the answers follow, and checks the
# example configuration. Nothing outside a temporary folder is written.
#
# usage: tools/demo.sh BUILD_DIR     (BUILD_DIR holds tools/resolutionctl)
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
top=$(cd "$(dirname "$0")/.." && pwd)
tool=$(cd "$1" && pwd)/tools/resolutionctl
device=$top/data
if [ ! -x "$tool" ]; then
  echo "demo: $tool is missing; build the tools first" >&2
  exit 1
fi

# A private status cache and hardware identity: the device's own stay untouched.
work=$(mktemp -d "${TMPDIR:-/tmp}/resolution-demo.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/statuscache"
cp "$device/bootblock.conf" "$work/bootblock.conf"
export STATUSCACHE_DIR=$work/statuscache
export BOOTBLOCK_FILE=$work/bootblock.conf

heading() { printf '\n=== %s\n' "$*"; }
# ctl ARGS...: shows the command, then runs it on the example device.
ctl() {
  printf '$ resolutionctl %s\n' "$*"
  "$tool" --root "$device" "$@"
}
fail() { echo "demo: $*" >&2; exit 1; }

hwid=$(sed -n 's/^HWID=//p' "$BOOTBLOCK_FILE")
sources=$(sed -n 's/^NumberOfImageSources=//p' "$device/etc/sysconfig/le-framework.conf")

heading "The example device"
echo "Configuration tree: $device"
echo "Hardware identity:  $hwid"
echo "Image sources:      $sources (channel N shows capture mode N-1 of image source N-1)"
echo "Status cache:       $STATUSCACHE_DIR (private to this demo)"

heading "Check the configuration before it goes onto a device"
ctl check

heading "Provisioning: what this hardware allows, and the active set of each image source"
ctl provision allowed
ctl provision sets 1,1
ctl status

for channel in $(seq 1 "$sources"); do
  heading "Channel $channel in the active set"
  ctl list --channel "$channel"
  ctl max --channel "$channel"
  ctl min --channel "$channel"
  ctl default --channel "$channel"
done

heading "Another process switches both image sources to set 2 (Panorama)"
value() { "$tool" --quiet --no-header --root "$device" "$@"; }
before=$(value max --channel 1)
default_before=$(value default --channel 1)
ctl provision sets Panorama,Panorama
after=$(value max --channel 1)
default_after=$(value default --channel 1)
printf 'channel 1 maximum before: %s\n' "$before"
printf 'channel 1 maximum after:  %s\n' "$after"
printf 'channel 1 default before: %s\n' "$default_before"
printf 'channel 1 default after:  %s\n' "$default_after"
[ "$before" != "$after" ] || fail "the maximum did not follow the active set"
[ "$default_before" != "$default_after" ] || fail "the default did not follow the active set"
ctl list --channel 2
ctl status

heading "A set asked for by number or by name, whatever is active"
ctl max --channel 1 --set 1
ctl max --channel 2 --set-name Corridor
ctl --json default --channel 2 --set 3

heading "Back to the default set: sizes derived for video analytics and motion detection"
ctl provision sets 1,1
ctl string --channel 1
for channel in $(seq 1 "$sources"); do
  ctl analytics --pixels 76800 --channel "$channel"
done
ctl motion

heading "Is a resolution offered? (exit status 0 or 3, for init scripts)"
ctl has 1920x1080 --channel 1
ctl has 4K --channel 1 || true

echo
echo "demo: done"
