// Texts of browse mode: what a grid cell shows of a field, and how the
// \browse argument reads.
#pragma once

#include <cstdint>
#include <string>

namespace vcl {
class TField;
}

namespace vdbsql {

// Appends what a cell shows of Field in the active record to Out: NullText
// for NULL, a long value as its length, dates and numbers as the printers
// write them (Decimals: a decimal column's scale, 0 when none).
void AppendCellText(std::string& Out, vcl::TField& Field, const std::string& NullText, int32_t Decimals);

// Whether a field's values line up on the right.
bool IsNumericField(const vcl::TField& Field);

// Whether a query reads exactly one table: a single SELECT whose FROM names
// one table, without joins, grouping, DISTINCT or set operations. Only
// such a query's rows map one to one onto rows a cursor can change.
bool ReadsOneTable(const std::string& SQL);

// Cuts "MASTER ;; DETAIL" at the first ";;" outside quotes; Detail is
// empty when there is none. Both are trimmed.
void SplitMasterDetail(const std::string& Text, std::string& Master, std::string& Detail);

}  // namespace vdbsql
