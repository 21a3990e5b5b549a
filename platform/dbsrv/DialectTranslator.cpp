/*
 * Rewrites a token range of the server's SQL into SQLite or PostgreSQL text with numbered
 * parameter slots. SqlTranslator numbers host markers once for the whole token list, and each
 * Translate call runs a one-shot TranslationRun over the range minus any omitted spans, with the
 * caller's replacements applied first. The run parses tokens into nested items (groups, `if`
 * expressions turned into CASE, and CASE blocks), then marks tokens for rewriting: catalog names,
 * owner prefixes, current date and time, column defaults, casts, blob literals and variables. It
 * then names select-list variables and, for each `+` chain with a string term, turns `+` into
 * `||`. Assemble joins the tokens with their gaps and rewrites, and emits ?N for markers and
 * variables.
 */
#include "dbsrv/DialectTranslator.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <span>
#include <unordered_set>

#include "dbsrv/DeclaredChecks.h"
#include "dbsrv/TypeMap.h"

namespace vdbsrv {

namespace {

// Deeper nesting is refused rather than risking the stack on hostile input.
constexpr int MaxNesting = 200;

// A bare catalog name, not followed by "(", becomes `sys_` plus its lower-cased name.
constexpr std::array CatalogTables{"systable",    "syscolumn", "sysdomain", "sysuserperms", "sysprocedure",
                                   "sysprocparm", "sysindex",  "sysixcol",  "systableperm", "sysprocperm"};

// Words that end an operand: an expression term never contains them.
constexpr std::array StopWords{"abort",      "action",     "add",       "after",     "all",
                               "alter",      "and",        "as",        "asc",       "autoincrement",
                               "before",     "begin",      "between",   "by",        "cascade",
                               "case",       "check",      "collate",   "column",    "commit",
                               "conflict",   "constraint", "create",    "cross",     "current",
                               "default",    "deferrable", "delete",    "desc",      "distinct",
                               "do",         "drop",       "each",      "else",      "elseif",
                               "end",        "endif",      "escape",    "except",    "exclude",
                               "exists",     "fail",       "filter",    "following", "for",
                               "foreign",    "from",       "full",      "glob",      "group",
                               "having",     "if",         "ignore",    "in",        "index",
                               "inner",      "insert",     "instead",   "intersect", "into",
                               "is",         "isnull",     "join",      "key",       "left",
                               "like",       "limit",      "match",     "natural",   "no",
                               "not",        "nothing",    "notnull",   "of",        "offset",
                               "on",         "or",         "order",     "outer",     "over",
                               "partition",  "preceding",  "primary",   "range",     "recursive",
                               "references", "regexp",     "replace",   "restrict",  "returning",
                               "right",      "rollback",   "rows",      "select",    "set",
                               "table",      "temp",       "temporary", "then",      "to",
                               "trigger",    "unbounded",  "union",     "unique",    "update",
                               "using",      "values",     "view",      "when",      "where",
                               "window",     "with",       "without"};

// A call to one of these names makes a term a string, so a `+` beside it becomes `||`.
constexpr std::array StringFunctions{"string",
                                     "upper",
                                     "ucase",
                                     "lower",
                                     "lcase",
                                     "trim",
                                     "ltrim",
                                     "rtrim",
                                     "substr",
                                     "substring",
                                     "left",
                                     "right",
                                     "replace",
                                     "repeat",
                                     "replicate",
                                     "space",
                                     "char",
                                     "str",
                                     "dateformat",
                                     "strftime",
                                     "printf",
                                     "format",
                                     "group_concat",
                                     "list",
                                     "quote",
                                     "hex",
                                     "typeof",
                                     "lpad",
                                     "rpad",
                                     "char_length_text",
                                     "date_format",
                                     "soundex",
                                     "difference_text",
                                     "reverse",
                                     "user_name",
                                     "db_name",
                                     "current_user_name"};

// A cast whose target type starts with one of these words counts as a string, for example `cast(x
// as varchar(10))`.
constexpr std::array StringTypes{"char",     "varchar", "character",           "text", "long", "string", "nchar",
                                 "nvarchar", "clob",    "uniqueidentifierstr", "xml"};

// SQLite casts by the affinity of the type's name, which makes a number of
// '2024-02-29' cast as date and of bytes cast as binary(n): such casts keep
// the value's text or bytes instead. Empty when the name stays.
std::string SqliteCastType(std::string_view declared) {
  // Returns BLOB for the binary types and TEXT for the date and time types; every other type maps
  // to an empty string.
  switch (MapDeclaredType(declared).code) {
    case stBinary:
    case stLongBinary: return "BLOB";
    case stDate:
    case stTime:
    case stTimestamp: return "TEXT";
    default: return {};
  }
}

// A linear, case-insensitive match through SameName.
template <size_t N>
bool InList(const std::array<const char*, N>& list, std::string_view word) {
  for (const char* w : list)
    if (SameName(word, w)) return true;
  return false;
}

// Lower-case words looked up regardless of case in one hash probe: the
// translator asks for every word of every statement whether it is one.
class WordSet {
 public:
  // The fold expression adds every list. The stored views point at string literals, which live for
  // the whole program.
  template <size_t... N>
  explicit WordSet(const std::array<const char*, N>&... lists) {
    (Add(lists), ...);
  }
  // Words longer than kLongest never match. The probe is lower-cased into a stack buffer, so
  // stored words match only if they are written in lower case, as every list here is.
  bool Has(std::string_view word) const {
    char lower[kLongest];
    if (word.size() > kLongest) return false;
    for (size_t i = 0; i < word.size(); ++i)
      lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(word[i])));
    return words_.count(std::string_view(lower, word.size())) > 0;
  }

