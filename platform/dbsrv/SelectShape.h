// The shape of a SELECT read from its tokens: the select-list items, the
// tables it reads, and whether a cursor over it can change one table; and
// what the types of its expression columns depend on.
#pragma once

#include "dbsrv/DialectLexer.h"
#include "dbsrv/TypeMap.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;

namespace vdbsrv {

// The shape of a SELECT read from its tokens at nesting depth 0.
struct SelectShape {
  bool select = false;                           // starts with SELECT
  size_t selectToken = 0;                        // index of SELECT
  size_t listBegin = 0, listEnd = 0;             // the select list
  std::vector<std::pair<size_t, size_t>> items;  // select-list items, aliases removed
  bool star = false;                             // an item is * or t.*
  struct From {
    std::string table, alias;
  };
  std::vector<From> from;  // tables of the FROM clause
  bool single = true;      // one plain table, no grouping, no set operation
};

// Reads the shape at nesting depth 0; select is false for other statements.
SelectShape ReadShape(const std::vector<Token>& t);

// The source text of tokens [b, e) of text.
std::string_view SpanText(std::string_view text, const std::vector<Token>& t, size_t b, size_t e);

// The declared type of a table's column (nullability included); false when
// there is no such column.
bool TableColumnType(sqlite3* db, const std::string& table, std::string_view column, SqlType& type);

// Column and stored-function lookups for the expressions of a select of that
// shape on db. Both must outlive the answer.
ExpressionLookups SelectLookups(sqlite3* db, const SelectShape& shape);

}  // namespace vdbsrv
