/*
 * Turns each result row into one complete INSERT statement line. BeginResult builds the fixed
 * "insert into T (cols) values (" prefix once per result. Row appends every value, rendered
 * according to its column's type, and writes the finished line.
 */
#include "InsertWriter.h"

#include "SchemaText.h"
#include "ValueText.h"

namespace vdbsql {

// Each single quote is doubled: O'Brien becomes 'O''Brien'.
void AppendQuoted(std::string& Out, std::string_view Text) {
  Out += '\'';
  for (char C : Text) {
    if (C == '\'') Out += '\'';
    Out += C;
  }
  Out += '\'';
}

void TInsertWriter::BeginResult(const std::vector<TResultColumn>& Columns) {
  TResultWriter::BeginResult(Columns);
  FPrefix = "insert into " + FTable + " (";
  for (size_t I = 0; I < Columns.size(); ++I)
    FPrefix += (I > 0 ? ", " : "") + TSchemaText::Identifier(Columns[I].Name);
  FPrefix += ") values (";
}

void TInsertWriter::Row(const std::vector<vcl::Variant>& Values) {
  ++FRowCount;
  FLine = FPrefix;
  for (size_t I = 0; I < Values.size(); ++I) {
    if (I > 0) FLine += ", ";
    const vcl::Variant& V = Values[I];
    // Both Null and Empty variants print as unquoted null.
    if (vcl::VarIsNull(V) || vcl::VarIsEmpty(V)) {
      FLine += "null";
      continue;
    }
    const vdb::TVantorFieldTypes Type = FColumns[I].Type;
    if (IsBinaryType(Type)) {
      // X'..' with the hex digits HexText writes after its "0x".
      FLine += "X'";
      FLine += HexText(BytesOf(V)).substr(2);
      FLine += '\'';
      continue;
    }
    FCell.clear();
    AppendPlainText(FCell, V, Type, FColumns[I].Decimals);
    // Numeric and boolean text goes in bare; every other type is quoted.
    if (IsNumericType(Type) || Type == vdb::vtBoolean) FLine += FCell;
    else AppendQuoted(FLine, FCell);
  }
  FLine += ");\n";
  Write(FLine);
}

}  // namespace vdbsql
