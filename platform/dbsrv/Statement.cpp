#include "dbsrv/Statement.h"

#include "dbsrv/DialectStatement.h"

#include "dbsrv/DeclaredChecks.h"
#include "dbsrv/Errors.h"
#include "dbsrv/ProcAst.h"
#include "dbsrv/RoutineCatalog.h"
#include "dbsrv/SelectShape.h"
#include "dbsrv/ServerVariables.h"
#include "dbsrv/Stmt.h"

#include <sqlite3.h>

#include <cctype>

namespace vdbsrv {

namespace {

[[noreturn]] void ThrowDialect(const DialectError& e) {
  Error err;
  err.code = e.code;
  err.param = e.message;
  err.message = e.message;
  throw ServerError(std::move(err));
}

bool Blank(std::string_view s) {
  for (char c : s)
    if (!std::isspace(static_cast<unsigned char>(c)) && c != ';') return false;
  return true;
}

// The object a CREATE statement makes, and whether it may exist already
// (IF NOT EXISTS); empty for other statements.
// The table, view or index a CREATE or DROP statement of the main schema
// names, and what the statement does to it; empty for other statements.
std::string SchemaObjectOf(const std::string& sql, SchemaChange& change) {
  change = scNone;
  LexResult lex = LexSql(sql);
  if (!lex.ok) return {};
  const auto& t = lex.tokens;
  size_t p = 0;
  bool create = t[p].Is("create");
  if (!create && !t[p].Is("drop")) return {};
  ++p;
  if (t[p].Is("temp") || t[p].Is("temporary")) return {};
  while (t[p].Is("unique") || t[p].Is("virtual")) ++p;
  if (!t[p].Is("table") && !t[p].Is("view") && !t[p].Is("index")) return {};
  ++p;
  change = create ? scCreate : scDrop;
  if (create && t[p].Is("if") && t[p + 1].Is("not") && t[p + 2].Is("exists")) {
    change = scCreateIfNotExists;
    p += 3;
  } else if (!create && t[p].Is("if") && t[p + 1].Is("exists")) {
    p += 2;
  }
  auto name = [&](const Token& k) { return k.kind == tkQuotedName ? k.value : std::string(k.text); };
  if (t[p].kind != tkWord && t[p].kind != tkQuotedName) {
    change = scNone;
    return {};
  }
  std::string n = name(t[p]);
  if (t[p + 1].IsOp(".") && (t[p + 2].kind == tkWord || t[p + 2].kind == tkQuotedName)) {
    if (!SameName(n, "main")) {
      change = scNone;
      return {};
    }
    n = name(t[p + 2]);
  }
  return n;
}

// The variable a select-list item is when the user wrote just its name and
// the translation read it as one (a parameter, not a column of that name).
const ServerVariable* SelectedVariable(const std::vector<Token>& sql, std::pair<size_t, size_t> item,
                                       const std::vector<Token>& written, std::pair<size_t, size_t> writtenItem,
                                       ServerVariables& variables) {
  if (writtenItem.second != writtenItem.first + 1 || written[writtenItem.first].kind != tkWord) return nullptr;
  bool parameter = false;
  for (size_t k = item.first; k < item.second; ++k) parameter |= sql[k].kind == tkHostMarker;
  return parameter ? variables.Find(written[writtenItem.first].text) : nullptr;
}

// The variables named as OUT and INOUT arguments of a call of a PostgreSQL
// procedure, with the column of the call's row that returns each; none when
// the procedure is not known for sure (no procedure of that name and as
// many parameters, or more than one).
std::vector<VariableOutput> ProcedureOutputs(Store& store, const CallStmt& call) {
  std::vector<VariableOutput> outputs;
  bool variables = false;
  for (const CallArg& a : call.args) variables |= a.value.IsVariableRef();
  if (!variables) return outputs;
  StatementPtr st;
  const char* sql =
      "SELECT coalesce(array_to_string(p.proargmodes::text[], ''), ''),"
      " coalesce(array_to_string(p.proargnames, chr(1), ''), ''), cardinality(p.proargtypes)"
      " FROM pg_catalog.pg_proc p JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace"
      " WHERE p.prokind = 'p' AND p.proname::text IN (?1::text, lower(?1::text))"
      " AND (?2::text = '' OR n.nspname::text IN (?2::text, lower(?2::text)))";
  if (store.Prepare(sql, st) != kStoreOk || !st) return outputs;
  st->Bind(1, SqlValue::Text(call.name));
  st->Bind(2, SqlValue::Text(call.owner));
  std::string modes, names;
  int candidates = 0;
  while (st->Step() == kStoreRow) {
    std::string m(st->Column(0).Bytes());
    const size_t parameters = m.empty() ? static_cast<size_t>(st->Column(2).i) : m.size();
    if (parameters != call.args.size()) continue;
    ++candidates;
    modes = std::move(m);
    names.assign(st->Column(1).Bytes());
  }
  if (candidates != 1 || modes.empty()) return outputs;
  std::vector<std::string_view> parameterNames;
  for (size_t b = 0; b <= names.size();) {
    size_t e = names.find('\1', b);
    if (e == std::string::npos) e = names.size();
    parameterNames.push_back(std::string_view(names).substr(b, e - b));
    b = e + 1;
  }
  size_t position = 0;
  for (const CallArg& a : call.args) {
    size_t at = modes.size();
    if (a.name.empty()) {
      at = position++;
    } else {
      for (size_t i = 0; i < parameterNames.size(); ++i)
        if (SameName(parameterNames[i], a.name)) at = i;
    }
    if (at >= modes.size() || (modes[at] != 'o' && modes[at] != 'b') || !a.value.IsVariableRef()) continue;
    int column = 0;
    for (size_t i = 0; i < at; ++i) column += modes[i] == 'o' || modes[i] == 'b' ? 1 : 0;
    outputs.push_back({a.value.slots[0].variable, column});
  }
  return outputs;
}

}  // namespace

PreparedStatement::PreparedStatement(Store& store, sqlite3* catalog, std::string_view text,
                                     ServerVariables& variables, const DialectHooks& owners) {
  DialectHooks hooks;
  hooks.isOwner = owners.isOwner;
  hooks.ownerName = owners.ownerName;
  hooks.isVariable = [&variables](std::string_view name) { return variables.Exists(name); };
  hooks.isStringName = [&variables](std::string_view qualifier, std::string_view name) {
    if (!qualifier.empty()) return false;
    ServerVariable* v = variables.Find(name);
    return v && (v->type.code == stVarchar || v->type.code == stFixchar || v->type.code == stLongVarchar);
  };
  if (store.Speaks() == Store::sqlPostgres) {
    hooks.target = dtPostgres;
    hooks.variableType = [&variables](std::string_view name) {
      ServerVariable* v = variables.Find(name);
      return v ? PostgresHoldingType(v->type) : std::string();
    };
    hooks.isFunction = [&store](std::string_view owner, std::string_view name) {
      StatementPtr st;
      const char* sql =
          "SELECT 1 FROM pg_catalog.pg_proc p JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace"
          " WHERE p.prokind <> 'p' AND p.proname::text IN (?1::text, lower(?1::text))"
          " AND (?2::text = '' OR n.nspname::text IN (?2::text, lower(?2::text)))";
      if (store.Prepare(sql, st) != kStoreOk || !st) return false;
      st->Bind(1, SqlValue::Text(name));
      st->Bind(2, SqlValue::Text(owner));
      return st->Step() == kStoreRow;
    };
    hooks.isServerRoutine = [&store](std::string_view owner, std::string_view name) {
      StoredProcedure found;
      try {
        return FindServerRoutine(store, owner, name, found);
      } catch (const ServerError&) {
        return false;  // then PostgreSQL's CALL answers for the name
      }
    };
  }
  DialectResult r = ParseStatement(text, hooks);
  if (!r.ok) ThrowDialect(r.error);
  if (r.statement.tailOffset < text.size() && !Blank(text.substr(r.statement.tailOffset)))
    throw ServerError(errSyntax, text.substr(r.statement.tailOffset, 40));
  DialectStatement& p = r.statement;
  text_ = p.text;
  hostVars_ = std::move(p.hostVars);
  switch (p.kind) {
    case dsSql: {
      const std::string& v = p.verb;
      if (v == "BEGIN" || v == "COMMIT" || v == "ROLLBACK" || v == "END") kind_ = skConnection;
      if (v == "CALL" && store.Speaks() == Store::sqlPostgres) variableOutputs_ = ProcedureOutputs(store, p.call);
      break;
    }
    case dsCreateVariable:
      kind_ = skCreateVariable;
      command_.name = p.createVariable.name;
      command_.declaredType = p.createVariable.typeText;
      return;
    case dsSetVariable:
      kind_ = skSetVariable;
      command_.name = p.setVariable.name;
      command_.append = p.setVariable.append;
      command_.value = p.setVariable.append ? std::move(p.setVariable.appended) : std::move(p.setVariable.value);
      return;
    case dsDropVariable:
      kind_ = skDropVariable;
      command_.name = p.dropVariable.name;
      return;
    case dsWaitfor:
      kind_ = skWaitfor;
      command_.millis = p.waitfor.until ? -1 : p.waitfor.millis;
      return;
    case dsCall:
      kind_ = skProcedure;
      procedure_.command = pcCall;
      procedure_.call = std::move(p.call);
      return;
    case dsCreateProcedure:
      kind_ = skProcedure;
      procedure_.command = pcCreate;
      procedure_.definition = std::move(p.procedure);
      return;
    case dsDropProcedure:
      kind_ = skProcedure;
      procedure_.command = pcDrop;
      procedure_.drop = std::move(p.dropProcedure);
      return;
    case dsGrant:
      kind_ = skGrant;
      grant_ = std::move(p.grant);
      return;
    default: kind_ = skConnection; return;
  }
  if (kind_ != skSql) return;
  sql_ = std::move(p.sql);
  // SQLite keeps any value in any column: checks made from the declared
  // types keep them to those types. PostgreSQL types its columns itself but
  // knows the server's type names only in part.
  if (p.verb == "CREATE" || p.verb == "ALTER")
    sql_.sql = store.Speaks() == Store::sqlSqlite ? WithDeclaredChecks(sql_.sql) : WithPostgresTypes(sql_.sql);
  const std::string& sql = sql_.sql;
  int rc = store.Prepare(sql, exec_, nullptr, true);
  if (rc != kStoreOk) throw ServerError(store.ErrorOf(rc));
  if (!exec_) throw ServerError(errSyntax, text.substr(0, 40));
  if (p.verb == "CREATE" || p.verb == "DROP") schemaObject_ = SchemaObjectOf(sql, schemaChange_);
  Describe(store, catalog, p.verb, variables);
}

PreparedStatement::~PreparedStatement() = default;

StatementPtr PreparedStatement::TakeSpare(SpareKind kind) const { return std::move(spares_[kind]); }

void PreparedStatement::KeepSpare(SpareKind kind, StatementPtr st) const {
  if (!st || spares_[kind]) return;
  st->Reset();
  st->ClearBindings();
  spares_[kind] = std::move(st);
}

void PreparedStatement::Describe(Store& store, sqlite3* catalog, const std::string& verb,
                                 ServerVariables& variables) {
  int n = exec_->ColumnCount();
  if (n == 0) return;
  LexResult lex = LexSql(sql_.sql);
  SelectShape shape;
  if (lex.ok) shape = ReadShape(lex.tokens);

  ExpressionLookups lookups = catalog ? SelectLookups(catalog, shape) : ExpressionLookups{};
  // A selected variable has the type it was created with.
  lookups.parameters = [&](long number, SqlType& type) {
    if (number < 1 || static_cast<size_t>(number) > sql_.slots.size()) return false;
    const ParamSlot& slot = sql_.slots[static_cast<size_t>(number - 1)];
    if (slot.kind != slVariable) return false;
    const ServerVariable* var = variables.Find(slot.variable);
    if (!var) return false;
    type = var->type;
    return true;
  };
  bool itemsAlign = shape.select && !shape.star && shape.items.size() == static_cast<size_t>(n);
  // The select list as the user wrote it, for naming expression columns.
  LexResult written = LexSql(text_);
  SelectShape writtenShape;
  if (itemsAlign && written.ok) writtenShape = ReadShape(written.tokens);
  bool writtenAligns = writtenShape.select && writtenShape.items.size() == static_cast<size_t>(n);

  columns_.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    ColumnInfo& c = columns_[static_cast<size_t>(i)];
    const StoreColumn d = exec_->Describe(i);
    c.name = d.name ? d.name : "";
    if (d.table && d.column) {
      c.originTable = d.table;
      c.originColumn = d.column;
    }
    const ServerVariable* selected =
        writtenAligns ? SelectedVariable(lex.tokens, shape.items[static_cast<size_t>(i)], written.tokens,
                                         writtenShape.items[static_cast<size_t>(i)], variables)
                      : nullptr;
    if (selected) {
      // Its own type, not the store's for the parameter standing for it.
      c.type = selected->type;
    } else if (d.declaredType) {
      c.type = MapDeclaredType(d.declaredType);
      SqlType t;
      if (catalog && !c.originTable.empty() && TableColumnType(catalog, c.originTable, c.originColumn, t))
        c.type.nullable = t.nullable;
      if (d.notNull) c.type.nullable = false;
    } else if (itemsAlign) {
      auto [b, e] = shape.items[static_cast<size_t>(i)];
      c.type = ExpressionType(lex.tokens, b, e, lookups);
    } else {
      // Nothing tells what the values are: long text holds every one.
      c.type.code = stLongVarchar;
      c.type.length = kLongLength;
    }
    // SQLite names an expression without alias by its (translated) text; the
    // user sees the text as written.
    // PostgreSQL names it by a word of its own ("?column?", the function's
    // name): the text as written too, when the user gave no alias.
    if (writtenAligns) {
      auto [b, e] = shape.items[static_cast<size_t>(i)];
      auto [wb, we] = writtenShape.items[static_cast<size_t>(i)];
      const bool aliased = we < written.tokens.size() && we != writtenShape.listEnd && !written.tokens[we].IsOp(",");
      const bool postgresExpression = store.Speaks() == Store::sqlPostgres && !aliased && !d.table;
      if (postgresExpression || c.name == SpanText(sql_.sql, lex.tokens, b, e))
        c.name = std::string(SpanText(text_, written.tokens, wb, we));
    }
  }

