/*
 * Reads a SELECT from its tokens into a SelectShape: the select-list items with aliases trimmed,
 * the FROM tables, whether a star is selected, and whether the query reads one plain table with no
 * DISTINCT, aggregate, window, join, derived table, grouping or set operation. SpanText maps a
 * token range back to source text. TableColumnType asks SQLite for a column's declared type, and
 * SelectLookups uses it with the shape to type the expression columns.
 */
#include "dbsrv/SelectShape.h"

#include "dbsrv/DialectTranslator.h"
#include "dbsrv/ProcCatalog.h"

#include <sqlite3.h>

namespace vdbsrv {

namespace {

bool IsAggregate(const Token& t) {
  static constexpr const char* kNames[] = {"count", "sum", "avg", "min", "max", "total", "group_concat"};
  for (const char* n : kNames)
    if (t.Is(n)) return true;
  return false;
}

std::string_view NameOf(const Token& t) { return t.kind == tkQuotedName ? std::string_view(t.value) : t.text; }

bool IsNameToken(const Token& t) { return t.kind == tkQuotedName || (t.kind == tkWord && !IsSqlKeyword(t.text)); }

}  // namespace

// The loops stop only at a tkEnd token, and t[1] is read after SELECT, so the list is expected to
// end with one.
SelectShape ReadShape(const std::vector<Token>& t) {
  SelectShape s;
  if (t.empty() || !t[0].Is("select")) return s;
  s.select = true;
  size_t p = 1;
  if (t[p].Is("distinct")) s.single = false;
  if (t[p].Is("distinct") || t[p].Is("all")) ++p;
  s.listBegin = p;
  int depth = 0;
  size_t itemStart = p;
  auto closeItem = [&](size_t end) {
    size_t b = itemStart, e = end;
    // Drops a trailing alias: "a + b AS total" and "a + b total" both become "a + b", and
    // "count(*) n" becomes "count(*)". "t.col" and a lone "col" stay whole.
    if (e > b + 2 && t[e - 2].Is("as"))
      e -= 2;
    else if (e > b + 1 && IsNameToken(t[e - 1]) && !t[e - 2].IsOp(".") &&
             (t[e - 2].kind != tkOperator || t[e - 2].IsOp(")")))
      e -= 1;
    // A star is "*" alone, or three tokens ending in "*" such as "t.*".
    if (e == b + 1 && t[b].IsOp("*")) s.star = true;
    if (e == b + 3 && t[b + 2].IsOp("*")) s.star = true;
    s.items.emplace_back(b, e);
  };
  for (; t[p].kind != tkEnd; ++p) {
    const Token& k = t[p];
    if (k.IsOp("("))
      ++depth;
    else if (k.IsOp(")"))
      --depth;
    if (depth == 0 && k.IsOp(",")) {
      closeItem(p);
      itemStart = p + 1;
    }
    // Aggregates and OVER clear single at any depth.
    if (IsAggregate(k) && t[p + 1].IsOp("(")) s.single = false;
    if (k.Is("over")) s.single = false;
    if (depth == 0 && k.Is("from")) break;
  }
  s.listEnd = p;
  if (p > itemStart) closeItem(p);
  if (!t[p].Is("from")) {
    s.single = false;
    return s;
  }
  ++p;
  bool expectTable = true;
  for (; t[p].kind != tkEnd; ++p) {
    const Token& k = t[p];
    if (k.IsOp("(")) {
      ++depth;
      // A parenthesis where a table is expected opens a derived table.
      if (depth == 1 && expectTable) s.single = false;
    } else if (k.IsOp(")")) {
      --depth;
    }
    if (depth != 0) continue;
    if (k.Is("where") || k.Is("order") || k.Is("limit") || k.Is("group") || k.Is("having") || k.Is("window") ||
        k.Is("union") || k.Is("intersect") || k.Is("except") || k.IsOp(";"))
      break;
    if (k.IsOp(",") || k.Is("join")) {
      s.single = false;
      expectTable = true;
      continue;
    }
    if (k.Is("on") || k.Is("using")) expectTable = false;
    if (expectTable && IsNameToken(k)) {
      SelectShape::From f;
      f.table = std::string(NameOf(k));
      size_t q = p + 1;
      // Only the table part of schema.table is kept; IsNameToken stops a keyword such as WHERE
      // from being taken as an alias.
      if (t[q].IsOp(".") && IsNameToken(t[q + 1])) {  // schema.table
        f.table = std::string(NameOf(t[q + 1]));
        q += 2;
      }
      if (t[q].Is("as")) ++q;
      if (IsNameToken(t[q])) {
        f.alias = std::string(NameOf(t[q]));
        ++q;
      }
      s.from.push_back(std::move(f));
      p = q - 1;
      expectTable = false;
    }
  }
  for (; t[p].kind != tkEnd; ++p) {
    if (t[p].IsOp("("))
      ++depth;
    else if (t[p].IsOp(")"))
      --depth;
    else if (depth == 0 && (t[p].Is("group") || t[p].Is("having") || t[p].Is("union") || t[p].Is("intersect") ||
                            t[p].Is("except") || t[p].Is("window")))
      s.single = false;
  }
  if (s.from.size() != 1) s.single = false;
  return s;
}

std::string_view SpanText(std::string_view text, const std::vector<Token>& t, size_t b, size_t e) {
  if (b >= e) return {};
  size_t from = static_cast<size_t>(t[b].pos.offset);
  // Returns an empty view when the range is empty or falls outside text.
  size_t to = static_cast<size_t>(t[e - 1].pos.offset) + t[e - 1].text.size();
  return to <= text.size() && from <= to ? text.substr(from, to - from) : std::string_view();
}

bool TableColumnType(sqlite3* db, const std::string& table, std::string_view column, SqlType& type) {
  const char* decl = nullptr;
  const char* coll = nullptr;
  int notNull = 0, pk = 0, autoinc = 0;
  std::string col(column);
  if (sqlite3_table_column_metadata(db, nullptr, table.c_str(), col.c_str(), &decl, &coll, &notNull, &pk, &autoinc) !=
      SQLITE_OK)
    return false;
  type = MapDeclaredType(decl ? decl : "");
  // An INTEGER PRIMARY KEY column is the rowid and is never null; the type must be exactly
  // INTEGER, in any letter case.
  type.nullable = !notNull && !(pk && decl && sqlite3_stricmp(decl, "integer") == 0);
  return true;
}
ExpressionLookups SelectLookups(sqlite3* db, const SelectShape& shape) {
  ExpressionLookups lookups;
  // The lambda captures shape by reference. A qualifier must match a FROM table's alias or name,
  // and the first matching table that has the column answers.
  lookups.columns = [db, &shape](std::string_view qualifier, std::string_view name, SqlType& type) {
    for (const auto& f : shape.from) {
      if (!qualifier.empty() && !SameName(qualifier, f.alias) && !SameName(qualifier, f.table)) continue;
      if (TableColumnType(db, f.table, name, type)) return true;
    }
    return false;
  };
  lookups.functions = [db](std::string_view name, SqlType& type) {
    std::string declared;
    if (!FunctionReturnType(db, name, declared)) return false;
    type = MapDeclaredType(declared);
    return true;
  };
  return lookups;
}

}  // namespace vdbsrv
