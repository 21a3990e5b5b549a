/*
 * Interprets stored procedure and function bodies. CallAt resolves the procedure, checks execute
 * rights, fills a Frame with the arguments, walks the parsed body through Run and RunOne, and
 * finally converts the return and parameter values to their declared types. Every expression,
 * condition and embedded statement is prepared as SQL in the store, with the procedure's variables
 * bound as positional parameters. Preparing goes through Prepare, which applies access checks and
 * on-demand function registration; stepping goes through DoStep and any step hook. A nested CALL
 * recurses into CallAt one level deeper, copies OUT values back into the caller's variables, and
 * appends its result sets to the caller's.
 */
#include "dbsrv/ProcInterp.h"

#include "dbsrv/Access.h"

#include "dbsrv/DialectStatement.h"
#include "dbsrv/Errors.h"
#include "dbsrv/ProcCatalog.h"
#include "dbsrv/SelectShape.h"
#include "dbsrv/ServerVariables.h"
#include "dbsrv/SqliteStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace vdbsrv {

namespace {

// Variable and parameter names are matched case-insensitively by storing and looking them up in
// lower case.
std::string Key(std::string_view name) {
  std::string k(name);
  std::transform(k.begin(), k.end(), k.begin(), [](unsigned char c) { return std::tolower(c); });
  return k;
}

// The text form of a value, as concatenation sees it.
std::string TextOf(const OwnedValue& v) {
  switch (v.kind) {
    case svInteger: return std::to_string(v.i);
    case svDouble: {
      char buf[64];
      // %.15g keeps at most 15 significant digits: 0.1 prints as "0.1" and 1e20 as "1e+20".
      snprintf(buf, sizeof buf, "%.15g", v.d);
      return buf;
    }
    case svText:
    case svBlob: return v.bytes;
    // NULL and any other kind give an empty string, so a NULL part of a MESSAGE adds nothing.
    default: return {};
  }
}

}  // namespace

OwnedValue ConvertToDeclared(const OwnedValue& value, std::string_view typeText) {
  // NULL, or an empty type text such as an undeclared return, passes through unconverted.
  if (value.kind == svNull || typeText.empty()) return value;
  ServerVariable holder;
  holder.type = MapDeclaredType(typeText);
  // The conversion, and any conversion or range error, happens in Assign, according to the mapped
  // type.
  ServerVariables::Assign(holder, value.View());
  OwnedValue& v = holder.value;
  // A whole number in a floating or decimal parameter computes as one.
  if (v.kind == svInteger &&
      (holder.type.code == stDouble || holder.type.code == stFloat || holder.type.code == stDecimal)) {
    v.kind = svDouble;
    v.d = static_cast<double>(v.i);
  }
  return std::move(v);
}

// Rows too short for the column are skipped. Width starts at 1 and follows the longest text or
// blob, while integers and doubles don't widen it.
SqlType TypeOfValues(const std::vector<std::vector<OwnedValue>>& rows, size_t column) {
  bool ints = false, doubles = false, texts = false, blobs = false, wide = false;
  size_t width = 1;
  for (const auto& row : rows) {
    if (column >= row.size()) continue;
    const OwnedValue& v = row[column];
    switch (v.kind) {
      case svInteger:
        ints = true;
        wide |= v.i < INT32_MIN || v.i > INT32_MAX;
        break;
      case svDouble: doubles = true; break;
      case svText:
        texts = true;
        width = std::max(width, v.bytes.size());
        break;
      case svBlob:
        blobs = true;
        width = std::max(width, v.bytes.size());
        break;
      default: break;
    }
  }
  SqlType t;
  // Blobs make a binary type only when nothing else appears; any text, or blobs mixed with other
  // kinds, gives a character type. For example, "ab", "abcde" and 7 give varchar(5).
  if (blobs && !texts && !ints && !doubles) {
    t.code = width > kExpressionTextLength ? stLongBinary : stBinary;
    t.length = width > kExpressionTextLength ? kLongLength : static_cast<uint16_t>(width);
  } else if (texts || blobs) {
    t.code = width > kExpressionTextLength ? stLongVarchar : stVarchar;
    t.length = width > kExpressionTextLength ? kLongLength : static_cast<uint16_t>(width);
  } else if (doubles) {
    t.code = stDouble;
    t.length = 8;
  } else if (ints) {
    // Bigint is chosen as soon as one integer falls outside the 32-bit range.
    t.code = wide ? stBigint : stInt;
    t.length = wide ? 8 : 4;
  } else {
    t.code = stVarchar;  // only NULLs: any type will do
    t.length = 1;
  }
  return t;
}

