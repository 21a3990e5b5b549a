// Values between the framework's buffers and the statement: parameter
// values read from and written to the framework's buffers, and the logical
// type of each result column.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/VdbBase.Unaligned.h"
#include "core/VdbBase.FieldDef.h"
#include "dbx/Types.h"
#include "driver/dbxvdb.Column.h"
#include "rtl/Variants.h"

namespace vdb {

// Days between 1 January of year 1 (day 1) and 30 December 1899 (day 0 of
// the framework's date-time).
constexpr int32_t kDateDelta = 693594;

// Reads a parameter value of LogType/SubType from Length bytes at Buffer.
// Answers 2 for a type it cannot take; raises for a value it cannot hold
// (a fraction above 999 milliseconds, an impossible date).
dbx::SQLResult ReadParamValue(uint16_t LogType, uint16_t SubType, uint32_t Length, const void* Buffer,
                              vcl::Variant& Value, TVantorFieldTypes& Type);
// How a parameter holds an output value.
TVantorFieldTypes ParamTypeOfValue(const vcl::Variant& Value);
// Writes a parameter value by Type into the Length bytes at Buffer; raises
// when it does not fit.
void WriteParamValue(TVantorFieldTypes Type, const vcl::Variant& Value, void* Buffer, int32_t Length);
// Logical type, subtype, length, precision and scale of a result column;
// false for a column type the interface cannot carry.
bool DescribeColumn(const TVantorFieldDef& Def, TSQLColumnVDB& Column);

}  // namespace vdb
