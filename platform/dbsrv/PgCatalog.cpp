#include "dbsrv/PgCatalog.h"

#include "dbsrv/CatalogViews.h"
#include "dbsrv/Store.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace vdbsrv {

namespace {

// Raise it whenever the views change: a library replaces only views of an
// older version than its own. Views of the same version but other
// definitions (another build) are left alone, so that two builds never
// replace each other's at every connection; the connection then makes its
// own temporary ones.
constexpr int kCatalogVersion = 3;

// The views; %SCHEMA% is vdbsys or pg_temp. vdbsys_users gives every role
// the user number the components expect: the database's owner is the DBA
// (1), PUBLIC (role 0 in privileges) is 2, other roles keep their oid.
// vdbsys_tables: the relations of the user's schemas. A kind PostgreSQL has
// no type of its own for is kept by the engine in a wider type with a named
// check (vdb_range_<col>, vdb_width_<col>); the check's bound tells the kind.
// table_type is varchar(10), not char(10) as embedded: PostgreSQL would pad
// 'BASE' with blanks, which the components compare in their own code.
// vdbsys_routines: the functions and procedures of the user's schemas; vdb
// holds what a routine in the server's own language says of itself (its
// text and parameters as declared, see RoutineCatalog.h); the others' are
// read from PostgreSQL's argument lists and types (vdbsys_argtypes).
constexpr const char* kViews = R"(
CREATE VIEW %SCHEMA%.vdbsys_users AS
  SELECT r.oid AS role, (CASE WHEN r.oid = d.datdba THEN 1 ELSE r.oid::integer END) AS user_id
    FROM pg_catalog.pg_roles r, pg_catalog.pg_database d WHERE d.datname = pg_catalog.current_database()
  UNION ALL SELECT 0::oid, 2;
CREATE VIEW %SCHEMA%.vdbsys_tables AS
  SELECT c.oid, c.relname, c.relkind, c.relowner, c.relacl FROM pg_catalog.pg_class c
    JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace
   WHERE c.relkind IN ('r', 'p', 'v', 'm', 'f') AND n.nspname !~ '^pg_'
     AND n.nspname NOT IN ('information_schema', 'vdbsys');
CREATE VIEW %SCHEMA%.sys_sysuserperms AS
  SELECT 0::integer AS user_id, 'SYS'::varchar(128) AS user_name, 'Y'::char(1) AS resourceauth,
         'Y'::char(1) AS dbaauth, 'N'::char(1) AS scheduleauth, 'N'::char(1) AS user_group, NULL::text AS remarks
  UNION ALL SELECT 2, 'PUBLIC'::varchar(128), 'N'::char(1), 'N'::char(1), 'N'::char(1), 'N'::char(1), NULL
  UNION ALL
  SELECT u.user_id, r.rolname::varchar(128),
         (CASE WHEN r.rolsuper OR pg_catalog.pg_has_role(r.oid, d.datdba, 'USAGE')
                   OR pg_catalog.has_database_privilege(r.oid, d.oid, 'CREATE')
                   OR EXISTS (SELECT 1 FROM pg_catalog.pg_namespace n WHERE n.nspname = 'public'
                                 AND pg_catalog.has_schema_privilege(r.oid, n.oid, 'CREATE'))
              THEN 'Y' ELSE 'N' END)::char(1),
         (CASE WHEN r.rolsuper OR pg_catalog.pg_has_role(r.oid, d.datdba, 'USAGE') THEN 'Y' ELSE 'N' END)::char(1),
         'N'::char(1), (CASE WHEN r.rolcanlogin THEN 'N' ELSE 'Y' END)::char(1),
         pg_catalog.shobj_description(r.oid, 'pg_authid')
    FROM pg_catalog.pg_roles r JOIN %SCHEMA%.vdbsys_users u ON u.role = r.oid, pg_catalog.pg_database d
   WHERE d.datname = pg_catalog.current_database() AND r.rolname !~ '^pg_';
CREATE VIEW %SCHEMA%.sys_sysdomain AS
  SELECT v.domain_id::integer AS domain_id, v.domain_name::varchar(128) AS domain_name
    FROM (VALUES %DOMAINS%) v(domain_id, domain_name);
CREATE VIEW %SCHEMA%.sys_systable AS
  SELECT t.oid::integer AS table_id, t.relname::varchar(128) AS table_name,
         (CASE WHEN t.relkind IN ('v', 'm') THEN 'VIEW' ELSE 'BASE' END)::varchar(10) AS table_type,
         u.user_id AS creator
    FROM %SCHEMA%.vdbsys_tables t JOIN %SCHEMA%.vdbsys_users u ON u.role = t.relowner;
CREATE VIEW %SCHEMA%.sys_syscolumn AS
  SELECT a.attrelid::integer AS table_id,
         (SELECT count(*) FROM pg_catalog.pg_attribute p WHERE p.attrelid = a.attrelid AND p.attnum > 0
             AND p.attnum <= a.attnum AND NOT p.attisdropped)::integer AS column_id,
         a.attname::varchar(128) AS column_name, d.domain_id::integer AS domain_id, d.width::integer AS width,
         d.scale::smallint AS scale,
         (CASE WHEN a.attnotnull THEN 'N' ELSE 'Y' END)::char(1) AS nulls,
         (CASE WHEN EXISTS (SELECT 1 FROM pg_catalog.pg_index i WHERE i.indrelid = a.attrelid AND i.indisprimary
                               AND a.attnum = ANY (i.indkey::int2[])) THEN 'Y' ELSE 'N' END)::char(1) AS pkey,
         pg_catalog.regexp_replace(pg_catalog.pg_get_expr(ad.adbin, ad.adrelid),
                                   '^(''.*'')::[a-z ]+(\([0-9, ]+\))?$', '\1')::text AS "default"
    FROM %SCHEMA%.vdbsys_tables t
    JOIN pg_catalog.pg_attribute a ON a.attrelid = t.oid AND a.attnum > 0 AND NOT a.attisdropped
    LEFT JOIN pg_catalog.pg_attrdef ad ON ad.adrelid = a.attrelid AND ad.adnum = a.attnum
    LEFT JOIN LATERAL (SELECT pg_catalog.substring(pg_catalog.pg_get_constraintdef(k.oid), '<= ''?([0-9]+)') AS bound
                         FROM pg_catalog.pg_constraint k
                        WHERE k.conrelid = a.attrelid AND k.contype = 'c'
                          AND k.conname IN ('vdb_range_' || a.attname, 'vdb_width_' || a.attname) LIMIT 1) k ON true
    CROSS JOIN LATERAL (SELECT
         CASE a.atttypid WHEN 21 THEN CASE k.bound WHEN '1' THEN 24 WHEN '255' THEN 19 ELSE 1 END
                         WHEN 23 THEN CASE k.bound WHEN '65535' THEN 22 ELSE 2 END
                         WHEN 20 THEN CASE k.bound WHEN '4294967295' THEN 21 ELSE 20 END
                         WHEN 1700 THEN CASE k.bound WHEN '18446744073709551615' THEN 23 ELSE 3 END
                         WHEN 700 THEN 4 WHEN 701 THEN 5 WHEN 1082 THEN 6 WHEN 1042 THEN 7
                         WHEN 1043 THEN CASE WHEN a.atttypmod >= 4 THEN 9 ELSE 10 END
                         WHEN 17 THEN CASE WHEN k.bound IS NULL THEN 12 ELSE 11 END
                         WHEN 1114 THEN 13 WHEN 1184 THEN 13 WHEN 1083 THEN 14 WHEN 1266 THEN 14 WHEN 16 THEN 24
                         ELSE 10 END AS domain_id,
         CASE a.atttypid WHEN 21 THEN CASE WHEN k.bound IN ('1', '255') THEN 1 ELSE 2 END
                         WHEN 23 THEN CASE k.bound WHEN '65535' THEN 2 ELSE 4 END
                         WHEN 20 THEN CASE k.bound WHEN '4294967295' THEN 4 ELSE 8 END
                         WHEN 1700 THEN CASE WHEN k.bound = '18446744073709551615' THEN 8
                                             WHEN a.atttypmod >= 4 THEN ((a.atttypmod - 4) >> 16) & 65535 ELSE 30 END
                         WHEN 700 THEN 4 WHEN 701 THEN 8 WHEN 1082 THEN 4
                         WHEN 1042 THEN CASE WHEN a.atttypmod >= 4 THEN a.atttypmod - 4 ELSE 1 END
                         WHEN 1043 THEN CASE WHEN a.atttypmod >= 4 THEN a.atttypmod - 4 ELSE 32767 END
                         WHEN 17 THEN coalesce(k.bound::integer, 32767)
                         WHEN 1114 THEN 8 WHEN 1184 THEN 8 WHEN 1083 THEN 8 WHEN 1266 THEN 8 WHEN 16 THEN 1
                         ELSE 32767 END AS width,
         CASE WHEN a.atttypid <> 1700 OR k.bound = '18446744073709551615' THEN 0
              WHEN a.atttypmod >= 4 THEN (a.atttypmod - 4) & 65535 ELSE 6 END AS scale
       ) d;
CREATE VIEW %SCHEMA%.sys_sysindex AS
  SELECT t.oid::integer AS table_id, x.oid::integer AS index_id, x.relname::varchar(128) AS index_name,
         (CASE WHEN EXISTS (SELECT 1 FROM pg_catalog.pg_constraint k WHERE k.conindid = i.indexrelid
                               AND k.conrelid = i.indrelid AND k.contype = 'u') THEN 'U'
               WHEN i.indisunique THEN 'Y' ELSE 'N' END)::char(1) AS "unique",
         u.user_id AS creator
    FROM %SCHEMA%.vdbsys_tables t JOIN pg_catalog.pg_index i ON i.indrelid = t.oid
    JOIN pg_catalog.pg_class x ON x.oid = i.indexrelid JOIN %SCHEMA%.vdbsys_users u ON u.role = x.relowner
   WHERE t.relkind IN ('r', 'p') AND NOT i.indisprimary;
CREATE VIEW %SCHEMA%.sys_sysixcol AS
  SELECT i.indrelid::integer AS table_id, i.indexrelid::integer AS index_id,
         (SELECT count(*) FROM pg_catalog.pg_attribute p WHERE p.attrelid = i.indrelid AND p.attnum > 0
             AND p.attnum <= c.attnum AND NOT p.attisdropped)::integer AS column_id,
         (c.pos - 1)::integer AS sequence,
         (CASE WHEN (i.indoption[c.pos - 1] & 1) = 1 THEN 'D' ELSE 'A' END)::char(1) AS "order"
    FROM %SCHEMA%.vdbsys_tables t JOIN pg_catalog.pg_index i ON i.indrelid = t.oid
    CROSS JOIN LATERAL pg_catalog.unnest(i.indkey::int2[]) WITH ORDINALITY AS c(attnum, pos)
   WHERE t.relkind IN ('r', 'p') AND NOT i.indisprimary AND c.pos <= i.indnkeyatts AND c.attnum > 0;
CREATE VIEW %SCHEMA%.vdbsys_routines AS
  SELECT p.oid, p.proname, p.proowner, p.proacl, p.prokind, p.proretset, p.prorettype, p.proargmodes,
         p.proargnames, coalesce(p.proallargtypes, p.proargtypes::oid[]) AS argtypes,
         (CASE WHEN p.prosrc LIKE '/*vdb {"defn":%'
               THEN pg_catalog.substring(p.prosrc, '^/[*]vdb (.*)[*]/')::json END) AS vdb
    FROM pg_catalog.pg_proc p JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace
   WHERE p.prokind IN ('f', 'p') AND n.nspname !~ '^pg_' AND n.nspname NOT IN ('information_schema', 'vdbsys')
     AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_depend e WHERE e.classid = 'pg_catalog.pg_proc'::regclass
                        AND e.objid = p.oid AND e.deptype = 'e');
