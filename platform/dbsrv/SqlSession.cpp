/*
 * Runs a connection's SQL. MakeStatement translates text under access checks, retries once after
 * registering a catalog function SQLite reported missing, then checks owner-qualified names.
 * Execute steps ordinary SQL, records schema changes in the embedded catalog and hands a single
 * result row to variables and an OutputSink; other kinds go through ExecuteCommand, and procedures
 * through ExecuteProcedure and Call. Call evaluates arguments and runs a ProcInterpreter whose
 * hooks step, find and parse through this session, then writes OUT values back to connection
 * variables. Catalog functions reach SQLite as CallFunction, with a heap FunctionContext that
 * SQLite frees through FreeFunction.
 */
#include "dbsrv/SqlSession.h"

#include "dbsrv/Alerts.h"
#include "dbsrv/Connection.h"
#include "dbsrv/DialectStatement.h"
#include "dbsrv/Errors.h"
#include "dbsrv/Grants.h"
#include "dbsrv/ProcCatalog.h"
#include "dbsrv/RoutineCatalog.h"
#include "dbsrv/Stmt.h"

#include <sqlite3.h>

#include <algorithm>

namespace vdbsrv {

namespace {

// Resets the store statement when the scope ends, so an early return or an exception from Bind,
// Step or an output sink still leaves the statement reset for its next execution.
struct Resetter {
  StoreStatement* st;
  ~Resetter() { st->Reset(); }
};

// The prefix of SQLite's message for an unknown function; MakeStatement reads the function's name
// from the text after it.
constexpr std::string_view kMissingFunction = "no such function: ";

// A catalog function as SQLite calls it.
struct FunctionContext {
  // The connection whose session interprets each call and keeps the error detail.
  Connection* conn;
  std::string owner;  // empty: found as the caller finds it
  std::string name;
};

void ResultValue(sqlite3_context* ctx, const OwnedValue& v) {
  switch (v.kind) {
    case svNull: sqlite3_result_null(ctx); break;
    case svInteger: sqlite3_result_int64(ctx, v.i); break;
    case svDouble: sqlite3_result_double(ctx, v.d); break;
    // SQLITE_TRANSIENT makes SQLite take its own copy of the bytes, since v goes away once
    // CallFunction returns.
    case svText: sqlite3_result_text64(ctx, v.bytes.data(), v.bytes.size(), SQLITE_TRANSIENT, SQLITE_UTF8); break;
    case svBlob: sqlite3_result_blob64(ctx, v.bytes.data(), v.bytes.size(), SQLITE_TRANSIENT); break;
  }
}

// SQLite's entry point for a registered catalog function. Each SQL argument becomes an unnamed
// ProcArg, the procedure runs in a fresh interpreter from the session, and its return value
// becomes the SQL result. No exception may pass back into SQLite's C code, so each one becomes a
// SQLite error.
void CallFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  auto* f = static_cast<FunctionContext*>(sqlite3_user_data(ctx));
  try {
    std::vector<ProcArg> args;
    for (int i = 0; i < argc; ++i) args.push_back({"", OwnedValue(ValueOf(argv[i]))});
    ProcInterpreter interp = f->conn->Sql().Interpreter();
    ProcCallResult r = interp.Call(f->owner, f->name, args);
    ResultValue(ctx, r.returnValue);
  } catch (const ServerError& e) {
    // sqlite3_result_error carries only the message text, so the connection keeps the full detail.
    f->conn->SetFunctionError(e.Detail());
    sqlite3_result_error(ctx, e.Detail().message.c_str(), -1);
  } catch (const std::bad_alloc&) {
    sqlite3_result_error_nomem(ctx);
  } catch (const std::exception& e) {
    sqlite3_result_error(ctx, e.what(), -1);
  }
}

// SQLite calls this for the user data when the function is replaced or the handle closes, and also
// when registration fails.
void FreeFunction(void* p) { delete static_cast<FunctionContext*>(p); }

}  // namespace