 private:
  static constexpr size_t kLongest = 32;  // no word of the sets is longer
  template <size_t N>
  void Add(const std::array<const char*, N>& list) {
    for (const char* w : list) words_.insert(w);
  }
  std::unordered_set<std::string_view> words_;
};

// Built once, on first use.
const WordSet& StopWordSet() {
  static const WordSet set(StopWords);
  return set;
}

enum ItemKind : uint8_t { ikToken, ikGroup, ikIf, ikCase };

// A token, a parenthesised group, an `if` expression or a CASE block; positions
// index the translator's list of tokens in play.
struct Item {
  ItemKind kind = ikToken;
  size_t first = 0;                      ///< first position (the token, "(", "if", "case")
  size_t last = 0;                       ///< last position (the token, ")", "endif"/"if" of "end if", "end")
  std::vector<Item> children;            ///< group and CASE: the items inside
  // Condition and value lists alternate, so the values are at odd indexes; with hasElse the last
  // list is the else value.
  std::vector<std::vector<Item>> parts;  ///< if: condition, value, ..., else value
  bool hasElse = false;
};

using Items = std::span<const Item>;

// Tells ParseList which token closes the current level: ")" for a group, `then` for an if
// condition, else/elseif/endif/`end if` for an if value, and `end` for CASE.
enum Stop : uint8_t { stTop, stGroup, stIfCond, stIfValue, stCase };

// One translation of one range. The constructor sets up the per-position arrays, Run performs the
// rewrite, and the object is then thrown away.
class TranslationRun {
 public:
  TranslationRun(const std::vector<Token>& tokens, const DialectHooks& hooks, const std::vector<int32_t>& hostOf,
                 size_t b, size_t e, bool vars, const std::vector<std::pair<size_t, size_t>>& omit,
                 const std::vector<std::pair<size_t, std::string>>& replace)
      : FT(tokens), hooks_(hooks), hostOf_(hostOf), end_(e), vars_(vars) {
    // idx_ maps run positions to token indexes and skips tokens inside any omitted span [OB, OE).
    for (size_t i = b; i < e; i++) {
      bool omitted = false;
      for (const auto& [OB, OE] : omit)
        if (i >= OB && i < OE) omitted = true;
      if (!omitted) idx_.push_back(i);
    }
    size_t n = idx_.size();
    repl_.resize(n);
    hasRepl_.resize(n);
    before_.resize(n);
    after_.resize(n);
    noVar_.resize(n);
    dropGap_.resize(n);
    // match_ holds the position of the matching ")" for each "(", or SIZE_MAX when unmatched.
    match_.assign(n, SIZE_MAX);
    // A replacement aimed at an omitted token finds no position and is dropped.
    for (const auto& [token, text] : replace)
      for (size_t p = 0; p < n; p++)
        if (idx_[p] == token) Replace(p, text);
    std::vector<size_t> open;
    // A ")" with nothing open is ignored, and a "(" never closed keeps SIZE_MAX.
    for (size_t p = 0; p < n; p++) {
      if (Tok(p).IsOp("(")) open.push_back(p);
      if (Tok(p).IsOp(")") && !open.empty()) {
        match_[open.back()] = p;
        open.pop_back();
      }
    }
  }

  DialectExpr Run() {
    size_t p = 0;
    // The item tree is parsed first, because ParseIf's replacements make MarkTokens skip those
    // tokens. MarkTokens must run before NameSelectedVariables and Assemble, which read role_.
    std::vector<Item> top = ParseList(p, stTop, 0);
    MarkTokens();
    NameSelectedVariables();
    Walk(top);
    DialectExpr r;
    r.sql = Assemble(r.slots);
    size_t n = idx_.size();
    // A one-token range also reports itself as a bare name (a non-keyword word or a quoted name)
    // or as a host index, for callers that need the plain operand.
    if (n == 1) {
      const Token& t = Tok(0);
      if (t.kind == tkWord && !IsSqlKeyword(t.text)) r.bareName = std::string(t.text);
      if (t.kind == tkQuotedName) r.bareName = t.value;
      if (t.kind == tkHostMarker) r.host = hostOf_[idx_[0]];
    }
    r.isString = ListIsString(top);
    if (n > 0) r.pos = Tok(0).pos;
    return r;
  }