CREATE VIEW %SCHEMA%.vdbsys_argtypes AS
  SELECT v.typ::oid AS typ, v.domain_id, v.width, v.scale
    FROM (VALUES (21, 1, 2, 0), (23, 2, 4, 0), (20, 20, 8, 0), (1700, 3, 30, 6), (700, 4, 4, 0), (701, 5, 8, 0),
                 (1082, 6, 4, 0), (1042, 7, 32767, 0), (1043, 10, 32767, 0), (25, 10, 32767, 0),
                 (17, 12, 32767, 0), (1114, 13, 8, 0), (1184, 13, 8, 0), (1083, 14, 8, 0), (1266, 14, 8, 0),
                 (16, 24, 1, 0)) v(typ, domain_id, width, scale);
CREATE VIEW %SCHEMA%.sys_sysprocedure AS
  SELECT p.oid::integer AS proc_id, p.proname::varchar(128) AS proc_name, u.user_id AS creator,
         (CASE WHEN p.vdb IS NULL THEN pg_catalog.pg_get_functiondef(p.oid) ELSE p.vdb ->> 'defn' END)::text
           AS proc_defn
    FROM %SCHEMA%.vdbsys_routines p JOIN %SCHEMA%.vdbsys_users u ON u.role = p.proowner;
CREATE VIEW %SCHEMA%.sys_sysprocparm AS
  SELECT p.oid::integer AS proc_id, a.n::integer AS parm_id, (a.e ->> 'n')::varchar(128) AS parm_name,
         (a.e ->> 't')::smallint AS parm_type, (a.e ->> 'i')::char(1) AS parm_mode_in,
         (a.e ->> 'o')::char(1) AS parm_mode_out, (a.e ->> 'd')::integer AS domain_id,
         (a.e ->> 'w')::integer AS width, (a.e ->> 's')::smallint AS scale, (a.e ->> 'v')::text AS "default"
    FROM %SCHEMA%.vdbsys_routines p
    CROSS JOIN LATERAL pg_catalog.json_array_elements(p.vdb -> 'parms') WITH ORDINALITY AS a(e, n)
   WHERE p.vdb IS NOT NULL
  UNION ALL
  SELECT p.oid::integer, g.n::integer, coalesce(p.proargnames[g.n], '')::varchar(128),
         (CASE WHEN m.mode = 't' THEN 1 ELSE 0 END)::smallint,
         (CASE WHEN m.mode IN ('i', 'b', 'v') THEN 'Y' ELSE 'N' END)::char(1),
         (CASE WHEN m.mode IN ('o', 'b', 't') THEN 'Y' ELSE 'N' END)::char(1),
         coalesce(t.domain_id, 10)::integer, coalesce(t.width, 32767)::integer,
         coalesce(t.scale, 0)::smallint, NULL::text
    FROM %SCHEMA%.vdbsys_routines p
    CROSS JOIN LATERAL pg_catalog.unnest(p.argtypes) WITH ORDINALITY AS g(typ, n)
    CROSS JOIN LATERAL (SELECT coalesce(p.proargmodes[g.n], 'i') AS mode) m
    LEFT JOIN %SCHEMA%.vdbsys_argtypes t ON t.typ = g.typ
   WHERE p.vdb IS NULL
  UNION ALL
  SELECT p.oid::integer, (pg_catalog.cardinality(p.argtypes) + 1)::integer, p.proname::varchar(128), 4::smallint,
         'N'::char(1), 'Y'::char(1), coalesce(t.domain_id, 10)::integer,
         coalesce(t.width, 32767)::integer, coalesce(t.scale, 0)::smallint, NULL::text
    FROM %SCHEMA%.vdbsys_routines p LEFT JOIN %SCHEMA%.vdbsys_argtypes t ON t.typ = p.prorettype
   WHERE p.vdb IS NULL AND p.prokind = 'f' AND NOT p.proretset
     AND p.prorettype NOT IN ('pg_catalog.void'::regtype, 'pg_catalog.trigger'::regtype,
                              'pg_catalog.event_trigger'::regtype, 'pg_catalog.record'::regtype)
     AND NOT coalesce(p.proargmodes && ARRAY['o', 'b', 't']::"char"[], false);
