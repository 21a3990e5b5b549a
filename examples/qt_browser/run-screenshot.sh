#!/usr/bin/env bash
# Runs the Qt browser on a new demo database with --screenshot and checks
# that it saw the six orders and wrote a PNG image. With a third argument,
# the image is kept there.
#   run-screenshot.sh BIN-DIR EXAMPLE-DIR [IMAGE-FILE]
set -euo pipefail
bin=$(cd "$1" && pwd) dir=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export VCL_MUTEX_DIR=$tmp
"$bin/vdbsql" --create "$tmp/demo.db" -f "$dir/demo.sql" >/dev/null
out=$(cd "$tmp" && PATH="$bin:$PATH" "$bin/examples/qt_browser" "$tmp/demo.db" --screenshot "$tmp/window.png")
echo "$out"
case "$out" in
  "6 orders, window saved to"*) ;;
  *) echo "run-screenshot: unexpected output" >&2; exit 1 ;;
esac
# The PNG signature.
[ "$(head -c 8 "$tmp/window.png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || {
  echo "run-screenshot: no PNG image written" >&2; exit 1; }
if [ $# -ge 3 ]; then cp "$tmp/window.png" "$3"; fi
