#include "dbsrv/DeclaredChecks.h"

#include "dbsrv/DialectLexer.h"
#include "dbsrv/Identifiers.h"
#include "dbsrv/TypeMap.h"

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

// The constraints for the column definition tokens [b, e); empty when its
// type does not limit its values.
std::string ChecksFor(const std::vector<Token>& t, size_t b, size_t e) {
  if (b >= e || (t[b].kind != tkWord && t[b].kind != tkQuotedName)) return {};
  // Table constraints name no column of their own.
  for (const char* w : {"constraint", "primary", "unique", "check", "foreign"})
    if (t[b].Is(w)) return {};
  std::string name = t[b].kind == tkQuotedName ? t[b].value : std::string(t[b].text);
  std::string declared;
  size_t p = b + 1;
  int depth = 0;
  for (; p < e; ++p) {
    if (depth == 0 && t[p].kind == tkWord && StartsConstraint(t[p])) break;
    if (depth == 0 && t[p].kind != tkWord && !t[p].IsOp("(")) break;
    if (t[p].IsOp("(")) ++depth;
    if (t[p].IsOp(")")) --depth;
    declared += std::string(t[p].gap) + std::string(t[p].text);
  }
  if (declared.empty()) return {};
  SqlType type = MapDeclaredType(declared);
  std::string column = QuoteIdentifier(name);
  const char *lo = nullptr, *hi = nullptr;
  if (type.code == stVarchar || type.code == stFixchar || type.code == stBinary)
    return " CONSTRAINT " + QuoteIdentifier(std::string(kWidthCheckPrefix) + name) + " CHECK (length(CAST(" + column +
           " AS BLOB)) <= " + std::to_string(type.length) + ")";
  if (Range(type.code, lo, hi))
    return " CONSTRAINT " + QuoteIdentifier(std::string(kRangeCheckPrefix) + name) + " CHECK (typeof(" + column +
           ") NOT IN ('integer', 'real') OR " + column + " BETWEEN " + lo + " AND " + hi + ")";
  return {};
}

size_t EndOf(const Token& t) { return static_cast<size_t>(t.pos.offset) + t.text.size(); }

}  // namespace

std::string WithDeclaredChecks(const std::string& sql) {
  LexResult lex = LexSql(sql);
  if (!lex.ok) return sql;
  const auto& t = lex.tokens;
  size_t p = 0;
  // Insertions: (offset, text), in increasing offset.
  std::vector<std::pair<size_t, std::string>> at;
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
        std::string checks = ChecksFor(t, start, p);
        if (!checks.empty() && p > start) at.emplace_back(EndOf(t[p - 1]), std::move(checks));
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
    std::string checks = ChecksFor(t, p, end);
    if (!checks.empty() && end > p) at.emplace_back(EndOf(t[end - 1]), std::move(checks));
  }
  if (at.empty()) return sql;
  std::string out;
  size_t from = 0;
  for (auto& [offset, text] : at) {
    out.append(sql, from, offset - from);
    out += text;
    from = offset;
  }
  out.append(sql, from, std::string::npos);
  return out;
}

}  // namespace vdbsrv