  // Column names found in `default autoincrement` clauses, in source order.
  std::vector<std::string> autoIncrement;

 private:
  const std::vector<Token>& FT;
  const DialectHooks& hooks_;
  const std::vector<int32_t>& hostOf_;
  // The token index just past the range; Tok maps any position at or past Size() to this token.
  size_t end_;
  bool vars_;
  std::vector<size_t> idx_;
  std::vector<std::string> repl_;
  std::vector<bool> hasRepl_;
  std::vector<std::string> before_, after_;
  std::vector<bool> noVar_;
  std::vector<bool> dropGap_;  // a token that vanishes together with the blank before it
  // For each "(", the position of its matching ")", or SIZE_MAX.
  std::vector<size_t> match_;
  std::vector<uint8_t> role_;  // 0 plain, 1 host marker, 2 variable
  std::vector<bool> selectItem_;  // a variable that is a whole select-list item

  size_t Size() const { return idx_.size(); }
  const Token& Tok(size_t p) const { return p < idx_.size() ? FT[idx_[p]] : FT[end_]; }
  // The fault carries a token index, not a run position, so errors point into the source.
  [[noreturn]] void Fault(size_t p) const { throw DialectFault{p < idx_.size() ? idx_[p] : end_}; }
  void Replace(size_t p, std::string s) {
    repl_[p] = std::move(s);
    hasRepl_[p] = true;
  }
  // Removed tokens also lose the blank before them, so `end if` becomes `end` with no trailing
  // space.
  void Remove(size_t p) {
    Replace(p, "");
    dropGap_[p] = true;
  }

  // --- structure ---------------------------------------------------------

  bool IsIfExpression(size_t p) const {
    if (p > 0 && Tok(p - 1).IsOp(".")) return false;
    if (Tok(p + 1).Is("not") || Tok(p + 1).Is("exists")) return false;
    for (size_t q = p + 1; q < Size(); q++) {
      const Token& t = Tok(q);
      if (t.IsOp("(")) {
        if (match_[q] == SIZE_MAX) return false;
        q = match_[q];
        continue;
      }
      if (t.IsOp(")") || t.IsOp(";")) return false;
      if (t.Is("then") || t.Is("if") || t.Is("endif")) return true;
    }
    return false;
  }

  bool AtStop(size_t p, Stop stop) const {
    const Token& t = Tok(p);
    switch (stop) {
      case stGroup: return t.IsOp(")");
      case stIfCond: return t.Is("then");
      // `end` closes an if value only as `end if`. A CASE's own `end` is consumed by its ikCase
      // item and never reaches this check.
      case stIfValue: return t.Is("else") || t.Is("elseif") || t.Is("endif") || (t.Is("end") && Tok(p + 1).Is("if"));
      case stCase: return t.Is("end");
      case stTop: return false;
    }
    return false;
  }

  std::vector<Item> ParseList(size_t& p, Stop stop, int depth) {
    // Depth past MaxNesting faults instead of recursing further.
    if (depth > MaxNesting) Fault(p);
    std::vector<Item> l;
    while (true) {
      if (p >= Size()) {
        // Running off the range inside a group, if or CASE is a syntax error; only the top level
        // may end there.
        if (stop != stTop) Fault(p);
        return l;
      }
      if (AtStop(p, stop)) return l;
      const Token& t = Tok(p);
      // A closer that does not match the current level is a syntax error.
      if (t.IsOp(")") || t.Is("endif") || t.Is("elseif")) Fault(p);
      Item it;
      it.first = p;
      if (t.IsOp("(")) {
        p++;
        it.kind = ikGroup;
        it.children = ParseList(p, stGroup, depth + 1);
        // last is the ")" position, and p moves past it.
        it.last = p++;
      } else if (t.Is("case")) {
        p++;
        it.kind = ikCase;
        it.children = ParseList(p, stCase, depth + 1);
        it.last = p++;
      } else if (t.Is("if") && IsIfExpression(p)) {
        ParseIf(p, it, depth);
      } else {
        it.last = p++;
      }
      l.push_back(std::move(it));
    }
  }

