-- The demo shop's function in PostgreSQL's own language, for a network
-- server that does not run routines in the server's own language: the
-- demo tour over PostgreSQL (make demo-pg) loads it in place of the one in
-- examples/demo.sql.

-- The value of one order line.
create function line_total(qty integer, price numeric(10,2)) returns numeric(12,2)
  language sql immutable
  as $$ select qty * price $$;
