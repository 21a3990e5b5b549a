// The abstract session: loads the client library, holds one connection and
// the register of the statements and dataset users that work through it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/VdbBase.Exception.h"
#include "rtl/Classes.h"
#include "rtl/Components.h"
#include "rtl/System.h"
#include "rtl/Windows.h"

namespace vdb {

class TVantorSQL;

// The abstract session: loads the client library, holds one connection (its
// own or a borrowed one) and the register of the statements and dataset
// users that work through it. Every client-library action is a virtual
// operation of the concrete session.
//
// A concrete session's destructor calls Shutdown() first, while its own
// overrides can still run: that disconnects and frees the library.
class TVantorSession : public vcl::TComponent {
 public:
  explicit TVantorSession(vcl::TComponent* AOwner);
  ~TVantorSession() override;
  std::string ClassName() const override { return "TVantorSession"; }

  // Connection
  void Open();
  void Close();
  bool Connected() const { return FHandle != nullptr; }
  void SetConnected(bool Value);
  void OpenSession(vcl::TComponent* Component);
  void CloseSession(vcl::TComponent* Component);
  void* Handle() const { return FHandle; }
  // Adopts a foreign connection handle (null: back to the own connection).
  void SetHandle(void* Value);
  bool HandleShared() const { return FHandleShared; }
  int32_t OpenCount() const { return FOpenCount; }
  vcl::TComponent* GetDataSet(int32_t Index) const;
  int32_t GetDataSetCount() const { return FDataSets.Count(); }

  // Library
  vcl::HMODULE LibraryHandle() const { return FLibraryHandle; }
  const std::string& LibraryFile() const { return FLibraryFile; }
  void SetLibraryFile(const std::string& Value);
  const std::string& LibraryPath() const { return FLibraryPath; }
  void SetLibraryPath(const std::string& Value);
  const std::string& LibraryDirectory() const { return FLibraryDirectory; }

  // Statement register
  void AddQuery(TVantorSQL* SQL);
  void RemoveQuery(TVantorSQL* SQL);
  int32_t QueryCount() const { return static_cast<int32_t>(FQueries.size()); }
  TVantorSQL* GetQuery(int32_t Index) const;

  // Errors
  template <class E = EVantorException>
  [[noreturn]] void RaiseLastError(const std::string& Message, int32_t Code) {
    FLastError = Message;
    FLastErrorCode = Code;
    throw E(Message, Code, 0);
  }
  void CheckPushError();
  const std::string& LastError() const { return FLastError; }
  int32_t LastErrorCode() const { return FLastErrorCode; }
  const std::string& PushedError() const { return FPushedError; }
  int32_t PushedErrorCode() const { return FPushedErrorCode; }

  // Transactions
  void StartTransaction();
  void Commit();
  void Rollback();
  bool InTransaction() const { return FInTransaction; }

  // Converts Length characters between the ANSI and the OEM code page when
  // OEMConvert is on (Source and Dest may be the same buffer); otherwise
  // does nothing.
  void TranslateChar(const char* Source, char* Dest, int32_t Length, bool ToOem) const;

  // Properties
  bool AutoCommit() const { return FAutoCommit; }
  void SetAutoCommit(bool Value) { FAutoCommit = Value; }
  bool CommitOnDisconnect() const { return FCommitOnDisconnect; }
  void SetCommitOnDisconnect(bool Value) { FCommitOnDisconnect = Value; }
  bool KeepConnection() const { return FKeepConnection; }
  void SetKeepConnection(bool Value);
  const std::string& LoginDatabase() const { return FLoginDatabase; }
  void SetLoginDatabase(const std::string& Value) { FLoginDatabase = Value; }
  const std::string& LoginUser() const { return FLoginUser; }
  void SetLoginUser(const std::string& Value) { FLoginUser = Value; }
  const std::string& LoginPassword() const { return FLoginPassword; }
  void SetLoginPassword(const std::string& Value) { FLoginPassword = Value; }
  bool OEMConvert() const { return FOEMConvert; }
  void SetOEMConvert(bool Value) { FOEMConvert = Value; }
  bool ConnectOnLoading() const { return FConnectOnLoading; }
  void SetConnectOnLoading(bool Value) { FConnectOnLoading = Value; }
  bool StreamedConnected() const { return FStreamedConnected; }
  bool WantExceptions() const { return FWantExceptions; }
  void SetWantExceptions(bool Value) { FWantExceptions = Value; }