  // `if c then v elseif c2 then v2 else v3 endif` becomes `CASE WHEN c then v WHEN c2 then v2 else
  // v3 END`. `then` and `else` are kept as written, and parts becomes [c, v, c2, v2, v3].
  void ParseIf(size_t& p, Item& it, int depth) {
    it.kind = ikIf;
    Replace(p, "CASE WHEN");
    p++;
    while (true) {
      it.parts.push_back(ParseList(p, stIfCond, depth + 1));
      // ParseList stopped exactly at `then`, so this steps over it.
      p++;  // then
      it.parts.push_back(ParseList(p, stIfValue, depth + 1));
      if (Tok(p).Is("elseif")) {
        Replace(p, "WHEN");
        p++;
        continue;
      }
      if (Tok(p).Is("else")) {
        p++;
        it.hasElse = true;
        it.parts.push_back(ParseList(p, stIfValue, depth + 1));
        // A second else, or an elseif after else, is a syntax error.
        if (Tok(p).Is("else") || Tok(p).Is("elseif")) Fault(p);
      }
      if (Tok(p).Is("endif")) {
        Replace(p, "END");
        it.last = p++;
      } else {  // end if
        // In `end if`, `end` stays as written and `if` is removed with its gap.
        Remove(p + 1);
        it.last = p + 1;
        p += 2;
      }
      return;
    }
  }

  // --- token rewrites ------------------------------------------------------

  bool IsName(size_t p) const { return Tok(p).kind == tkWord || Tok(p).kind == tkQuotedName; }
  bool AfterDot(size_t p) const { return p > 0 && Tok(p - 1).IsOp("."); }

  void MarkTokens() {
    role_.assign(Size(), 0);
    selectItem_.assign(Size(), false);
    bool seenSet = false;
    // Replaced tokens (hasRepl_) are skipped, so tokens already rewritten by ParseIf or the caller
    // are not touched again.
    for (size_t p = 0; p < Size(); p++) {
      const Token& t = Tok(p);
      if (t.kind == tkHostMarker) {
        role_[p] = 1;
        continue;
      }
      // PostgreSQL reads X'..' as a bit string.
      if (t.kind == tkBlob && Postgres()) {
        Replace(p, "decode('" + t.value + "', 'hex')");
        continue;
      }
      if (t.kind != tkWord || hasRepl_[p]) continue;
      if (t.Is("cast") && Tok(p + 1).IsOp("(") && match_[p + 1] != SIZE_MAX) CastType(p + 1);
      if (t.Is("set")) seenSet = true;
      // In `into t[.x...] (cols)`, the whole column list is barred from becoming variables, so
      // `insert into t (a, b)` keeps a and b as columns.
      if (t.Is("into") && p + 1 < Size() && IsName(p + 1)) {
        size_t q = p + 2;
        while (Tok(q).IsOp(".") && IsName(q + 1)) q += 2;
        if (q < Size() && Tok(q).IsOp("(") && match_[q] != SIZE_MAX)
          for (size_t r = q; r <= match_[q]; r++) noVar_[r] = true;
      }
      // A word after "." is a member name and is never rewritten or made a variable.
      if (AfterDot(p)) continue;
      // `sys.name` becomes `sys_name` in lower case, and a quoted name stays quoted. The owner
      // word is blanked and the dot and the blank after it are dropped.
      if (t.Is("sys") && Tok(p + 1).IsOp(".") && IsName(p + 2)) {
        Replace(p, "");
        Remove(p + 1);
        dropGap_[p + 2] = true;
        const Token& name = Tok(p + 2);
        if (name.kind == tkWord)
          Replace(p + 2, "sys_" + LowerName(name.text));
        else
          Replace(p + 2, "\"sys_" + LowerName(name.value) + "\"");
        p += 2;
        continue;
      }
      if (InList(CatalogTables, t.text) && !Tok(p + 1).IsOp("(")) {
        Replace(p, "sys_" + LowerName(t.text));
        continue;
      }
      // For an owner the hook accepts, `owner.name` keeps only `name`, and ownerName is told the
      // owner and unquoted name first.
      if (hooks_.isOwner && Tok(p + 1).IsOp(".") && IsName(p + 2) && hooks_.isOwner(t.text)) {
        if (hooks_.ownerName) {
          const Token& n = Tok(p + 2);
          hooks_.ownerName(t.text, n.kind == tkQuotedName ? std::string_view(n.value) : n.text);
        }
        Replace(p, "");
        Remove(p + 1);
        dropGap_[p + 2] = true;
        continue;
      }
      if (t.Is("current") && (Tok(p + 1).Is("date") || Tok(p + 1).Is("time") || Tok(p + 1).Is("timestamp"))) {
        std::string what(Tok(p + 1).text);
        for (char& c : what) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // PostgreSQL's CURRENT_TIME and CURRENT_TIMESTAMP carry a zone; the server's do not.
        Replace(p, (Postgres() && what != "DATE" ? "LOCAL" : "CURRENT_") + what);
        Remove(p + 1);
        p++;
        continue;
      }
      // SQLite takes a call as a column default only in parentheses.
      if (t.Is("default") && Tok(p + 1).kind == tkWord && !IsSqlKeyword(Tok(p + 1).text) && Tok(p + 2).IsOp("(") &&
          match_[p + 2] != SIZE_MAX) {
        // `default f(x)` becomes `default (f(x))`, using the matched ")".
        before_[p + 1] += "(";
        after_[match_[p + 2]] += ")";
        continue;
      }
      // For PostgreSQL the clause becomes an identity column; for SQLite it is deleted.
      if (t.Is("default") && Tok(p + 1).Is("autoincrement")) {
        // SQLite numbers an integer primary key itself.
        Replace(p, Postgres() ? "GENERATED BY DEFAULT AS IDENTITY" : "");
        Remove(p + 1);
        int depth = 0;
        // Walks back at parenthesis depth 0 to the "(" or "," that starts the column definition,
        // and records the next token as the column name. In `create table t (id int default
        // autoincrement)` that is "id".
        for (size_t q = p; q-- > 0;) {
          if (Tok(q).IsOp(")")) depth++;
          if (Tok(q).IsOp("(") && depth-- == 0) {
            autoIncrement.push_back(Tok(q + 1).kind == tkQuotedName ? Tok(q + 1).value : std::string(Tok(q + 1).text));
            break;
          }
          if (Tok(q).IsOp(",") && depth == 0) {
            autoIncrement.push_back(Tok(q + 1).kind == tkQuotedName ? Tok(q + 1).value : std::string(Tok(q + 1).text));
            break;
          }
        }
        p++;
        continue;
      }
      if (vars_ && IsVariableAt(p, seenSet)) role_[p] = 2;
    }
  }

