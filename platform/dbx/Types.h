// The driver interface's plain types: result codes, option numbers, logical
// types and subtypes, parameter kinds, and the trace callback with its
// record. The numbers are the interface's own; drivers and consumers built
// apart agree on them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dbx {

// Every interface method answers one of these 16-bit codes.
using SQLResult = uint16_t;

// Codes 0 to 255 belong to the interface, which has its own texts for them;
// from dbxDriverError on the driver holds the text (getErrorMessage).
constexpr SQLResult dbxSuccess = 0;
constexpr SQLResult dbxNotCreated = 1;       // an object could not be created
constexpr SQLResult dbxUnsupportedType = 2;  // a parameter or column type the call cannot take
constexpr SQLResult dbxNotSupported = 5;     // option or operation not supported
constexpr SQLResult dbxWrongType = 6;        // a typed getter asked of a column of another type
constexpr SQLResult dbxOutOfRange = 8;       // column or parameter number out of range
constexpr SQLResult dbxInvalidParam = 9;     // a null buffer or reference where one is needed
constexpr SQLResult dbxEOF = 10;             // no more rows
constexpr SQLResult dbxNoMoreResults = 100;  // no further result set
constexpr SQLResult dbxDriverError = 256;    // the driver's own error, text through getErrorMessage
constexpr SQLResult dbxMaxReserved = 255;    // highest code the interface reserves

// Options of ISQLDriver.
enum TSQLDriverOption : int32_t {
  doRestrict = 3,  // licence restriction flag the framework sets on every driver
};

// Options of ISQLConnection.
enum TSQLConnectionOption : int32_t {
  coAutoCommit = 0,        // Boolean
  coBlockingMode = 1,      // Boolean, read only
  coBlobSize = 2,          // 32-bit: blob size handed to new commands
  coTxnIsoLevel = 6,       // TTransIsolationLevel
  coNativeHandle = 7,      // the client library's connection handle (a pointer)
  coServerVersion = 8,     // text
  coCallBack = 9,          // TSQLCallbackEvent (a function address)
  coCallBackInfo = 12,     // 32-bit client data handed back in every trace record
  coTrimChar = 25,         // Boolean: trim trailing blanks of character data
  coQualifiedName = 26,    // zero-terminated text at the value's address
  coCatalogName = 27,      // text
  coSchemaName = 28,       // text
  coObjectName = 29,       // text
  coQuotedObjectName = 30, // text
};

// Transaction isolation levels of coTxnIsoLevel.
enum TTransIsolationLevel : int32_t {
  xilReadCommitted = 0,
  xilRepeatableRead = 1,
  xilDirtyRead = 2,
  xilCustom = 3,
};

// Options of ISQLCommand.
enum TSQLCommandOption : int32_t {
  eoBlobSize = 1,     // 32-bit
  eoStoredProc = 7,   // Boolean: the next prepare names a stored procedure
  eoPackageName = 10, // text
};

// Options of ISQLCursor (no driver supports any yet; the type keeps the
// signatures apart).
enum TSQLCursorOption : int32_t {
  uoBlobSize = 0,
};

// Options of ISQLMetaData.
enum TSQLMetaDataOption : int32_t {
  moCatalogName = 0,
  moSchemaName = 1,
  moDatabaseName = 2,
  moDatabaseVersion = 3,
  moTransactionIsoLevel = 4,
  moSupportsTransaction = 5,
  moObjectQuoteChar = 11,
  moProcSupportsCursor = 13,
  moProcSupportsCursors = 14,
  moSupportsTransactions = 15,
  moPackageName = 16,
};

// Object kinds of getObjectList.
enum TSQLObjectType : int32_t {
  otDatabase = 1,
  otDataType = 2,
  otTable = 3,
  otView = 4,
  otSynonym = 5,
  otProcedure = 6,
  otUser = 7,
  otRole = 8,
  otUDT = 9,
  otPackage = 10,
};

// Table kinds of getTables, as flags.
constexpr uint32_t tkTable = 1;
constexpr uint32_t tkView = 2;
constexpr uint32_t tkSystemTable = 4;

// Logical types of columns and parameters.
enum TLogicalType : uint16_t {
  ltUnknown = 0,
  ltZString = 1,    // zero-terminated string
  ltDate = 2,       // 32-bit day number since 1 January of year 1, plus one
  ltBlob = 3,
  ltBoolean = 4,
  ltInt16 = 5,
  ltInt32 = 6,
  ltFloat = 7,      // 64-bit float
  ltBcd = 8,
  ltBytes = 9,
  ltTime = 10,      // 32-bit milliseconds since midnight
  ltTimeStamp = 11,
  ltUInt16 = 12,
  ltUInt32 = 13,
  ltVarBytes = 15,
  ltInt64 = 18,
  ltUInt64 = 19,
  ltSQLTimeStamp = 24,  // TSQLTimeStampRec
  ltFmtBcd = 25,
};

// Subtypes of ltBlob.
enum TLogicalSubType : uint16_t {
  lstNone = 0,
  lstMemo = 22,
  lstBinary = 23,
};

// Kinds of a statement parameter (setParameter) and of a procedure
// parameter (getProcedureParams).
enum TSTMTParamType : int32_t {
  ptUnknown = 0,
  ptInput = 1,
  ptOutput = 2,
  ptInputOutput = 3,
  ptResult = 4,
};

// The date-time value of ltSQLTimeStamp.
struct TSQLTimeStampRec {
  int16_t Year;
  uint16_t Month;
  uint16_t Day;
  uint16_t Hour;
  uint16_t Minute;
  uint16_t Second;
  uint32_t Fractions;  // milliseconds
};
static_assert(sizeof(TSQLTimeStampRec) == 16, "time-stamp record layout");

// The trace callback: a call type and the address of a record; the result
// is ignored. It runs in the thread that made the traced call.
using TSQLCallbackEvent = int32_t (*)(int32_t CallType, void* CBInfo);

// Call type of a trace message; CBInfo points to a TSQLTraceDesc.
constexpr int32_t cbTrace = 27;

// Capacity of TSQLTraceDesc::Message, terminator included.
constexpr size_t kTraceMessageSize = 1024;

#pragma pack(push, 1)
// One trace message as the driver hands it to the callback.
struct TSQLTraceDesc {
  char Message[kTraceMessageSize];  // zero-terminated, at most 1023 characters
  int32_t Category;                 // always 0
  int32_t ClientData;               // the value of coCallBackInfo
  uint16_t TotalLength;             // always 0
};
#pragma pack(pop)
static_assert(sizeof(TSQLTraceDesc) == 1034, "trace record layout");
static_assert(offsetof(TSQLTraceDesc, Category) == 1024, "trace record layout");
static_assert(offsetof(TSQLTraceDesc, ClientData) == 1028, "trace record layout");
static_assert(offsetof(TSQLTraceDesc, TotalLength) == 1032, "trace record layout");

}  // namespace dbx
