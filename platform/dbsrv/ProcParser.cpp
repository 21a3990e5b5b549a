/*
 * Parses the tokens of one CREATE PROCEDURE or CREATE FUNCTION into a ProcDefinition, recursing
 * through the nested statement blocks of the body. A stack of scopes grows as blocks open and
 * shrinks as they close. It holds each parameter and DECLAREd local with its declared type.
 * ParseProcedure's hooks read this stack so that the SQL translator treats these names as
 * variables, knows which of them hold strings and, on a PostgreSQL target, gives each a type. An
 * embedded SQL statement is cut at its end by a token scan and handed whole to the translator.
 */
#include "dbsrv/ProcParser.h"

#include <array>

#include "dbsrv/DeclaredChecks.h"
#include "dbsrv/DialectCursor.h"
#include "dbsrv/TypeMap.h"

namespace vdbsrv {

namespace {

// The deepest block nesting ParseStatements accepts; it bounds the recursion of Block and
// ParseStatements on deeply nested input.
constexpr int MaxBlockNesting = 100;

// Lowercases the type, cuts it at "(" and strips trailing spaces before comparing, so "VARCHAR
// (20)" becomes "varchar" and matches.
bool IsStringType(std::string_view typeText) {
  static constexpr std::array words{"char",   "varchar", "character", "text",          "long varchar",
                                    "string", "nchar",   "nvarchar",  "long nvarchar", "clob"};
  std::string t = LowerName(typeText);
  size_t paren = t.find('(');
  if (paren != std::string::npos) t.resize(paren);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  for (const char* w : words)
    if (t == w) return true;
  return false;
}

class ProcParser : public DialectCursor {
 public:
  ProcParser(const std::vector<Token>& tokens, size_t b, size_t e, SqlTranslator& tr)
      : DialectCursor(tokens, b, e, tr) {}

  // Names in scope, innermost block last; each with its declared type.
  std::vector<std::vector<std::pair<std::string, std::string>>> scopes;

  // Searches from the innermost scope outwards, so a local in an inner block hides an outer one of
  // the same name; null when no scope holds it.
  const std::pair<std::string, std::string>* FindVariable(std::string_view name) const {
    for (auto s = scopes.rbegin(); s != scopes.rend(); ++s)
      for (const auto& v : *s)
        if (SameName(v.first, name)) return &v;
    return nullptr;
  }

  void Parse(ProcDefinition& d) {
    // A host marker anywhere in the definition is refused up front, at that token.
    for (size_t p = pos_; p < end_; p++)
      if (tokens_[p].kind == tkHostMarker) Fail(p);
    d.pos = Peek().pos;
    d.text = std::string(tr_.SourceText(pos_, end_));
    Expect("create");
    if (Accept("or")) {
      Expect("replace");
      d.orReplace = true;
    }
    // Only FUNCTION makes a function; the word is then stepped over before the name.
    d.isFunction = Peek().Is("function");
    pos_++;
    QualifiedName(d.owner, d.name);
    // The outermost scope takes the parameters, so it must exist before ParseParam adds to
    // scopes.back(); top-level DECLAREs land here too, because ParseStatements(0) opens no scope.
    scopes.emplace_back();
    if (AcceptOp("(") && !AcceptOp(")")) {
      do d.params.push_back(ParseParam(d.isFunction));
      while (AcceptOp(","));
      ExpectOp(")");
    }
    if (d.isFunction) {
      Expect("returns");
      // The return type stops before BEGIN or an optional [NOT] DETERMINISTIC clause.
      d.returnType = TypeText({"begin", "deterministic", "not"});
      if (d.returnType.empty()) Fail();
      if (Accept("not"))
        Expect("deterministic");
      else
        Accept("deterministic");
    } else if (Accept("result")) {
      ExpectOp("(");
      do {
        ResultColumn c;
        c.name = ExpectName();
        c.typeText = TypeText({});
        if (c.typeText.empty()) Fail();
        d.result.push_back(std::move(c));
      } while (AcceptOp(","));
      ExpectOp(")");
    }
    Expect("begin");
    d.body = ParseStatements(0);
    Expect("end");
    ExpectEnd();
  }

 private:
  ProcParam ParseParam(bool isFunction) {
    ProcParam p;
    if (isFunction) {
      Accept("in");  // a function's parameters are all IN; the word may be written
    } else {
      if (Accept("in"))
        p.mode = pmIn;
      else if (Accept("out"))
        p.mode = pmOut;
      else if (Accept("inout"))
        p.mode = pmInOut;
    }
    p.pos = Peek().pos;
    p.name = ExpectName();
    p.typeText = TypeText({"default"});
    if (p.typeText.empty()) Fail();
    // A default is written either as DEFAULT expr or as = expr.
    if (Accept("default") || AcceptOp("=")) {
      p.hasDefault = true;
      p.Default = Expression({}, false);
    }
    // The parameter joins the scope only after its default is parsed, so its own default cannot
    // name it as a variable; earlier parameters are visible.
    scopes.back().emplace_back(p.name, p.typeText);
    return p;
  }