  // A variable that is a whole item of a select list names its column, as a
  // column would: `select v` describes a column "v", not SQLite's "?1".
  void NameSelectedVariables() {
    static constexpr std::array listEnds{"from",  "into",  "where",  "group",     "having",
                                         "order", "union", "except", "intersect", "limit"};
    // A stack with one flag per open parenthesis, so a subquery's select list does not leak into
    // the outer one.
    std::vector<bool> inSelectList(1, false);  // per parenthesis depth
    for (size_t p = 0; p < Size(); p++) {
      const Token& t = Tok(p);
      if (t.IsOp("(")) inSelectList.push_back(false);
      if (t.IsOp(")") && inSelectList.size() > 1) inSelectList.pop_back();
      if (t.Is("select")) inSelectList.back() = true;
      if (t.kind == tkWord && InList(listEnds, t.text)) inSelectList.back() = false;
      if (role_[p] != 2 || !inSelectList.back() || p == 0) continue;
      const Token& prev = Tok(p - 1);
      // Only a variable that directly follows select, distinct, all or "," and is directly
      // followed by the end of the item counts. `select v, x from t` becomes `?1 AS "v", x from
      // t`.
      if (!prev.Is("select") && !prev.Is("distinct") && !prev.Is("all") && !prev.IsOp(",")) continue;
      const Token& next = Tok(p + 1);
      bool itemEnds = p + 1 >= Size() || next.IsOp(",") || next.IsOp(")") || next.IsOp(";") ||
                      (next.kind == tkWord && InList(listEnds, next.text));
      if (itemEnds) {
        after_[p] += " AS \"" + std::string(t.text) + "\"";
        selectItem_[p] = true;
      }
    }
  }

  bool Postgres() const { return hooks_.target == dtPostgres; }

  // The type of `cast(... as type)` in the group opening at Open, written
  // as the target names it.
  void CastType(size_t open) {
    size_t close = match_[open];
    int depth = 0;
    size_t as = SIZE_MAX;
    for (size_t q = open + 1; q < close; q++) {
      if (Tok(q).IsOp("(")) depth++;
      if (Tok(q).IsOp(")")) depth--;
      if (depth == 0 && Tok(q).Is("as")) as = q;
    }
    if (as == SIZE_MAX || as + 1 >= close || Tok(as + 1).kind != tkWord) return;
    std::string declared;
    for (size_t q = as + 1; q < close; q++) declared += std::string(Tok(q).gap) + std::string(Tok(q).text);
    std::string before, after;
    // When the ranged-cast helper for the target applies, its text wraps the whole cast. Its
    // prefix goes before the `cast` word and its suffix after the ")". For PostgreSQL the type is
    // also replaced by numeric.
    if (Postgres() ? PostgresRangedCast(declared, before, after) : SqliteRangedCast(declared, before, after)) {
      // Around the cast's own tokens, inside what encloses it.
      Replace(open - 1, before + std::string(Tok(open - 1).text));
      Replace(close, ")" + after);
      if (!Postgres()) return;
      Replace(as + 1, "numeric");
      for (size_t q = as + 2; q < close; q++) Remove(q);
      return;
    }
    // Otherwise the type name is mapped for the target. An empty mapping leaves the written type
    // unchanged.
    std::string name = Postgres() ? PostgresTypeName(declared) : SqliteCastType(declared);
    if (name.empty()) return;
    Replace(as + 1, std::move(name));
    for (size_t q = as + 2; q < close; q++) Remove(q);
  }

