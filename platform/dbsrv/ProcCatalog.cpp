/*
 * Stores, finds and removes stored procedures in two catalog tables: one vdbsys_procedure row
 * holding the definition text, plus one vdbsys_procparm row per parameter, RESULT column and
 * return value. Every statement goes through StepWith, so a connection's step function can put
 * catalog changes inside its own transaction. FindProcedure resolves a call in order: the named
 * owner, then the caller, then user 1. The alert procedures live in kBuiltins. They are installed
 * like any other definition, and when there is no database handle they are answered by parsing
 * those texts.
 */
#include "dbsrv/ProcCatalog.h"

#include "dbsrv/CatalogViews.h"
#include "dbsrv/DialectLexer.h"
#include "dbsrv/DialectStatement.h"
#include "dbsrv/Errors.h"
#include "dbsrv/Stmt.h"

#include <sqlite3.h>

#include <strings.h>

namespace vdbsrv {

namespace {

void BindText(sqlite3_stmt* st, int i, std::string_view v) {
  sqlite3_bind_text(st, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
}

// Steps through the caller's step function, or directly.
int StepWith(sqlite3* db, sqlite3_stmt* st, const StepFn& step) {
  // With a step function, its answer is returned unchecked; it is expected to throw on error
  // itself.
  if (step) return step(st);
  int rc = sqlite3_step(st);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) ThrowSqlite(db, rc);
  return rc;
}

void Run(sqlite3* db, const char* sql, const StepFn& step) {
  StmtPtr st = PrepareStmt(db, sql);
  StepWith(db, st.get(), step);
}

// The user id of a user name, -1 when there is none.
int32_t UserId(sqlite3* db, std::string_view name, const StepFn& step) {
  // Answers -1 both for an unknown name and when there is no row, so callers test for a negative
  // id.
  StmtPtr st = PrepareStmt(db, "SELECT user_id FROM main.vdbsys_user WHERE user_name=?");
  BindText(st.get(), 1, name);
  if (StepWith(db, st.get(), step) == SQLITE_ROW) return sqlite3_column_int(st.get(), 0);
  return -1;
}

bool Lookup(sqlite3* db, int32_t creator, std::string_view name, StoredProcedure& found, const StepFn& step) {
  StmtPtr st = PrepareStmt(db,
                           "SELECT p.proc_id, p.creator, u.user_name, p.proc_name, p.proc_defn"
                           " FROM main.vdbsys_procedure p JOIN main.vdbsys_user u ON u.user_id=p.creator"
                           " WHERE p.creator=? AND p.proc_name=?");
  sqlite3_bind_int(st.get(), 1, creator);
  BindText(st.get(), 2, name);
  // No row means no procedure of that creator and name; Found is left untouched in that case.
  if (StepWith(db, st.get(), step) != SQLITE_ROW) return false;
  // Maps a NULL column to an empty string, so a NULL proc_defn reads as an empty definition.
  auto text = [&](int i) {
    const unsigned char* t = sqlite3_column_text(st.get(), i);
    return std::string(t ? reinterpret_cast<const char*>(t) : "");
  };
  found.procId = sqlite3_column_int64(st.get(), 0);
  found.creator = sqlite3_column_int(st.get(), 1);
  found.ownerName = text(2);
  found.name = text(3);
  found.definition = text(4);
  return true;
}

// Reuses one prepared insert for every row, so it is reset before rebinding. All ten parameters
// are rebound each time, so nothing from the previous row leaks through. Type is 0 for declared
// parameters, 1 for RESULT columns and 4 for a function's return value, as StoreProcedure passes
// them.
void InsertParm(sqlite3* db, sqlite3_stmt* st, const StepFn& step, int64_t procId, int parmId, std::string_view name,
                int type, bool in, bool out, std::string_view typeText, const std::string* dflt) {
  DomainInfo d = DomainOf(typeText);
  sqlite3_reset(st);
  sqlite3_bind_int64(st, 1, procId);
  sqlite3_bind_int(st, 2, parmId);
  BindText(st, 3, name);
  sqlite3_bind_int(st, 4, type);
  sqlite3_bind_text(st, 5, in ? "Y" : "N", 1, SQLITE_STATIC);
  sqlite3_bind_text(st, 6, out ? "Y" : "N", 1, SQLITE_STATIC);
  sqlite3_bind_int(st, 7, d.domainId);
  sqlite3_bind_int(st, 8, d.width);
  sqlite3_bind_int(st, 9, d.scale);
  // Only parameters with a default pass text here; every other row stores NULL in "default".
  if (dflt)
    BindText(st, 10, *dflt);
  else
    sqlite3_bind_null(st, 10);
  StepWith(db, st, step);
}

// The alert procedures; their bodies are the server's own code.
constexpr const char* kBuiltins[] = {
    "create procedure vp_alert_subscribe(in subscription long varchar) begin return 0 end",
    "create procedure vp_alert_receive(in handle integer, in timeout integer, out msg_name long varchar,"
    " out msg long varchar, out msg_param integer) begin return 0 end",
    "create procedure vp_alert_unsubscribe(in handle integer) begin return 0 end",
    "create procedure vp_alert_send(in msg_name long varchar, in msg long varchar, in msg_param integer)"
    " begin return 0 end",
    "create procedure vp_alert_clear(in msg_name long varchar) begin return 0 end",
    "create procedure vp_alert_stop(in handle integer) begin return 0 end",
};

}  // namespace

// The owner named in the definition must exist; an unknown name fails with errPermissionDenied
// rather than creating anything. The existence check runs before the savepoint opens, so an
// errItemExists leaves no savepoint behind.
int64_t StoreProcedure(sqlite3* db, const ProcDefinition& def, int32_t creator, const StepFn& step) {
  int32_t owner = creator;
  if (!def.owner.empty()) {
    owner = UserId(db, def.owner, step);
    if (owner < 0) throw ServerError(errPermissionDenied, def.owner);
  }
  StoredProcedure existing;
  bool exists = Lookup(db, owner, def.name, existing, step);
  if (exists && !def.orReplace) throw ServerError(errItemExists, def.name);
  Run(db, "SAVEPOINT vdbsys_proc", step);
  try {
    int64_t procId = 0;
    // Replacing keeps the proc_id, name and creator; only the definition text and all parameter
    // rows are rewritten.
    if (exists) {
      procId = existing.procId;
      StmtPtr del = PrepareStmt(db, "DELETE FROM main.vdbsys_procparm WHERE proc_id=?");
      sqlite3_bind_int64(del.get(), 1, procId);
      StepWith(db, del.get(), step);
      StmtPtr upd = PrepareStmt(db, "UPDATE main.vdbsys_procedure SET proc_defn=? WHERE proc_id=?");
      BindText(upd.get(), 1, def.text);
      sqlite3_bind_int64(upd.get(), 2, procId);
      StepWith(db, upd.get(), step);
    } else {
      StmtPtr ins = PrepareStmt(db, "INSERT INTO main.vdbsys_procedure(proc_name, creator, proc_defn) VALUES(?,?,?)");
      BindText(ins.get(), 1, def.name);
      sqlite3_bind_int(ins.get(), 2, owner);
      BindText(ins.get(), 3, def.text);
      StepWith(db, ins.get(), step);
      // The new proc_id is the rowid of the insert just stepped, so no other insert may run on
      // this handle in between.
      procId = sqlite3_last_insert_rowid(db);
    }
    StmtPtr parm = PrepareStmt(db,
                               "INSERT INTO main.vdbsys_procparm(proc_id, parm_id, parm_name, parm_type, parm_mode_in,"
                               " parm_mode_out, domain_id, width, scale, \"default\") VALUES(?,?,?,?,?,?,?,?,?,?)");
    // Parameter ids run on across all three kinds. For example, two parameters, one RESULT column
    // and a function return get ids 1, 2, 3 and 4.
    int id = 0;
    for (const ProcParam& p : def.params)
      InsertParm(db, parm.get(), step, procId, ++id, p.name, 0, p.mode != pmOut, p.mode != pmIn, p.typeText,
                 p.hasDefault ? &p.Default.text : nullptr);
    for (const ResultColumn& c : def.result)
      InsertParm(db, parm.get(), step, procId, ++id, c.name, 1, false, true, c.typeText, nullptr);
    if (def.isFunction)
      InsertParm(db, parm.get(), step, procId, ++id, def.name, 4, false, true, def.returnType, nullptr);
    Run(db, "RELEASE vdbsys_proc", step);
    return procId;
  } catch (...) {
    // Undo what the savepoint holds without touching the rest of the caller's transaction.
    sqlite3_exec(db, "ROLLBACK TO vdbsys_proc; RELEASE vdbsys_proc", nullptr, nullptr, nullptr);
    throw;
  }
}

bool FindProcedure(sqlite3* db, std::string_view owner, std::string_view name, int32_t caller, StoredProcedure& found,
                   const StepFn& step) {
  // Without a handle, only the built-in texts can answer, and only when no owner or "dba"
  // (compared by SameName) is named.
  if (!db) return (owner.empty() || SameName(owner, "dba")) && FindBuiltinProcedure(name, found);
  if (!owner.empty()) {
    int32_t ownerId = UserId(db, owner, step);
    return ownerId >= 0 && Lookup(db, ownerId, name, found, step);
  }
  // Without an owner, the caller's procedure wins. User 1's is tried next, skipped when the caller
  // already is user 1.
  return Lookup(db, caller, name, found, step) || (caller != 1 && Lookup(db, 1, name, found, step));
}

bool RemoveProcedure(sqlite3* db, std::string_view owner, std::string_view name, int32_t creator, const StepFn& step) {
  StoredProcedure found;
  // Resolves the procedure the same way a call would, so an empty owner may remove user 1's
  // procedure of that name.
  if (!FindProcedure(db, owner, name, creator, found, step)) return false;
  // Parameter rows go first, then the procedure row, both keyed by the found proc_id.
  StmtPtr parms = PrepareStmt(db, "DELETE FROM main.vdbsys_procparm WHERE proc_id=?");
  sqlite3_bind_int64(parms.get(), 1, found.procId);
  StepWith(db, parms.get(), step);
  StmtPtr proc = PrepareStmt(db, "DELETE FROM main.vdbsys_procedure WHERE proc_id=?");
  sqlite3_bind_int64(proc.get(), 1, found.procId);
  StepWith(db, proc.get(), step);
  return true;
}

// Only functions have a parm_type 4 row, so the join keeps functions only. ORDER BY creator makes
// the lowest creator id's definition the one returned when several owners define the name.
bool FunctionReturnType(sqlite3* db, std::string_view name, std::string& typeText) {
  StmtPtr st;
  // Read without the connection's step: describing takes no locks it would wait on.
  if (TryPrepareStmt(db,
                     "SELECT p.proc_defn FROM main.vdbsys_procedure p JOIN main.vdbsys_procparm r"
                     " ON r.proc_id = p.proc_id AND r.parm_type = 4 WHERE p.proc_name = ? ORDER BY p.creator",
                     st) != SQLITE_OK)
    return false;
  BindText(st.get(), 1, name);
  // Stepped directly with sqlite3_step, so any error reads as "no such function".
  if (sqlite3_step(st.get()) != SQLITE_ROW) return false;
  const unsigned char* text = sqlite3_column_text(st.get(), 0);
  DialectResult r = ParseStatement(text ? reinterpret_cast<const char*>(text) : "");
  // The return type is re-read by parsing the stored text, not from the parameter row.
  if (!r.ok || !r.statement.procedure || !r.statement.procedure->isFunction) return false;
  typeText = r.statement.procedure->returnType;
  return true;
}

bool IsBuiltinProcedure(std::string_view name) {
  static constexpr std::string_view kNames[] = {"vp_alert_subscribe", "vp_alert_receive", "vp_alert_unsubscribe",
                                                "vp_alert_send",      "vp_alert_clear",   "vp_alert_stop"};
  for (std::string_view n : kNames)
    if (n.size() == name.size() && strncasecmp(n.data(), name.data(), n.size()) == 0) return true;
  return false;
}

bool FindBuiltinProcedure(std::string_view name, StoredProcedure& found) {
  if (!IsBuiltinProcedure(name)) return false;
  // Each call re-parses the texts until the name matches; procId stays 0 because the result comes
  // from no catalog row.
  for (const char* text : kBuiltins) {
    DialectResult r = ParseStatement(text);
    if (!r.ok || !r.statement.procedure || !SameName(r.statement.procedure->name, name)) continue;
    found = StoredProcedure{};
    found.creator = 1;
    found.ownerName = "DBA";
    found.name = r.statement.procedure->name;
    found.definition = text;
    return true;
  }
  return false;
}

void InstallBuiltinProcedures(sqlite3* db) {
  for (const char* text : kBuiltins) {
    DialectResult r = ParseStatement(text);
    if (!r.ok || !r.statement.procedure) throw ServerError(errRuntime, text);
    // Stored as user 1 with no step function. No text says "or replace", so installing into a
    // catalog that already has them raises errItemExists.
    StoreProcedure(db, *r.statement.procedure, 1);
  }
}

}  // namespace vdbsrv
