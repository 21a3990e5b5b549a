#include "dbsrv/RoutineCatalog.h"

#include "dbsrv/CatalogViews.h"
#include "dbsrv/DeclaredChecks.h"
#include "dbsrv/Errors.h"
#include "dbsrv/Identifiers.h"
#include "dbsrv/DialectLexer.h"
#include "dbsrv/TypeMap.h"

#include <cctype>
#include <cstdio>

namespace vdbsrv {

namespace {

// Ours among PostgreSQL's routines: the body starts with the comment.
// Without an owner the current role's comes first, then the DBA's, then
// any other visible one (PostgreSQL's names are the schema's, whoever owns
// the routine).
constexpr const char* kFind =
    "SELECT p.oid::bigint, (CASE WHEN p.proowner = d.datdba THEN 1 ELSE p.proowner::bigint END), r.rolname::text,"
    " p.proname::text, (pg_catalog.substring(p.prosrc, '^/[*]vdb (.*)[*]/')::json ->> 'defn'),"
    " p.oid::regprocedure::text"
    " FROM pg_catalog.pg_proc p JOIN pg_catalog.pg_roles r ON r.oid = p.proowner, pg_catalog.pg_database d"
    " WHERE d.datname = pg_catalog.current_database() AND p.prosrc LIKE '/*vdb %'"
    " AND pg_catalog.pg_function_is_visible(p.oid) AND p.proname::text IN (?1::text, lower(?1::text))"
    " AND (?2::text = '' OR r.rolname::text IN (?2::text, lower(?2::text)))"
    " ORDER BY (r.rolname = current_user) DESC, (p.proowner = d.datdba) DESC, p.oid LIMIT 1";

std::string Lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

// A JSON string. '/' and '$' are escaped too, so that the text can hold
// neither the end of the comment it lives in nor the body's dollar quote.
void AppendJson(std::string& out, std::string_view s) {
  out += '"';
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '/': out += "\\/"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == '$') {
          char esc[8];
          std::snprintf(esc, sizeof esc, "\\u%04x", c);
          out += esc;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

// One parameter as sysprocparm lists it (see StoreProcedure).
void AppendParm(std::string& out, std::string_view name, int type, bool in, bool out_, std::string_view typeText,
                const std::string* dflt) {
  const DomainInfo d = DomainOf(typeText);
  if (out.back() != '[') out += ',';
  out += "{\"n\":";
  AppendJson(out, name);
  out += ",\"t\":" + std::to_string(type) + ",\"i\":\"" + (in ? "Y" : "N") + "\",\"o\":\"" + (out_ ? "Y" : "N") +
         "\",\"d\":" + std::to_string(d.domainId) + ",\"w\":" + std::to_string(d.width) +
         ",\"s\":" + std::to_string(d.scale) + ",\"v\":";
  if (dflt)
    AppendJson(out, *dflt);
  else
    out += "null";
  out += '}';
}

std::string Description(const ProcDefinition& def) {
  std::string json = "{\"defn\":";
  AppendJson(json, def.text);
  json += ",\"parms\":[";
  for (const ProcParam& p : def.params)
    AppendParm(json, p.name, 0, p.mode != pmOut, p.mode != pmIn, p.typeText, p.hasDefault ? &p.Default.text : nullptr);
  for (const ResultColumn& c : def.result) AppendParm(json, c.name, 1, false, true, c.typeText, nullptr);
  if (def.isFunction) AppendParm(json, def.name, 4, false, true, def.returnType, nullptr);
  json += "]}";
  return json;
}

// PostgreSQL's type for a declared one: one that holds all its values (the
// engine keeps values to the declared type itself).
std::string RoutineType(std::string_view typeText) {
  std::string t = PostgresHoldingType(MapDeclaredType(typeText));
  return t.empty() ? "text" : t;
}

// "name(IN a bigint, ...)": the routine as CREATE, ALTER and REVOKE name it.
std::string Signature(const ProcDefinition& def) {
  std::string s = QuoteIdentifier(Lower(def.name)) + "(";
  for (size_t i = 0; i < def.params.size(); ++i) {
    const ProcParam& p = def.params[i];
    if (i) s += ", ";
    if (!def.isFunction) s += p.mode == pmIn ? "IN " : p.mode == pmOut ? "OUT " : "INOUT ";
    s += QuoteIdentifier(Lower(p.name)) + " " + RoutineType(p.typeText);
  }
  return s + ")";
}

// The translated text with its markers ?n written as the routine's own
// parameters ($k); false when a marker stands for no parameter.
bool WithRoutineParameters(const DialectExpr& e, const ProcDefinition& def, std::string& out) {
  const std::string& sql = e.sql;
  out.clear();
  for (size_t i = 0; i < sql.size();) {
    const char c = sql[i];
    if (c == '\'' || c == '"') {
      // A literal or quoted name: copied whole (a doubled quote stays inside).
      size_t end = i + 1;
      while (end < sql.size() && !(sql[end] == c && (end + 1 >= sql.size() || sql[end + 1] != c)))
        end += sql[end] == c ? 2 : 1;
      out.append(sql, i, end + 1 - i);
      i = end + 1;
      continue;
    }
    if (c != '?' || i + 1 >= sql.size() || !std::isdigit(static_cast<unsigned char>(sql[i + 1]))) {
      out += c;
      ++i;
      continue;
    }
    size_t n = 0;
    ++i;
    while (i < sql.size() && std::isdigit(static_cast<unsigned char>(sql[i]))) n = n * 10 + (sql[i++] - '0');
    if (n == 0 || n > e.slots.size() || e.slots[n - 1].kind != slVariable) return false;
    size_t k = 0;
    while (k < def.params.size() && !SameName(def.params[k].name, e.slots[n - 1].variable)) ++k;
    if (k == def.params.size()) return false;
    out += "$" + std::to_string(k + 1);
  }
  return true;
}

// A function whose body only returns an expression of its parameters is
// PostgreSQL's too: an SQL function of the same expression, so that
// PostgreSQL's own SQL can call it. Empty for any other body.
std::string SqlFunctionBody(const ProcDefinition& def) {
  if (!def.isFunction || def.body.size() != 1) return {};
  const ProcStmt& only = def.body[0];
  if (only.kind != psReturn || !only.hasValue) return {};
  std::string expression;
  if (!WithRoutineParameters(only.value, def, expression)) return {};
  std::string type = PostgresTypeName(def.returnType);
  if (type.empty()) type = def.returnType;
  std::string body = "SELECT CAST((" + expression + ") AS " + type + ")";
  // The body is dollar-quoted: a text that would end the quote stays out.
  return body.find("$vdb$") == std::string::npos ? body : std::string();
}

StatementPtr PrepareOrThrow(Store& store, const std::string& sql) {
  StatementPtr st;
  const int rc = store.Prepare(sql, st);
  if (rc != kStoreOk) throw ServerError(store.ErrorOf(rc));
  if (!st) throw ServerError(errSyntax, sql.substr(0, 40));
  return st;
}

int StepOrThrow(Store& store, StoreStatement& st) {
  const int rc = st.Step();
  if (rc != kStoreRow && rc != kStoreDone) throw ServerError(store.ErrorOf(rc));
  return rc;
}

void RunChange(Store& store, const StoreStepFn& step, const std::string& sql) {
  StatementPtr st = PrepareOrThrow(store, sql);
  step(*st);
}

std::string TextColumn(const StoreStatement& st, int c) {
  const SqlValue v = st.Column(c);
  return v.kind == svText ? std::string(v.Bytes()) : std::string();
}

// Sets the session's role ("none": the login role again).
void SetRole(Store& store, const std::string& role) {
  StatementPtr st = PrepareOrThrow(store, "SELECT pg_catalog.set_config('role', ?1::text, false)");
  st->Bind(1, SqlValue::Text(role));
  StepOrThrow(store, *st);
}

bool Find(Store& store, std::string_view owner, std::string_view name, StoredProcedure& found, std::string* identity) {
  StatementPtr st = PrepareOrThrow(store, kFind);
  st->Bind(1, SqlValue::Text(name));
  st->Bind(2, SqlValue::Text(owner));
  if (StepOrThrow(store, *st) != kStoreRow) return false;
  found.procId = st->Column(0).i;
  found.creator = static_cast<int32_t>(st->Column(1).i);
  found.ownerName = TextColumn(*st, 2);
  found.name = TextColumn(*st, 3);
  found.definition = TextColumn(*st, 4);
  if (identity) *identity = TextColumn(*st, 5);
  return true;
}

}  // namespace

bool FindServerRoutine(Store& store, std::string_view owner, std::string_view name, StoredProcedure& found) {
  return Find(store, owner, name, found, nullptr);
}

void StoreServerRoutine(Store& store, const ProcDefinition& def, const StoreStepFn& step) {
  std::string owner = def.owner;
  if (owner.empty()) {
    StatementPtr st = PrepareOrThrow(store, "SELECT current_user::text");
    StepOrThrow(store, *st);
    owner = TextColumn(*st, 0);
  }
  StoredProcedure existing;
  std::string identity;
  if (Find(store, owner, def.name, existing, &identity)) {
    if (!def.orReplace) throw ServerError(errItemExists, def.name);
    // Its parameters may change: the old routine goes, a new one comes.
    RunChange(store, step, "DROP ROUTINE " + identity);
  }
  const std::string signature = Signature(def);
  std::string head = std::string(def.isFunction ? "CREATE FUNCTION " : "CREATE PROCEDURE ") + signature;
  if (def.isFunction) head += " RETURNS " + RoutineType(def.returnType);
  const std::string sqlBody = SqlFunctionBody(def);
  bool made = false;
  if (!sqlBody.empty()) {
    try {
      RunChange(store, step, head + " LANGUAGE sql AS $vdb$/*vdb " + Description(def) + "*/ " + sqlBody + " $vdb$");
      made = true;
    } catch (const ServerError&) {
      // PostgreSQL would not take the expression now (a table made later):
      // the function then runs through a call only.
    }
  }
  if (!made)
    RunChange(store, step,
              head + " LANGUAGE plpgsql AS $vdb$/*vdb " + Description(def) +
                  "*/ BEGIN RAISE EXCEPTION USING ERRCODE = '0A000', MESSAGE = 'a routine in the server''s own "
                  "language runs through the server''s call only'; END $vdb$");
  // As on the embedded engine, only the owner (and whom it grants) executes it.
  RunChange(store, step, "REVOKE ALL ON ROUTINE " + signature + " FROM PUBLIC");
  if (!def.owner.empty()) RunChange(store, step, "ALTER ROUTINE " + signature + " OWNER TO " + QuoteIdentifier(owner));
}

void RunAsServerRoutineOwner(Store& store, const StoredProcedure& proc, const std::function<void()>& run) {
  StatementPtr st = PrepareOrThrow(
      store,
      "SELECT pg_catalog.has_function_privilege(p.oid, 'EXECUTE')::integer,"
      " (r.rolname = current_user)::integer, pg_catalog.pg_has_role(session_user, p.proowner, 'MEMBER')::integer,"
      " r.rolname::text, pg_catalog.current_setting('role')"
      " FROM pg_catalog.pg_proc p JOIN pg_catalog.pg_roles r ON r.oid = p.proowner WHERE p.oid::bigint = ?1::bigint");
  st->Bind(1, SqlValue::Integer(proc.procId));
  if (StepOrThrow(store, *st) != kStoreRow) throw ServerError(errProcedureNotFound, proc.name);
  const bool execute = st->Column(0).i != 0;
  const bool ownRole = st->Column(1).i != 0;
  const bool mayTake = st->Column(2).i != 0;
  const std::string owner = TextColumn(*st, 3);
  const std::string previous = TextColumn(*st, 4);
  st.reset();
  if (!execute)
    throw ServerError(errPermissionDenied, "you do not have permission to execute \"" + proc.name + "\"");
  if (ownRole || !mayTake) {
    run();
    return;
  }
  SetRole(store, owner);
  try {
    run();
  } catch (...) {
    try {
      SetRole(store, previous);
    } catch (const ServerError&) {
      // The call's own error says more (a lost connection fails both).
    }
    throw;
  }
  SetRole(store, previous);
}

}  // namespace vdbsrv