  bool AtBlockEnd() const {
    const Token& t = Peek();
    // END, ELSE and ELSEIF are left for the caller to consume.
    return pos_ >= end_ || t.Is("end") || t.Is("else") || t.Is("elseif");
  }

  std::vector<ProcStmt> ParseStatements(int depth) {
    // Depth 0 is the body itself and each Block adds one, so more than 100 nested blocks fail
    // here.
    if (depth > MaxBlockNesting) Fail();
    std::vector<ProcStmt> l;
    while (!AtBlockEnd()) {
      if (AcceptOp(";")) continue;
      size_t from = pos_;
      ProcStmt s;
      s.pos = Peek().pos;
      ParseOne(s, depth);
      // The statement's text runs from its first token up to, but not including, its ";".
      s.text = std::string(tr_.SourceText(from, pos_));
      l.push_back(std::move(s));
      // The last statement before a block's closing word may omit its ";".
      if (!AcceptOp(";") && !AtBlockEnd()) Fail();
    }
    return l;
  }

  // The end of an embedded statement: ";" or the word closing the block.
  size_t StatementEnd() const {
    // depth counts parentheses; nesting counts the IF and CASE constructs opened inside the
    // statement, so that their ELSE and END do not end it.
    int depth = 0, nesting = 0;
    for (size_t p = pos_; p < end_; p++) {
      const Token& t = tokens_[p];
      if (t.IsOp("(")) depth++;
      if (t.IsOp(")")) depth--;
      if (depth > 0 || t.kind != tkWord) {
        if (depth == 0 && t.IsOp(";") && nesting == 0) return p;
        continue;
      }
      if (nesting == 0 && (t.Is("else") || t.Is("elseif"))) return p;
      // IF before EXISTS or NOT is a DDL clause, not a conditional. In "update t set a = case when
      // x then 1 else 2 end;", CASE raises nesting to 1, ELSE is passed over, END lowers nesting
      // to 0 and the ";" ends the statement.
      if ((t.Is("if") && !tokens_[p + 1].Is("exists") && !tokens_[p + 1].Is("not")) || t.Is("case")) nesting++;
      if (t.Is("endif")) nesting--;
      if (t.Is("end")) {
        if (nesting == 0) return p;
        // END IF counts as one closing, so its IF opens nothing.
        if (tokens_[p + 1].Is("if")) p++;
        nesting--;
      }
    }
    return end_;
  }

  // Words that cannot continue an expression of a body; stopping there lets a
  // missing ";" be reported where the next statement starts.
  static std::vector<std::string_view> StopsWith(std::initializer_list<std::string_view> more) {
    std::vector<std::string_view> r{"else",   "elseif", "set",     "declare", "select", "insert", "update",
                                    "delete", "call",   "message", "return",  "while",  "begin"};
    r.insert(r.end(), more);
    return r;
  }

  void ParseOne(ProcStmt& s, int depth) {
    // Built once; THEN and LOOP are added where a condition comes before them.
    static const std::vector<std::string_view> stops = StopsWith({});
    static const std::vector<std::string_view> thenStops = StopsWith({"then"});
    static const std::vector<std::string_view> loopStops = StopsWith({"loop"});
    const Token& t = Peek();
    if (Accept("declare")) {
      s.kind = psDeclare;
      s.name = ExpectName();
      s.typeText = TypeText({"default"});
      if (s.typeText.empty()) Fail();
      if (Accept("default") || AcceptOp("=")) {
        s.hasValue = true;
        s.value = Expression(stops);
      }
      // The local becomes visible only after its initial value is parsed.
      scopes.back().emplace_back(s.name, s.typeText);
    } else if (Accept("set")) {
      s.kind = psSet;
      s.name = ExpectName();
      ExpectOp("=");
      size_t from = pos_;
      s.value = Expression(stops);
      s.append = AppendedPiece(from, pos_, s.name, s.value.isString, s.appended);
    } else if (Accept("if")) {
      s.kind = psIf;
      do {
        ProcBranch b;
        b.cond = Expression(thenStops);
        Expect("then");
        // Each branch body gets its own scope through Block, so locals declared there are gone at
        // ELSEIF, ELSE or END.
        b.body = Block(depth);
        s.branches.push_back(std::move(b));
      } while (Accept("elseif"));
      if (Accept("else")) {
        s.hasElse = true;
        s.Else = Block(depth);
      }
      Expect("end");
      Expect("if");
    } else if (Accept("while")) {
      s.kind = psWhile;
      s.cond = Expression(loopStops);
      Expect("loop");
      s.body = Block(depth);
      Expect("end");
      Expect("loop");
    } else if (Accept("return")) {
      s.kind = psReturn;
      // A RETURN with no value is followed directly by ";" or by the block's closing word.
      if (!AtBlockEnd() && !Peek().IsOp(";")) {
        s.hasValue = true;
        s.value = Expression(stops);
      }
    } else if (Accept("message")) {
      s.kind = psMessage;
      s.message = ParseMessage(true);
    } else if (t.Is("call")) {
      s.kind = psCall;
      ParseCall(s.call);
    } else if (Accept("begin")) {
      s.kind = psBlock;
      s.body = Block(depth);
      Expect("end");
    } else if (t.Is("select") || t.Is("with") || t.Is("values")) {
      ParseQuery(s);
    } else if (t.Is("insert") || t.Is("update") || t.Is("delete") || t.Is("replace") || t.Is("create") ||
               t.Is("drop") || t.Is("alter") || t.Is("commit") || t.Is("rollback") || t.Is("savepoint") ||
               t.Is("release")) {
      s.kind = psSql;
      bool dml = t.Is("insert") || t.Is("update") || t.Is("delete") || t.Is("replace");
      // Cut with the same end rule as queries; dml marks INSERT, UPDATE, DELETE and REPLACE.
      size_t e = StatementEnd();
      s.sql = tr_.Translate(pos_, e, dml);
      pos_ = e;
    } else {
      Fail();
    }
  }

