// The frame's exception and its message table.
#pragma once

#include <cstdint>
#include <string>

#include "rtl/System.h"

namespace vdb {

// The frame's exception: a message and the server's error code (0 for
// errors the frame detects itself).
class EVantorException : public vcl::Exception {
 public:
  // The third argument exists for callers that pass one; it is not kept.
  EVantorException(const std::string& Msg, int32_t AErrorCode, int32_t Unused = 0)
      : vcl::Exception(Msg), FErrorCode(AErrorCode) {
    (void)Unused;
  }
  // Each frame class reports its own name through ClassName, so the runtime sees this type rather
  // than the base exception.
  std::string ClassName() const override { return "EVantorException"; }
  // Is 0 when the frame raised the error itself: the statement throws VDB_ERR_SESS_NIL with code
  // 0, and RaiseLastError is passed 0 for the "not prepared" checks. Otherwise it is the server's
  // code.
  int32_t ErrorCode() const { return FErrorCode; }

 private:
  // Only the constructor sets it; there is no setter, so the code stays fixed for the exception's
  // life.
  int32_t FErrorCode;  // server or frame error code
};

// Message table of the frame.
inline constexpr char VDB_ERR_LIB_PATH_NOT_FOUND[] = "Could not find database library path";
inline constexpr char VDB_ERR_LIB_LOAD_FAILED[] = "Could not load the Database Interface library";
inline constexpr char VDB_ERR_LIB_INIT_FAILED[] = "Unable to initialize database interface";
inline constexpr char VDB_ERR_LIB_WRONG[] =
    "Function not supported by this version of the Database Interface library";
// TVantorSQL::Session and NeedSession throw this text with code 0 when the statement has no
// session linked.
inline constexpr char VDB_ERR_SESS_NIL[] = "The session property is not linked to a session";
inline constexpr char VDB_ERR_SESS_TRANS_ACTIVE[] = "A user transaction is already in progress";
inline constexpr char VDB_ERR_SESS_CONNECTED[] = "Cannot perform this operation while connected to a database";
inline constexpr char VDB_ERR_SESS_INVALID_HANDLE[] = "Invalid database handle";
// ExecutePrepared raises this text as it stands when no executed statement has been prepared.
inline constexpr char VDB_ERR_STMT_NOT_PREPARED[] = "The statement is not prepared";
inline constexpr char VDB_ERR_CURS_NOT_QUERY[] = "The statement doesn't return a result-set";
inline constexpr char VDB_ERR_CURS_IS_QUERY[] = "The statement returns a result-set";
inline constexpr char VDB_ERR_CURS_BI_NOT_SUPP[] = "Bidirectional cursors not supported";
// OpenPrepared, OpenReadPrepared and OpenWritePrepared raise this when no cursor is prepared,
// before they close anything.
inline constexpr char VDB_ERR_CURS_NOT_PREPARED[] = "The cursor is not prepared";
inline constexpr char VDB_ERR_CURS_NOT_OPENED[] = "The cursor is not opened";
inline constexpr char VDB_ERR_CURS_READ_ONLY[] = "The cursor is read-only";
inline constexpr char VDB_ERR_CURS_MISSING_ROWID[] = "Cursor is missing rowid";
inline constexpr char VDB_ERR_FIELD_NOT_FOUND[] = "Field \"%s\" not found";
// A message that holds %s is a template with a single placeholder. The caller fills it through
// vcl::Format, as GetOutVar does with this one and the text of the index it could not find.
inline constexpr char VDB_ERR_PARAM_NOT_FOUND[] = "Host variable \"%s\" not found";
// The header of the blob manager says BlobByName raises this text for a column name that has no
// stream.
inline constexpr char VDB_ERR_BLOB_REQUIRED[] = "Field \"%s\" is not a blob";
// Some templates put the name in single quotes and others in double quotes, so the messages that
// reach the user differ in quoting.
inline constexpr char VDB_ERR_FIELD_UNKNOWN_TYPE[] = "Field '%s' is of unknown type";
inline constexpr char VDB_ERR_PARAM_DATA_DAMAGED[] = "Damaged parameter data";
inline constexpr char VDB_ERR_PARAM_SIZE_REQUIRED[] = "The value of parameter '%s' needs its size";
inline constexpr char VDB_ERR_PARAM_DATA_SHORT[] = "The value of parameter '%s' is too short";
inline constexpr char VDB_ERR_PARAM_TOO_LARGE[] = "The value of parameter '%s' is too large";
inline constexpr char VDB_ERR_BLOB_STREAM_INVALID[] = "Not a valid stream parameter";
inline constexpr char VDB_ERR_BLOB_PICTURE_INVALID[] = "Not a valid picture parameter";
// The dataset engine's messages.
inline constexpr char VDB_ERR_DS_NO_SQL[] = "No SQL statement available";
inline constexpr char VDB_ERR_DS_OPEN_OR_PREPARED[] = "Cannot perform this operation on an open or prepared dataset";
inline constexpr char VDB_ERR_DS_PROC_COMPLETED[] = "The Stored Procedure has completed";
inline constexpr char VDB_ERR_DS_NO_PARAM_VALUE[] = "No value for parameter '%s'";
inline constexpr char VDB_ERR_DS_FILTER_BLOB[] = "Cannot access field '%s' in a filter";
inline constexpr char VDB_ERR_DS_NO_PROC_NAME[] = "Empty or missing Stored Procedure name";
inline constexpr char VDB_ERR_DS_NO_PARAM_TYPE[] = "No parameter type for parameter '%s'";
inline constexpr char VDB_ERR_DS_TOO_MANY_RESULTS[] = "Too many Stored Function result parameters";
inline constexpr char VDB_ERR_DS_NO_INDEX[] = "Missing or unsupported ORDER BY clause to build index";
inline constexpr char VDB_ERR_DS_STORED_PROC[] = "Cannot perform this operation on a Stored Procedure";
inline constexpr char VDB_ERR_DS_BAD_PROC_NAME[] = "Invalid stored procedure name '%s'";
inline constexpr char VDB_ERR_DS_BAD_PARAM_NAME[] = "Invalid stored procedure parameter name '%s'";
inline constexpr char VDB_ERR_DS_RECORD_CHANGED[] = "Couldn't perform the edit because another user changed the record";
// These two are display words for boolean values, not error messages, though they are kept in the
// same table.
inline constexpr char VDB_TXT_FALSE[] = "False";
inline constexpr char VDB_TXT_TRUE[] = "True";

}  // namespace vdb
