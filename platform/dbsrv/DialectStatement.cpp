/*
 * Classifies the first statement of a text and splits scripts into statements. ParseStatement
 * lexes the text, skips leading semicolons and uses StatementEnd to find where the statement
 * stops. Inside create procedure, function or trigger statements, StatementEnd tracks
 * begin/case/end nesting so semicolons in a body do not split it. It then hands the token range to
 * CommandParser, which dispatches on the leading words and fills the matching member of
 * DialectStatement, or sends the range through the shared SqlTranslator as plain SQL. The
 * translator is built once per text, so host markers are numbered across the whole text and copied
 * out after parsing. Any DialectFault becomes a syntax error at the faulting token.
 * SplitStatements reuses StatementEnd to return byte ranges.
 */
#include "dbsrv/DialectStatement.h"

#include <cctype>

#include "dbsrv/DialectCursor.h"
#include "dbsrv/ProcCatalog.h"
#include "dbsrv/ProcParser.h"

namespace vdbsrv {

namespace {

// Matches `create [or replace] [temp|temporary] procedure|function|trigger` at B. For example,
// `create or replace temp trigger` moves p from b to b+4 before the last check.
bool StartsBodyStatement(const std::vector<Token>& t, size_t b) {
  size_t p = b;
  if (!t[p].Is("create")) return false;
  p++;
  if (t[p].Is("or") && t[p + 1].Is("replace")) p += 2;
  if (t[p].Is("temp") || t[p].Is("temporary")) p++;
  return t[p].Is("procedure") || t[p].Is("function") || t[p].Is("trigger");
}

// End (exclusive token index) of the statement starting at B: the next ";" outside
// procedure and trigger bodies, or the end of the text.
size_t StatementEnd(const std::vector<Token>& t, size_t b) {
  bool body = StartsBodyStatement(t, b);
  int nesting = 0;
  size_t p = b;
  for (; t[p].kind != tkEnd; p++) {
    // A ";" ends the statement only when nesting is back to zero or below. Outside bodies nesting
    // stays 0, so the first ";" wins.
    if (t[p].IsOp(";") && nesting <= 0) return p;
    if (!body) continue;
    if (t[p].Is("begin") || t[p].Is("case")) nesting++;
    if (t[p].Is("end")) {
      const Token& next = t[p + 1];
      // `end if`, `end loop`, `end while` and `end for` close blocks that never raised nesting, so
      // the word after `end` is skipped and nesting is left alone. In `create procedure p() begin
      // if x then y; end if; end;`, begin raises nesting to 1, `end if` is skipped, and the last
      // `end` drops it to 0, so the final ";" ends the statement.
      if (next.Is("if") || next.Is("loop") || next.Is("while") || next.Is("for")) {
        p++;
        continue;
      }
      nesting--;
    }
  }
  // With no ending ";" this is the index of the tkEnd token.
  return p;
}

std::string Upper(std::string_view s) {
  std::string r(s);
  // The unsigned char cast keeps std::toupper defined for bytes above 127; only single-byte case
  // mapping happens.
  for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

// A DialectCursor over the statement's tokens [b, e). Parse is its only entry point, and it must
// leave pos_ at end_ or ExpectEnd faults.
class CommandParser : public DialectCursor {
 public:
  CommandParser(const std::vector<Token>& tokens, size_t b, size_t e, SqlTranslator& tr, std::string_view source,
                const DialectHooks& hooks)
      : DialectCursor(tokens, b, e, tr), source_(source), hooks_(hooks) {}

  void Parse(DialectStatement& s) {
    size_t b = pos_;
    const bool postgres = hooks_.target == dtPostgres;
    // Matches both `call ...` and `? = call ...`, where the marker is a host marker token.
    const bool call = Peek().Is("call") || (Peek().kind == tkHostMarker && Peek(1).IsOp("=") && Peek(2).Is("call"));
    // Under PostgreSQL, a call to a routine the server does not run itself goes to the database
    // through ParsePostgresCall. Every other call becomes dsCall below.
    if (postgres && call && !CallsServerRoutine()) {
      ParsePostgresCall(s);
    } else if (Peek().kind == tkHostMarker && Peek(1).IsOp("=") && Peek(2).Is("call")) {
      // The marker's host index receives the routine's value; the marker and "=" are skipped so
      // ParseCall starts at `call`.
      s.call.resultHost = tr_.HostOf(pos_);
      pos_ += 2;
      s.kind = dsCall;
      ParseCall(s.call);
    } else if (Peek().Is("call")) {
      s.kind = dsCall;
      ParseCall(s.call);
    } else if (Peek().Is("create") && Peek(1).Is("variable")) {
      pos_ += 2;
      s.kind = dsCreateVariable;
      s.createVariable.name = ExpectName();
      s.createVariable.typeText = TypeText({});
      // A variable with no type is a syntax error at the current token.
      if (s.createVariable.typeText.empty()) Fail();
    } else if (Peek().Is("create") && (IsProcWord(1) || (Peek(1).Is("or") && Peek(2).Is("replace") && IsProcWord(3)))) {
      // Under PostgreSQL, a definition that ParseProcedure rejects is passed through as the
      // database's own. One it accepts is therefore parsed twice: once to test it and once to keep
      // it.
      if (postgres && !ServersOwnProcedure(b)) {
        TranslatePlain(s);  // PostgreSQL's own
      } else {
        s.kind = dsCreateProcedure;
        s.procedure = ParseProcedure(tokens_, b, end_, source_, hooks_);
        // ParseProcedure reads the whole range itself, so the cursor jumps to the end.
        pos_ = end_;
      }
    } else if (Peek().Is("create") && Peek(1).Is("database")) {
      pos_ += 2;
      s.kind = dsCreateDatabase;
      if (Peek().kind != tkString) Fail();
      s.createDatabase.fileName = Next().value;
      // Everything after the file name is kept as raw source text, not parsed.
      s.createDatabase.optionsText = std::string(tr_.SourceText(pos_, end_));
      pos_ = end_;
    } else if (Peek().Is("set") && (Peek(1).Is("option") || (Peek(1).Is("temporary") && Peek(2).Is("option")))) {
      ParseSetOption(s);
    } else if (postgres && Peek().Is("set") && !(hooks_.isVariable && Peek(2).IsOp("=") && hooks_.isVariable(Peek(1).text))) {
      TranslatePlain(s);  // PostgreSQL's own SET of a setting
    } else if (Peek().Is("set")) {
      ParseSetVariable(s);
    } else if (Peek().Is("drop") && Peek(1).Is("variable")) {
      pos_ += 2;
      s.kind = dsDropVariable;
      s.dropVariable.name = ExpectName();
    } else if (!postgres && Peek().Is("drop") && IsProcWord(1)) {
      ParseDropProcedure(s);
    } else if (Peek().Is("grant") || Peek().Is("revoke")) {
      s.kind = dsGrant;
      s.grant = ParseGrant(tokens_, pos_, end_, tr_);
      pos_ = end_;
    } else if (Peek().Is("message")) {
      pos_++;
      s.kind = dsMessage;
      s.message = ParseMessage(true);
    } else if (Peek().Is("waitfor")) {
      ParseWaitfor(s);
    } else if ((Peek().Is("commit") || Peek().Is("rollback")) &&
               (Peek(1).kind == tkEnd || pos_ + 1 == end_ ||
                ((Peek(1).Is("work") || Peek(1).Is("transaction")) && pos_ + 2 == end_))) {
      // COMMIT and ROLLBACK are engine commands only when bare or followed by just `work` or
      // `transaction`. `rollback to savepoint s` falls through as plain SQL.
      s.kind = Peek().Is("commit") ? dsCommit : dsRollback;
      pos_ = end_;
    } else {
      TranslatePlain(s);
    }
    // Every branch must have consumed the range; leftover tokens fault here.
    ExpectEnd();
  }

 private:
  std::string_view source_;
  const DialectHooks& hooks_;

  bool IsProcWord(size_t ahead) const { return Peek(ahead).Is("procedure") || Peek(ahead).Is("function"); }

  // Whether the `[? =] call` here names a routine in the server's own language.
  bool CallsServerRoutine() const {
    // Without the hook no call counts as a server routine. The routine name is token 1 after
    // `call`, or token 3 after `? = call`. A following "." makes that token the owner and the one
    // after it the name. Tokens other than words and quoted names give an empty name.
    if (!hooks_.isServerRoutine) return false;
    size_t p = Peek().Is("call") ? 1 : 3;
    auto name = [&](size_t ahead) {
      const Token& t = Peek(ahead);
      return t.kind == tkQuotedName ? t.value : t.kind == tkWord ? std::string(t.text) : std::string();
    };
    if (Peek(p + 1).IsOp(".")) return hooks_.isServerRoutine(name(p), name(p + 2));
    return hooks_.isServerRoutine({}, name(p));
  }

  void TranslatePlain(DialectStatement& s) {
    s.kind = dsSql;
    // The verb is empty when the statement does not start with a word.
    s.verb = Upper(Peek().kind == tkWord ? Peek().text : std::string_view());
    static constexpr const char* dml[] = {"SELECT", "INSERT", "UPDATE", "DELETE", "WITH", "VALUES", "REPLACE"};
    bool vars = false;
    // Only these verbs have their variables turned into parameters. A `create table` referring to
    // a variable name keeps it as text.
    for (const char* v : dml) vars |= s.verb == v;
    s.sql = tr_.Translate(pos_, end_, vars);
    // Records the `default autoincrement` columns found by this translation.
    s.autoIncrementColumns = tr_.AutoIncrementColumns();
    pos_ = end_;
  }

  // Whether the CREATE PROCEDURE or FUNCTION at b is written in the server's
  // own language (not PostgreSQL's).
  bool ServersOwnProcedure(size_t b) const {
    // The parsed definition is discarded; only whether ParseProcedure throws matters.
    try {
      ParseProcedure(tokens_, b, end_, source_, hooks_);
      return true;
    } catch (const DialectFault&) {
      return false;
    }
  }

  // `[? =] call [owner.]name[(args)]` as PostgreSQL runs it: CALL of a
  // procedure, the rows of a function, the value of a function for `? =`
  // (its marker stays a host variable the statement never reads, as the
  // embedded engine counts it).
  void ParsePostgresCall(DialectStatement& s) {
    // A leading host marker means `? = call`. The routine is then read for its value, so it is
    // treated as a function.
    const bool value = Peek().kind == tkHostMarker;
    if (value) {
      s.call.resultHost = tr_.HostOf(pos_);
      pos_ += 2;
    }
    const size_t call = pos_;
    ParseCall(s.call);
    // The server's own procedures (the alert procedures) run in the engine.
    if (IsBuiltinProcedure(s.call.name) && (s.call.owner.empty() || SameName(s.call.owner, "dba"))) {
      s.kind = dsCall;
      return;
    }
    const bool function = value || (hooks_.isFunction && hooks_.isFunction(s.call.owner, s.call.name));
    // The `call` word is rewritten: `? = call f(1)` becomes `SELECT f(1)`, a known function
    // becomes `SELECT * FROM f(1)`, and anything else becomes `CALL p(1)`.
    std::vector<std::pair<size_t, std::string>> replace{{call, value ? "SELECT" : function ? "SELECT * FROM" : "CALL"}};
    // A call without an argument list gets "()" appended to its last token, so `call owner.p`
    // becomes `CALL owner.p()`.
    if (!tokens_[pos_ - 1].IsOp(")")) replace.emplace_back(pos_ - 1, std::string(tokens_[pos_ - 1].text) + "()");
    // Named arguments are `name => value` in PostgreSQL.
    for (size_t p = call + 2; p + 1 < pos_; p++)
      if (tokens_[p].IsOp("=") && (tokens_[p - 2].IsOp("(") || tokens_[p - 2].IsOp(",")) &&
          (tokens_[p - 1].kind == tkWord || tokens_[p - 1].kind == tkQuotedName) && ArgumentDepth(call, p) == 1)
        replace.emplace_back(p, "=>");
    s.kind = dsSql;
    s.verb = function ? "SELECT" : "CALL";
    // The translated range is only from `call` to the end of the call; a leading marker and "="
    // are left out of the SQL.
    s.sql = tr_.Translate(call, pos_, true, {}, replace);
  }

  // Parentheses open at token p of the statement starting at b.
  int ArgumentDepth(size_t b, size_t p) const {
    int depth = 0;
    for (size_t q = b; q < p; q++) depth += tokens_[q].IsOp("(") ? 1 : tokens_[q].IsOp(")") ? -1 : 0;
    return depth;
  }

  void ParseSetVariable(DialectStatement& s) {
    Expect("set");
    s.kind = dsSetVariable;
    SetVariableStmt& v = s.setVariable;
    v.name = ExpectName();
    ExpectOp("=");
    size_t from = pos_;
    v.value = Expression({});
    // `from` marks where the value's tokens start, so AppendedPiece can look at them as a range.
    v.append = AppendedPiece(from, pos_, v.name, v.value.isString, v.appended);
  }

  void ParseSetOption(DialectStatement& s) {
    Expect("set");
    s.kind = dsSetOption;
    SetOptionStmt& o = s.setOption;
    o.temporary = Accept("temporary");
    Expect("option");
    o.name = ExpectName();
    if (AcceptOp(".")) {
      o.user = o.name;
      o.name = ExpectName();
    }
    ExpectOp("=");
    // `set option x =` with nothing after it leaves hasValue false.
    if (pos_ >= end_) return;
    o.hasValue = true;
    // A lone string literal is stored unquoted. Otherwise the raw text is kept, but each token
    // must be a word, number, "-" or "+" (for example `-5` or `on`); `a, b` fails at the comma.
    if (Peek().kind == tkString && pos_ + 1 == end_) {
      o.value = Next().value;
    } else {
      o.value = std::string(tr_.SourceText(pos_, end_));
      for (size_t p = pos_; p < end_; p++)
        if (tokens_[p].kind != tkWord && tokens_[p].kind != tkNumber && !tokens_[p].IsOp("-") && !tokens_[p].IsOp("+"))
          Fail(p);
      pos_ = end_;
    }
  }

  void ParseDropProcedure(DialectStatement& s) {
    Expect("drop");
    s.kind = dsDropProcedure;
    DropProcedureStmt& d = s.dropProcedure;
    // The caller has checked that this token is `procedure` or `function`.
    d.isFunction = Next().Is("function");
    if (Peek().Is("if") && Peek(1).Is("exists")) {
      pos_ += 2;
      d.ifExists = true;
    }
    QualifiedName(d.owner, d.name);
  }

  void ParseWaitfor(DialectStatement& s) {
    Expect("waitfor");
    s.kind = dsWaitfor;
    // `waitfor time` waits until a time of day; anything other than `time` must be `delay`.
    if (Accept("time"))
      s.waitfor.until = true;
    else
      Expect("delay");
    if (Peek().kind != tkString) Fail();
    s.waitfor.millis = ParseTimeOfDay(Peek().value);
    // A malformed or out-of-range time is a syntax error at the string itself, since pos_ has not
    // moved past it yet.
    if (s.waitfor.millis < 0) Fail();
    pos_++;
  }
};

}  // namespace

void DialectCursor::ParseCall(CallStmt& c) {
  Expect("call");
  QualifiedName(c.owner, c.name);
  // `call p` and `call p()` both leave args empty.
  if (!AcceptOp("(") || AcceptOp(")")) return;
  do {
    CallArg a;
    // A name followed by "=" starts a named argument, and pos_++ skips the "=". This makes `call
    // p(x = 1)` a named argument rather than a comparison.
    if ((Peek().kind == tkWord || Peek().kind == tkQuotedName) && Peek(1).IsOp("=")) {
      a.name = ExpectName();
      pos_++;
    }
    a.value = Expression({});
    c.args.push_back(std::move(a));
  } while (AcceptOp(","));
  ExpectOp(")");
}

// Collects the comma-separated parts, each ending at `type`, `to` or `debug`. The trailing clauses
// may come in any order, and a repeated clause overwrites the earlier one.
MessageStmt DialectCursor::ParseMessage(bool variables) {
  MessageStmt m;
  static const std::vector<std::string_view> stops{"type", "to", "debug"};
  do {
    m.parts.push_back(Expression(stops, variables));
  } while (AcceptOp(","));
  while (pos_ < end_) {
    if (Accept("type")) {
      if (Accept("info"))
        m.type = mtInfo;
      else if (Accept("warning"))
        m.type = mtWarning;
      else if (Accept("action"))
        m.type = mtAction;
      else if (Accept("status"))
        m.type = mtStatus;
      else
        Fail();
    } else if (Accept("to")) {
      if (Accept("client"))
        m.target = mgClient;
      else if (Accept("console"))
        m.target = mgConsole;
      else if (Accept("log"))
        m.target = mgLog;
      else
        Fail();
    } else if (Accept("debug")) {
      Expect("only");
      m.debugOnly = true;
    } else {
      // An unknown word ends the clauses; the caller's end check then reports it.
      break;
    }
  }
  return m;
}

// Reads up to three colon-separated digit fields. Each field stops after 9 digits, so a tenth
// digit is left unread and the text is rejected; a fourth field is also rejected.
int64_t ParseTimeOfDay(std::string_view text) {
  int64_t fields[3] = {0, 0, 0};
  int count = 0;
  size_t i = 0;
  while (true) {
    if (count == 3) return -1;
    size_t from = i;
    int64_t v = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && i - from < 9)
      v = v * 10 + (text[i++] - '0');
    if (i == from) return -1;
    fields[count++] = v;
    if (i < text.size() && text[i] == ':') {
      i++;
      continue;
    }
    break;
  }
  int64_t millis = 0;
  if (i < text.size() && text[i] == '.') {
    i++;
    // Fraction digits weigh 100, 10 and 1 ms. Integer division sets scale to 0 after the third
    // digit, so further digits are accepted but add nothing.
    int64_t scale = 100;
    size_t from = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      millis += (text[i++] - '0') * scale;
      scale /= 10;
    }
    if (i == from) return -1;
  }
  if (i != text.size()) return -1;
  // The last field is seconds: 'ss', 'mm:ss', 'hh:mm:ss'.
  int64_t h = 0, m = 0, s = 0;
  if (count == 1) s = fields[0];
  if (count == 2) m = fields[0], s = fields[1];
  if (count == 3) h = fields[0], m = fields[1], s = fields[2];
  // Seconds are bounded only when minutes are present, and minutes only when hours are. Hours, and
  // a lone seconds field, are unbounded: '90' gives 90000. A full example: '01:02:03.5' gives
  // ((1*60+2)*60+3)*1000+500 = 3723500.
  if ((count > 1 && s >= 60) || (count > 2 && m >= 60)) return -1;
  return ((h * 60 + m) * 60 + s) * 1000 + millis;
}

