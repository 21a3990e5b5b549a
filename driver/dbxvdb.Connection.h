// A driver connection: one TAsaSession, connected from the framework's
// server name or connection string, with options, transactions, error
// lines and the framework's trace callback.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "asa/VdbAsa.h"
#include "dbx/ISQLConnection.h"
#include "dbx/TInterfacedObject.h"
#include "dbx/TRef.h"
#include "driver/dbxvdb.Driver.h"
#include "driver/dbxvdb.Errors.h"
#include "driver/dbxvdb.ParamsParser.h"

namespace vdb {

class TSQLConnectionVDB final : public dbx::TInterfacedObject<dbx::ISQLConnection> {
 public:
  // ADriver may be null (a connection made without a driver keeps the
  // session's library settings).
  explicit TSQLConnectionVDB(TSQLDriverVDB* ADriver);
  ~TSQLConnectionVDB() override;

  dbx::SQLResult connect(const char* ServerName, const char* UserName, const char* Password) noexcept override;
  dbx::SQLResult disconnect() noexcept override;
  dbx::SQLResult getSQLCommand(dbx::ISQLCommand*& Command) noexcept override;
  dbx::SQLResult getSQLMetaData(dbx::ISQLMetaData*& MetaData) noexcept override;
  dbx::SQLResult SetOption(dbx::TSQLConnectionOption Option, intptr_t Value) noexcept override;
  dbx::SQLResult GetOption(dbx::TSQLConnectionOption Option, void* Value, int16_t MaxLength,
                           int16_t& Length) noexcept override;
  dbx::SQLResult beginTransaction(uintptr_t TranID) noexcept override;
  dbx::SQLResult commit(uintptr_t TranID) noexcept override;
  dbx::SQLResult rollback(uintptr_t TranID) noexcept override;
  dbx::SQLResult getErrorMessage(char* Error) noexcept override;
  dbx::SQLResult getErrorMessageLen(int16_t& ErrorLen) noexcept override;

  // Hands Msg (cut to what the record holds) to the trace callback, when
  // one is set, in the calling thread.
  void Trace(const std::string& Msg);

  TSQLDriverVDB* Driver() const { return FDriver.Get(); }
  TAsaSession* Session() const { return FSession.get(); }
  int32_t BlobSize() const { return FBlobSize; }
  const std::string& QualifiedName() const { return FQualifiedName; }
  TSQLErrorsVDB& Errors() { return FErrors; }

 private:
  // Step list of connect, after the trace.
  void Connect(const std::string& ServerName, const std::string& UserName, const std::string& Password);
  // Traces Msg, then runs Work on the session.
  dbx::SQLResult RunTraced(const char* Msg, void (TVantorSession::*Work)()) noexcept;
  // Raises when Value does not fit the 32 bits the option keeps.
  static int32_t Int32Option(dbx::TSQLConnectionOption Option, intptr_t Value);

  dbx::TRef<TSQLDriverVDB> FDriver;  // counted: the driver outlives its connections
  std::unique_ptr<TSQLConnectionParamsParser> FParser;
  std::unique_ptr<TAsaSession> FSession;
  int32_t FBlobSize = 0;
  dbx::TSQLCallbackEvent FTraceCallback = nullptr;
  int32_t FTraceClientData = 0;
  dbx::TSQLTraceDesc FTraceDesc{};
  std::string FQualifiedName;
  TSQLErrorsVDB FErrors;
};

}  // namespace vdb
