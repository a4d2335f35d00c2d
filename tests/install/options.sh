# Sourced by the install checks.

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
