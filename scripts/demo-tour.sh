#!/usr/bin/env bash
# The demo tour: a small shop database made from examples/demo.sql, then a
# join, an aggregate, a stored procedure with two result sets, an output
# parameter and a message, a positioned update through a cursor, the first
# screen of browse mode (orders over their lines), a second
# user refused what was not granted, and an online backup, each run by
# vdbsql as a user would type it.
#
# On an embedded database file by default; on a network server when
# VDB_DEMO_PARAMS holds its LINKS and DBN, with VDB_DEMO_USER and
# VDB_DEMO_PASSWORD the role that owns the database (scripts/demo-pg.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
vdbsql="$build/bin/vdbsql"
demo=${VDB_DEMO_DIR:-build/demo}   # the tests put it in a temporary directory
db="$demo/demo.db"
network=${VDB_DEMO_PARAMS:-}
if [ -n "$network" ]; then
  target=(--params "$network" -u "${VDB_DEMO_USER:?}" -p "${VDB_DEMO_PASSWORD:?}")
  create=("${target[@]}")
else
  target=("$db")
  create=(--create "$db")
fi

rm -rf "$demo"
mkdir -p "$demo"
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
if ! "$vdbsql" "${create[@]}" --format csv -f examples/demo.sql >/dev/null 2>"$errors"; then
  cat "$errors" >&2
  exit 1
fi

step() { printf '\n=== %s\n\n' "$1"; }
# A statement the server must refuse: vdbsql fails and tells why.
refused() {
  if "$vdbsql" "${target[@]}" --format table --echo "$@" 2>"$errors"; then
    echo "the server accepted what it should have refused" >&2
    exit 1
  fi
  sed 's/^Error /refused: /' "$errors"
}
# Messages and progress lines (stderr) follow the results of each step.
run() {
  local status=0
  "$vdbsql" "${target[@]}" --format table --echo "$@" 2>"$errors" || status=$?
  cat "$errors" >&2
  [ "$status" -eq 0 ] || exit "$status"
}

if [ -n "$network" ]; then
  step "The database: on a network server, reached through its LINKS"
else
  step "The database: one file, served by the engine inside vdbsql"
fi
run -c '\info' -c '\tables'

step "A join: every order with its customer, line count and total (a SQL function)"
run -c "select o.order_id, c.name, o.placed, count(*) as lines, sum(line_total(l.qty, l.price)) as total
from orders o join customers c on c.customer_id = o.customer_id
join order_lines l on l.order_id = o.order_id
group by o.order_id, c.name, o.placed order by o.order_id"

step "An aggregate: what sells best"
run -c "select p.name, sum(l.qty) as sold, sum(l.qty * l.price) as revenue
from products p join order_lines l on l.product_id = p.product_id
group by p.name order by revenue desc"

step "A stored procedure: two result sets, an output parameter and a server message (on stderr)"
run -c "create variable orders_of_ada integer" -c "call customer_report(1, orders_of_ada)" \
    -c "select orders_of_ada"

step "A positioned update: the cursor writes the row back, a second query shows it"
run -c "select product_id, name, price, stock from products where product_id = 3" \
    -c "\\modify price=49.50 stock=7 select product_id, price, stock from products where product_id = 3" \
    -c "select product_id, name, price, stock from products where product_id = 3"

step "Long values: a description and a picture per product"
run -c "select name, length(description) as description_chars, picture from products where product_id <= 3"

step "Browse mode: orders over their lines (on a terminal a grid to scroll, search and edit; here its first screen)"
LINES=14 COLUMNS=80 run --browse "select order_id, customer_id, placed, status from orders ;;
select line_no, product_id, qty, price from order_lines where order_id = :order_id"

step "A second user: a clerk may read the products and change nothing"
run -c "grant connect to clerk identified by counter" -c "grant select on products to clerk"
run -u clerk -p counter -c "select name, price from products where product_id <= 2"
refused -u clerk -p counter -c "update products set price = 0"
refused -u clerk -p counter -c "select count(*) from customers"

step "An online backup while connected"
run -c "\\backup $demo/backup"
ls -l "$demo/backup"

if [ -n "$network" ]; then
  printf '\nThe backup stays in %s/backup; pg_restore -d DATABASE restores it into an empty database.\n' "$demo"
else
  printf '\nThe demo database stays in %s. Open it yourself with\n  %s %s\n' "$demo" "$vdbsql" "$db"
fi
