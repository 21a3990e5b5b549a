#!/usr/bin/env bash
# make demo-pg: the demo tour against a PostgreSQL server. A temporary
# cluster is made with initdb in a directory under /tmp and started with
# pg_ctl on a free port of 127.0.0.1 (as the postgres user when run as
# root: the server refuses root); the tour loads examples/demo.sql into a
# database "shop" owned by the role "shop" and runs there. The cluster is
# stopped and removed at the end, also when a step fails.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
if [ ! -x "$build/bin/vdbsql" ]; then
  echo "demo-pg: $build/bin/vdbsql is not built (make demo-pg builds it)" >&2
  exit 1
fi

# The newest installed server's programs.
bin=
for dir in /usr/lib/postgresql/*/bin; do
  if [ -x "$dir/initdb" ] && [ -x "$dir/pg_ctl" ]; then bin=$dir; fi
done
if [ -z "$bin" ]; then
  echo "demo-pg: no initdb under /usr/lib/postgresql (make deps installs PostgreSQL)" >&2
  exit 1
fi
run_as=()
if [ "$(id -u)" -eq 0 ]; then
  if ! id postgres >/dev/null 2>&1; then
    echo "demo-pg: running as root and there is no postgres user to run the server" >&2
    exit 1
  fi
  run_as=(runuser -u postgres --)
fi

cluster=$(mktemp -d /tmp/vdb-demo-pg-XXXXXX)
started=
stop_cluster() {
  if [ -n "$started" ]; then
    "${run_as[@]}" "$bin/pg_ctl" -D "$cluster/data" -m fast -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$cluster"
}
trap stop_cluster EXIT
trap 'exit 130' INT TERM
chmod 700 "$cluster"
[ ${#run_as[@]} -eq 0 ] || chown postgres: "$cluster"

password=shop-demo
printf '%s\n' "$password" >"$cluster/pw"
[ ${#run_as[@]} -eq 0 ] || chown postgres: "$cluster/pw"
if ! "${run_as[@]}" "$bin/initdb" -D "$cluster/data" -U shop --pwfile="$cluster/pw" -A scram-sha-256 \
     --no-sync -E UTF8 --locale=C.UTF-8 >"$cluster/initdb.log" 2>&1; then
  cat "$cluster/initdb.log" >&2
  exit 1
fi

# A port nobody answers on; another program may take it before the start,
# so a few tries.
port_is_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
for attempt in 1 2 3 4 5; do
  port=$((20000 + RANDOM % 40000))
  port_is_free "$port" || continue
  if "${run_as[@]}" "$bin/pg_ctl" -D "$cluster/data" -l "$cluster/server.log" -w -t 60 \
       -o "-p $port -k $cluster -c listen_addresses=127.0.0.1" start >/dev/null; then
    started=1
    break
  fi
done
if [ -z "$started" ]; then
  echo "demo-pg: the server did not start:" >&2
  cat "$cluster/server.log" >&2 || true
  exit 1
fi
"${run_as[@]}" env PGPASSWORD="$password" "$bin/psql" -X -q -h 127.0.0.1 -p "$port" -U shop -d postgres \
  -c "create database shop owner shop" >/dev/null

printf 'A PostgreSQL %s server for the tour in %s: 127.0.0.1 port %s, database shop, role shop.\n' \
  "$("$bin/postgres" --version | awk '{print $3}')" "$cluster" "$port"
VDB_DEMO_DIR=${VDB_DEMO_DIR:-build/demo-pg} VDB_DEMO_PARAMS="LINKS=tcpip(host=127.0.0.1;port=$port);DBN=shop" \
  VDB_DEMO_USER=shop VDB_DEMO_PASSWORD=$password bash scripts/demo-tour.sh "$build"
