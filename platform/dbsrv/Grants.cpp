/*
 * Runs GRANT and REVOKE against a local SQLite security catalog; network servers are handed to
 * their own grant code instead. ExecuteGrant chooses a handler by grant kind. Each handler reads
 * the permission snapshot, checks authority and resolves every named user before calling
 * conn.BeginWrite(), so a refusal happens before any catalog row is written. The handlers then
 * write through CatalogWrite statements inside the connection's transaction, and
 * Access().Changed() is called only after a handler has returned without throwing.
 */
#include "dbsrv/Grants.h"

#include "dbsrv/Catalog.h"
#include "dbsrv/Connection.h"
#include "dbsrv/Errors.h"
#include "dbsrv/NetworkRoles.h"
#include "dbsrv/ProcCatalog.h"
#include "dbsrv/Stmt.h"
#include "dbsrv/Users.h"

#include <sqlite3.h>

#include <memory>

namespace vdbsrv {

namespace {

// One catalog statement of the connection's transaction.
class CatalogWrite {
 public:
  // Preparing in the constructor ties the statement to the connection's handle, and every step
  // goes through conn.Step rather than sqlite3_step.
  CatalogWrite(Connection& conn, const char* sql) : conn_(conn) { st_ = PrepareStmt(conn.Handle(), sql); }
  CatalogWrite& Text(int i, std::string_view v) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string_view may refer to a temporary
    // that dies before Run.
    sqlite3_bind_text(st_.get(), i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  CatalogWrite& Int(int i, int64_t v) {
    sqlite3_bind_int64(st_.get(), i, v);
    return *this;
  }
  CatalogWrite& Null(int i) {
    sqlite3_bind_null(st_.get(), i);
    return *this;
  }
  // Answers the first column of the first row, or def without row.
  int64_t Run(int64_t def = 0) {
    // For INSERT, UPDATE and DELETE the first step gives no row, so def is returned; SELECTs here
    // answer one count or id.
    int64_t value = def;
    if (conn_.Step(st_.get()) == SQLITE_ROW) {
      value = sqlite3_column_int64(st_.get(), 0);
      // Any further rows are stepped through so the statement runs to its end before it is
      // dropped.
      while (conn_.Step(st_.get()) == SQLITE_ROW) {
      }
    }
    return value;
  }

 private:
  Connection& conn_;
  StmtPtr st_;
};

// These two built-in users are refused as targets of connect grants and revokes and of authority
// changes.
bool IsFixedUser(int32_t id) { return id == kSysUserId || id == kPublicUserId; }

// Resolves a user named in the statement against the snapshot; an unknown name becomes
// errUserNotFound carrying that name.
const UserInfo& ExistingUser(const PermissionSnapshot& s, std::string_view name) {
  const UserInfo* u = s.UserNamed(name);
  if (!u) throw ServerError(errUserNotFound, name);
  return *u;
}

void GrantConnect(Connection& conn, const GrantStmt& g) {
  AccessControl& access = conn.Access();
  const int32_t me = access.EffectiveUser();
  const PermissionSnapshot& s = access.Current();
  // Ids are gathered before any write so an existing user gets an UPDATE and an unknown one an
  // INSERT.
  std::vector<int32_t> ids;  // -1 for a new user
  for (const std::string& name : g.users) {
    const UserInfo* u = s.UserNamed(name);
    ids.push_back(u ? u->id : -1);
  }
  for (size_t i = 0; i < ids.size(); ++i) {
    // Only changing one's own password skips the DBA check; a new user's id is -1 and never
    // matches the effective user.
    if (!(ids[i] == me && g.hasPasswords)) access.RequireDba("grant connect");
    if (IsFixedUser(ids[i])) throw ServerError(errPermissionDenied, g.users[i] + " cannot log in");
  }
  // Hashed before the transaction takes the write lock that others wait on.
  HashCost cost = DatabaseHashCost(conn.Handle());
  std::vector<std::string> hashes;
  for (const std::string& password : g.passwords) hashes.push_back(HashPassword(password, cost));
  conn.BeginWrite();
  for (size_t i = 0; i < g.users.size(); ++i) {
    if (ids[i] < 0) {
      // New ids start at 100 and otherwise follow the highest one, e.g. highest 42 gives 100 and
      // highest 150 gives 151.
      CatalogWrite insert(conn,
                          "INSERT INTO main.vdbsys_user(user_id, user_name, password, hashed)"
                          " VALUES((SELECT max(max(user_id) + 1, 100) FROM main.vdbsys_user), ?1, ?2, ?3)");
      insert.Text(1, g.users[i]);
      // hashed = 1 marks a stored hash; without passwords the password stays NULL with hashed = 0.
      if (g.hasPasswords)
        insert.Text(2, hashes[i]).Int(3, 1);
      else
        insert.Null(2).Int(3, 0);
      insert.Run();
    } else {
      CatalogWrite update(conn, "UPDATE main.vdbsys_user SET password = ?1, hashed = ?2 WHERE user_id = ?3");
      if (g.hasPasswords)
        update.Text(1, hashes[i]).Int(2, 1);
      else
        update.Null(1).Int(2, 0);
      update.Int(3, ids[i]).Run();
    }
  }
}

void RevokeConnect(Connection& conn, const GrantStmt& g) {
  AccessControl& access = conn.Access();
  access.RequireDba("revoke connect");
  const PermissionSnapshot& s = access.Current();
  std::vector<int32_t> ids;
  for (const std::string& name : g.users) {
    const UserInfo& u = ExistingUser(s, name);
    // Compares against access.User(), not the effective user, so the logged-in user cannot remove
    // their own login.
    if (IsFixedUser(u.id) || u.id == access.User())
      throw ServerError(errPermissionDenied, "cannot revoke connect from " + u.name);
    ids.push_back(u.id);
  }
  conn.BeginWrite();
  for (size_t i = 0; i < ids.size(); ++i) {
    // Objects are never dropped with their owner: the DBA decides about them first.
    int64_t owned = CatalogWrite(conn,
                                 "SELECT (SELECT count(*) FROM main.vdbsys_object o JOIN main.sqlite_schema s"
                                 " ON s.name = o.name WHERE o.creator = ?1)"
                                 " + (SELECT count(*) FROM main.vdbsys_procedure WHERE creator = ?1)")
                        .Int(1, ids[i])
                        .Run();
    // The join with sqlite_schema counts only catalog entries whose table or view still exists,
    // together with every procedure of the user.
    if (owned > 0) throw ServerError(errPermissionDenied, g.users[i] + " still owns tables, views or procedures");
    // Permission rows go before the user row, so no grant is left naming a removed user.
    CatalogWrite(conn, "DELETE FROM main.vdbsys_tableperm WHERE grantee = ?1").Int(1, ids[i]).Run();
    CatalogWrite(conn, "DELETE FROM main.vdbsys_procperm WHERE grantee = ?1").Int(1, ids[i]).Run();
    CatalogWrite(conn, "DELETE FROM main.vdbsys_user WHERE user_id = ?1").Int(1, ids[i]).Run();
  }
}

void ChangeAuthority(Connection& conn, const GrantStmt& g) {
  AccessControl& access = conn.Access();
  const bool dba = g.kind == gkDba;
  // The operation name passed to RequireDba reads e.g. "revoke dba" or "grant resource".
  access.RequireDba(std::string(g.revoke ? "revoke " : "grant ") + (dba ? "dba" : "resource"));
  const PermissionSnapshot& s = access.Current();
  std::vector<int32_t> ids;
  for (const std::string& name : g.users) {
    const UserInfo& u = ExistingUser(s, name);
    if (IsFixedUser(u.id)) throw ServerError(errPermissionDenied, "the authority of " + u.name + " is fixed");
    ids.push_back(u.id);
  }
  conn.BeginWrite();
  for (int32_t id : ids) {
    CatalogWrite(conn, dba ? "UPDATE main.vdbsys_user SET dbaauth = ?1 WHERE user_id = ?2"
                           : "UPDATE main.vdbsys_user SET resourceauth = ?1 WHERE user_id = ?2")
        .Int(1, g.revoke ? 0 : 1)
        .Int(2, id)
        .Run();
  }
  // Someone must still be able to administer the database.
  if (dba && g.revoke &&
      CatalogWrite(conn, "SELECT count(*) FROM main.vdbsys_user WHERE dbaauth = 1 AND password IS NOT NULL").Run() == 0)
    throw ServerError(errPermissionDenied, "the last user with DBA authority keeps it");
}

void TablePermission(Connection& conn, const GrantStmt& g) {
  AccessControl& access = conn.Access();
  const PermissionSnapshot& s = access.Current();
  const int32_t creator = s.CreatorOf(g.object);
  const std::string shown = g.owner.empty() ? g.object : g.owner + "." + g.object;
  const UserInfo* owner = g.owner.empty() ? nullptr : s.UserNamed(g.owner);
  // An unknown name, a trigger's table, or an owner prefix that is not the object's creator all
  // give errTableNotFound with the name as written.
  if (creator < 0 || !s.TriggerTable(g.object).empty() || (!g.owner.empty() && (!owner || owner->id != creator)))
    throw ServerError(errTableNotFound, shown);
  // The creator grants on their own table without DBA authority; anyone else needs it.
  if (creator != access.EffectiveUser()) access.RequireDba("granting on " + shown);
  std::vector<int32_t> ids;
  for (const std::string& name : g.users) ids.push_back(ExistingUser(s, name).id);
  conn.BeginWrite();
  // Turns the statement's privilege mask into the 0 or 1 stored in each column.
  auto bit = [&](TablePrivilege p) { return (g.privileges & p) ? 1 : 0; };
  for (int32_t id : ids) {
    if (!g.revoke) {
      // The upsert only raises flags: a user holding select who is granted insert keeps select and
      // gains insert, and the first grantor stays recorded.
      CatalogWrite(conn,
                   "INSERT INTO main.vdbsys_tableperm(table_name, grantee, grantor, selectauth, insertauth,"
                   " updateauth, deleteauth) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)"
                   " ON CONFLICT(table_name, grantee) DO UPDATE SET"
                   " selectauth = max(selectauth, excluded.selectauth),"
                   " insertauth = max(insertauth, excluded.insertauth),"
                   " updateauth = max(updateauth, excluded.updateauth),"
                   " deleteauth = max(deleteauth, excluded.deleteauth)")
          .Text(1, g.object)
          .Int(2, id)
          .Int(3, access.EffectiveUser())
          .Int(4, bit(tpSelect))
          .Int(5, bit(tpInsert))
          .Int(6, bit(tpUpdate))
          .Int(7, bit(tpDelete))
          .Run();
    } else {
      // "x AND NOT bit" clears only the named privileges, e.g. revoking update from select=1,
      // update=1 leaves select=1, update=0.
      CatalogWrite(conn,
                   "UPDATE main.vdbsys_tableperm SET selectauth = selectauth AND NOT ?3,"
                   " insertauth = insertauth AND NOT ?4, updateauth = updateauth AND NOT ?5,"
                   " deleteauth = deleteauth AND NOT ?6 WHERE table_name = ?1 AND grantee = ?2")
          .Text(1, g.object)
          .Int(2, id)
          .Int(3, bit(tpSelect))
          .Int(4, bit(tpInsert))
          .Int(5, bit(tpUpdate))
          .Int(6, bit(tpDelete))
          .Run();
      // A row with no privilege left is removed, so an all-zero row never stays in the catalog.
      CatalogWrite(conn,
                   "DELETE FROM main.vdbsys_tableperm WHERE table_name = ?1 AND grantee = ?2"
                   " AND selectauth + insertauth + updateauth + deleteauth = 0")
          .Text(1, g.object)
          .Int(2, id)
          .Run();
    }
  }
}

void ExecutePermission(Connection& conn, const GrantStmt& g) {
  AccessControl& access = conn.Access();
  const PermissionSnapshot& s = access.Current();
  StoredProcedure found;
  StepFn step = [&conn](sqlite3_stmt* st) { return conn.Step(st); };
  // The lookup goes by owner, name and effective user, and its steps run through the connection
  // like every other statement here.
  if (!FindProcedure(conn.Handle(), g.owner, g.object, access.EffectiveUser(), found, step))
    throw ServerError(errProcedureNotFound, g.object);
  if (found.creator != access.EffectiveUser()) access.RequireDba("granting execute on " + found.name);
  std::vector<int32_t> ids;
  for (const std::string& name : g.users) ids.push_back(ExistingUser(s, name).id);
  conn.BeginWrite();
  // INSERT OR IGNORE makes a repeated grant a no-op; revoke deletes the single pairing of
  // procedure and grantee.
  for (int32_t id : ids)
    CatalogWrite(conn, g.revoke ? "DELETE FROM main.vdbsys_procperm WHERE proc_id = ?1 AND grantee = ?2"
                                : "INSERT OR IGNORE INTO main.vdbsys_procperm(proc_id, grantee, grantor)"
                                  " VALUES(?1, ?2, ?3)")
        .Int(1, found.procId)
        .Int(2, id)
        .Int(3, access.EffectiveUser())
        .Run();
}

}  // namespace

void ExecuteGrant(Connection& conn, const GrantStmt& grant) {
  // A network server's users are its roles, and it checks every access itself.
  if (conn.Storage().Speaks() != Store::sqlSqlite) return ExecuteNetworkGrant(conn, grant);
  // Every kind is dispatched to one handler; connect is split by direction, dba and resource share
  // one.
  switch (grant.kind) {
    case gkConnect:
      if (grant.revoke)
        RevokeConnect(conn, grant);
      else
        GrantConnect(conn, grant);
      break;
    case gkDba:
    case gkResource: ChangeAuthority(conn, grant); break;
    case gkTable: TablePermission(conn, grant); break;
    case gkExecute: ExecutePermission(conn, grant); break;
  }
  // Reached only when the handler did not throw and the store is SQLite, since network grants
  // return before the switch.
  conn.Access().Changed();
}

}  // namespace vdbsrv