// A lexical error is returned as the lexer reported it, with no statement.
DialectResult ParseStatement(std::string_view text, const DialectHooks& hooks) {
  DialectResult r;
  LexResult l = LexSql(text);
  if (!l.ok) {
    r.ok = false;
    r.error = l.error;
    return r;
  }
  const std::vector<Token>& t = l.tokens;
  size_t b = 0;
  while (t[b].IsOp(";")) b++;
  SqlTranslator tr(t, text, hooks);
  try {
    // A text that is empty, or holds only semicolons, faults at the end token.
    if (t[b].kind == tkEnd) throw DialectFault{b};
    size_t e = StatementEnd(t, b);
    DialectStatement& s = r.statement;
    s.pos = t[b].pos;
    s.text = std::string(tr.SourceText(b, e));
    size_t tail = e;
    while (t[tail].IsOp(";")) tail++;
    // Semicolons after the statement are skipped, so the tail starts at the next real token, or at
    // text.size() when none is left.
    s.tailOffset = t[tail].kind == tkEnd ? text.size() : static_cast<size_t>(t[tail].pos.offset);
    CommandParser p(t, b, e, tr, text, hooks);
    p.Parse(s);
    s.hostVars = tr.HostVars();

    // Markers inside a procedure body belong to the body, not to this statement.
    if (s.kind == dsCreateProcedure) s.hostVars.clear();
  } catch (const DialectFault& f) {
    r.ok = false;
    r.error = MakeSyntaxError(t[f.token]);
    // On a fault, the partly filled statement is replaced by a default one.
    r.statement = DialectStatement{};
  }
  return r;
}