// The variables of one running call: parameters and locals by lower-case name.
struct ProcInterpreter::Frame {
  std::map<std::string, OwnedValue> vars;
  OwnedValue returnValue;
  std::vector<ProcResultSet>* resultSets = nullptr;
  const ProcDefinition* def = nullptr;
  int depth = 0;

  // An undeclared name throws errVariableNotFound rather than creating the variable; only DECLARE
  // and parameter setup add entries.
  OwnedValue& Var(std::string_view name) {
    auto it = vars.find(Key(name));
    if (it == vars.end()) throw ServerError(errVariableNotFound, name);
    return it->second;
  }
};

ProcInterpreter::ProcInterpreter(sqlite3* db, int32_t userId)
    : ownStore_(std::make_shared<SqliteStore>(db, false)), store_(*ownStore_), db_(db), userId_(userId) {}

ProcCallResult ProcInterpreter::Call(std::string_view owner, std::string_view name, const std::vector<ProcArg>& args) {
  return CallAt(owner, name, args, 0);
}

ProcCallResult ProcInterpreter::CallAt(std::string_view owner, std::string_view name, const std::vector<ProcArg>& args,
                                       int depth) {
  // Both this call's own depth and the shared count across interpreters are checked against
  // kMaxDepth.
  if (depth >= kMaxDepth || (sharedDepth && *sharedDepth >= kMaxDepth)) throw ServerError(errNestingTooDeep);
  struct DepthGuard {
    int* d;
    // Decrements on every exit, exceptions included. The guard is built before the increment, and
    // nothing in between can throw.
    ~DepthGuard() {
      if (d) --*d;
    }
  } guard{sharedDepth};
  if (sharedDepth) ++*sharedDepth;
  StoredProcedure stored;
  const int32_t caller = access ? access->EffectiveUser() : userId_;
  bool known = false;
  if (find) {
    known = find(owner, name, caller, stored);
  } else {
    // Catalog lookups are routed through DoStep and any step hook, with no bound values, by
    // wrapping the raw statement in a SqliteStatement.
    StepFn lookupStep = [this](sqlite3_stmt* st) {
      SqliteStatement view(st, false);
      return DoStep(view, {});
    };
    known = FindProcedure(db_, owner, name, caller, stored, lookupStep);
  }
  if (!known) throw ServerError(errProcedureNotFound, name);
  bool builtin = IsBuiltinProcedure(stored.name);
  // The server's own procedures serve every user; the others run as their owner.
  std::optional<AccessControl::RunAs> runAs;
  if (access && !builtin) {
    access->RequireExecute(stored.procId, stored.creator, stored.name);
    // The RunAs held in the optional lasts until CallAt returns, so it covers the body and the
    // final conversions.
    runAs.emplace(*access, stored.creator);
  }
  if (builtin && !onBuiltin) throw ServerError(errNotImplemented, stored.name);
  DialectResult parsed = parse ? parse(stored.definition) : ParseStatement(stored.definition);
  if (!parsed.ok || !parsed.statement.procedure) throw ServerError(errSyntax, parsed.error.message);

  ProcCallResult result;
  result.definition = parsed.statement.procedure;
  const ProcDefinition& def = *result.definition;
  Frame frame;
  frame.depth = depth;
  frame.def = &def;
  frame.resultSets = &result.resultSets;
  // A procedure without RETURN reports 0; a function without RETURN reports NULL.
  if (!def.isFunction) frame.returnValue = OwnedValue(SqlValue::Integer(0));

  // Arguments by position first, then by name; the rest take their defaults.
  std::vector<const ProcArg*> given(def.params.size(), nullptr);
  size_t position = 0;
  for (const ProcArg& a : args) {
    size_t at = def.params.size();
    if (a.name.empty()) {
      // Unnamed arguments take the next position in order, whatever named ones come between. For
      // example, with parameters a, b, c, the call (1, c=>3) gives a=1 and c=3, and b takes its
      // default.
      at = position++;
    } else {
      for (size_t i = 0; i < def.params.size(); ++i)
        if (Key(def.params[i].name) == Key(a.name)) at = i;
    }
    if (at >= def.params.size()) throw ServerError(errInvalidParameter, a.name.empty() ? stored.name : a.name);
    given[at] = &a;
  }
  for (size_t i = 0; i < def.params.size(); ++i) {
    const ProcParam& p = def.params[i];
    OwnedValue v;
    if (p.mode == pmOut) {
      // An output parameter starts NULL whatever the caller passed.
    } else if (given[i] && given[i]->value) {
      v = *given[i]->value;
    } else if (p.hasDefault) {
      // Defaults are evaluated in the frame as parameters are being filled, so a default can read
      // parameters declared before it.
      v = Evaluate(p.Default, frame);
    } else if (!given[i]) {
      throw ServerError(errNotEnoughValues, p.name);
    }
    frame.vars[Key(p.name)] = ConvertToDeclared(v, p.typeText);
  }
  if (builtin) {
    std::vector<OwnedValue> values;
    for (const ProcParam& p : def.params) values.push_back(frame.Var(p.name));
    onBuiltin(def, values, frame.returnValue);
    // The builtin may change the values, so they are copied back and OUT values reach
    // result.params.
    for (size_t i = 0; i < def.params.size(); ++i) frame.Var(def.params[i].name) = std::move(values[i]);
  } else if (asOwner) {
    asOwner(stored, [&] { Run(def.body, frame); });
  } else {
    Run(def.body, frame);
  }
  result.returnValue = def.isFunction ? ConvertToDeclared(frame.returnValue, def.returnType)
                                      : ConvertToDeclared(frame.returnValue, "integer");
  for (const ProcParam& p : def.params) {
    const OwnedValue& v = frame.Var(p.name);
    // IN parameters are returned as the body left them. The others are converted to their declared
    // type, because the body may have assigned any kind.
    result.params.push_back(p.mode == pmIn ? v : ConvertToDeclared(v, p.typeText));
    result.paramInfo.push_back(&p);
  }
  return result;
}

