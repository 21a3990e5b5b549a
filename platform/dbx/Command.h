// A command of a connection: prepare and run SQL, hand out its cursors, and
// RunQuery, which reads a whole result as text. Failed calls raise
// EDbxError with the driver's text.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dbx/Connection.h"
#include "dbx/Cursor.h"
#include "dbx/ISQLCommand.h"
#include "dbx/TRef.h"

namespace dbx {

class TCommand {
 public:
  // A new command of Conn.
  explicit TCommand(TConnection& Conn);
  // Wraps a command the caller got; Library (may be null for a command
  // that lives in the program) stays loaded while the command lives.
  TCommand(std::shared_ptr<TDriverLibrary> Library, TRef<ISQLCommand> Command);
  ~TCommand();
  TCommand(const TCommand&) = delete;
  TCommand& operator=(const TCommand&) = delete;

  void Prepare(const std::string& SQL, uint16_t ParamCount = 0);
  // Prepares a call of stored procedure Name ([owner.]name); the driver
  // names and places the parameters from the catalog.
  void PrepareProcedure(const std::string& Name, uint16_t ParamCount);
  // The cursor when the statement returns rows, else null.
  std::unique_ptr<TCursor> Execute();
  std::unique_ptr<TCursor> ExecuteImmediate(const std::string& SQL);
  // The next result set of a procedure, or null when there is none.
  std::unique_ptr<TCursor> NextCursor();
  uint32_t RowsAffected();
  // Parameter Number (from 1) of Kind: Length bytes at Buffer holding a
  // value of LogType/SubType, or NULL when Buffer is null.
  void SetParameter(uint16_t Number, TSTMTParamType Kind, uint16_t LogType, uint16_t SubType, const void* Buffer,
                    uint32_t Length);
  // An output value into the Length bytes at Value; false for NULL.
  bool GetParameter(uint16_t Number, void* Value, int32_t Length);

  ISQLCommand* Interface() const { return FCommand.Get(); }

 private:
  // A cursor handed out with Code; a cursor whose columns the driver could
  // not all describe (dbxUnsupportedType) is taken all the same.
  std::unique_ptr<TCursor> Take(SQLResult Code, ISQLCursor* Cursor);

  std::shared_ptr<TDriverLibrary> FLibrary;
  TRef<ISQLCommand> FCommand;
};

// A whole result read as text.
struct TQueryResult {
  std::vector<TColumnInfo> Columns;
  std::vector<std::vector<std::optional<std::string>>> Rows;  // nothing for NULL
  uint32_t RowsAffected = 0;  // of a statement without result set
};

// Runs SQL once (no parameters) and reads its first result completely.
TQueryResult RunQuery(TCommand& Command, const std::string& SQL);

}  // namespace dbx
