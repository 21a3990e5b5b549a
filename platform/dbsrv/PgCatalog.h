// The catalog views over a PostgreSQL database: the same views, columns and
// declared types as the embedded engine's (CatalogViews.h), read from
// PostgreSQL's own catalog, so the components' catalog queries run unchanged.
//
// They live in the schema vdbsys, which every connection appends to its
// search path, under the names the dialect gives `sys.systable` and its
// siblings (sys_systable, ...). The schema's comment names the definitions'
// version ("vdbsys catalog <n> <digest>"). A connection that finds the schema
// missing, or of an older version, makes it (one at a time: an advisory lock)
// when its role may: CREATE on the database for a new schema, ownership of
// the views to replace them. Otherwise, or when the schema holds other
// views of the same or a newer version, the connection makes the views for
// itself in its temporary schema, which PostgreSQL searches first. Only a role that may not even create
// temporary objects goes without: its catalog queries then fail with "table
// not found" (-141) and PostgreSQL's text, and nothing else changes.
//
// The shared schema also holds the database's PUBLIC option settings
// (SharedOptions.h), a table that replacing the views leaves alone.
#pragma once

namespace vdbsrv {

class Store;

enum class PgCatalogPlace {
  Shared,     ///< the database's vdbsys schema holds this version's views
  Temporary,  ///< the connection made them in its temporary schema
  Missing     ///< neither could be had
};

/// Makes the catalog views reachable on a new connection. Never throws:
/// a failure leaves the connection as it was, outside any transaction.
PgCatalogPlace InstallPgCatalog(Store& store);

}  // namespace vdbsrv