ProcInterpreter::Flow ProcInterpreter::Run(const std::vector<ProcStmt>& body, Frame& f) {
  for (const ProcStmt& s : body)
    if (RunOne(s, f) == flReturn) return flReturn;
  return flNext;
}

ProcInterpreter::Flow ProcInterpreter::RunOne(const ProcStmt& s, Frame& f) {
  switch (s.kind) {
    // Redeclaring an existing name, even a parameter, overwrites its value.
    case psDeclare: f.vars[Key(s.name)] = s.hasValue ? Evaluate(s.value, f) : OwnedValue(); return flNext;
    case psSet: {
      OwnedValue& var = f.Var(s.name);
      if (s.append) {
        OwnedValue piece = Evaluate(s.appended, f);
        // Appending follows SQL concatenation: a NULL on either side makes the result NULL.
        // Otherwise 12 followed by "ab" gives the text "12ab", and a blob variable stays a blob.
        if (var.kind == svNull || piece.kind == svNull) {
          var = OwnedValue();
        } else {
          std::string text = TextOf(var) + TextOf(piece);
          var = OwnedValue(var.kind == svBlob ? SqlValue::Blob(text) : SqlValue::Text(text));
        }
      } else {
        var = Evaluate(s.value, f);
      }
      return flNext;
    }
    case psSelectInto: {
      StatementPtr st(Prepare(s.sql.sql));
      std::vector<SqlValue> bound = Bind(*st, s.sql, f);
      if (DoStep(*st, bound) != kStoreRow) return flNext;  // no row: the targets keep their values
      std::vector<OwnedValue> row;
      // Extra select columns are ignored, and targets beyond the column count keep their values.
      int n = std::min<int>(st->ColumnCount(), static_cast<int>(s.targets.size()));
      for (int c = 0; c < n; ++c) row.emplace_back(st->Column(c));
      // The second row is checked before any target is assigned, so a multi-row error changes no
      // variable.
      if (DoStep(*st, bound) == kStoreRow) throw ServerError(errSelectManyRows);
      for (int c = 0; c < n; ++c) f.Var(s.targets[static_cast<size_t>(c)]) = std::move(row[static_cast<size_t>(c)]);
      return flNext;
    }
    case psIf:
      for (const ProcBranch& b : s.branches)
        if (IsTrue(b.cond, f)) return Run(b.body, f);
      return s.hasElse ? Run(s.Else, f) : flNext;
    case psWhile:
      // The condition is re-run as SQL before every iteration.
      while (IsTrue(s.cond, f))
        if (Run(s.body, f) == flReturn) return flReturn;
      return flNext;
    case psReturn:
      // RETURN without a value keeps what returnValue already holds, 0 for a procedure.
      if (s.hasValue) f.returnValue = Evaluate(s.value, f);
      return flReturn;
    case psMessage: {
      std::string text;
      for (const DialectExpr& part : s.message.parts) text += TextOf(Evaluate(part, f));
      // Parts are evaluated even when nobody receives the text.
      if (s.message.target == mgClient && onMessage) onMessage(s.message.type, text);
      return flNext;
    }
    case psCall: {
      std::vector<ProcArg> args;
      // Arguments are evaluated in the caller's frame before the call, so the callee sees values,
      // not variables.
      for (const CallArg& a : s.call.args) args.push_back({a.name, Evaluate(a.value, f)});
      ProcCallResult inner = CallAt(s.call.owner, s.call.name, args, f.depth + 1);
      // OUT and INOUT values go back to arguments that name a variable.
      for (size_t i = 0; i < s.call.args.size(); ++i) {
        const CallArg& a = s.call.args[i];
        size_t at = i;
        if (!a.name.empty())
          for (size_t j = 0; j < inner.paramInfo.size(); ++j)
            if (Key(inner.paramInfo[j]->name) == Key(a.name)) at = j;
        // Only OUT or INOUT parameters, passed as a bare variable reference, write back into the
        // caller.
        if (at < inner.paramInfo.size() && inner.paramInfo[at]->mode != pmIn && a.value.IsVariableRef())
          f.Var(a.value.slots[0].variable) = inner.params[at];
      }
      for (ProcResultSet& rs : inner.resultSets) f.resultSets->push_back(std::move(rs));
      return flNext;
    }
    case psSql: {
      if (onTransaction) {
        std::string verb;
        // Skips leading whitespace and collects letters up to the first other character, so "
        // COMMIT WORK" yields "commit".
        for (char c : s.sql.sql) {
          if (std::isalpha(static_cast<unsigned char>(c)))
            verb += static_cast<char>(std::tolower(c));
          else if (!verb.empty() || !std::isspace(static_cast<unsigned char>(c)))
            break;
        }
        // Any " to " in the lower-cased text marks ROLLBACK TO savepoint, which is left for the
        // store to run.
        bool toSavepoint = Key(s.sql.sql).find(" to ") != std::string::npos;
        if (verb == "commit" || (verb == "rollback" && !toSavepoint)) {
          onTransaction(verb == "commit");
          return flNext;
        }
      }
      StatementPtr st(Prepare(s.sql.sql));
      // The rows a result set collects change no variable, so the bound
      // values stay valid through the loop.
      std::vector<SqlValue> bound = Bind(*st, s.sql, f);
      ProcResultSet* rs = nullptr;
      int columns = st->ColumnCount();
      if (s.isResultSet) {
        // Column names are read before stepping; a NULL name becomes an empty string.
        rs = &f.resultSets->emplace_back();
        for (int c = 0; c < columns; ++c) {
          const char* column = st->Describe(c).name;
          rs->columns.emplace_back(column ? column : "");
        }
      }
      while (DoStep(*st, bound) == kStoreRow) {
        // Statements without a result set are still stepped to completion.
        if (!rs) continue;
        auto& row = rs->rows.emplace_back();
        for (int c = 0; c < columns; ++c) row.emplace_back(st->Column(c));
      }
      if (rs) {
        // The RESULT clause names the types when it fits the select list.
        bool declared = f.def && f.def->result.size() == static_cast<size_t>(columns);
        LexResult lex;
        SelectShape shape;
        for (int c = 0; c < columns; ++c) {
          const char* decl = st->Describe(c).declaredType;
          if (declared) {
            rs->types.push_back(MapDeclaredType(f.def->result[static_cast<size_t>(c)].typeText));
          } else if (decl && *decl) {
            rs->types.push_back(MapDeclaredType(decl));
          } else {
            SqlType byValues = TypeOfValues(rs->rows, static_cast<size_t>(c));
            // An exact number keeps the decimal scale its expression has.
            if (byValues.code == stDouble || byValues.code == stInt || byValues.code == stBigint) {
              // The statement is lexed at most once, on the first column that needs it.
              if (!shape.select && lex.tokens.empty()) {
                lex = LexSql(s.sql.sql);
                if (lex.ok) shape = ReadShape(lex.tokens);
              }
              // Only a select list without * whose item count matches the columns lets item c be
              // typed; only a decimal answer replaces the value-based type.
              if (db_ && shape.select && !shape.star && shape.items.size() == static_cast<size_t>(columns)) {
                auto [b, e] = shape.items[static_cast<size_t>(c)];
                SqlType t = ExpressionType(lex.tokens, b, e, SelectLookups(db_, shape));
                if (t.code == stDecimal) byValues = t;
              }
            }
            rs->types.push_back(byValues);
          }
          // Every result column is reported nullable, whatever type was chosen.
          rs->types.back().nullable = true;
        }
      }
      return flNext;
    }
    case psBlock: return Run(s.body, f);
  }
  return flNext;
}

