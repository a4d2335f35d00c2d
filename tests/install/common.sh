# Sourced by the install checks.

# in_example_device ROOT COMMAND...: runs COMMAND in a private mount namespace in which
# /usr/share/resolutions and /etc/sysconfig hold the example device below ROOT.
in_example_device() {
  local root=$1; shift
  local how=(--mount)
  [ "$(id -u)" -eq 0 ] || how+=(--user --map-root-user)
  unshare "${how[@]}" sh -c '
    mount -t overlay overlay -o "lowerdir=$1/usr/share:/usr/share" /usr/share &&
    mount -t overlay overlay -o "lowerdir=$1/etc:/etc" /etc && shift && exec "$@"' \
    sh "$root" "$@"
}

# detect_device_namespace ROOT: sets device_namespace to yes where in_example_device works.
device_namespace=no
detect_device_namespace() {
  if command -v unshare >/dev/null &&
     in_example_device "$1" test -f /usr/share/resolutions/resolution.conf 2>/dev/null; then
    device_namespace=yes
  else
    echo "-- no private mount namespace here: the consumers skip the default-name queries"
  fi
}

# run_consumer PROGRAM EXAMPLES: runs a consumer (through the script's `run`), and again with
# the example device below EXAMPLES as the device's configuration where it can.
run_consumer() {
  run "$1" || fail "$1 failed"
  if [ $device_namespace = yes ]; then
    in_example_device "$2" "${emulate[@]}" "$1" example-device ||
      fail "$1 failed on the example device"
  fi
}

# parse_options OPERAND_COUNT ARGS...: takes the leading "--name VALUE" pairs of ARGS into the
# variables of those names (dashes as underscores), each of which the script has set to its
# default beforehand, and leaves the operands in the array `operands`. An unknown option or a
# wrong number of operands prints the script's usage (its function `usage`) and exits 2.
parse_options() {
  local count=$1 name
  shift
  while [ $# -gt "$count" ] && [[ $1 == --* ]]; do
    name=${1#--}
    name=${name//-/_}
    if ! declare -p "$name" >/dev/null 2>&1 || [ $# -lt 2 ]; then
      echo "$(basename "$0"): unknown option $1" >&2
      exit 2
    fi
    printf -v "$name" '%s' "$2"
    shift 2
  done
  if [ $# -ne "$count" ]; then
    usage >&2
    exit 2
  fi
  operands=("$@")
}