CREATE VIEW %SCHEMA%.sys_systableperm AS
  SELECT t.oid::integer AS stable_id, g.user_id AS grantee, o.user_id AS grantor, t.oid::integer AS ttable_id,
         (CASE WHEN bool_or(p.privilege_type = 'SELECT') THEN 'Y' ELSE 'N' END)::char(1) AS selectauth,
         (CASE WHEN bool_or(p.privilege_type = 'INSERT') THEN 'Y' ELSE 'N' END)::char(1) AS insertauth,
         (CASE WHEN bool_or(p.privilege_type = 'DELETE') THEN 'Y' ELSE 'N' END)::char(1) AS deleteauth,
         (CASE WHEN bool_or(p.privilege_type = 'UPDATE') THEN 'Y' ELSE 'N' END)::char(1) AS updateauth,
         'N'::char(1) AS alterauth,
         (CASE WHEN bool_or(p.privilege_type = 'REFERENCES') THEN 'Y' ELSE 'N' END)::char(1) AS referenceauth
    FROM %SCHEMA%.vdbsys_tables t CROSS JOIN LATERAL pg_catalog.aclexplode(t.relacl) p
    JOIN %SCHEMA%.vdbsys_users g ON g.role = p.grantee JOIN %SCHEMA%.vdbsys_users o ON o.role = p.grantor
   WHERE p.grantee <> t.relowner
   GROUP BY t.oid, g.user_id, o.user_id;