  // Events
  const vcl::TNotifyEvent& AfterConnect() const { return FAfterConnect; }
  void SetAfterConnect(vcl::TNotifyEvent Value) { FAfterConnect = std::move(Value); }
  const vcl::TNotifyEvent& BeforeConnect() const { return FBeforeConnect; }
  void SetBeforeConnect(vcl::TNotifyEvent Value) { FBeforeConnect = std::move(Value); }
  const vcl::TNotifyEvent& AfterDisconnect() const { return FAfterDisconnect; }
  void SetAfterDisconnect(vcl::TNotifyEvent Value) { FAfterDisconnect = std::move(Value); }
  const vcl::TNotifyEvent& BeforeDisconnect() const { return FBeforeDisconnect; }
  void SetBeforeDisconnect(vcl::TNotifyEvent Value) { FBeforeDisconnect = std::move(Value); }
  const vcl::TNotifyEvent& OnError() const { return FOnError; }
  void SetOnError(vcl::TNotifyEvent Value) { FOnError = std::move(Value); }
  const vcl::TNotifyEvent& OnConnectionTerminated() const { return FOnConnectionTerminated; }
  void SetOnConnectionTerminated(vcl::TNotifyEvent Value) { FOnConnectionTerminated = std::move(Value); }

  // Operations of the concrete session that belong to the component API.
  virtual bool Check(bool RaiseError) = 0;
  virtual bool CheckPopError(bool RaiseError) = 0;
  virtual bool Execute(const std::string& SQL);
  virtual std::string GetLibraryVersion() = 0;
  virtual bool Ping(const std::string& ConnectString);
  virtual bool Stop() = 0;

 protected:
  // The frame's statements bind their entry points from the session's
  // library and are closed or invalidated with it.
  friend class TVantorSQL;

  // Library
  void InternalNeedLibrary();
  void InternalLoadLibrary();
  void InternalFreeLibrary();

  // Statement register
  void InternalCloseQueries();
  void InternalInvalidateQueries();

  // Virtual operations of the concrete session, in this order (Check,
  // CheckPopError, Execute, GetLibraryVersion, Ping and Stop among them
  // are public above).
  virtual void InternalLoadLibraryProcs() = 0;
  virtual void InternalInitLibrary() {}
  virtual void InternalFiniLibrary() {}
  virtual void InternalOpenDatabase(void*& AHandle) = 0;
  virtual void InternalCloseDatabase() = 0;
  virtual void InternalSetHandle(void* AHandle) = 0;
  virtual void InternalCommit(bool RaiseError) = 0;
  virtual void InternalRollback() = 0;

  void Loaded() override;
  // Drops a registered user that is freed without CloseSession.
  void Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) override;
  // Disconnects and frees the library while the concrete overrides still
  // run; a concrete destructor calls it first. Idempotent.
  void Shutdown();

  std::vector<TVantorSQL*> FQueries;  // registered statements (not owned)
  vcl::TList FDataSets;               // users registered through OpenSession (not owned)
  bool FAutoCommit = true;            // interpreted by the concrete session and statement
  bool FCommitOnDisconnect = true;    // interpreted by the concrete disconnect
  bool FInTransaction = false;        // a user transaction is running
  bool FKeepConnection = true;        // stay connected when the last user leaves
  int32_t FOpenCount = 0;             // OpenSession calls not yet matched by CloseSession
  bool FHandleShared = false;         // FHandle was borrowed through SetHandle
  void* FHandle = nullptr;            // connection handle; connected exactly when set
  vcl::HMODULE FLibraryHandle = nullptr;  // the loaded client library
  std::string FLibraryFile;           // file name of the client library
  std::string FLibraryPath;           // its directory; empty means search
  std::string FLibraryDirectory;      // directory actually loaded from, with a trailing delimiter
  std::string FLoginDatabase;         // login properties, used by the concrete connect
  std::string FLoginUser;
  std::string FLoginPassword;
  bool FOEMConvert = false;           // convert text to and from the OEM code page
  bool FConnectOnLoading = true;      // honour a stored Connected = true at run time
  bool FStreamedConnected = false;    // Connected as read from the component stream
  std::string FLastError;             // text of the last error or warning
  int32_t FLastErrorCode = 0;         // code of the last error or warning
  std::string FPushedError;           // outcome saved by CheckPushError
  int32_t FPushedErrorCode = 0;
  vcl::TNotifyEvent FAfterConnect;
  vcl::TNotifyEvent FBeforeConnect;
  vcl::TNotifyEvent FAfterDisconnect;
  vcl::TNotifyEvent FBeforeDisconnect;
  vcl::TNotifyEvent FOnError;         // fired by the concrete Check
  vcl::TNotifyEvent FOnConnectionTerminated;  // fired by the concrete Check
  bool FWantExceptions = false;       // session-level server errors raise

 private:
  bool FShutDown = false;  // Shutdown() has run
  bool FClosing = false;   // Close() is running
};

}  // namespace vdb