  std::vector<ProcStmt> Block(int depth) {
    scopes.emplace_back();
    std::vector<ProcStmt> body = ParseStatements(depth + 1);
    scopes.pop_back();
    return body;
  }

  void ParseQuery(ProcStmt& s) {
    size_t e = StatementEnd();
    size_t into = SIZE_MAX;
    int depth = 0;
    // INTO is searched for only when the statement starts with SELECT and only at parenthesis
    // depth 0, so an INTO inside a subquery is passed over; WITH and VALUES statements skip the
    // loop.
    for (size_t p = pos_; p < e && Peek().Is("select"); p++) {
      if (tokens_[p].IsOp("(")) depth++;
      if (tokens_[p].IsOp(")")) depth--;
      if (depth == 0 && tokens_[p].Is("into")) {
        into = p;
        break;
      }
    }
    if (into == SIZE_MAX) {
      s.kind = psSql;
      s.isResultSet = true;
      s.sql = tr_.Translate(pos_, e, true);
      pos_ = e;
      return;
    }
    s.kind = psSelectInto;
    size_t start = pos_;
    pos_ = into + 1;
    do s.targets.push_back(ExpectName());
    while (AcceptOp(","));
    // The whole statement is translated, with the INTO clause's span [into, pos_) passed as a
    // separate range.
    s.sql = tr_.Translate(start, e, true, {{into, pos_}});
    pos_ = e;
  }
};

}  // namespace

std::shared_ptr<const ProcDefinition> ParseProcedure(const std::vector<Token>& tokens, size_t b, size_t e,
                                                     std::string_view source, const DialectHooks& hooks) {
  // The hooks are built before the parser exists, so they reach it through this pointer; it is set
  // before Parse runs, and no hook may be called earlier.
  ProcParser* parser = nullptr;
  DialectHooks procHooks;
  procHooks.isOwner = hooks.isOwner;
  procHooks.isVariable = [&](std::string_view name) {
    return parser->FindVariable(name) != nullptr || (hooks.isVariable && hooks.isVariable(name));
  };
  procHooks.isStringName = [&](std::string_view qualifier, std::string_view name) {
    // Only an unqualified name that is a procedure variable is judged by its declared type; every
    // other name goes to the caller's hook.
    if (qualifier.empty())
      if (const auto* v = parser->FindVariable(name)) return IsStringType(v->second);
    return hooks.isStringName && hooks.isStringName(qualifier, name);
  };
  procHooks.target = hooks.target;
  if (hooks.target == dtPostgres) {
    // Each variable stands in PostgreSQL's SQL as a parameter of its declared type.
    procHooks.castEveryVariable = true;
    procHooks.variableType = [&](std::string_view name) {
      // A procedure variable's type is its declared type mapped to a PostgreSQL type that holds
      // it.
      if (const auto* v = parser->FindVariable(name)) return PostgresHoldingType(MapDeclaredType(v->second));
      return hooks.variableType ? hooks.variableType(name) : std::string();
    };
    procHooks.isFunction = hooks.isFunction;
  }
  SqlTranslator tr(tokens, source, procHooks);
  ProcParser p(tokens, b, e, tr);
  parser = &p;
  auto d = std::make_shared<ProcDefinition>();
  p.Parse(*d);
  return d;
}

}  // namespace vdbsrv
