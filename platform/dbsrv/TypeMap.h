// The server's type of a result column or variable: its type code, length
// and nullability, decided from a declared type or from what an expression is.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace vdbsrv {

struct Token;

// Type codes as the client library publishes them (bit 0 is left to nullability).
enum SqlTypeCode : int16_t {
  stDate = 384,
  stTime = 388,
  stTimestampStruct = 390,
  stTimestamp = 392,
  stVarchar = 448,
  stFixchar = 452,
  stLongVarchar = 456,
  stString = 460,
  stDouble = 480,
  stFloat = 482,
  stDecimal = 484,
  stInt = 496,
  stSmallint = 500,
  stBinary = 524,
  stLongBinary = 528,
  stVariable = 600,
  stTinyint = 604,
  stBigint = 608,
  stUnsInt = 612,
  stUnsSmallint = 616,
  stUnsBigint = 620,
  stBit = 624,
};

struct SqlType {
  int16_t code = stVarchar;  // SqlTypeCode, nullable bit clear
  uint16_t length = 0;       // declared length; decimal: precision low byte, scale high byte
  bool nullable = true;
};

// Length given to long values and to text whose width nothing bounds.
inline constexpr uint16_t kLongLength = 32767;
// Procedure result sets describe text wider than this as long text.
inline constexpr uint16_t kExpressionTextLength = 8192;
// Bytes the text of any integer or double takes ("-1.23456789012345e-308").
inline constexpr uint16_t kNumberTextLength = 24;

// The type of a declared column or variable type ("varchar(40)", "long binary",
// "unsigned int", "numeric(10,2)"). Unknown names fall back on SQLite's
// affinity rules; an empty declaration is a long varchar.
SqlType MapDeclaredType(std::string_view declared);

// A type every value of a and of b fits: the wider integer, a decimal with
// the larger whole and fraction parts, double for mixed exact and floating
// numbers, text as wide as the wider text form, long text when nothing bounds
// it. A NULL literal's type (code 0) adds nothing.
SqlType UnionType(const SqlType& a, const SqlType& b);

// Answers the type of column Name (Qualifier may be empty) of the tables a
// statement reads, or false when no such column is known.
using ColumnTypeLookup = std::function<bool(std::string_view qualifier, std::string_view name, SqlType& type)>;

// Answers the type of the value bound to parameter ?Number (a server
// variable's declared type), or false when it is not known before execution.
using ParameterTypeLookup = std::function<bool(long number, SqlType& type)>;

// Answers the declared return type of a stored function, or false.
using FunctionTypeLookup = std::function<bool(std::string_view name, SqlType& type)>;

// What an expression's type may depend on besides its text; each may be empty.
struct ExpressionLookups {
  ColumnTypeLookup columns;
  ParameterTypeLookup parameters;
  FunctionTypeLookup functions;
};

// The type of the expression tokens [B, E) of a select list, decided from its
// form so that every value it can take fits: literals by their range,
// parameters, column references, functions, operators (decimals keep a
// scale: + and - the larger one, * the sum; / gives a double), CASE and
// coalesce as the union of their branches, and CAST. Text that nothing
// bounds is long text.
SqlType ExpressionType(const std::vector<Token>& tokens, size_t b, size_t e, const ExpressionLookups& lookups);

}  // namespace vdbsrv