OwnedValue ProcInterpreter::Evaluate(const DialectExpr& e, Frame& f) {
  // A bare variable reference is copied straight from the frame, without running any SQL.
  if (e.IsVariableRef()) return f.Var(e.slots[0].variable);
  StatementPtr st(Prepare("SELECT " + e.sql));
  std::vector<SqlValue> bound = Bind(*st, e, f);
  // A statement that yields no row evaluates to NULL.
  if (DoStep(*st, bound) != kStoreRow) return {};
  return OwnedValue(st->Column(0));
}

bool ProcInterpreter::IsTrue(const DialectExpr& e, Frame& f) {
  // The CASE turns a NULL or false condition into 0, so only a true condition yields 1.
  StatementPtr st(Prepare("SELECT CASE WHEN (" + e.sql + ") THEN 1 ELSE 0 END"));
  std::vector<SqlValue> bound = Bind(*st, e, f);
  if (DoStep(*st, bound) != kStoreRow) return false;
  const SqlValue v = st->Column(0);
  return v.kind == svInteger && v.i != 0;
}

std::vector<SqlValue> ProcInterpreter::Bind(StoreStatement& st, const DialectExpr& e, Frame& f) {
  std::vector<SqlValue> bound;
  bound.reserve(e.slots.size());
  for (size_t i = 0; i < e.slots.size(); ++i) {
    const ParamSlot& slot = e.slots[i];
    // A body has no host variables of its own; only variables are bound.
    if (slot.kind != slVariable) throw ServerError(errNotEnoughValues);
    bound.push_back(f.Var(slot.variable).View());
    st.Bind(static_cast<int>(i + 1), bound.back());
  }
  return bound;
}

