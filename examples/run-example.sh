#!/usr/bin/env bash
# Runs one example against a new database in a temporary directory and
# checks its exit status and that every line of its .expected file appears
# in its output, in order.
#   run-example.sh BIN-DIR EXAMPLE-DIR NAME
set -euo pipefail
bin=$(cd "$1" && pwd) dir=$2 name=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export VCL_MUTEX_DIR=$tmp
"$bin/vdbinit" -hc min "$tmp/example.db" >/dev/null
# The client library and the driver are found through PATH, as an installed
# program would find them.
status=0
(cd "$tmp" && PATH="$bin:$PATH" "$bin/examples/$name" "$tmp/example.db") >"$tmp/out" 2>&1 || status=$?
cat "$tmp/out"
if [ "$status" -ne 0 ]; then
  echo "run-example: $name exited with $status" >&2
  exit 1
fi
# Each expected line must follow the previous one.
rest=$(cat "$tmp/out")
while IFS= read -r line; do
  case "$rest" in
    *"$line"*) rest=${rest#*"$line"} ;;
    *) echo "run-example: $name: missing or out of order: $line" >&2; exit 1 ;;
  esac
done <"$dir/$name.expected"