  if (shape.select && shape.single && verb == "SELECT") {
    table_ = shape.from[0].table;
    // The hidden last column identifies the row a positioned change or a
    // refetch of the current row works on. Last, so that ORDER BY 1 still
    // means the first column the statement names.
    const Token& from = lex.tokens[shape.listEnd];
    size_t at = static_cast<size_t>(from.pos.offset) - from.gap.size();
    cursorSql_ = sql_.sql.substr(0, at) + ", " + store.RowKey(table_) + " AS vdb_rowid_" + sql_.sql.substr(at);
    if (StatementPtr probe; store.Prepare(cursorSql_, probe) == kStoreOk && probe && probe->ColumnCount() == n + 1)
      updatable_ = true;
    if (!updatable_) cursorSql_.clear();
  }
}

void HostInput::BindTo(StoreStatement& st, int index, size_t host, SqlValue& bound) const {
  bound = Value(host);
  st.Bind(index, bound);
}

void PreparedStatement::Bind(StoreStatement& st, const HostInput* input, ServerVariables& variables,
                             std::vector<OwnedValue>* copies, std::vector<SqlValue>* bound) const {
  const auto& slots = sql_.slots;
  if (!hostVars_.empty() && (!input || input->Count() < hostVars_.size())) throw ServerError(errNotEnoughValues);
  if (copies) {
    copies->clear();
    copies->reserve(slots.size());  // bound views point into it
  }
  // Values go straight into the list of those bound (the same length for
  // every execution of a statement: resizing it costs nothing then).
  SqlValue* out = nullptr;
  if (bound) {
    bound->resize(slots.size());
    out = bound->data();
  }
  for (size_t i = 0; i < slots.size(); ++i) {
    const ParamSlot& slot = slots[i];
    SqlValue local;
    SqlValue& v = out ? out[i] : local;
    if (slot.kind == slHost && !copies) {
      input->BindTo(st, static_cast<int>(i + 1), static_cast<size_t>(slot.host), v);
    } else {
      if (slot.kind == slHost)
        v = input->Value(static_cast<size_t>(slot.host));
      else
        v = variables.Get(slot.variable).value.View();
      if (copies) {
        copies->emplace_back(v);
        v = copies->back().View();
      }
      st.Bind(static_cast<int>(i + 1), v);
    }
  }
}

