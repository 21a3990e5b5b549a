// The fixed column layouts of the metadata answers, the server's domain
// numbers as logical types, and the catalog query behind each answer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver/dbxvdb.ObjectName.h"

namespace vdb {

// Kinds of metadata request; the numbers are the framework's.
enum TSQLMetaKindVDB : uint8_t {
  mkTables = 2,
  mkProcedures = 5,
  mkColumns = 9,
  mkProcedureParams = 10,
  mkIndices = 11,
};

// Where a layout column's values come from.
enum TSQLMetaSourceVDB : uint8_t {
  msRowCounter,  // RECNO: the number of rows delivered so far
  msNullText,    // the text "<NULL>"
  msQuery,       // the catalog query's column of the same number
  msDomain,      // the query's domain number as a logical type
  msPrecision,   // the declared width for strings and bytes, else 0
  msNone,        // nothing (not supported)
};

struct TSQLMetaColumnVDB {
  const char* Name;
  uint16_t LogType;
  uint32_t FixedLength;  // 0: ask the catalog cursor
  TSQLMetaSourceVDB Source;
};

// The catalog query of a request: the text and the values of its host
// variables, in order.
struct TSQLCatalogQueryVDB {
  std::string Text;
  std::vector<std::string> Values;
};

// The columns of Kind's answer; empty for an unknown kind.
const std::vector<TSQLMetaColumnVDB>& MetaLayout(uint8_t Kind);

// The column the name filter reads (owner.name for tables and procedures,
// the column, parameter or index name otherwise).
uint16_t MetaFilterColumn(uint8_t Kind);

// The query column holding the domain number for the precision rule.
constexpr uint16_t kMetaDomainColumn = 8;

// The logical type of a server domain number; 0 for any number outside 0-29.
uint16_t DomainLogType(int32_t Domain);

// The catalog query of Kind with Flags (the table kinds of a table request)
// and Name (the object of a column, parameter or index request, with or
// without owner). False for a kind that has none.
bool BuildCatalogQuery(uint8_t Kind, int32_t Flags, const TSQLObjectNameVDB& Name, TSQLCatalogQueryVDB& Query);

}  // namespace vdb
