/*
 * Maps the engine's users and GRANT/REVOKE statements onto roles and privileges of the network
 * server. QueryRow runs every catalog query with bound text parameters. Each grant kind builds its
 * server statements only after all of its checks have passed, then sends them in one
 * ExecuteImmediate call. A refusal on any listed user therefore throws before anything is changed.
 * User names are resolved through FindNetworkRole, which also serves code outside this unit.
 */
#include "dbsrv/NetworkRoles.h"

#include "dbsrv/Connection.h"
#include "dbsrv/Errors.h"
#include "dbsrv/Identifiers.h"
#include "dbsrv/Store.h"
#include "dbsrv/Text.h"

#include <initializer_list>
#include <vector>

namespace vdbsrv {

namespace {

// Runs a query with texts bound to ?1, ?2, ...; answers whether it had a
// row, whose columns (all text, NULL as empty) row receives.
bool QueryRow(Store& store, const char* sql, std::initializer_list<std::string_view> args,
              std::vector<std::string>& row) {
  // Cleared first so that a false return leaves row empty; callers that ignore the result test
  // row's size or first column instead.
  row.clear();
  StatementPtr st;
  int rc = store.Prepare(sql, st);
  // A failed prepare, or one that yields no statement, becomes a ServerError built from the
  // store's code.
  if (rc != kStoreOk || !st) throw ServerError(store.ErrorOf(rc));
  int i = 1;
  // Parameters are numbered from 1 in the order of args; SQL that uses ?1 several times binds it
  // only once here.
  for (std::string_view a : args) st->Bind(i++, SqlValue::Text(a));
  rc = st->Step();
  // No row at all: false, and row stays empty.
  if (rc == kStoreDone) return false;
  if (rc != kStoreRow) throw ServerError(store.ErrorOf(rc));
  // Only the first row is read; any further rows are never stepped to.
  for (int c = 0; c < st->ColumnCount(); ++c) row.emplace_back(st->Column(c).Bytes());
  return true;
}

// Boolean columns are cast to text in the queries, which gives "true"; "t" is accepted as well.
bool IsTrue(const std::string& text) { return text == "true" || text == "t"; }

// SYS and PUBLIC are the server's own users, not roles.
bool IsFixedName(std::string_view user) { return SameText(user, "SYS") || SameText(user, "PUBLIC"); }

// A string literal for any session setting; a NUL byte cannot be sent.
std::string Literal(std::string_view text) {
  std::string out = "E'";
  for (char c : text) {
    if (c == '\0') throw ServerError(errInvalidParameter, "a password with a NUL byte");
    // Quotes and backslashes are doubled inside the escape-string literal, so a'b\c becomes
    // E'a''b\\c'.
    if (c == '\'' || c == '\\') out += c;
    out += c;
  }
  return out + "'";
}

NetworkRole ExistingRole(Store& store, const std::string& user) {
  NetworkRole role;
  // SYS, PUBLIC and names without a role all answer errUserNotFound.
  if (IsFixedName(user) || !FindNetworkRole(store, user, role)) throw ServerError(errUserNotFound, user);
  return role;
}

// The grantees of a permission: roles, or PUBLIC.
std::string Grantees(Store& store, const GrantStmt& g) {
  std::string list;
  for (const std::string& user : g.users) {
    if (!list.empty()) list += ", ";
    // PUBLIC passes as the keyword; every other user is resolved to the role's own spelling and
    // quoted, and an unknown user throws before any statement runs.
    list += SameText(user, "PUBLIC") ? std::string("PUBLIC") : QuoteIdentifier(ExistingRole(store, user).name);
  }
  return list;
}

void GrantConnect(Connection& conn, const GrantStmt& g) {
  Store& store = conn.Storage();
  std::string sql;
  for (size_t i = 0; i < g.users.size(); ++i) {
    const std::string& user = g.users[i];
    // Checked before the role lookup, so SYS and PUBLIC never reach CREATE ROLE.
    if (IsFixedName(user)) throw ServerError(errPermissionDenied, user + " cannot log in");
    NetworkRole role;
    const bool known = FindNetworkRole(store, user, role);
    // An unknown user's role is created with the name as written, keeping its case; a known one
    // keeps the server's spelling.
    const std::string name = QuoteIdentifier(known ? role.name : user);
    // Without passwords the role's password is cleared.
    std::string password = " PASSWORD NULL";
    if (g.hasPasswords) {
      if (g.passwords[i].find('\0') != std::string::npos)
        throw ServerError(errInvalidParameter, "a password with a NUL byte");
      std::string verifier;
      // The store turns the plain password into a verifier for the same name the statement uses,
      // so only the verifier is sent in the SQL.
      if (!store.PasswordVerifier(known ? role.name : user, g.passwords[i], verifier))
        throw ServerError(store.ErrorOf(kStoreError));
      password = " PASSWORD " + Literal(verifier);
    }
    // A new role logs in only when passwords were given. For example, granting connect to Ann
    // identified by x, with no such role, adds CREATE ROLE, then Ann's quoted name, then LOGIN
    // PASSWORD and the verifier literal.
    if (!known) {
      sql += "CREATE ROLE " + name + (g.hasPasswords ? " LOGIN" : " NOLOGIN") + password + "; ";
    } else if (g.hasPasswords) {
      // A user may change the own password, not the own right to log in.
      sql += "ALTER ROLE " + name + password + "; ";
      // LOGIN is added only when the role lacks it, so a user who already logs in and changes the
      // own password sends no LOGIN change.
      if (!role.canLogin) sql += "ALTER ROLE " + name + " LOGIN; ";
    } else {
      // Granting connect without a password to an existing role turns it into a group: no login
      // and no password.
      sql += "ALTER ROLE " + name + " NOLOGIN" + password + "; ";
    }
  }
  // All users' statements go in one call, after every user has passed its checks.
  conn.ExecuteImmediate(sql);
}

void RevokeConnect(Connection& conn, const GrantStmt& g) {
  Store& store = conn.Storage();
  std::string sql;
  std::vector<std::string> row;
  for (const std::string& user : g.users) {
    if (IsFixedName(user)) throw ServerError(errPermissionDenied, "cannot revoke connect from " + user);
    const NetworkRole role = ExistingRole(store, user);
    // First column: whether the role is the connection's current or session user; second: whether
    // shared dependencies record it as the owner of any object.
    QueryRow(store,
             "SELECT (?1::text IN (current_user::text, session_user::text))::text,"
             " EXISTS (SELECT 1 FROM pg_catalog.pg_shdepend d JOIN pg_catalog.pg_roles r ON r.oid = d.refobjid"
             " WHERE d.refclassid = 'pg_catalog.pg_authid'::pg_catalog.regclass AND d.deptype = 'o'"
             " AND r.rolname::text = ?1::text)::text",
             {role.name}, row);
    // The connection may not drop the role it is logged in as or acting as.
    if (IsTrue(row[0])) throw ServerError(errPermissionDenied, "cannot revoke connect from " + role.name);
    // Objects are never dropped with their owner: the DBA decides about them first.
    if (IsTrue(row[1])) throw ServerError(errPermissionDenied, role.name + " still owns tables, views or procedures");
    // What the role was granted in this database goes with it.
    QueryRow(store,
             "SELECT pg_catalog.string_agg(s, '; ') FROM ("
             " SELECT pg_catalog.format('REVOKE ALL ON TABLE %s FROM %I', c.oid::pg_catalog.regclass, r.rolname)"
             "  FROM pg_catalog.pg_class c CROSS JOIN LATERAL pg_catalog.aclexplode(c.relacl) a"
             "  JOIN pg_catalog.pg_roles r ON r.oid = a.grantee WHERE r.rolname::text = ?1::text"
             "  AND c.relkind IN ('r', 'p', 'v', 'm', 'f', 'S')"
             " UNION SELECT pg_catalog.format('REVOKE ALL ON ROUTINE %s FROM %I', p.oid::pg_catalog.regprocedure,"
             "  r.rolname) FROM pg_catalog.pg_proc p CROSS JOIN LATERAL pg_catalog.aclexplode(p.proacl) a"
             "  JOIN pg_catalog.pg_roles r ON r.oid = a.grantee WHERE r.rolname::text = ?1::text"
             " UNION SELECT pg_catalog.format('REVOKE ALL ON SCHEMA %I FROM %I', n.nspname, r.rolname)"
             "  FROM pg_catalog.pg_namespace n CROSS JOIN LATERAL pg_catalog.aclexplode(n.nspacl) a"
             "  JOIN pg_catalog.pg_roles r ON r.oid = a.grantee WHERE r.rolname::text = ?1::text"
             " UNION SELECT pg_catalog.format('REVOKE ALL ON DATABASE %I FROM %I', d.datname, r.rolname)"
             "  FROM pg_catalog.pg_database d CROSS JOIN LATERAL pg_catalog.aclexplode(d.datacl) a"
             "  JOIN pg_catalog.pg_roles r ON r.oid = a.grantee WHERE r.rolname::text = ?1::text"
             "  AND d.datname = pg_catalog.current_database()) x(s)",
             {role.name}, row);
    // The second query joins one REVOKE ALL per table, routine, schema or current database whose
    // access list names the role. Its aggregate is NULL, read as empty, when there is none.
    if (!row[0].empty()) sql += row[0] + "; ";
    // The DROP follows the revokes in the same batch because the server does not drop a role that
    // still holds privileges.
    sql += "DROP ROLE " + QuoteIdentifier(role.name) + "; ";
  }
  // One execution for all users; nothing is sent if any user was refused.
  conn.ExecuteImmediate(sql);
}

void ChangeAuthority(Connection& conn, const GrantStmt& g) {
  Store& store = conn.Storage();
  const bool dba = g.kind == gkDba;
  std::vector<std::string> row;
  // One row for the current database: the owner's name, whether the owner is a superuser, the
  // current schema, and whether the connection may grant CREATE on that schema.
  QueryRow(store,
           "SELECT r.rolname::text, r.rolsuper::text, pg_catalog.current_schema()::text,"
           " pg_catalog.has_schema_privilege(pg_catalog.current_schema(), 'CREATE WITH GRANT OPTION')::text"
           " FROM pg_catalog.pg_database d JOIN pg_catalog.pg_roles r ON r.oid = d.datdba"
           " WHERE d.datname = pg_catalog.current_database()",
           {}, row);
  // Fewer than four columns means the query returned no row, so the current database was not
  // found.
  if (row.size() < 4) throw ServerError(errDatabaseNotFound);
  const std::string owner = row[0];
  const bool ownerIsSuperuser = IsTrue(row[1]);
  // current_schema() is NULL when no schema on the search path exists; "public" is used in both
  // messages and statements then.
  const std::string schema = row[2].empty() ? std::string("public") : row[2];
  std::string sql;
  for (const std::string& user : g.users) {
    if (IsFixedName(user)) throw ServerError(errPermissionDenied, "the authority of " + user + " is fixed");
    const NetworkRole role = ExistingRole(store, user);
    const std::string name = QuoteIdentifier(role.name);
    // RESOURCE: the same schema check answers for every user, since row[3] does not depend on the
    // user.
    if (!dba) {
      // The server would only warn that it granted nothing.
      if (!IsTrue(row[3]))
        throw ServerError(errPermissionDenied, "permission denied to " + std::string(g.revoke ? "revoke" : "grant") +
                                                   " CREATE on schema " + schema);
      // Example: granting resource to Bob in schema app adds GRANT CREATE ON SCHEMA, then app and
      // Bob quoted, with TO.
      sql += std::string(g.revoke ? "REVOKE" : "GRANT") + " CREATE ON SCHEMA " + QuoteIdentifier(schema) +
             (g.revoke ? " FROM " : " TO ") + name + "; ";
      continue;
    }
    // The owner already has DBA authority: granting to it adds nothing, and revoking is refused.
    if (role.name == owner) {
      // Someone must still be able to administer the database.
      if (g.revoke) throw ServerError(errPermissionDenied, "the database's owner " + owner + " keeps DBA authority");
      continue;
    }
    // Only a grant is refused here; revoking membership in a superuser-owned database's owner is
    // still allowed.
    if (!g.revoke && ownerIsSuperuser)
      throw ServerError(errPermissionDenied, "the database is owned by the superuser " + owner +
                                                 ": DBA authority in it would let " + role.name +
                                                 " act as a superuser; give the database an owner of its own");
    // DBA is membership in the owner role: with owner app, granting DBA to Bob adds GRANT app TO
    // Bob, both quoted.
    sql += g.revoke ? "REVOKE " + QuoteIdentifier(owner) + " FROM " + name + "; "
                    : "GRANT " + QuoteIdentifier(owner) + " TO " + name + "; ";
  }
  // Nothing runs when every user was skipped, for example when DBA was granted only to the owner.
  if (!sql.empty()) conn.ExecuteImmediate(sql);
}

std::string PrivilegeList(uint8_t bits) {
  std::string list;
  // The words keep this fixed order: tpSelect|tpUpdate gives "SELECT, UPDATE", and no bits give an
  // empty list.
  for (auto [bit, word] : {std::pair{tpSelect, "SELECT"}, std::pair{tpInsert, "INSERT"},
                           std::pair{tpUpdate, "UPDATE"}, std::pair{tpDelete, "DELETE"}}) {
    if (!(bits & bit)) continue;
    if (!list.empty()) list += ", ";
    list += word;
  }
  return list;
}

void TablePermission(Connection& conn, const GrantStmt& g) {
  Store& store = conn.Storage();
  // shown is used only in the not-found error.
  const std::string shown = g.owner.empty() ? g.object : g.owner + "." + g.object;
  // The table of that name the connection sees (its name as written, else
  // folded), or the one in the owner's schema or of the owner's role.
  std::vector<std::string> row;
  // Matches tables, partitioned tables, views, materialised views and foreign tables by the exact
  // or lower-cased name. Without an owner the table must be on the search path; with one, it must
  // be in the schema of that name, or be visible and owned by that role. The exact name sorts
  // first: with both Orders and orders present, Orders wins. row[0] is the regclass text,
  // qualified and quoted as the server needs.
  if (!QueryRow(store,
                "SELECT c.oid::pg_catalog.regclass::text,"
                " pg_catalog.has_table_privilege(c.oid, 'SELECT WITH GRANT OPTION')::text,"
                " pg_catalog.has_table_privilege(c.oid, 'INSERT WITH GRANT OPTION')::text,"
                " pg_catalog.has_table_privilege(c.oid, 'UPDATE WITH GRANT OPTION')::text,"
                " pg_catalog.has_table_privilege(c.oid, 'DELETE WITH GRANT OPTION')::text"
                " FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
                " WHERE c.relkind IN ('r', 'p', 'v', 'm', 'f') AND c.relname::text IN (?1::text, lower(?1::text))"
                " AND (CASE WHEN ?2::text = '' THEN pg_catalog.pg_table_is_visible(c.oid)"
                " ELSE n.nspname::text IN (?2::text, lower(?2::text)) OR (pg_catalog.pg_table_is_visible(c.oid)"
                " AND pg_catalog.pg_get_userbyid(c.relowner)::text IN (?2::text, lower(?2::text))) END)"
                " ORDER BY c.relname::text = ?1::text DESC LIMIT 1",
                {g.object, g.owner}, row))
    throw ServerError(errTableNotFound, shown);
  // The server grants what the user holds with grant option (the owner
  // holds all) and only warns about the rest: here the rest is refused.
  const uint8_t bits[] = {tpSelect, tpInsert, tpUpdate, tpDelete};
  // Bit i of the request is checked against column i+1; SELECT|DELETE checks row[1] and row[4].
  // Only the first missing privilege is named.
  for (size_t i = 0; i < 4; ++i)
    if ((g.privileges & bits[i]) && !IsTrue(row[i + 1]))
      throw ServerError(errPermissionDenied, "permission denied to " + std::string(g.revoke ? "revoke " : "grant ") +
                                                 PrivilegeList(bits[i]) + " on table " + row[0]);
  // Grantees are resolved after the table checks, so a missing table is reported before an unknown
  // user.
  const std::string grantees = Grantees(store, g);
  conn.ExecuteImmediate((g.revoke ? "REVOKE " : "GRANT ") + PrivilegeList(g.privileges) + " ON TABLE " + row[0] +
                        (g.revoke ? " FROM " : " TO ") + grantees);
}

void ExecutePermission(Connection& conn, const GrantStmt& g) {
  Store& store = conn.Storage();
  std::vector<std::string> row;
  // Collects every routine of the name, all overloads, into one comma-separated list of
  // signatures. bool_and demands grant option on each of them.
  QueryRow(store,
           "SELECT pg_catalog.string_agg(p.oid::pg_catalog.regprocedure::text, ', '),"
           " pg_catalog.bool_and(pg_catalog.has_function_privilege(p.oid, 'EXECUTE WITH GRANT OPTION'))::text"
           " FROM pg_catalog.pg_proc p JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace"
           " WHERE p.proname::text IN (?1::text, lower(?1::text))"
           " AND (CASE WHEN ?2::text = '' THEN pg_catalog.pg_function_is_visible(p.oid)"
           " ELSE n.nspname::text IN (?2::text, lower(?2::text)) OR (pg_catalog.pg_function_is_visible(p.oid)"
           " AND pg_catalog.pg_get_userbyid(p.proowner)::text IN (?2::text, lower(?2::text))) END)",
           {g.object, g.owner}, row);
  // With no match the aggregate is NULL, which QueryRow hands back as an empty text.
  if (row.empty() || row[0].empty()) throw ServerError(errProcedureNotFound, g.object);
  // Any overload without grant option refuses the whole statement.
  if (!IsTrue(row[1]))
    throw ServerError(errPermissionDenied, "permission denied to " + std::string(g.revoke ? "revoke" : "grant") +
                                               " EXECUTE on " + row[0]);
  const std::string grantees = Grantees(store, g);
  // One statement covers all overloads through the signature list.
  conn.ExecuteImmediate((g.revoke ? "REVOKE EXECUTE ON ROUTINE " : "GRANT EXECUTE ON ROUTINE ") + row[0] +
                        (g.revoke ? " FROM " : " TO ") + grantees);
}

}  // namespace

bool FindNetworkRole(Store& store, std::string_view user, NetworkRole& role) {
  // SYS and PUBLIC answer false without a query.
  if (IsFixedName(user)) return false;
  std::vector<std::string> row;
  // The exact name wins; otherwise a case-insensitive match counts only when it is the only one.
  // For user ann with a single role Ann the result is Ann; with roles Ann and ANN it is false.
  if (!QueryRow(store,
                "SELECT r.rolname::text, r.rolcanlogin::text, r.rolsuper::text FROM pg_catalog.pg_roles r"
                " WHERE r.rolname::text = ?1::text OR (lower(r.rolname::text) = lower(?1::text)"
                " AND (SELECT count(*) FROM pg_catalog.pg_roles x WHERE lower(x.rolname::text) = lower(?1::text)) = 1)"
                " ORDER BY r.rolname::text = ?1::text DESC LIMIT 1",
                {user}, row))
    return false;
  // name keeps the server's spelling, which later statements quote.
  role.name = row[0];
  role.canLogin = IsTrue(row[1]);
  role.superuser = IsTrue(row[2]);
  return true;
}

// The name is quoted, so its case and any special characters survive.
std::string ActAsRoleText(std::string_view role) { return "SET ROLE " + QuoteIdentifier(role); }

void ExecuteNetworkGrant(Connection& conn, const GrantStmt& grant) {
  // Any kind other than connect, DBA, RESOURCE or table is handled as EXECUTE on a routine.
  if (grant.kind == gkConnect && grant.revoke)
    RevokeConnect(conn, grant);
  else if (grant.kind == gkConnect)
    GrantConnect(conn, grant);
  else if (grant.kind == gkDba || grant.kind == gkResource)
    ChangeAuthority(conn, grant);
  else if (grant.kind == gkTable)
    TablePermission(conn, grant);
  else
    ExecutePermission(conn, grant);
}

}  // namespace vdbsrv