namespace {

bool BodyMayReturnRows(const std::vector<ProcStmt>& body) {
  for (const ProcStmt& s : body) {
    if (s.kind == psCall || (s.kind == psSql && s.isResultSet)) return true;
    if (BodyMayReturnRows(s.body) || BodyMayReturnRows(s.Else)) return true;
    for (const ProcBranch& b : s.branches)
      if (BodyMayReturnRows(b.body)) return true;
  }
  return false;
}

}  // namespace

bool PreparedStatement::MayReturnResultSets() const {
  if (kind_ != skProcedure) return HasResultSet();
  if (procedure_.command != pcCall) return false;
  const ProcDefinition* def = procedure_.definition.get();
  return def == nullptr || !def->result.empty() || BodyMayReturnRows(def->body);
}

void PreparedStatement::SetCallee(std::shared_ptr<const ProcDefinition> callee) {
  procedure_.definition = std::move(callee);
  const ProcDefinition& def = *procedure_.definition;
  const CallStmt& call = procedure_.call;
  columns_.clear();
  outputs_.clear();
  hostOutputOnly_.assign(hostVars_.size(), 0);
  hostTypes_.assign(hostVars_.size(), SqlType{});
  hostTyped_.assign(hostVars_.size(), 0);
  if (call.resultHost >= 0) {
    ColumnInfo c;
    c.name = def.name;
    c.type = MapDeclaredType(def.isFunction ? def.returnType : "integer");
    columns_.push_back(std::move(c));
    outputs_.push_back({-1});
    size_t h = static_cast<size_t>(call.resultHost);
    if (h < hostOutputOnly_.size()) {
      hostOutputOnly_[h] = 1;
      hostTypes_[h] = columns_.back().type;
      hostTyped_[h] = 1;
    }
  }
  for (size_t i = 0; i < def.params.size(); ++i) {
    const ProcParam& p = def.params[i];
    if (p.mode == pmIn) continue;
    ColumnInfo c;
    c.name = p.name;
    c.type = MapDeclaredType(p.typeText);
    columns_.push_back(std::move(c));
    outputs_.push_back({static_cast<int>(i)});
  }
  // Arguments that are a bare host marker take their parameter's type; an OUT
  // parameter's marker is written only.
  size_t position = 0;
  for (const CallArg& a : call.args) {
    size_t at = def.params.size();
    if (a.name.empty()) {
      at = position++;
    } else {
      for (size_t i = 0; i < def.params.size(); ++i)
        if (SameName(def.params[i].name, a.name)) at = i;
    }
    if (at >= def.params.size() || !a.value.IsHostMarker()) continue;
    size_t h = static_cast<size_t>(a.value.host);
    if (h >= hostVars_.size()) continue;
    const ProcParam& p = def.params[at];
    hostTypes_[h] = MapDeclaredType(p.typeText);
    hostTyped_[h] = 1;
    if (p.mode == pmOut) hostOutputOnly_[h] = 1;
  }
}

bool PreparedStatement::HostType(size_t host, SqlType& type) const {
  if (host >= hostTyped_.size() || !hostTyped_[host]) return false;
  type = hostTypes_[host];
  return true;
}

std::vector<std::pair<size_t, size_t>> SplitScript(std::string_view text) { return SplitStatements(text); }

}  // namespace vdbsrv
