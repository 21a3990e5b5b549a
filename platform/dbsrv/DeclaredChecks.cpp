#include "dbsrv/DeclaredChecks.h"

#include "dbsrv/DialectLexer.h"
#include "dbsrv/Identifiers.h"
#include "dbsrv/TypeMap.h"

#include <cctype>
#include <vector>

namespace vdbsrv {

namespace {

bool Range(int16_t code, const char*& lo, const char*& hi) {
  switch (code) {
    case stInt: lo = "-2147483648", hi = "2147483647"; return true;
    case stSmallint: lo = "-32768", hi = "32767"; return true;
    case stTinyint: lo = "0", hi = "255"; return true;
    case stUnsInt: lo = "0", hi = "4294967295"; return true;
    case stUnsSmallint: lo = "0", hi = "65535"; return true;
    case stBit: lo = "0", hi = "1"; return true;
    default: return false;
  }
}

// Words that end a column's type and start its constraints.
bool StartsConstraint(const Token& t) {
  static constexpr const char* kWords[] = {"constraint", "primary", "not",        "null",      "unique", "check",
                                           "default",    "collate", "references", "generated", "as"};
  for (const char* w : kWords)
    if (t.Is(w)) return true;
  return false;
}

// One column definition of a CREATE TABLE or ADD COLUMN: its name and the
// tokens [typeBegin, typeEnd) of its declared type.
struct ColumnType {
  std::string name;
  size_t typeBegin = 0, typeEnd = 0;
  std::string declared;
};

// The column defined by tokens [b, e); false for a table constraint or a
// column without a declared type.
bool ParseColumn(const std::vector<Token>& t, size_t b, size_t e, ColumnType& col) {
  if (b >= e || (t[b].kind != tkWord && t[b].kind != tkQuotedName)) return false;
  // Table constraints name no column of their own.
  for (const char* w : {"constraint", "primary", "unique", "check", "foreign"})
    if (t[b].Is(w)) return false;
  col.name = t[b].kind == tkQuotedName ? t[b].value : std::string(t[b].text);
  size_t p = b + 1;
  int depth = 0;
  col.declared.clear();
  for (; p < e; ++p) {
    if (depth == 0 && t[p].kind == tkWord && StartsConstraint(t[p])) break;
    if (depth == 0 && t[p].kind != tkWord && !t[p].IsOp("(")) break;
    if (t[p].IsOp("(")) ++depth;
    if (t[p].IsOp(")")) --depth;
    col.declared += std::string(t[p].gap) + std::string(t[p].text);
  }
  col.typeBegin = b + 1;
  col.typeEnd = p;
  return !col.declared.empty();
}

// The range check of a column of an integer kind narrower than its store's
// (condition gives the column's value its kind for the comparison).
std::string RangeCheck(const std::string& name, const char* lo, const char* hi, const std::string& condition) {
  std::string column = QuoteIdentifier(name);
  return " CONSTRAINT " + QuoteIdentifier(std::string(kRangeCheckPrefix) + name) + " CHECK (" + condition + column +
         " BETWEEN " + lo + " AND " + hi + ")";
}

std::string RangeCheck(const std::string& name, int16_t code, const std::string& condition) {
  const char *lo = nullptr, *hi = nullptr;
  return Range(code, lo, hi) ? RangeCheck(name, lo, hi, condition) : std::string();
}

// The constraints SQLite needs to keep a column to its declared type.
std::string SqliteChecks(const ColumnType& col) {
  SqlType type = MapDeclaredType(col.declared);
  std::string column = QuoteIdentifier(col.name);
  if (type.code == stVarchar || type.code == stFixchar || type.code == stBinary)
    return " CONSTRAINT " + QuoteIdentifier(std::string(kWidthCheckPrefix) + col.name) + " CHECK (length(CAST(" +
           column + " AS BLOB)) <= " + std::to_string(type.length) + ")";
  return RangeCheck(col.name, type.code, "typeof(" + column + ") NOT IN ('integer', 'real') OR ");
}

// PostgreSQL's type for a server type; empty when the name is to stay as
// written (a type PostgreSQL knows by that name, or one the server does not).
std::string PostgresType(const SqlType& type) {
  switch (type.code) {
    case stInt: return "integer";
    case stSmallint: return "smallint";
    case stBigint: return "bigint";
    // The unsigned kinds and tinyint in the next wider kind, kept to their range by a check.
    case stTinyint:
    case stBit: return "smallint";
    case stUnsSmallint: return "integer";
    case stUnsInt: return "bigint";
    case stUnsBigint: return "numeric(20,0)";
    case stDouble: return "double precision";
    case stFloat: return "real";
    case stDecimal:
      return "numeric(" + std::to_string(type.length & 0xff) + "," + std::to_string(type.length >> 8) + ")";
    case stVarchar: return "varchar(" + std::to_string(type.length) + ")";
    case stFixchar: return "char(" + std::to_string(type.length) + ")";
    case stLongVarchar: return "text";
    case stBinary:
    case stLongBinary: return "bytea";
    case stDate: return "date";
    case stTime: return "time";
    case stTimestamp: return "timestamp";
    default: return {};
  }
}

// The constraints PostgreSQL needs beyond its own type: binary widths, and
// the ranges of the kinds it has no type of its own for.
std::string PostgresChecks(const ColumnType& col, const SqlType& type) {
  if (type.code == stBinary)
    return " CONSTRAINT " + QuoteIdentifier(std::string(kWidthCheckPrefix) + col.name) + " CHECK (octet_length(" +
           QuoteIdentifier(col.name) + ") <= " + std::to_string(type.length) + ")";
  if (type.code == stInt || type.code == stSmallint) return {};
  // numeric(20,0) holds negative values and more than 64 bits.
  if (type.code == stUnsBigint) return RangeCheck(col.name, "0", "18446744073709551615", "");
  return RangeCheck(col.name, type.code, "");
}

// Whether a declared type starting with word is one PostgreSQL does not
// know by that name, or knows as another type ("float" is its double). Its
// own names (serial, boolean, text, ...) stay as written.
bool OnlyTheServersName(std::string_view word) {
  for (const char* w : {"double", "long", "unsigned", "tinyint", "datetime", "bit", "binary", "varbinary", "blob", "float"})
    if (SameName(word, w)) return true;
  return false;
}

// An edit of the statement's text: the bytes [offset, offset + erase)
// replaced by text.
struct Edit {
  size_t offset, erase;
  std::string text;
};

size_t EndOf(const Token& t) { return static_cast<size_t>(t.pos.offset) + t.text.size(); }


// The edits fn answers for each column definition of a CREATE TABLE or
// ALTER TABLE ... ADD COLUMN, applied to sql; any other statement unchanged.
template <class Fn>
std::string EditColumns(const std::string& sql, Fn fn) {
  LexResult lex = LexSql(sql);
  if (!lex.ok) return sql;
  const auto& t = lex.tokens;
  size_t p = 0;
  std::vector<Edit> at;  // in increasing offset
  auto column = [&](size_t b, size_t e) {
    ColumnType col;
    if (e > b && ParseColumn(t, b, e, col)) fn(t, col, EndOf(t[e - 1]), at);
  };
  if (t[p].Is("create")) {
    ++p;
    if (t[p].Is("temp") || t[p].Is("temporary")) ++p;
    if (!t[p].Is("table")) return sql;
    ++p;
    if (t[p].Is("if") && t[p + 1].Is("not") && t[p + 2].Is("exists")) p += 3;
    if (t[p].kind == tkEnd) return sql;
    ++p;
    if (t[p].IsOp(".")) p += 2;
    if (!t[p].IsOp("(")) return sql;  // CREATE TABLE ... AS SELECT
    size_t start = ++p;
    int depth = 0;
    for (; t[p].kind != tkEnd; ++p) {
      if (t[p].IsOp("(")) ++depth;
      bool close = t[p].IsOp(")") && depth-- == 0;
      if (close || (depth == 0 && t[p].IsOp(","))) {
        column(start, p);
        start = p + 1;
        if (close) break;
      }
    }
  } else if (t[p].Is("alter") && t[p + 1].Is("table")) {
    p += 2;
    while (t[p].kind != tkEnd && !t[p].Is("add")) ++p;
    if (t[p].kind == tkEnd) return sql;
    ++p;
    if (t[p].Is("column")) ++p;
    size_t end = p;
    while (t[end].kind != tkEnd && !t[end].IsOp(";")) ++end;
    column(p, end);
  }
  if (at.empty()) return sql;
  std::string out;
  size_t from = 0;
  for (auto& e : at) {
    out.append(sql, from, e.offset - from);
    out += e.text;
    from = e.offset + e.erase;
  }
  out.append(sql, from, std::string::npos);
  return out;
}

}  // namespace

std::string PostgresTypeName(std::string_view declared) {
  size_t word = 0;
  while (word < declared.size() && std::isspace(static_cast<unsigned char>(declared[word]))) ++word;
  size_t end = word;
  while (end < declared.size() && (std::isalnum(static_cast<unsigned char>(declared[end])) || declared[end] == '_')) ++end;
  if (!OnlyTheServersName(declared.substr(word, end - word))) return {};
  return PostgresType(MapDeclaredType(declared));
}

bool PostgresRangedCast(std::string_view declared, std::string& before, std::string& after) {
  // (v - mid) / half, where mid is the middle of the range and half the
  // distance from it to the values that round out of it, is below 1 in
  // magnitude exactly for the values that round into it: numeric(n, n)
  // refuses the others with 22003, and the value comes back unchanged
  // (the factors are exact decimals). The value is computed once.
  struct Kind {
    int16_t code;
    const char *mid, *inverse, *half;
  };
  static constexpr Kind kKinds[] = {
      {stTinyint, "127.5", "0.0078125", "128"},
      {stBit, "0.5", "1", "1"},
      {stUnsSmallint, "32767.5", "0.000030517578125", "32768"},
      {stUnsInt, "2147483647.5", "0.0000000004656612873077392578125", "2147483648"},
      {stUnsBigint, "9223372036854775807.5", "0.000000000000000000108420217248550443400745280086994171142578125",
       "9223372036854775808"},
  };
  const SqlType type = MapDeclaredType(declared);
  for (const Kind& k : kKinds) {
    if (k.code != type.code) continue;
    before = "CAST(CAST((";
    after = std::string(" - ") + k.mid + ") * " + k.inverse + " AS numeric(200,200)) * " + k.half + " + " + k.mid +
            " AS " + PostgresType(type) + ")";
    return true;
  }
  return false;
}

bool SqliteRangedCast(std::string_view declared, std::string& before, std::string& after) {
  const SqlType type = MapDeclaredType(declared);
  const char *lo = nullptr, *hi = nullptr;
  if (type.code == stUnsBigint) {
    lo = "0", hi = "9223372036854775807";  // the rest of its range is beyond SQLite's integers
  } else if (type.code == stInt || type.code == stSmallint || !Range(type.code, lo, hi)) {
    return false;
  }
  before = "vdb_in_range(";
  after = std::string(", ") + lo + ", " + hi + ")";
  return true;
}

std::string PostgresHoldingType(const SqlType& type) {
  switch (type.code) {
    case stVarchar:
    case stFixchar:
    case stLongVarchar:
    case stString: return "text";
    case stInt:
    case stSmallint:
    case stTinyint:
    case stBigint:
    case stUnsSmallint:
    case stUnsInt:
    case stBit: return "bigint";
    case stUnsBigint:
    case stDecimal: return "numeric";
    case stFloat: return "double precision";
    default: return PostgresType(type);  // the type itself holds every value
  }
}

std::string WithDeclaredChecks(const std::string& sql) {
  return EditColumns(sql, [](const std::vector<Token>&, const ColumnType& col, size_t end, std::vector<Edit>& at) {
    std::string checks = SqliteChecks(col);
    if (!checks.empty()) at.push_back({end, 0, std::move(checks)});
  });
}

std::string WithPostgresTypes(const std::string& sql) {
  return EditColumns(sql, [](const std::vector<Token>& t, const ColumnType& col, size_t end, std::vector<Edit>& at) {
    if (!OnlyTheServersName(t[col.typeBegin].text)) return;
    SqlType type = MapDeclaredType(col.declared);
    std::string name = PostgresType(type);
    if (!name.empty()) {
      size_t from = t[col.typeBegin].pos.offset;
      at.push_back({from, EndOf(t[col.typeEnd - 1]) - from, std::move(name)});
    }
    std::string checks = PostgresChecks(col, type);
    if (!checks.empty()) at.push_back({end, 0, std::move(checks)});
  });
}

}  // namespace vdbsrv
