// A driver command: SQL text run for the framework over one TAsaSQL
// statement of its connection's session, with typed parameters, output
// values, affected rows and the cursors of its result sets.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "asa/VdbAsa.h"
#include "dbx/ISQLCommand.h"
#include "dbx/TInterfacedObject.h"
#include "dbx/TRef.h"
#include "driver/dbxvdb.Column.h"
#include "driver/dbxvdb.Errors.h"
#include "driver/dbxvdb.Items.h"
#include "driver/dbxvdb.Param.h"

namespace vdb {

class TSQLConnectionVDB;
class TSQLCursorVDB;

class TSQLCommandVDB final : public dbx::TInterfacedObject<dbx::ISQLCommand> {
 public:
  // The command keeps its connection (and so the session its statement
  // runs on) alive.
  explicit TSQLCommandVDB(TSQLConnectionVDB* AConnection);
  ~TSQLCommandVDB() override;

  dbx::SQLResult SetOption(dbx::TSQLCommandOption Option, intptr_t Value) noexcept override;
  dbx::SQLResult GetOption(dbx::TSQLCommandOption Option, void* Value, int16_t MaxLength,
                           int16_t& Length) noexcept override;
  dbx::SQLResult setParameter(uint16_t ParamNumber, uint16_t ChildPos, dbx::TSTMTParamType ParamType,
                              uint16_t LogType, uint16_t SubType, int32_t Precision, int32_t Scale, uint32_t Length,
                              void* Buffer, int32_t IsNullInd) noexcept override;
  dbx::SQLResult getParameter(uint16_t ParamNumber, uint16_t ChildPos, void* Value, int32_t Length,
                              int32_t& IsBlank) noexcept override;
  dbx::SQLResult prepare(const char* SQL, uint16_t ParamCount) noexcept override;
  dbx::SQLResult execute(dbx::ISQLCursor*& Cursor) noexcept override;
  dbx::SQLResult executeImmediate(const char* SQL, dbx::ISQLCursor*& Cursor) noexcept override;
  dbx::SQLResult getNextCursor(dbx::ISQLCursor*& Cursor) noexcept override;
  dbx::SQLResult getRowsAffected(uint32_t& Rows) noexcept override;
  dbx::SQLResult close() noexcept override;
  dbx::SQLResult getErrorMessage(char* Error) noexcept override;
  dbx::SQLResult getErrorMessageLen(int16_t& ErrorLen) noexcept override;

  // For the cursor.
  TAsaSQL* Statement() const { return FStatement.get(); }
  TSQLErrorsVDB& Errors() { return FErrors; }
  int32_t ColumnCount() const { return FColumns.Count(); }
  // 8 for a number of 0 or above the column count, else 0.
  dbx::SQLResult GetColumn(uint16_t Number, TSQLColumnVDB*& Column) const;
  // Counts the results handed out: a cursor reads only while its result is
  // the command's current one.
  uint32_t Generation() const { return FGeneration; }

  // Removes trailing blanks, then the semicolons at the very end.
  static std::string StripStatement(const std::string& Text);

 protected:
  void Trace(const std::string& Msg);
  // Raises the statement's error when Success is false with a negative code.
  void CheckResult(bool Success);
  // The values of the parameters the statement takes, in order: none for
  // output and result parameters, whose places the server skips.
  vcl::Variant GetParamValues() const;
  // Whether the prepared statement returns rows: it has result columns, or
  // it is a procedure call the server did not describe as without result set.
  bool ReturnsRows() const;
  // Opens the prepared statement read-only and hands out its cursor.
  dbx::SQLResult OpenCursor(const vcl::Variant& Values, dbx::ISQLCursor*& Cursor);
  // Describes the statement's columns for the framework; 2 when a column
  // has a type the interface cannot carry.
  dbx::SQLResult BuildColumns();
  // The call text of stored procedure Name ([owner.]name): its parameters
  // are named and placed from the catalog.
  dbx::SQLResult ProcedureCall(const std::string& Name, std::string& Text);
  // Reads an output value into Param.
  void FetchOutput(uint16_t ParamNumber, TSQLParamVDB& Param);

 private:
  TSQLParamVDB* Param(uint16_t Number) const;
  // Builds the columns and hands out a new cursor; RowPending when the
  // statement already stands on the first row of the result.
  dbx::SQLResult HandOut(uint8_t FirstRow, dbx::ISQLCursor*& Cursor);
  // Drops the columns of the last result; its cursors read no more.
  void EndResult();

  dbx::TRef<TSQLConnectionVDB> FConnection;
  std::unique_ptr<TAsaSQL> FStatement;
  int32_t FBlobSize = 0;
  TSQLItemsVDB FColumns;
  TSQLItemsVDB FParams;
  bool FStoredProc = false;
  uint32_t FGeneration = 0;
  TSQLErrorsVDB FErrors;
};

}  // namespace vdb