// With number 0, statements_ is walked in ascending order from 1 until a gap appears: with 1, 2
// and 4 in use, 1 and 2 match and number becomes 3, then 4 differs, so 3 is used. The statement is
// made and its callee resolved first, so a failure leaves statements_ unchanged. A number already
// taken has its statement replaced.
int16_t SqlSession::Prepare(int16_t number, std::string_view text) {
  if (number < 0) throw ServerError(errInvalidStatement, std::to_string(number));
  std::shared_ptr<PreparedStatement> statement = MakeStatement(text);
  if (statement->IsCall()) ResolveCallee(*statement);
  if (number == 0) {
    number = 1;
    for (const auto& [n, s] : statements_) {
      if (n != number) break;
      // Every number from 1 to INT16_MAX is taken, and one more would overflow int16_t.
      if (number == INT16_MAX) throw ServerError(errNoMemory);
      ++number;
    }
  }
  statements_[number] = std::move(statement);
  return number;
}

void SqlSession::Drop(int16_t number) {
  if (statements_.erase(number) == 0) throw ServerError(errInvalidStatement, std::to_string(number));
}

const std::shared_ptr<PreparedStatement>& SqlSession::StatementPtr(int16_t number) {
  auto it = statements_.find(number);
  if (it == statements_.end()) throw ServerError(errInvalidStatement, std::to_string(number));
  return it->second;
}

PreparedStatement& SqlSession::Statement(int16_t number) { return *StatementPtr(number); }

// Compares unsigned bytes after folding only A-Z to lower case; a name that is a prefix of the
// other orders first. "Cur1" and "cur1" compare equal, so they find one cursor, while bytes above
// 127 compare unfolded.
bool SqlSession::NameLess::operator()(std::string_view a, std::string_view b) const {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + ('a' - 'A'));
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + ('a' - 'A'));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

void SqlSession::Declare(std::string_view name, int16_t number, uint32_t flags) {
  auto statement = StatementPtr(number);
  auto found = cursors_.find(name);
  // The slot is added empty before the cursor is built. If the Cursor constructor then throws, the
  // name stays with a null cursor, which DeclaredCursor reports as not declared.
  if (found == cursors_.end()) found = cursors_.emplace(std::string(name), nullptr).first;
  std::unique_ptr<Cursor>& slot = found->second;
  // The same declaration again (an open before each open) keeps the cursor and what it has allocated.
  if (slot && slot->Name() == name && &slot->Statement() == statement.get()) {
    slot->Redeclare(flags);
    return;
  }
  // Assigning into the existing map node keeps lastCursor_ valid. If make_unique throws, the slot
  // keeps its old cursor.
  slot = std::make_unique<Cursor>(std::string(name), std::move(statement), flags);
}

Cursor& SqlSession::DeclaredCursor(std::string_view name) {
  // Compares with exact std::string equality, so a differently spelt name falls through to the
  // case-folding find. The cache is set only on an entry that held a cursor, and Declare never
  // empties a filled slot, so a hit needs no null check.
  if (lastCursor_ != cursors_.end() && lastCursor_->first == name) return *lastCursor_->second;
  auto it = cursors_.find(name);
  // (No cursor in the slot: its declaration failed.)
  if (it == cursors_.end() || !it->second) throw ServerError(errCursorNotDeclared, name);
  lastCursor_ = it;
  return *it->second;
}

Cursor& SqlSession::OpenCursor(std::string_view name) {
  Cursor& c = DeclaredCursor(name);
  if (!c.IsOpen()) throw ServerError(errCursorNotOpen, name);
  return c;
}

