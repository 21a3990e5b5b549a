// A command: SQL text or a stored procedure run on a connection.
#pragma once

#include "dbx/IInterface.h"
#include "dbx/Types.h"

namespace dbx {

class ISQLCursor;

// Methods in the interface's order. Parameter numbers count from 1.
class ISQLCommand : public IInterface {
 public:
  virtual SQLResult SetOption(TSQLCommandOption Option, intptr_t Value) noexcept = 0;
  virtual SQLResult GetOption(TSQLCommandOption Option, void* Value, int16_t MaxLength,
                              int16_t& Length) noexcept = 0;
  // Buffer holds Length bytes of a value of LogType; IsNullInd non-zero
  // makes the parameter NULL.
  virtual SQLResult setParameter(uint16_t ParamNumber, uint16_t ChildPos, TSTMTParamType ParamType,
                                 uint16_t LogType, uint16_t SubType, int32_t Precision, int32_t Scale,
                                 uint32_t Length, void* Buffer, int32_t IsNullInd) noexcept = 0;
  // Value holds Length bytes; IsBlank is set non-zero for NULL.
  virtual SQLResult getParameter(uint16_t ParamNumber, uint16_t ChildPos, void* Value, int32_t Length,
                                 int32_t& IsBlank) noexcept = 0;
  virtual SQLResult prepare(const char* SQL, uint16_t ParamCount) noexcept = 0;
  // Cursor is set (with one reference for the caller) when the statement
  // returns rows, cleared otherwise.
  virtual SQLResult execute(ISQLCursor*& Cursor) noexcept = 0;
  virtual SQLResult executeImmediate(const char* SQL, ISQLCursor*& Cursor) noexcept = 0;
  virtual SQLResult getNextCursor(ISQLCursor*& Cursor) noexcept = 0;
  virtual SQLResult getRowsAffected(uint32_t& Rows) noexcept = 0;
  virtual SQLResult close() noexcept = 0;
  virtual SQLResult getErrorMessage(char* Error) noexcept = 0;
  virtual SQLResult getErrorMessageLen(int16_t& ErrorLen) noexcept = 0;

 protected:
  ~ISQLCommand() = default;
};

}  // namespace dbx
