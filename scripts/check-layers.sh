#!/usr/bin/env bash
# Checks the dependency rule on the includes of the tree: arrows point down
# only. The per-target include paths make most wrong includes fail to
# compile; this catches what they cannot (relative paths, a header reached
# through a target that happens to be linked) and says which rule a file
# breaks.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0

# forbid RULE PATTERN [grep options] -- DIRS...: no source under DIRS
# includes a header whose quoted or bracketed name matches PATTERN.
forbid() {
  local rule=$1 pattern=$2
  shift 2
  local opts=()
  while [ "$1" != "--" ]; do opts+=("$1"); shift; done
  shift
  local dirs=()
  for d in "$@"; do [ -d "$d" ] && dirs+=("$d"); done
  [ ${#dirs[@]} -eq 0 ] && return 0
  local hits
  hits=$(grep -rnE --include='*.h' --include='*.cpp' --include='*.c' "${opts[@]}" \
           "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]($pattern)" "${dirs[@]}" || true)
  if [ -n "$hits" ]; then
    printf 'check-layers: %s:\n%s\n' "$rule" "$hits" >&2
    status=1
  fi
}

forbid "core never includes asa or the client library" \
  'asa/|dblib/|dbsrv/|vdb_esql\.h|\.\./' -- core
forbid "asa includes only the client library's public header" \
  'dblib/|dbsrv/|\.\./' -- asa
forbid "platform never includes core, asa or the driver" \
  'core/|asa/|driver/|\.\./' -- platform
forbid "vdbqt reaches the database only through asa and core" \
  'dblib/|dbsrv/|vdb_esql\.h|driver/|design/|\.\./' -- qt
forbid "only vdbqt and the programs above it include Qt" \
  'qt/|Q[A-Z][A-Za-z]*>|Qt[A-Z][A-Za-z]*/' -- platform core asa driver tools
forbid "the driver reaches the database only through asa" \
  'dblib/|dbsrv/|\.\./' -- driver
forbid "vdbx knows the driver only by its interfaces" \
  'rtl/|core/|asa/|driver/|dblib/|dbsrv/|vdb_esql\.h' -- tools/vdbx
# Design-time editors live in core/design and asa/design, targets of their
# own that no component library includes.
forbid "no component library includes the design-time layer" \
  'design/|core/design/|asa/design/' --exclude-dir=design -- core asa driver

[ $status -eq 0 ] && echo "check-layers: ok"
exit $status
