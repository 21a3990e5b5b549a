// The frame's small shared types: the database-independent column types, the
// search options, picture formats and key roles, and the parameter values
// of an open or execute.
#pragma once

#include <cstdint>
#include <vector>

#include "rtl/System.h"
#include "rtl/Variants.h"

namespace vdb {

// The database-independent type of a result column or host variable.
// vtMemo and vtBlob are the blob types: their values live in blob streams,
// not in the row.
enum TVantorFieldTypes : uint8_t {
  vtUnknown,   // not supported by the frame
  vtString,    // zero-terminated characters; the size counts the terminator
  vtInteger,   // signed 32-bit
  vtInt64,     // signed 64-bit
  vtFloat,     // floating point
  vtCurrency,  // money
  vtDate,      // date without time
  vtTime,      // time of day
  vtDateTime,  // date and time
  vtBoolean,   // truth value
  vtBinary,    // 16-bit length followed by the bytes; the size counts the length
  vtMemo,      // long character data
  vtBlob,      // long binary data
};

// Options of the dataset engine's searches.
enum TVantorLocateOption : uint8_t {
  vloCaseInsensitive,  // compare strings without regard to case
  vloPartialKey,       // accept a match on the leading part of a string
};
using TVantorLocateOptions = vcl::Set<TVantorLocateOption>;

// Picture format written to or read from a blob column.
enum TVantorGraphicType : uint8_t { gtBitmap, gtMetafile, gtIcon };

// Role of a result column. Hidden key columns are fetched by the statement
// for its own use; clearing a row leaves them alone.
enum TVantorKeyIndicator : uint8_t { kiRegularField, kiKeyField, kiHiddenKeyField };

// Parameter values of an open or execute: one Variant per host variable,
// or all of them in one Variant array as the only element.
using TVantorValues = std::vector<vcl::Variant>;

}  // namespace vdb
