// Rows as INSERT statements in the server's dialect, for dumps: text
// quoted with quotes doubled, binary as X'..', numbers exact, NULL kept.
#pragma once

#include "Formatter.h"

namespace vdbsql {

class TInsertWriter : public TResultWriter {
 public:
  // Table: the qualified name as written in the statement.
  TInsertWriter(std::FILE* Out, std::string Table) : TResultWriter(Out, "null", true), FTable(std::move(Table)) {}

  void BeginResult(const std::vector<TResultColumn>& Columns) override;
  void Row(const std::vector<vcl::Variant>& Values) override;

 private:
  std::string FTable;
  std::string FPrefix;  // "insert into T (a, b) values ("
};

// Text as a quoted literal: quotes doubled.
void AppendQuoted(std::string& Out, std::string_view Text);

}  // namespace vdbsql