CREATE VIEW %SCHEMA%.sys_sysprocperm AS
  SELECT DISTINCT p.oid::integer AS proc_id, g.user_id AS grantee
    FROM %SCHEMA%.vdbsys_routines p
    CROSS JOIN LATERAL pg_catalog.aclexplode(coalesce(p.proacl, pg_catalog.acldefault('f', p.proowner))) a
    JOIN %SCHEMA%.vdbsys_users g ON g.role = a.grantee
   WHERE a.privilege_type = 'EXECUTE' AND a.grantee <> p.proowner;
)";

// Every view of the schema; dropped together, their dependencies on each
// other do not matter. A user's view over one of them keeps them (and this
// version's then live in each connection's temporary schema).
constexpr const char* kDropViews =
    "DROP VIEW IF EXISTS vdbsys.sys_sysuserperms, vdbsys.sys_sysdomain, vdbsys.sys_systable, vdbsys.sys_syscolumn, "
    "vdbsys.sys_sysindex, vdbsys.sys_sysixcol, vdbsys.sys_sysprocedure, vdbsys.sys_sysprocparm, "
    "vdbsys.sys_systableperm, vdbsys.sys_sysprocperm, vdbsys.vdbsys_tables, vdbsys.vdbsys_users, "
    "vdbsys.vdbsys_routines, vdbsys.vdbsys_argtypes;";