int ProcInterpreter::PrepareChecked(const std::string& sql, StatementPtr& st) {
  std::optional<AccessControl::Checked> checked;
  // The Checked guard lives for the whole of store_.Prepare, so the access check applies while
  // preparing.
  if (access) checked.emplace(*access, sql);
  return store_.Prepare(sql, st);
}

StatementPtr ProcInterpreter::Prepare(const std::string& sql) {
  StatementPtr st;
  int rc = PrepareChecked(sql, st);
  if (rc != kStoreOk && resolveFunction && db_) {
    std::string message = sqlite3_errmsg(db_);
    constexpr std::string_view kMissing = "no such function: ";
    // The function name is the rest of the message after the prefix: "no such function: myfn"
    // passes "myfn". A registered function gets exactly one more prepare.
    if (message.compare(0, kMissing.size(), kMissing) == 0 && resolveFunction(message.substr(kMissing.size())))
      rc = PrepareChecked(sql, st);
  }
  if (rc != kStoreOk) throw ServerError(store_.ErrorOf(rc));
  // A prepare can succeed yet yield no statement, for text with nothing to run. That is reported
  // as a syntax error quoting the first 40 characters.
  if (!st) throw ServerError(errSyntax, sql.substr(0, 40));
  return st;
}

int ProcInterpreter::DoStep(StoreStatement& st, std::span<const SqlValue> bound) {
  // A step hook answers and throws on its own; only direct steps are checked here.
  if (step) return step(st, bound);
  const int rc = st.Step();
  if (rc != kStoreRow && rc != kStoreDone) throw ServerError(store_.ErrorOf(rc));
  return rc;
}

}  // namespace vdbsrv
