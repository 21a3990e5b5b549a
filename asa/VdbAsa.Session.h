// The SQL Anywhere session: binds the embedded-SQL client library loaded at
// run time, connects as a client, a private server or a workgroup member,
// relays the server's callbacks to events and offers the session services
// (options, connection information, cancel, online backup).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "asa/VdbAsa.Exception.h"
#include "asa/VdbAsa.SessionProcs.h"
#include "asa/VdbAsa.StatementPool.h"
#include "asa/VdbAsa.Types.h"
#include "core/VdbBase.Session.h"
#include "vdb_esql.h"

namespace vdb {

class TAsaSQL;
class TAsaBlobStream;
struct TAsaCallbackRecord;
struct TAsaMessageRecord;
struct TAsaDroppedRecord;
struct TAsaDebugRecord;
struct TAsaLocateRecord;
struct TAsaCallbackAccess;

// A registration's plain function, bound to one session and one method
// until released. Defined with the pools in VdbAsa.Callbacks.cpp.
struct TAsaAdapter;

class TAsaSession : public TVantorSession {
 public:
  explicit TAsaSession(vcl::TComponent* AOwner);
  ~TAsaSession() override;
  std::string ClassName() const override { return "TAsaSession"; }

  // Connection strings built from the login properties.
  std::string GetEngineParam() const;
  std::string GetDatabaseFileParam() const;
  std::string GetDatabaseNameParam() const;
  std::string GetStartDatabaseParams() const;
  std::string GetStartRemoteParams() const;
  std::string GetStopRemoteParams() const;
  std::string GetConnectEngineParams() const;
  std::string GetConnectDatabaseParams() const;

  // Starts an engine for the login properties; EngineStarted tells whether
  // this call started it.
  void StartDatabaseEngine(bool& EngineStarted);
  // Start or stop the login database on a running server without staying
  // connected. ConnectString may be null or empty.
  bool StartDatabase(const char* ConnectString);
  bool StopDatabase(const char* ConnectString);

  // Frame overrides that belong to the component API.
  bool Check(bool RaiseError) override;
  bool CheckPopError(bool RaiseError) override;
  std::string GetLibraryVersion() override;
  bool Ping(const std::string& ConnectString) override;
  bool Stop() override;
  // Cancels the request another thread runs on this connection. Unlike Stop
  // it records no outcome, so it touches nothing that request uses and any
  // thread may call it; a cancel that comes between two requests is lost.
  void CancelRequest() noexcept;

  // Services.
  bool GetOption(const std::string& Name, std::string& Value);
  bool SetOption(const std::string& Name, const std::string& Value);
  void SetAnsiUpdateConstraints(const std::string& Value);
  bool GetConnectionInfo(TAsaConnectionInfo Info, std::string& Value);
  bool GetProperty(TAsaPropertyType Prop, std::string& Value);
  bool IsWorking();
  bool TimeChange();
  bool NeedQuotes(const std::string& Identifier);
  bool LocateServers();
  bool Backup(const std::string& Directory, TBackupType BackupType);

  uint8_t LibraryVersion() const { return FLibraryVersion; }
  uint8_t EngineVersion() const { return FEngineVersion; }

  // Properties.
  const std::string& ClientParams() const { return FClientParams; }
  void SetClientParams(const std::string& Value) { FClientParams = Value; }
  const std::string& ServerParams() const { return FServerParams; }
  void SetServerParams(const std::string& Value) { FServerParams = Value; }
  const std::string& LoginEngineName() const { return FLoginEngineName; }
  void SetLoginEngineName(const std::string& Value) { FLoginEngineName = Value; }
  TAsaServerType ServerType() const { return FServerType; }
  void SetServerType(TAsaServerType Value);
  TAsaTransIsolation TransIsolation() const { return FTransIsolation; }
  void SetTransIsolation(TAsaTransIsolation Value);
  bool TrimBlanks() const { return FTrimBlanks; }
  void SetTrimBlanks(bool Value) { FTrimBlanks = Value; }
  bool WantRowCounts() const { return FWantRowCounts; }
  void SetWantRowCounts(bool Value);

  // Events.
  const TBackupEvent& OnBackup() const { return FOnBackup; }
  void SetOnBackup(TBackupEvent Value) { FOnBackup = std::move(Value); }
  const vcl::TNotifyEvent& OnConnectionDropped() const { return FOnConnectionDropped; }
  void SetOnConnectionDropped(vcl::TNotifyEvent Value) { FOnConnectionDropped = std::move(Value); }
  const TDebugMessageEvent& OnDebugMessage() const { return FOnDebugMessage; }
  void SetOnDebugMessage(TDebugMessageEvent Value) { FOnDebugMessage = std::move(Value); }
  const TLocateServersEvent& OnLocateServers() const { return FOnLocateServers; }
  void SetOnLocateServers(TLocateServersEvent Value) { FOnLocateServers = std::move(Value); }
  const vcl::TNotifyEvent& OnServerFinish() const { return FOnServerFinish; }
  void SetOnServerFinish(vcl::TNotifyEvent Value) { FOnServerFinish = std::move(Value); }
  const TServerMessageEvent& OnServerMessage() const { return FOnServerMessage; }
  void SetOnServerMessage(TServerMessageEvent Value) { FOnServerMessage = std::move(Value); }
  const vcl::TNotifyEvent& OnServerStart() const { return FOnServerStart; }
  void SetOnServerStart(vcl::TNotifyEvent Value) { FOnServerStart = std::move(Value); }
  const TServerWaitEvent& OnServerWait() const { return FOnServerWait; }
  void SetOnServerWait(TServerWaitEvent Value) { FOnServerWait = std::move(Value); }