// Each range runs from a statement's first token to the end of its last token, so it excludes gaps
// and the ";".
std::vector<std::pair<size_t, size_t>> SplitStatements(std::string_view text) {
  std::vector<std::pair<size_t, size_t>> r;
  LexResult l = LexSql(text);
  size_t errorAt = SIZE_MAX;
  if (!l.ok) {
    // The statements before the error still run; the broken one runs to the end
    // of the text, so that parsing it reports the error.
    errorAt = static_cast<size_t>(l.error.pos.offset);
    // On a lexical error, only the text before the error is lexed again. If that also fails, the
    // result is empty.
    l = LexSql(text.substr(0, errorAt));
    if (!l.ok) return r;
  }
  const std::vector<Token>& t = l.tokens;
  size_t b = 0;
  while (t[b].kind != tkEnd) {
    if (t[b].IsOp(";")) {
      b++;
      continue;
    }
    size_t e = StatementEnd(t, b);
    // e > b here, because the token at b is neither ";" nor the end token.
    const Token& last = t[e - 1];
    r.emplace_back(static_cast<size_t>(t[b].pos.offset), static_cast<size_t>(last.pos.offset) + last.text.size());
    b = e;
  }
  if (errorAt != SIZE_MAX) {
    // The last token is always tkEnd, so t[size - 2] is the last real token. If the prefix ends
    // mid-statement, that statement is extended to the end of the text; otherwise the broken text
    // becomes its own range starting at the error.
    bool endsWithSemicolon = t.size() >= 2 && t[t.size() - 2].IsOp(";");
    if (!r.empty() && !endsWithSemicolon)
      r.back().second = text.size();
    else
      r.emplace_back(errorAt, text.size());
  }
  return r;
}

}  // namespace vdbsrv
