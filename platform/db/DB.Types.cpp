/*
 * Maps each TFieldType to its display name through a table indexed by ordinal.
 */
#include "db/DB.Types.h"

#include <iterator>

namespace vcl {

const char* FieldTypeName(TFieldType Type) {
  static constexpr const char* Names[] = {
      "Unknown",   "String",   "SmallInt", "Integer",  "Word",      "Boolean",   "Float",     "Currency",
      "BCD",       "Date",     "Time",     "DateTime", "Bytes",     "VarBytes",  "AutoInc",   "Blob",
      "Memo",      "Graphic",  "FmtMemo",  "ParadoxOle", "dBaseOle", "TypedBinary", "Cursor", "FixedChar",
      "WideString", "LargeInt", "ADT",     "Array",    "Reference", "DataSet",   "OraBlob",   "OraClob",
      "Variant",   "Interface", "IDispatch", "Guid",   "TimeStamp", "FMTBcd",
  };
  // The table length is tied to the enum, so a field type added without a name fails to compile.
  static_assert(std::size(Names) == ftFMTBcd + 1);
  // Any ordinal past ftFMTBcd yields "Unknown" instead of reading past the table.
  return Type <= ftFMTBcd ? Names[Type] : "Unknown";
}

}  // namespace vcl