 protected:
  // The statements run on the session's connection and library; the
  // adapters reach the callback methods.
  friend class TAsaSQL;
  friend class TAsaBlobStream;
  friend class TAsaSqldaHolder;
  friend struct TAsaCallbackAccess;

  // Frame overrides.
  void InternalLoadLibraryProcs() override;
  void InternalInitLibrary() override;
  void InternalFiniLibrary() override;
  void InternalOpenDatabase(void*& AHandle) override;
  void InternalCloseDatabase() override;
  void InternalSetHandle(void* AHandle) override;
  void InternalCommit(bool RaiseError) override;
  void InternalRollback() override;

  // Callback methods, reached through the adapters.
  void StartCall(TAsaCallbackRecord& Rec);
  void FinishCall(TAsaCallbackRecord& Rec);
  void WaitCall(TAsaCallbackRecord& Rec);
  void ServerMessageCall(TAsaMessageRecord& Rec);
  void ConnDroppedCall(TAsaDroppedRecord& Rec);
  void DebugMessageCall(TAsaDebugRecord& Rec);
  void LocateServerCall(TAsaLocateRecord& Rec);

  // What the statements need of the session.
  SQLCA* Sqlca() { return FCurrentSqlca; }
  SQLCA* OwnSqlca() { return &FSqlca; }
  const a_program_block* ProgramBlock() const { return &FProgramBlock; }
  TAsaStatementPool* StatementPool() const { return FStatementPool.get(); }
  const TAsaSessionProcs& Procs() const { return FProcs; }

 private:
  // One callback registered for the current connection.
  struct TRegistration {
    int32_t Index;          // the library's callback index
    TAsaAdapter* Adapter;   // the function registered there
  };

  bool Designing() const { return ComponentState().Contains(vcl::csDesigning); }
  bool Reading() const { return ComponentState().Contains(vcl::csReading); }
  bool BeingDestroyed() const { return ComponentState().Contains(vcl::csDestroying); }
  // Raises EAsaException with Message and Code, recorded as the last error.
  [[noreturn]] void RaiseAsa(const std::string& Message, int32_t Code);

  // The connect's parts (VdbAsa.Connect.cpp).
  void ConnectClient();
  void ConnectServer();
  void ConnectWorkgroup();
  void RegisterDebugCallback();
  void RegisterEventCallbacks();
  // Unregisters and releases every callback of the connection.
  void ReleaseCallbacks() noexcept;
  void ApplyConnectOptions();
  bool StartStopDatabase(const char* ConnectString, bool Start);

  // Program-block-aware calls of the dbpp_ entry points.
  int32_t CallCommit(SQLCA* Ca);
  int32_t CallRollback(SQLCA* Ca);
  int32_t CallGetOption(SQLCA* Ca, const char* Name, SQLDA* Da);
  int32_t CallSetOption(SQLCA* Ca, const char* Name, SQLDA* Da);

  // Backup of one file (VdbAsa.Backup.cpp).
  bool BackupFile(const std::string& Directory, TBackupType BackupType, int32_t File, SQLDA* Page);

  SQLCA FSqlca{};                       // the session's own SQLCA
  SQLCA* FCurrentSqlca;                 // own SQLCA, or one adopted through SetHandle
  a_program_block FProgramBlock{};      // passed to dbpp_ calls below library version 7
  int16_t FProgramVersion = 0;          // the constant the program block points at
  uint8_t FLibraryVersion = 0;          // 4 to 9
  uint8_t FEngineVersion = 0;           // major version of the connected server
  TAsaSessionProcs FProcs;              // bound entry points
  std::unique_ptr<TAsaStatementPool> FStatementPool;
  std::vector<TRegistration> FCallbacks;  // adapters registered for the current connection

  std::string FClientParams;            // extra connection parameters after the engine name
  std::string FServerParams;            // extra engine start parameters
  std::string FLoginEngineName;         // server (engine) name
  std::string FCallerDirectory;         // while connecting: the caller's current directory
  TAsaServerType FServerType = stClient;
  TAsaTransIsolation FTransIsolation = atUnchanged;
  bool FTrimBlanks = false;             // trim trailing blanks of fetched strings
  bool FWantRowCounts = true;           // the "row_counts" option

  TBackupEvent FOnBackup;
  vcl::TNotifyEvent FOnConnectionDropped;
  TDebugMessageEvent FOnDebugMessage;
  TLocateServersEvent FOnLocateServers;
  vcl::TNotifyEvent FOnServerFinish;
  TServerMessageEvent FOnServerMessage;
  vcl::TNotifyEvent FOnServerStart;
  TServerWaitEvent FOnServerWait;
};

}  // namespace vdb
