# SPDX-License-Identifier: MIT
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

# check_manual_pages USR MANDIR EXPORTS_MAP: what the installed manual pages below MANDIR
# promise is there. Every path below /usr that a page names (with the examples' "$ex/" spelt
# out), other than the device's own configuration in /usr/share/resolutions, exists with USR
# in place of /usr; and `man FUNCTION` finds libresolution(3) for every function of the
# library's version script.
check_manual_pages() {
  local usr=$1 mandir=$2 map=$3 page path missing=0
  for page in "$mandir"/man*/*; do
    [ -L "$page" ] && continue
    # A page's text without troff's escaped dashes, with ex=PATH's "$ex" replaced.
    local text ex
    text=$(zcat -f "$page" | sed 's/\\-/-/g')
    ex=$(sed -n 's/^ex=\(\/[^ ]*\)$/\1/p' <<<"$text" | head -n 1)
    [ -z "$ex" ] || text=${text//\$ex/$ex}
    while IFS= read -r path; do
      path=${path%[.,;:)]}
      case $path in /usr/share/resolutions|/usr/share/resolutions/*) continue ;; esac
      if [ ! -e "$usr${path#/usr}" ]; then
        echo "$(basename "$page") names $path, which is not installed" >&2
        missing=1
      fi
    done < <(grep -o '/usr/[^ "]*' <<<"$text" | sort -u)
  done
  local function_name link
  [ -f "$mandir/man3/libresolution.3" ] || [ -f "$mandir/man3/libresolution.3.gz" ] ||
    fail "libresolution(3) is not installed"
  while IFS= read -r function_name; do
    # A link page, or the symbolic link that Debian's tools make of one.
    link=$(find "$mandir/man3" -name "$function_name.3*" | head -n 1)
    if [ -z "$link" ] ||
       ! { [[ $(readlink "$link") == libresolution.3* ]] ||
           zcat -f "$link" | grep -qx '.so man3/libresolution.3'; }; then
      echo "man $function_name does not lead to libresolution(3)" >&2
      missing=1
    fi
  done < <(sed -n '/global:/,/local:/s/^[[:space:]]*\([A-Za-z_][A-Za-z0-9_]*\);.*/\1/p' "$map")
  [ "$missing" -eq 0 ] || fail "the manual pages name what is not installed"
}

# readme_block MARKER: the fenced block after the README's comment
# "<!-- tests/install/MARKER ...", whose MARKER begins with the script that runs the block.
readme_block() {
  local block
  block=$(awk -v marker="<!-- tests/install/$1" '
            index($0, marker) == 1 { marked = 1; next }
            marked && /^```/ { if (inside) exit; inside = 1; next }
            inside { print }' "$(dirname "${BASH_SOURCE[0]}")/../../README.md")
  [ -n "$block" ] || fail "README.md has no block marked \"tests/install/$1\""
  printf '%s\n' "$block"
}
