#!/usr/bin/env bash
# Runs the benchmark suite of a bench build and prints its table. A full-size
# run (VDB_BENCH_SCALE unset or 1) refreshes bench/RESULTS.md; a reduced one
# writes its results beside the build instead.
#   VDB_BENCH_SCALE=0.05 make bench     # quick run at 5 % of the sizes
#   make bench SCALE=10                 # ten times the sizes, with the scroll over the whole table
#   VDB_BENCH_SCALE=10 scripts/bench.sh build/bench --only scroll_large   # that scroll alone
#   scripts/bench.sh build/bench --only pg     # the PostgreSQL cells alone (bench_pg, a cluster of its own)
# Arguments after the build directory go to vdb_bench; a run of some
# workloads only (--only) writes its results beside the build too.
set -euo pipefail
build=${1:-build/bench}
shift || true
root=$(cd "$(dirname "$0")/.." && pwd)
scale=${VDB_BENCH_SCALE:-1}
if [ "$scale" = "1" ] && [[ " $* " != *" --only "* ]]; then
  results="$root/bench/RESULTS.md"
else
  results="$build/RESULTS.md"
fi
exec "$build/bin/vdb_bench" --scale "$scale" --results "$results" --notes "$root/bench/RESULTS.notes.md" "$@"