// A host marker takes the client's input value at its index, and a variable reference takes the
// variable's current value. Anything else runs as `SELECT expr` on scratch. The caller must keep
// scratch alive while using the answer; with no row, the answer is a default SqlValue.
SqlValue SqlSession::Evaluate(const DialectExpr& expr, const HostInput* input,
                              std::unique_ptr<PreparedStatement>& scratch) {
  if (expr.IsHostMarker()) {
    // Marker index 2 needs at least three input values.
    if (!input || input->Count() <= static_cast<size_t>(expr.host)) throw ServerError(errNotEnoughValues);
    return input->Value(static_cast<size_t>(expr.host));
  }
  if (expr.IsVariableRef()) return variables_.Get(expr.slots[0].variable).value.View();
  scratch = MakeStatement("SELECT " + expr.text);
  // The scratch statement numbers its own markers from 0 in the same order.
  StoreStatement& st = *scratch->Exec();
  scratch->Bind(st, input, variables_, nullptr);
  if (conn_.Step(st) != kStoreRow) return {};
  return st.Column(0);  // valid until scratch is reset or freed
}

// Translation reports each owner-qualified name through ownerName into qualified, and asks isOwner
// whether a prefix names a known user.
std::unique_ptr<PreparedStatement> SqlSession::MakeStatement(std::string_view text) {
  AccessControl& access = conn_.Access();
  std::vector<std::pair<std::string, std::string>> qualified;
  DialectHooks owners;
  owners.isOwner = [&access](std::string_view name) { return access.Current().UserNamed(name) != nullptr; };
  owners.ownerName = [&qualified](std::string_view owner, std::string_view name) {
    qualified.emplace_back(owner, name);
  };
  auto make = [&] {
    // Cleared on each attempt, so a retry does not list its names twice.
    qualified.clear();
    AccessControl::Checked checked(access, text);
    return std::make_unique<PreparedStatement>(conn_.Storage(), conn_.Handle(), text, variables_, owners);
  };
  std::unique_ptr<PreparedStatement> statement;
  try {
    statement = make();
  } catch (const ServerError&) {
    // The catalog's functions live in the embedded store.
    if (!conn_.Handle()) throw;
    // The handle's last error tells a missing function apart from other failures; any other error
    // is rethrown unchanged.
    std::string message = sqlite3_errmsg(conn_.Handle());
    if (message.compare(0, kMissingFunction.size(), kMissingFunction) != 0) throw;
    std::string name = message.substr(kMissingFunction.size());
    // `owner.f(...)` lost its owner in the translation; the list still has it.
    std::string owner;
    // For `SELECT dba.f(x)`, translated to `f(x)` and failing with "no such function: f",
    // qualified holds ("dba", "f"), so owner becomes "dba". When several entries match, the last
    // one wins.
    for (const auto& [o, n] : qualified)
      if (SameName(n, name)) owner = o;
    if (!RegisterFunction(name, owner)) throw;
    // Only one retry: a second failure propagates.
    statement = make();
  }
  CheckOwners(*statement, qualified);
  return statement;
}

// Skips a qualifier that names no user. For the object a CREATE makes, the named owner becomes its
// creator. For any other name, a recorded creator that differs from the named owner means not
// found; no recorded creator (below 0) passes.
void SqlSession::CheckOwners(PreparedStatement& statement,
                             const std::vector<std::pair<std::string, std::string>>& qualified) {
  AccessControl& access = conn_.Access();
  const PermissionSnapshot& s = access.Current();
  for (const auto& [ownerName, name] : qualified) {
    const UserInfo* owner = s.UserNamed(ownerName);
    if (!owner) continue;
    const int32_t ownerId = owner->id;
    if (statement.SchemaObjectChange() != scNone && statement.SchemaObjectChange() != scDrop &&
        SameName(statement.SchemaObject(), name)) {
      // `create table owner.t`: made for another user only by a DBA.
      if (ownerId != access.EffectiveUser()) access.RequireDba("creating an object for " + ownerName);
      statement.SetSchemaCreator(ownerId);
      continue;
    }
    // Every owner shares SQLite's one schema: owner.t is t when owner made it.
    int32_t creator = s.CreatorOf(name);
    // Example: t created by user 5 and `SELECT * FROM bob.t` with bob's id 7 throws
    // errTableNotFound "bob.t".
    if (creator >= 0 && creator != ownerId) throw ServerError(errTableNotFound, ownerName + "." + name);
  }
}