  bool IsVariableAt(size_t p, bool seenSet) const {
    const Token& t = Tok(p);
    if (!hooks_.isVariable || IsSqlKeyword(t.text) || noVar_[p]) return false;
    // A word followed by "." is a qualifier, and one followed by "(" is a call; neither is a
    // variable.
    if (Tok(p + 1).IsOp(".") || Tok(p + 1).IsOp("(")) return false;
    if (p > 0) {
      const Token& prev = Tok(p - 1);
      static constexpr std::array nameDefiners{"as",    "from",    "join",      "into",     "update",   "table", "view",
                                               "index", "trigger", "procedure", "function", "variable", "column"};
      if (prev.kind == tkWord && InList(nameDefiners, prev.text)) return false;
      // After SET, `name =` at the start of an assignment is the column being set. In `update t
      // set v = v + 1`, only the second v can be a variable.
      if (seenSet && (prev.Is("set") || prev.IsOp(",")) && Tok(p + 1).IsOp("=")) return false;
    }
    return hooks_.isVariable(t.text);
  }

  // --- `+` chains ------------------------------------------------------------

  bool IsOpAt(Items l, size_t i, std::string_view op) const {
    return i < l.size() && l[i].kind == ikToken && Tok(l[i].first).IsOp(op);
  }
  bool IsWordAt(Items l, size_t i, std::string_view w) const {
    return i < l.size() && l[i].kind == ikToken && Tok(l[i].first).Is(w);
  }
  bool IsNameAt(Items l, size_t i) const {
    if (i >= l.size() || l[i].kind != ikToken) return false;
    const Token& t = Tok(l[i].first);
    // Stop words are never names, so they end dotted chains and operands.
    return t.kind == tkQuotedName || (t.kind == tkWord && !StopWordSet().Has(t.text));
  }

  // One operand: a literal, marker, name (dotted), call, group, if or CASE.
  size_t ParsePrimary(Items l, size_t j) const {
    if (j >= l.size()) return j;
    const Item& it = l[j];
    if (it.kind != ikToken) return j + 1;
    const Token& t = Tok(it.first);
    switch (t.kind) {
      case tkString:
      case tkNumber:
      case tkBlob:
      case tkHostMarker: return j + 1;
      case tkWord:
        if (t.Is("exists") && j + 1 < l.size() && l[j + 1].kind == ikGroup) return j + 2;
        if (t.Is("current") && hasRepl_[it.first]) return j + 2;
        if (StopWordSet().Has(t.text)) return j;
        break;
      case tkQuotedName: break;
      default: return j;
    }
    size_t k = j + 1;
    while (IsOpAt(l, k, ".") && (IsNameAt(l, k + 1) || IsOpAt(l, k + 1, "*"))) k += 2;
    if (k < l.size() && l[k].kind == ikGroup) k++;
    return k;
  }

  struct Term {
    size_t b = 0, e = 0;
    // tight marks a top-level "*", "/" or "%" in the term.
    bool tight = false;   // contains * / % at its top
    bool concat = false;  // contains || at its top
  };

  // Skips unary -, + and ~, takes a primary, then extends over collate clauses and tight or concat
  // operators. If the operator after it has no operand, the term ends before that operator. Only
  // `||` sets concat; `->` and `->>` just extend the term.
  Term ParseTerm(Items l, size_t i) const {
    Term t{i, i};
    size_t j = i;
    while (IsOpAt(l, j, "-") || IsOpAt(l, j, "+") || IsOpAt(l, j, "~")) j++;
    size_t k = ParsePrimary(l, j);
    if (k == j) return t;
    j = k;
    while (true) {
      if (IsWordAt(l, j, "collate") && IsNameAt(l, j + 1)) {
        j += 2;
        continue;
      }
      bool tight = IsOpAt(l, j, "*") || IsOpAt(l, j, "/") || IsOpAt(l, j, "%");
      bool concat = IsOpAt(l, j, "||") || IsOpAt(l, j, "->") || IsOpAt(l, j, "->>");
      if (!tight && !concat) break;
      size_t s = j + 1;
      while (IsOpAt(l, s, "-") || IsOpAt(l, s, "+") || IsOpAt(l, s, "~")) s++;
      k = ParsePrimary(l, s);
      if (k == s) break;
      t.tight |= tight;
      t.concat |= IsOpAt(l, j, "||");
      j = k;
    }
    t.e = j;
    return t;
  }

  struct Chain {
    std::vector<Term> terms;
    std::vector<size_t> ops;  // item index of the operator before Terms[i + 1]
    size_t end = 0;
  };

  // Joins terms with "+" and "-". A sign with no term after it stays outside the chain, and an
  // empty chain has end == i.
  Chain ParseChain(Items l, size_t i) const {
    Chain c;
    Term t = ParseTerm(l, i);
    c.end = i;
    if (t.e == i) return c;
    c.terms.push_back(t);
    c.end = t.e;
    while (IsOpAt(l, c.end, "+") || IsOpAt(l, c.end, "-")) {
      Term next = ParseTerm(l, c.end + 1);
      if (next.e == c.end + 1) break;
      c.ops.push_back(c.end);
      c.terms.push_back(next);
      c.end = next.e;
    }
    return c;
  }