// The tables of the shared schema, kept across versions: the PUBLIC option
// settings (SharedOptions.h), which the database's owner (and so its
// members) may change.
constexpr const char* kSharedTables =
    "CREATE TABLE IF NOT EXISTS vdbsys.public_options(name text PRIMARY KEY, value text NOT NULL); "
    "DO $$BEGIN EXECUTE pg_catalog.format('GRANT INSERT, UPDATE, DELETE ON vdbsys.public_options TO %I', "
    "(SELECT pg_catalog.pg_get_userbyid(datdba) FROM pg_catalog.pg_database "
    "WHERE datname = pg_catalog.current_database())); END$$; ";

std::string ViewsIn(std::string_view schema) {
  std::string s = kViews;
  s.replace(s.find("%DOMAINS%"), 9, kDomainRows);
  for (size_t at = s.find("%SCHEMA%"); at != std::string::npos; at = s.find("%SCHEMA%", at)) s.replace(at, 8, schema);
  return s;
}

// "vdbsys catalog <version> <digest of the definitions>".
const std::string& Stamp() {
  static const std::string stamp = [] {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : ViewsIn("vdbsys")) h = (h ^ c) * 1099511628211ull;
    char text[64];
    std::snprintf(text, sizeof text, "vdbsys catalog %d %016llx", kCatalogVersion, static_cast<unsigned long long>(h));
    return std::string(text);
  }();
  return stamp;
}