bool SqlSession::RegisterFunction(std::string_view name, std::string_view owner) {
  StoredProcedure stored;
  if (!FindProcedure(conn_.Handle(), owner, name, conn_.Access().EffectiveUser(), stored, Stepper())) return false;
  DialectResult parsed = ParseStatement(stored.definition);
  // Only a definition that parses as a function is registered, not a plain procedure.
  if (!parsed.ok || !parsed.statement.procedure || !parsed.statement.procedure->isFunction) return false;
  auto* ctx = new FunctionContext{&conn_, std::string(owner), stored.name};
  // SQLite frees the context with the function (also when registering fails).
  return sqlite3_create_function_v2(conn_.Handle(), stored.name.c_str(), -1, SQLITE_UTF8, ctx, &CallFunction, nullptr,
                                    nullptr, &FreeFunction) == SQLITE_OK;
}

// Any schema change marks permissions as changed. Over the embedded store, vdbsys_object is then
// kept in step with sqlite_schema: a create records a creator, and a drop deletes every row whose
// object is gone.
void SqlSession::RecordObject(const PreparedStatement& statement) {
  if (statement.SchemaObjectChange() == scNone) return;
  conn_.Access().Changed();
  // Who made what is kept in the embedded store's catalog.
  if (!conn_.Handle()) return;
  if (statement.SchemaObjectChange() == scDrop) {
    // The permissions on a dropped table go with it.
    StmtPtr st = PrepareStmt(conn_.Handle(),
                             "DELETE FROM main.vdbsys_tableperm WHERE table_name NOT IN"
                             " (SELECT name FROM main.sqlite_schema)");
    conn_.Step(st.get());
  }
  const std::string& name = statement.SchemaObject();
  const char* sql = nullptr;
  switch (statement.SchemaObjectChange()) {
    case scNone: return;
    case scCreate: sql = "INSERT OR REPLACE INTO main.vdbsys_object(name, creator) VALUES(?1, ?2)"; break;
    // An object that existed already keeps its creator.
    case scCreateIfNotExists: sql = "INSERT OR IGNORE INTO main.vdbsys_object(name, creator) VALUES(?1, ?2)"; break;
    // The indexes of a dropped table go with it.
    case scDrop: sql = "DELETE FROM main.vdbsys_object WHERE name NOT IN (SELECT name FROM main.sqlite_schema)"; break;
  }
  StmtPtr st = PrepareStmt(conn_.Handle(), sql);
  if (statement.SchemaObjectChange() != scDrop) {
    sqlite3_bind_text(st.get(), 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    // The user CheckOwners noted for `create table owner.t`, otherwise the effective user.
    const int32_t creator = statement.SchemaCreator() >= 0 ? statement.SchemaCreator() : conn_.Access().EffectiveUser();
    sqlite3_bind_int(st.get(), 2, creator);
  }
  conn_.Step(st.get());
}

StepFn SqlSession::Stepper() {
  return [this](sqlite3_stmt* st) { return conn_.Step(st); };
}

bool SqlSession::RoutinesInStore() const { return conn_.Storage().Speaks() == Store::sqlPostgres; }

// Over PostgreSQL, server routines are searched first, then built-ins when the owner is empty or
// dba. Otherwise the embedded catalog is searched for caller.
bool SqlSession::FindStored(std::string_view owner, std::string_view name, int32_t caller, StoredProcedure& found) {
  // The server's own procedures (the alert procedures) are the engine's, not the store's.
  if (RoutinesInStore())
    return FindServerRoutine(conn_.Storage(), owner, name, found) ||
           ((owner.empty() || SameName(owner, "dba")) && FindBuiltinProcedure(name, found));
  return FindProcedure(conn_.Handle(), owner, name, caller, found, Stepper());
}

DialectResult SqlSession::ParseStored(std::string_view definition) const {
  DialectHooks hooks;
  if (RoutinesInStore()) hooks.target = dtPostgres;
  return ParseStatement(definition, hooks);
}

// Runs at prepare time, so a missing or unparsable procedure fails Prepare itself.
void SqlSession::ResolveCallee(PreparedStatement& statement) {
  const CallStmt& call = statement.Procedure().call;
  StoredProcedure stored;
  if (!FindStored(call.owner, call.name, conn_.UserId(), stored)) throw ServerError(errProcedureNotFound, call.name);
  DialectResult parsed = ParseStored(stored.definition);
  if (!parsed.ok || !parsed.statement.procedure) throw ServerError(errSyntax, parsed.error.message);
  statement.SetCallee(std::move(parsed.statement.procedure));
}

// Every hook routes back to this session or its connection, so nested calls step through the same
// connection and count their nesting in the shared procDepth_.
ProcInterpreter SqlSession::Interpreter() {
  ProcInterpreter interp(conn_.Storage(), conn_.Handle(), conn_.UserId());
  interp.step = [this](StoreStatement& st, std::span<const SqlValue> bound) { return conn_.Step(st, bound); };
  interp.find = [this](std::string_view owner, std::string_view name, int32_t caller, StoredProcedure& found) {
    return FindStored(owner, name, caller, found);
  };
  interp.parse = [this](std::string_view definition) { return ParseStored(definition); };
  interp.onMessage = [this](MessageType type, std::string_view text) { conn_.Message(type, text); };
  interp.onBuiltin = [this](const ProcDefinition& def, std::vector<OwnedValue>& args, OwnedValue& ret) {
    RunAlertProcedure(conn_, def.name, args, ret);
  };
  interp.onTransaction = [this](bool commit) {
    if (commit)
      conn_.Commit();
    else
      conn_.Rollback();
  };
  interp.sharedDepth = &procDepth_;
  if (RoutinesInStore()) {
    // PostgreSQL checks the rights, under the owner's role.
    interp.asOwner = [this](const StoredProcedure& proc, const std::function<void()>& run) {
      RunAsServerRoutineOwner(conn_.Storage(), proc, run);
    };
  } else {
    // Over SQLite, a function SQLite does not know is registered when first needed.
    interp.resolveFunction = [this](std::string_view name) { return RegisterFunction(name); };
    interp.access = &conn_.Access();
  }
  return interp;
}

ProcCallResult SqlSession::Call(PreparedStatement& statement, const HostInput* input) {
  if (!statement.IsCall()) throw ServerError(errInvalidStatement, "not a procedure call");
  const CallStmt& call = statement.Procedure().call;
  std::vector<ProcArg> args;
  args.reserve(call.args.size());
  for (const CallArg& a : call.args) {
    ProcArg arg;
    arg.name = a.name;
    // An output-only marker needs no client value, so its index is never read from input.
    if (a.value.IsHostMarker() && statement.HostIsOutputOnly(static_cast<size_t>(a.value.host))) {
      arg.value = OwnedValue();  // written only; the client need not send a value
    } else {
      std::unique_ptr<PreparedStatement> scratch;
      // arg.value is built while scratch, which the evaluated value may point into, still exists.
      arg.value = OwnedValue(Evaluate(a.value, input, scratch));
    }
    args.push_back(std::move(arg));
  }
  ProcInterpreter interp = Interpreter();
  ProcCallResult result = interp.Call(call.owner, call.name, args);
  // OUT values go back to connection variables named as arguments.
  size_t position = 0;
  for (const CallArg& a : call.args) {
    // at starts past the end, meaning no parameter. Unnamed arguments take parameters in order,
    // counting only unnamed ones, so the second unnamed argument maps to parameter 1. A named
    // argument takes the parameter whose name matches, with the last match winning.
    size_t at = result.paramInfo.size();
    if (a.name.empty()) {
      at = position++;
    } else {
      for (size_t i = 0; i < result.paramInfo.size(); ++i)
        if (SameName(result.paramInfo[i]->name, a.name)) at = i;
    }
    // Unmatched arguments, IN parameters and arguments other than a variable reference get nothing
    // back.
    if (at >= result.paramInfo.size() || result.paramInfo[at]->mode == pmIn || !a.value.IsVariableRef()) continue;
    ServerVariables::Assign(variables_.Get(a.value.slots[0].variable), result.params[at].View());
  }
  // The catalog may have changed since the prepare: describe against the callee that ran.
  if (result.definition && statement.Procedure().definition &&
      result.definition->text != statement.Procedure().definition->text)
    statement.SetCallee(result.definition);
  return result;
}

int64_t SqlSession::ExecuteProcedure(PreparedStatement& statement, const HostInput* input, OutputSink* out) {
  const ProcedureFields& proc = statement.Procedure();
  switch (proc.command) {
    case pcCreate:
      if (RoutinesInStore()) {
        // A routine of PostgreSQL's: its rights to create one apply.
        StoreServerRoutine(conn_.Storage(), *proc.definition, [this](StoreStatement& st) { return conn_.Step(st); });
        return 0;
      }
      // Outside PostgreSQL, RESOURCE authority is needed, and DBA authority for another owner.
      CheckProcedureOwner(proc.definition->owner, "creating a procedure");
      // The catalog rows join the connection's transaction, as any change does.
      conn_.BeginWrite();
      StoreProcedure(conn_.Handle(), *proc.definition, conn_.Access().EffectiveUser(), Stepper());
      conn_.Access().Changed();
      return 0;
    case pcDrop: {
      StoredProcedure found;
      if (!FindProcedure(conn_.Handle(), proc.drop.owner, proc.drop.name, conn_.Access().EffectiveUser(), found,
                         Stepper())) {
        if (!proc.drop.ifExists) throw ServerError(errProcedureNotFound, proc.drop.name);
        return 0;
      }
      // Anyone but the procedure's creator needs DBA authority.
      if (found.creator != conn_.Access().EffectiveUser()) conn_.Access().RequireDba("dropping " + found.name);
      conn_.BeginWrite();
      RemoveProcedure(conn_.Handle(), found.ownerName, found.name, found.creator, Stepper());
      // The dropped procedure's permission rows go with it.
      RemoveProcedurePermissions(found.procId);
      conn_.Access().Changed();
      return 0;
    }
    case pcCall: {
      ProcCallResult result = Call(statement, input);
      if (out) {
        const auto& outputs = statement.Outputs();
        std::vector<SqlValue> values;
        values.reserve(outputs.size());
        for (const CallOutput& o : outputs)
          values.push_back(o.param < 0 ? result.returnValue.View()
                                       : result.params[static_cast<size_t>(o.param)].View());
        out->Row(values.data(), static_cast<int>(values.size()));
      }
      return 0;
    }
  }
  // Reached only for a command outside the three cases above.
  return 0;
}

void SqlSession::CheckProcedureOwner(std::string_view owner, std::string_view what) {
  AccessControl& access = conn_.Access();
  // RESOURCE authority is checked first, even for one's own procedures; an empty owner needs
  // nothing more.
  access.RequireResource(what);
  if (owner.empty()) return;
  const UserInfo* user = access.Current().UserNamed(owner);
  if (!user) throw ServerError(errUserNotFound, owner);
  if (user->id != access.EffectiveUser()) access.RequireDba(std::string(what) + " for " + std::string(owner));
}

void SqlSession::RemoveProcedurePermissions(int64_t procId) {
  StmtPtr st = PrepareStmt(conn_.Handle(), "DELETE FROM main.vdbsys_procperm WHERE proc_id = ?1");
  sqlite3_bind_int64(st.get(), 1, procId);
  conn_.Step(st.get());
}

int64_t SqlSession::ExecuteCommand(PreparedStatement& statement, const HostInput* input, OutputSink* out) {
  const CommandFields& c = statement.Command();
  // Declared outside the switch so the value Evaluate answers stays valid through Assign or
  // Append.
  std::unique_ptr<PreparedStatement> scratch;
  switch (statement.Kind()) {
    case skCreateVariable: variables_.Create(c.name, c.declaredType); return 0;
    case skDropVariable: variables_.Drop(c.name); return 0;
    case skSetVariable: {
      ServerVariable& var = variables_.Get(c.name);
      SqlValue v = Evaluate(c.value, input, scratch);
      if (c.append)
        ServerVariables::Append(var, v);
      else
        ServerVariables::Assign(var, v);
      return 0;
    }
    case skWaitfor:
      // A negative time is refused as not implemented.
      if (c.millis < 0) throw ServerError(errNotImplemented, "waitfor time");
      conn_.Wait(std::chrono::milliseconds(c.millis));
      return 0;
    case skProcedure: return ExecuteProcedure(statement, input, out);
    case skGrant: ExecuteGrant(conn_, statement.Grant()); return 0;
    // Kinds not handled here run as text through the connection.
    default: return conn_.ExecuteImmediate(statement.Text());
  }
}

// A statement without a result set is stepped until done and answers SQLite's change count. A
// result set with no row answers -1; otherwise its one row goes to variables and sink, and 1 is
// answered.
int64_t SqlSession::Execute(PreparedStatement& statement, const HostInput* input, OutputSink* out) {
  if (statement.Kind() != skSql) return ExecuteCommand(statement, input, out);
  StoreStatement& st = *statement.Exec();
  Resetter reset{&st};
  statement.Bind(st, input, variables_, nullptr, &bound_);
  int rc = conn_.Step(st, bound_);
  if (!statement.HasResultSet()) {
    while (rc == kStoreRow) rc = conn_.Step(st, bound_);
    int64_t changes = conn_.Storage().Changes();
    RecordObject(statement);
    return changes;
  }
  if (rc != kStoreRow) return -1;
  ReturnToVariables(statement, st);
  if (out) {
    int n = st.ColumnCount();
    // Up to 64 columns use the stack array; wider rows take a vector sized to n.
    SqlValue values[64];
    std::vector<SqlValue> many;
    SqlValue* v = values;
    if (n > 64) {
      many.resize(static_cast<size_t>(n));
      v = many.data();
    }
    for (int c = 0; c < n; ++c) v[c] = st.Column(c);
    out->Row(v, n);
  }
  // Variables and sink have already received the first row when this throws.
  if (conn_.Step(st) == kStoreRow) throw ServerError(errSelectManyRows);
  return 1;
}

// Each output copies one column of the current row into its variable; this must happen before the
// statement steps again.
void SqlSession::ReturnToVariables(const PreparedStatement& statement, const StoreStatement& row) {
  for (const VariableOutput& o : statement.VariableOutputs())
    ServerVariables::Assign(variables_.Get(o.variable), row.Column(o.column));
}

// Answers the count of the last statement only, or 0 when it had a result set. A result set puts
// its first row into variables and drains the rest without the many-rows error Execute raises.
int64_t SqlSession::ExecuteImmediate(std::string_view text) {
  int64_t rows = 0;
  for (auto [b, e] : SplitScript(text)) {
    std::unique_ptr<PreparedStatement> statement = MakeStatement(text.substr(b, e - b));
    if (statement->IsCall()) ResolveCallee(*statement);
    if (statement->HasResultSet()) {
      StoreStatement& st = *statement->Exec();
      Resetter reset{&st};
      statement->Bind(st, nullptr, variables_, nullptr);
      if (conn_.Step(st) == kStoreRow) {
        ReturnToVariables(*statement, st);
        while (conn_.Step(st) == kStoreRow) {
        }
      }
      rows = 0;
      continue;
    }
    rows = Execute(*statement, nullptr, nullptr);
  }
  return rows;
}

}  // namespace vdbsrv
