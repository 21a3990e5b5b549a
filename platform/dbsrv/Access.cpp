#include "dbsrv/Access.h"

#include "dbsrv/Catalog.h"
#include "dbsrv/DialectGrant.h"
#include "dbsrv/DialectLexer.h"
#include "dbsrv/Errors.h"

#include <sqlite3.h>
#include <strings.h>

#include <cstring>

namespace vdbsrv {

namespace {

thread_local std::string tDenial;

bool Prefixed(const char* name, const char* prefix) { return name && strncasecmp(name, prefix, strlen(prefix)) == 0; }

bool Same(const char* a, const char* b) { return a && b && strcasecmp(a, b) == 0; }

// Catalog tables change only through the server's own statements.
bool IsCatalogTable(const char* table) { return Prefixed(table, "vdbsys_"); }

bool IsReservedName(const char* name) { return Prefixed(name, "sys_") || Prefixed(name, "vdbsys_"); }

bool IsPasswordColumn(const char* table, const char* column) {
  return Same(table, "vdbsys_user") && (Same(column, "password") || Same(column, "hashed"));
}

// Pragmas that only describe; any other one needs DBA authority.
bool IsDescribingPragma(const char* name) {
  static constexpr const char* kNames[] = {"table_info",     "table_xinfo",  "index_list",
                                           "index_info",     "index_xinfo",  "foreign_key_list",
                                           "collation_list", "data_version", "database_list"};
  for (const char* n : kNames)
    if (Same(name, n)) return true;
  return false;
}

std::string Quoted(const char* name) { return std::string("\"") + (name ? name : "") + "\""; }

}  // namespace

std::string TakeDenial() {
  std::string text;
  text.swap(tDenial);
  return text;
}

AccessControl::AccessControl(sqlite3* db, int32_t user) : db_(db), user_(user), effective_(user) {
  // Without an embedded handle the server behind the store checks access itself.
  if (db_) sqlite3_set_authorizer(db_, &AccessControl::Authorize, this);
  loaded_ = !db_;
}

namespace {

// The first name of a common table expression in sql that names an object
// of the schema; empty when there is none.
std::string ShadowingTableExpression(std::string_view sql, const PermissionSnapshot& s) {
  if (sql.empty()) return {};
  LexResult lex = LexSql(sql);
  if (!lex.ok) return {};
  const std::vector<Token>& t = lex.tokens;
  auto isName = [&](size_t i) { return t[i].kind == tkWord || t[i].kind == tkQuotedName; };
  for (size_t i = 1; i + 1 < t.size(); ++i) {
    // name [(columns)] AS [NOT] [MATERIALIZED] (
    if (!t[i].Is("as")) continue;
    size_t k = i + 1;
    if (t[k].Is("not")) ++k;
    if (t[k].Is("materialized")) ++k;
    if (!t[k].IsOp("(")) continue;
    size_t n = i - 1;
    if (t[n].IsOp(")")) {
      int depth = 0;
      while (n > 0) {
        if (t[n].IsOp(")")) ++depth;
        if (t[n].IsOp("(") && --depth == 0) break;
        --n;
      }
      if (n == 0) continue;
      --n;
    }
    if (!isName(n)) continue;
    std::string name = t[n].kind == tkQuotedName ? t[n].value : std::string(t[n].text);
    if (s.CreatorOf(name) >= 0 || IsReservedName(name.c_str())) return name;
  }
  return {};
}

}  // namespace

AccessControl::Checked::Checked(AccessControl& access, std::string_view sql) : access_(access) {
  if (!access.db_) {
    ++access.checking_;
    return;
  }
  const PermissionSnapshot& s = access.Current();  // loaded before the prepare: the authorizer must not run SQL
  std::string shadow = ShadowingTableExpression(sql, s);
  if (!shadow.empty())
    throw ServerError(errPermissionDenied,
                      "a common table expression may not be named like the object " + Quoted(shadow.c_str()));
  if (access.checking_++ == 0) access.seenViews_.clear();
}

int64_t AccessControl::DataVersion() {
  // The pragma, unlike the file control, notices other connections' commits
  // outside a transaction too.
  if (!dataVersionStmt_ && TryPrepareStmt(db_, "PRAGMA main.data_version", dataVersionStmt_, nullptr,
                                          SQLITE_PREPARE_PERSISTENT) != SQLITE_OK)
    return -1;
  sqlite3_stmt* st = dataVersionStmt_.get();
  int64_t version = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
  sqlite3_reset(st);
  return version;
}

const PermissionSnapshot& AccessControl::Current() {
  if (!db_) return snapshot_;  // no catalog of ours: nobody is known
  const int64_t version = DataVersion();
  if (!loaded_ || version < 0 || version != dataVersion_ || generation_ != loadedGeneration_) {
    snapshot_.Load(db_);
    loaded_ = true;
    dataVersion_ = version;
    loadedGeneration_ = generation_;
  }
  return snapshot_;
}

void AccessControl::RequireDba(std::string_view what) {
  if (!Current().IsDba(effective_)) throw ServerError(errPermissionDenied, std::string(what) + " needs DBA authority");
}

void AccessControl::RequireResource(std::string_view what) {
  if (!Current().HasResource(effective_))
    throw ServerError(errPermissionDenied, std::string(what) + " needs RESOURCE authority");
}

void AccessControl::RequireExecute(int64_t procId, int32_t creator, std::string_view name) {
  if (!Current().ExecutePermitted(effective_, procId, creator))
    throw ServerError(errPermissionDenied, "you do not have permission to execute \"" + std::string(name) + "\"");
}

int AccessControl::Authorize(void* self, int action, const char* a, const char* b, const char* db, const char* inner) {
  auto* access = static_cast<AccessControl*>(self);
  if (access->checking_ == 0) return SQLITE_OK;
  try {
    return access->Permitted(action, a, b, db, inner) ? SQLITE_OK : SQLITE_DENY;
  } catch (...) {
    return SQLITE_DENY;
  }
}

bool AccessControl::Deny(std::string text) {
  tDenial = std::move(text);
  return false;
}

bool AccessControl::ReachedThroughView(const char* object) {
  for (const std::string& view : seenViews_)
    if (snapshot_.ViewReads(view, object) && snapshot_.TablePermitted(snapshot_.CreatorOf(view), object, tpSelect))
      return true;
  return false;
}

bool AccessControl::Permitted(int action, const char* a, const char* b, const char* db, const char* inner) {
  const PermissionSnapshot& s = snapshot_;
  // Inside a view or trigger the access is its owner's (a trigger's owner is
  // its table's); a name that is no object (a common table expression) acts
  // for whoever reads it.
  int32_t who = effective_;
  if (inner) {
    int32_t owner = s.CreatorOf(inner);
    if (owner >= 0) {
      who = owner;
      seenViews_.insert(LowerText(inner));
    }
  }
  const bool dba = s.IsDba(who);
  const bool temp = Same(db, "temp");
  switch (action) {
    case SQLITE_READ:
      if (IsPasswordColumn(a, b)) return Deny("passwords cannot be read");
      // The SYS views are everyone's to read (their names are reserved).
      if (temp || Prefixed(a, "sqlite_") || Prefixed(a, "pragma_") || Prefixed(a, "sys_")) return true;
      if (IsCatalogTable(a)) return dba || Deny("the catalog is read through its SYS views");
      // A view SQLite merged into the statement reports the rows it counts
      // without naming the view.
      if (!inner && b && !*b && ReachedThroughView(a)) return true;
      // A name that is no object of the schema: a common table expression or
      // a temporary table counted without its columns.
      if (s.CreatorOf(a) < 0) return true;
      return s.TablePermitted(who, a, tpSelect) || Deny("you do not have permission to select from " + Quoted(a));
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE: {
      if (temp || Prefixed(a, "sqlite_")) return true;
      if (IsCatalogTable(a)) return Deny("the catalog changes only through GRANT, REVOKE and CREATE statements");
      uint8_t wanted = action == SQLITE_INSERT ? tpInsert : action == SQLITE_UPDATE ? tpUpdate : tpDelete;
      const char* verb = action == SQLITE_INSERT   ? "insert into "
                         : action == SQLITE_UPDATE ? "update "
                                                   : "delete from ";
      return s.TablePermitted(who, a, wanted) || Deny(std::string("you do not have permission to ") + verb + Quoted(a));
    }
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_VIEW:
      if (IsReservedName(a))
        return Deny("the names " + Quoted("sys_...") + " and " + Quoted("vdbsys_...") + " are the server's");
      return dba || s.HasResource(who) || Deny("creating " + Quoted(a) + " needs RESOURCE authority");
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_DROP_INDEX:
    case SQLITE_DROP_TRIGGER:
      // b is the table the index or trigger is on.
      if (IsCatalogTable(b)) return Deny("the catalog cannot be changed");
      return dba || s.CreatorOf(b) == who || Deny("only the owner of " + Quoted(b) + " may change it");
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_VIEW:
    case SQLITE_ALTER_TABLE: {
      const char* object = action == SQLITE_ALTER_TABLE ? b : a;
      if (IsCatalogTable(object)) return Deny("the catalog cannot be changed");
      return dba || s.CreatorOf(object) == who || Deny("only the owner of " + Quoted(object) + " may change it");
    }
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_CREATE_TEMP_VIEW:
      return !IsReservedName(a) ||
             Deny("the names " + Quoted("sys_...") + " and " + Quoted("vdbsys_...") + " are the server's");
    case SQLITE_CREATE_TEMP_INDEX:
    case SQLITE_CREATE_TEMP_TRIGGER:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_DROP_TEMP_INDEX:
    case SQLITE_DROP_TEMP_TRIGGER:
    case SQLITE_DROP_TEMP_VIEW:
    case SQLITE_SELECT:
      // SELECT inside a view: the reader needs permission on the view itself
      // (SQLite reports no read of a view it merged into the statement).
      if (!inner || Prefixed(inner, "sys_") || s.CreatorOf(inner) < 0) return true;
      return s.TablePermitted(effective_, inner, tpSelect) || ReachedThroughView(inner) ||
             Deny("you do not have permission to select from " + Quoted(inner));
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE:
    case SQLITE_ANALYZE:
    case SQLITE_REINDEX: return true;
    case SQLITE_PRAGMA:
      if (Same(a, "writable_schema")) return Deny("pragma writable_schema is refused");
      return IsDescribingPragma(a) || dba || Deny("pragma " + std::string(a ? a : "") + " needs DBA authority");
    case SQLITE_ATTACH:
    case SQLITE_DETACH: return dba || Deny("attaching a database needs DBA authority");
    default:
      // Virtual tables and whatever a newer SQLite adds.
      return dba || Deny("the operation needs DBA authority");
  }
}

}  // namespace vdbsrv