  // The whole list must be a single chain, and one string term makes it a string.
  bool ListIsString(Items l) const {
    Chain c = ParseChain(l, 0);
    if (c.terms.empty() || c.end != l.size()) return false;
    for (const Term& t : c.terms)
      if (TermIsString(l, t)) return true;
    return false;
  }

  std::string NameText(size_t p) const {
    const Token& t = Tok(p);
    return t.kind == tkQuotedName ? t.value : std::string(t.text);
  }

  bool TermIsString(Items l, const Term& t) const {
    if (t.concat) return true;
    // A term with a prefix or a tight operator is arithmetic, not a string.
    if (ParsePrimary(l, t.b) != t.e) return false;  // prefix or arithmetic
    const Item& it = l[t.b];
    switch (it.kind) {
      case ikGroup: return ListIsString(it.children);
      case ikIf:
        // An if counts as a string when any value or the else value does; conditions at even
        // indexes are skipped.
        for (size_t i = 1; i < it.parts.size(); i += 2)
          if (ListIsString(it.parts[i])) return true;
        return it.hasElse && ListIsString(it.parts.back());
      case ikCase: return CaseIsString(it.children);
      case ikToken: break;
    }
    const Token& first = Tok(it.first);
    if (first.kind == tkString) return true;
    if (first.kind != tkWord && first.kind != tkQuotedName) return false;
    // A term ending in a group is a call. It is a string if it is a cast to a string type or a
    // call of a listed string function.
    if (l[t.e - 1].kind == ikGroup) {  // a call
      const Token& fn = Tok(l[t.e - 2].first);
      if (fn.Is("cast")) return CastIsString(l[t.e - 1].children);
      return fn.kind == tkWord && InList(StringFunctions, fn.text);
    }
    if (!hooks_.isStringName) return false;
    std::vector<std::string> names;
    // Names sit at even offsets between the dots. Only the last two are passed: qualifier and
    // name.
    for (size_t i = t.b; i < t.e; i += 2) names.push_back(NameText(l[i].first));
    if (names.size() == 1) return hooks_.isStringName("", names[0]);
    return hooks_.isStringName(names[names.size() - 2], names.back());
  }

  // Checks each result, from a then or else up to the next when or else.
  bool CaseIsString(Items l) const {
    for (size_t i = 0; i < l.size(); i++) {
      if (!IsWordAt(l, i, "then") && !IsWordAt(l, i, "else")) continue;
      size_t j = i + 1;
      while (j < l.size() && !IsWordAt(l, j, "when") && !IsWordAt(l, j, "else")) j++;
      if (ListIsString(l.subspan(i + 1, j - i - 1))) return true;
    }
    return false;
  }

  bool CastIsString(Items l) const {
    for (size_t i = 0; i + 1 < l.size(); i++)
      if (IsWordAt(l, i, "as") && l[i + 1].kind == ikToken && InList(StringTypes, Tok(l[i + 1].first).text))
        return true;
    return false;
  }

  // Inner lists are converted before this level, so nested parentheses get their own chains.
  void Walk(Items l) {
    for (const Item& it : l) {
      Walk(it.children);
      for (const auto& part : it.parts) Walk(part);
    }
    size_t i = 0;
    while (i < l.size()) {
      Chain c = ParseChain(l, i);
      if (c.terms.empty()) {
        i++;
        continue;
      }
      ConvertChain(l, c);
      i = c.end;
    }
  }

  // Only chains with a "+" and at least one string term change. Tight terms are parenthesised
  // because in SQLite `||` binds tighter than "*", so `'a' + 2 * 3` becomes `'a' || (2 * 3)`.
  void ConvertChain(Items l, const Chain& c) {
    bool hasPlus = false, hasString = false;
    for (size_t op : c.ops) hasPlus |= IsOpAt(l, op, "+");
    if (!hasPlus) return;
    for (const Term& t : c.terms) hasString |= TermIsString(l, t);
    if (!hasString) return;
    for (const Term& t : c.terms) {
      if (!t.tight) continue;
      before_[l[t.b].first] += "(";
      after_[l[t.e - 1].last] += ")";
    }
    // A "-" stays arithmetic. A "+" after one or more "-" closes a parenthesis opened before the
    // first term, so `a - b + 's'` becomes `(a - b) || 's'`.
    bool accMinus = false;
    for (size_t k = 0; k < c.ops.size(); k++) {
      size_t op = c.ops[k];
      if (IsOpAt(l, op, "-")) {
        accMinus = true;
        continue;
      }
      Replace(l[op].first, "||");
      if (accMinus) {
        before_[l[c.terms[0].b].first] += "(";
        after_[l[op - 1].last] += ")";
        accMinus = false;
      }
    }
  }

