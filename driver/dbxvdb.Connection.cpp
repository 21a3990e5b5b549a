/*
 * Connects one TAsaSession for the framework and runs its calls. The constructor sets session
 * defaults, and connect resets every login setting before applying the server name, either as a
 * plain name or as a key=value string read by FParser. Each public call that can throw runs inside
 * FErrors.Guard, so exceptions come back as result codes and as error lines read through
 * getErrorMessage. Disconnect and the transaction calls go through RunTraced. Options either set
 * session properties or fill fields kept here (blob size, trace callback and client data,
 * qualified name), and GetOption writes them back through TSQLOptionBufferVDB.
 */
#include "driver/dbxvdb.Connection.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "driver/dbxvdb.Command.h"
#include "driver/dbxvdb.MetaData.h"
#include "driver/dbxvdb.OptionBuffer.h"
#include "rtl/FileUtils.h"

namespace vdb {

TSQLConnectionVDB::TSQLConnectionVDB(TSQLDriverVDB* ADriver)
    : FDriver(ADriver),
      FParser(std::make_unique<TSQLConnectionParamsParser>()),
      FSession(std::make_unique<TAsaSession>(nullptr)) {
  // Autocommit on, isolation left as the server has it, and session errors raised as exceptions,
  // which the Guard of each call turns into codes.
  FSession->SetAutoCommit(true);
  FSession->SetTransIsolation(atUnchanged);
  FSession->SetWantExceptions(true);
}

// The session disconnects (committing when CommitOnDisconnect is set) and
// frees the client library with the connection.
TSQLConnectionVDB::~TSQLConnectionVDB() = default;

void TSQLConnectionVDB::Trace(const std::string& Msg) {
  if (FTraceCallback == nullptr) return;
  // Zeroing the whole reused record first means the copy below, cut to one byte less than Message
  // holds, always leaves a terminating zero.
  std::memset(&FTraceDesc, 0, sizeof FTraceDesc);
  std::memcpy(FTraceDesc.Message, Msg.data(), std::min(Msg.size(), sizeof FTraceDesc.Message - 1));
  FTraceDesc.ClientData = FTraceClientData;
  FTraceCallback(dbx::cbTrace, &FTraceDesc);
}

dbx::SQLResult TSQLConnectionVDB::connect(const char* ServerName, const char* UserName,
                                          const char* Password) noexcept {
  return FErrors.Guard([&] {
    Trace("VDB - Connect");
    // Null pointers from the framework become empty strings.
    Connect(ServerName != nullptr ? ServerName : "", UserName != nullptr ? UserName : "",
            Password != nullptr ? Password : "");
    return dbx::dbxSuccess;
  });
}

void TSQLConnectionVDB::Connect(const std::string& ServerName, const std::string& UserName,
                                const std::string& Password) {
  // Resetting a live session would leave it on its old database while the
  // call reported success.
  if (FSession->Connected()) throw EAsaException(VDB_ERR_SESS_CONNECTED, 0);
  TAsaSession& S = *FSession;
  // Every login setting is reset first, so keys from an earlier connection string do not carry
  // over to this one.
  S.SetClientParams("");
  S.SetCommitOnDisconnect(true);
  // Without a driver, the library file and path keep whatever the session already has.
  if (FDriver) {
    S.SetLibraryFile(vcl::ExtractFileName(FDriver->VendorLib()));
    S.SetLibraryPath(vcl::ExtractFilePath(FDriver->VendorLib()));
  }
  S.SetLoginEngineName("");
  S.SetLoginDatabase("");
  S.SetOEMConvert(false);
  S.SetServerParams("");
  S.SetServerType(stClient);
  S.SetTrimBlanks(false);
  S.SetWantRowCounts(false);

  // A name without '=' is used as both engine and database name: "demo" sets both to "demo".
  if (ServerName.find('=') == std::string::npos) {
    S.SetLoginEngineName(ServerName);
    S.SetLoginDatabase(ServerName);
  } else {
    FParser->SetText(ServerName);
    // Each getter gets the reset value as its default, so a key missing from the string keeps the
    // setting made above.
    S.SetCommitOnDisconnect(FParser->GetCommitOnDisconnect(S.CommitOnDisconnect()));
    S.SetOEMConvert(FParser->GetOEMConvert(S.OEMConvert()));
    TAsaServerType Type = FParser->GetServerType(S.ServerType());
    // A requested server type is run as a workgroup member.
    if (Type == stServer) Type = stWorkgroup;
    S.SetServerType(Type);
    S.SetTrimBlanks(FParser->GetTrimBlanks(S.TrimBlanks()));
    S.SetWantRowCounts(FParser->GetWantRowCounts(S.WantRowCounts()));
    const std::string Others = FParser->GetOtherParams("");
    // A workgroup member starts the engine with these parameters and also
    // connects with them, so that it reaches the database they name.
    if (Type == stWorkgroup) S.SetServerParams(Others);
    // Whatever the parser did not consume goes to the client as connection parameters.
    S.SetClientParams(Others);
  }
  S.SetLoginUser(UserName);
  S.SetLoginPassword(Password);
  S.Open();
}

dbx::SQLResult TSQLConnectionVDB::RunTraced(const char* Msg, void (TVantorSession::*Work)()) noexcept {
  return FErrors.Guard([&] {
    Trace(Msg);
    (FSession.get()->*Work)();
    return dbx::dbxSuccess;
  });
}

dbx::SQLResult TSQLConnectionVDB::disconnect() noexcept { return RunTraced("VDB - Disconnect", &TVantorSession::Close); }

dbx::SQLResult TSQLConnectionVDB::getSQLCommand(dbx::ISQLCommand*& Command) noexcept {
  Command = nullptr;
  try {
    auto* C = new TSQLCommandVDB(this);
    // One reference for the caller; on failure Command stays null.
    C->AddRef();
    Command = C;
    return dbx::dbxSuccess;
  } catch (...) {
    // Nothing made, nothing to report it with but the code.
    return dbx::dbxNotCreated;
  }
}

dbx::SQLResult TSQLConnectionVDB::getSQLMetaData(dbx::ISQLMetaData*& MetaData) noexcept {
  MetaData = nullptr;
  try {
    auto* M = new TSQLMetaDataVDB(this);
    M->AddRef();
    MetaData = M;
    return dbx::dbxSuccess;
  } catch (...) {
    return dbx::dbxNotCreated;
  }
}

int32_t TSQLConnectionVDB::Int32Option(dbx::TSQLConnectionOption Option, intptr_t Value) {
  // Where intptr_t is 64 bits, a value such as 5000000000 raises here rather than being cut to 32
  // bits.
  if (Value < std::numeric_limits<int32_t>::min() || Value > std::numeric_limits<int32_t>::max())
    throw EVantorException("The value " + std::to_string(Value) + " of option " + std::to_string(Option) +
                               " does not fit 32 bits",
                           0);
  return static_cast<int32_t>(Value);
}

dbx::SQLResult TSQLConnectionVDB::SetOption(dbx::TSQLConnectionOption Option, intptr_t Value) noexcept {
  return FErrors.Guard([&] {
    // Catalog, schema and object names are accepted and ignored; options not listed return
    // dbxNotSupported.
    switch (Option) {
      case dbx::coAutoCommit:
        FSession->SetAutoCommit(Value != 0);
        break;
      case dbx::coBlobSize:
        FBlobSize = Int32Option(Option, Value);
        break;
      case dbx::coTxnIsoLevel:
        switch (Value) {
          case dbx::xilReadCommitted: FSession->SetTransIsolation(atReadCommitted); break;
          case dbx::xilRepeatableRead: FSession->SetTransIsolation(atReapeatableRead); break;
          case dbx::xilDirtyRead: FSession->SetTransIsolation(atReadUncommitted); break;
          // Any other level, including one the framework does not define, leaves isolation as the
          // server has it.
          default: FSession->SetTransIsolation(atUnchanged); break;
        }
        break;
      case dbx::coCallBack:
        // Value carries the callback's address, which Trace later calls.
        FTraceCallback = reinterpret_cast<dbx::TSQLCallbackEvent>(Value);
        break;
      case dbx::coCallBackInfo:
        FTraceClientData = Int32Option(Option, Value);
        break;
      case dbx::coTrimChar:
        FSession->SetTrimBlanks(Value != 0);
        break;
      case dbx::coQualifiedName:
        // No address means no name.
        FQualifiedName = Value != 0 ? reinterpret_cast<const char*>(Value) : "";
        break;
      case dbx::coCatalogName:
      case dbx::coSchemaName:
      case dbx::coObjectName:
        break;
      default:
        return dbx::dbxNotSupported;
    }
    return dbx::dbxSuccess;
  });
}

dbx::SQLResult TSQLConnectionVDB::GetOption(dbx::TSQLConnectionOption Option, void* Value, int16_t MaxLength,
                                            int16_t& Length) noexcept {
  return FErrors.Guard([&] {
    TSQLOptionBufferVDB Out(Option, Value, MaxLength);
    // Length is assigned only by the pointer and text cases.
    switch (Option) {
      case dbx::coAutoCommit:
        Out.WriteBoolean(FSession->AutoCommit());
        break;
      case dbx::coBlockingMode:
        Out.WriteBoolean(false);
        break;
      case dbx::coBlobSize:
        Out.WriteInt32(FBlobSize);
        break;
      case dbx::coTxnIsoLevel:
        switch (FSession->TransIsolation()) {
          case atReadCommitted: Out.WriteInt32(dbx::xilReadCommitted); break;
          case atReapeatableRead: Out.WriteInt32(dbx::xilRepeatableRead); break;
          case atReadUncommitted: Out.WriteInt32(dbx::xilDirtyRead); break;
          // atUnchanged and any other session level are reported as xilCustom.
          default: Out.WriteInt32(dbx::xilCustom); break;
        }
        break;
      case dbx::coNativeHandle:
        Length = Out.WritePointer(FSession->Handle());
        break;
      case dbx::coServerVersion:
        Length = Out.WriteTextCut(FSession->GetLibraryVersion());
        break;
      case dbx::coQualifiedName:
      case dbx::coObjectName:
      case dbx::coQuotedObjectName:
        Length = Out.WriteText(FQualifiedName);
        break;
      case dbx::coCatalogName:
      case dbx::coSchemaName:
        // Catalog and schema names are always reported empty.
        Length = Out.WriteText("");
        break;
      default:
        return dbx::dbxNotSupported;
    }
    return dbx::dbxSuccess;
  });
}

// TranID names the framework's transaction; the session has only one.
dbx::SQLResult TSQLConnectionVDB::beginTransaction(uintptr_t TranID) noexcept {
  (void)TranID;
  return RunTraced("VDB - StartTransaction", &TVantorSession::StartTransaction);
}

dbx::SQLResult TSQLConnectionVDB::commit(uintptr_t TranID) noexcept {
  (void)TranID;
  return RunTraced("VDB - Commit", &TVantorSession::Commit);
}

dbx::SQLResult TSQLConnectionVDB::rollback(uintptr_t TranID) noexcept {
  (void)TranID;
  return RunTraced("VDB - Rollback", &TVantorSession::Rollback);
}

dbx::SQLResult TSQLConnectionVDB::getErrorMessage(char* Error) noexcept { return FErrors.GetMessage(Error); }

dbx::SQLResult TSQLConnectionVDB::getErrorMessageLen(int16_t& ErrorLen) noexcept {
  // GetMessageLen is handed a callback that routes a message to this connection's trace.
  return FErrors.GetMessageLen(ErrorLen, [this](const char* Msg) { Trace(Msg); });
}

}  // namespace vdb