// The version a stamp names; 0 for none or another text.
int VersionOf(const std::string& stamp) {
  int version = 0;
  return std::sscanf(stamp.c_str(), "vdbsys catalog %d", &version) == 1 ? version : 0;
}

// The first column of sql's first row as text; empty for none or null.
bool ReadText(Store& store, const char* sql, std::string& text) {
  text.clear();
  StatementPtr st;
  if (store.Prepare(sql, st) != kStoreOk || !st) return false;
  const int rc = st->Step();
  if (rc == kStoreRow) {
    SqlValue v = st->Column(0);
    if (v.kind == svText) text.assign(v.Bytes());
  }
  return rc == kStoreRow || rc == kStoreDone;
}

constexpr const char* kStoredStamp =
    "SELECT pg_catalog.obj_description(n.oid, 'pg_namespace') FROM pg_catalog.pg_namespace n "
    "WHERE n.nspname = 'vdbsys'";

// Runs sql in a transaction of its own; false (and nothing kept) on an error.
bool InTransaction(Store& store, const std::string& sql) {
  if (store.Exec(("BEGIN; SET LOCAL client_min_messages = warning; " + sql + "; COMMIT").c_str()) == kStoreOk)
    return true;
  if (store.InTransaction()) store.Exec("ROLLBACK");
  return false;
}

// Replaces the views of vdbsys by this version's; false when this role may
// not, or when another library's of this or a newer version are there by now.
bool ReplaceShared(Store& store) {
  if (store.Exec("BEGIN; SET LOCAL client_min_messages = warning; "
                 "SELECT pg_catalog.pg_advisory_xact_lock(7451392019276403)") != kStoreOk) {
    if (store.InTransaction()) store.Exec("ROLLBACK");
    return false;
  }
  // Another connection may have made them while this one waited.
  std::string stored;
  bool ok = ReadText(store, kStoredStamp, stored);
  if (ok && stored == Stamp()) return store.Commit() == kStoreOk;
  ok = ok && VersionOf(stored) < kCatalogVersion &&
       store.Exec(("CREATE SCHEMA IF NOT EXISTS vdbsys; " + std::string(kDropViews) + ViewsIn("vdbsys") +
                   kSharedTables +
                   "GRANT USAGE ON SCHEMA vdbsys TO PUBLIC; GRANT SELECT ON ALL TABLES IN SCHEMA vdbsys TO PUBLIC; "
                   "COMMENT ON SCHEMA vdbsys IS '" + Stamp() + "'")
                      .c_str()) == kStoreOk;
  if (ok) return store.Commit() == kStoreOk;
  if (store.InTransaction()) store.Exec("ROLLBACK");
  return false;
}

}  // namespace

PgCatalogPlace InstallPgCatalog(Store& store) {
  // One statement when the views are there: the search path and their stamp.
  // vdbsys goes last: PostgreSQL creates new tables in the first schema of
  // the path, and the user's own names come before the catalog's.
  std::string stored;
  if (!ReadText(store,
                "SELECT (SELECT pg_catalog.obj_description(n.oid, 'pg_namespace') FROM pg_catalog.pg_namespace n "
                "WHERE n.nspname = 'vdbsys') FROM pg_catalog.set_config('search_path', "
                "pg_catalog.current_setting('search_path') || ', vdbsys', false)",
                stored))
    return PgCatalogPlace::Missing;
  if (stored == Stamp()) return PgCatalogPlace::Shared;
  if (VersionOf(stored) < kCatalogVersion && ReplaceShared(store)) return PgCatalogPlace::Shared;
  return InTransaction(store, ViewsIn("pg_temp")) ? PgCatalogPlace::Temporary : PgCatalogPlace::Missing;
}

}  // namespace vdbsrv
