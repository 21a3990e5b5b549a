// The DDL of what the catalog holds, in the server's dialect, read back
// from the catalog views: tables with their columns, defaults and primary
// key, their indexes, and views.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vdbsql {

class TQueryRunner;

// An object of the catalog: its owner and name.
using TObjectName = std::pair<std::string, std::string>;

class TSchemaText {
 public:
  explicit TSchemaText(TQueryRunner& Runner) : FRunner(Runner) {}

  // The users' base tables (System: the engine's own instead), by owner and name.
  bool Tables(bool System, std::vector<TObjectName>& Out);
  // The users' views, by owner and name.
  bool Views(std::vector<TObjectName>& Out);
  // Finds a table or view by "[OWNER.]NAME" (case-insensitive, owner any
  // when not given); false with Error set when there is none or more than one.
  bool Find(const std::string& Text, TObjectName& Object, bool& IsView, std::string& Error);
  // "create table ...;" with the columns in order, then (WithIndexes) its indexes.
  bool TableDDL(const TObjectName& Table, std::string& Out, bool WithIndexes = true);
  // "create [unique] index ...;" a line each.
  bool IndexDDL(const TObjectName& Table, std::string& Out);
  // "create view ...;" as it was given.
  bool ViewDDL(const TObjectName& View, std::string& Out);

  // Name as written in a statement: as it is when it is a plain word,
  // otherwise in double quotes.
  static std::string Identifier(const std::string& Name);

 private:
  struct TIndex {
    std::string Name;
    std::string Kind;     // U: a unique constraint, Y: a unique index, N: an index
    std::string Columns;  // "a, b desc"
  };
  bool ReadIndexes(const TObjectName& Table, std::vector<TIndex>& Out);
  // The indexes but the unique constraints (which the table's DDL holds).
  static void WriteIndexes(const TObjectName& Table, const std::vector<TIndex>& Indexes, std::string& Out);

  TQueryRunner& FRunner;
};

}  // namespace vdbsql