  // --- output ------------------------------------------------------------

  // How often the statement reads variable Name.
  size_t Uses(std::string_view name) const {
    size_t n = 0;
    for (size_t p = 0; p < Size(); p++)
      if (role_[p] == 2 && SameName(Tok(p).text, name)) n++;
    return n;
  }

  std::string Assemble(std::vector<ParamSlot>& slots) const {
    std::string out;
    for (size_t p = 0; p < Size(); p++) {
      const Token& t = Tok(p);
      if (p > 0 && !dropGap_[p]) {
        out += t.gap;
        // A token with no gap that did not follow its neighbour in the source (because tokens were
        // omitted between them) gets a space, so the words around the omission do not run
        // together.
        if (t.gap.empty() && idx_[p] != idx_[p - 1] + 1) out += ' ';
      }
      out += before_[p];
      if (hasRepl_[p]) {
        out += repl_[p];
      } else if (role_[p] != 0) {
        ParamSlot s;
        if (role_[p] == 1) {
          s.kind = slHost;
          s.host = hostOf_[idx_[p]];
        } else {
          s.kind = slVariable;
          s.variable = std::string(t.text);
        }
        size_t n = 0;
        // Host slots match by host index and variable slots by name, ignoring case. Repeated uses
        // of one variable therefore share the same ?N.
        while (n < slots.size() &&
               !(slots[n].kind == s.kind && slots[n].host == s.host && SameName(slots[n].variable, s.variable)))
          n++;
        if (n == slots.size()) slots.push_back(s);
        std::string type;
        // Under PostgreSQL, a variable gets an explicit type when it is a select item, is used
        // more than once, or the hook asks for every variable, and only if variableType returns a
        // name. `select v + v` gives CAST(?1 AS type) twice.
        if (role_[p] == 2 && Postgres() && hooks_.variableType && (selectItem_[p] || Uses(t.text) > 1 || hooks_.castEveryVariable))
          type = hooks_.variableType(t.text);
        if (type.empty())
          out += "?" + std::to_string(n + 1);
        else
          out += "CAST(?" + std::to_string(n + 1) + " AS " + type + ")";
      } else {
        out += t.text;
      }
      out += after_[p];
    }
    return out;
  }
};

}  // namespace

// True for stop words plus these extra words, in any case.
bool IsSqlKeyword(std::string_view word) {
  static constexpr std::array others{
      "null",  "true",    "false",   "cast",   "current_date", "current_time", "current_timestamp",
      "call",  "message", "declare", "return", "while",        "loop",         "leave",
      "endif", "elseif"};
  static const WordSet keywords(StopWords, others);
  return keywords.Has(word);
}

// Named markers share one host index per name, ignoring case; each unnamed marker gets a new one.
// `?, :a, :A, ?` gives 0, 1, 1, 2, and every position is recorded.
SqlTranslator::SqlTranslator(const std::vector<Token>& tokens, std::string_view source, const DialectHooks& hooks)
    : tokens_(tokens), source_(source), hooks_(hooks), hostOf_(tokens.size(), -1) {
  for (size_t i = 0; i < tokens.size(); i++) {
    const Token& t = tokens[i];
    if (t.kind != tkHostMarker) continue;
    int32_t found = -1;
    if (!t.value.empty())
      for (size_t h = 0; h < hostVars_.size(); h++)
        if (SameName(hostVars_[h].name, t.value)) found = static_cast<int32_t>(h);
    if (found < 0) {
      hostVars_.push_back(HostVar{t.value, {}});
      found = static_cast<int32_t>(hostVars_.size() - 1);
    }
    hostVars_[found].positions.push_back(t.pos);
    hostOf_[i] = found;
  }
}

DialectExpr SqlTranslator::Translate(size_t b, size_t e, bool variables,
                                     const std::vector<std::pair<size_t, size_t>>& omit,
                                     const std::vector<std::pair<size_t, std::string>>& replace) {
  // The end is clamped to the last token, the end token, so an end past the list is accepted.
  e = std::min(e, tokens_.size() - 1);
  TranslationRun run(tokens_, hooks_, hostOf_, b, e, variables, omit, replace);
  DialectExpr r = run.Run();
  // Only the latest translation's autoincrement columns are kept.
  autoIncrement_ = std::move(run.autoIncrement);
  r.text = std::string(SourceText(b, e));
  return r;
}

std::string_view SqlTranslator::SourceText(size_t b, size_t e) const {
  // An empty or inverted range gives empty text. Otherwise the text runs from the first token's
  // start to the last token's end, leaving out the gaps around it.
  if (b >= e || b >= tokens_.size()) return {};
  size_t from = static_cast<size_t>(tokens_[b].pos.offset);
  const Token& last = tokens_[e - 1];
  size_t to = static_cast<size_t>(last.pos.offset) + last.text.size();
  return source_.substr(from, to - from);
}

}  // namespace vdbsrv
