// The metadata object of a connection: each catalog question answered by a
// cursor. Failed calls raise EDbxError with the driver's text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dbx/Connection.h"
#include "dbx/Cursor.h"
#include "dbx/ISQLMetaData.h"
#include "dbx/TRef.h"

namespace dbx {

class TMetaData {
 public:
  explicit TMetaData(TConnection& Conn);
  ~TMetaData();
  TMetaData(const TMetaData&) = delete;
  TMetaData& operator=(const TMetaData&) = delete;

  // Name empty: no filter. TableType combines tkTable, tkView and tkSystemTable.
  std::unique_ptr<TCursor> Tables(const std::string& Name, uint32_t TableType);
  std::unique_ptr<TCursor> Procedures(const std::string& Name);
  std::unique_ptr<TCursor> Columns(const std::string& Table, const std::string& Column = "");
  std::unique_ptr<TCursor> ProcedureParams(const std::string& Procedure, const std::string& Param = "");
  std::unique_ptr<TCursor> Indices(const std::string& Table);

  ISQLMetaData* Interface() const { return FMetaData.Get(); }

 private:
  std::unique_ptr<TCursor> Take(SQLResult Code, ISQLCursor* Cursor);

  std::shared_ptr<TDriverLibrary> FLibrary;
  TRef<ISQLMetaData> FMetaData;
};

}  // namespace dbx
