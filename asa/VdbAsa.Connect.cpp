// Connection strings, the three connect modes, disconnecting, adopted
// handles, engine start and the start and stop of databases.
#include <cstring>

#include "asa/VdbAsa.h"
#include "rtl/FileUtils.h"
#include "rtl/StrUtils.h"
#include "rtl/SysUtils.h"
#include "rtl/Windows.h"

namespace vdb {

namespace {

bool Blank(const std::string& S) { return vcl::Trim(S).empty(); }

std::string Join(std::initializer_list<std::string> Items) {
  std::string Result;
  for (const std::string& Item : Items) VdbConcateEmptyField(Result, ";", Item);
  return Result;
}

// Codes with which a workgroup connect finds no server for its database
// and starts one.
bool NeedsEngine(int32_t Code) {
  // Every other code, including success and an invalid logon, stays on ConnectWorkgroup's own
  // path.
  return Code == SQLE_ENGINE_NOT_RUNNING || Code == SQLE_DATABASE_NOT_FOUND ||
         Code == SQLE_UNABLE_TO_START_DATABASE || Code == SQLE_DATABASE_NAME_NOT_UNIQUE ||
         Code == SQLE_START_STOP_DATABASE_DENIED;
}

// Workgroup connects of all processes take turns through this mutex.
constexpr char kConnectionMutexName[] = "ASA_CONNECTION_TIMING_MUTEX";
// Milliseconds to wait for the mutex. After a timeout the constructor does not throw, so the
// connect goes ahead without owning the mutex.
constexpr uint32_t kConnectionMutexWait = 10000;

// Restores the current directory when a connect ends, however it ends, and
// forgets the caller's directory kept for relative database names.
struct TRestoreCurrentDir {
  // Refers to the session's FCallerDirectory. The constructor stores the current directory there
  // before InternalOpenDatabase moves into the library directory.
  std::string& Caller;
  std::string Dir = vcl::GetCurrentDir();
  explicit TRestoreCurrentDir(std::string& ACaller) : Caller(ACaller) { Caller = Dir; }
  ~TRestoreCurrentDir() {
    Caller.clear();
    // An empty Dir means the current directory could not be read, and then the directory is left
    // where the connect put it.
    if (!Dir.empty()) vcl::SetCurrentDir(Dir);
  }
  TRestoreCurrentDir(const TRestoreCurrentDir&) = delete;
  TRestoreCurrentDir& operator=(const TRestoreCurrentDir&) = delete;
};

// Neither a drive nor a leading separator: taken from the current directory.
bool IsRelativeFileName(const std::string& FileName) {
  // Needs a non-empty name, because it reads FileName[0]; GetDatabaseFileParam returns early for a
  // blank name. Example: "C:\db\a.db" has a drive and "\db\a.db" starts with a separator, so both
  // pass through, while "db\a.db" is relative.
  return vcl::ExtractFileDrive(FileName).empty() && FileName[0] != '/' && FileName[0] != '\\';
}

// Holds the workgroup mutex for one connect.
struct TConnectionMutex {
  vcl::HANDLE Handle = nullptr;
  bool Owned = false;
  TConnectionMutex() {
    // The mutex is created without an initial owner, so it has to be acquired by the wait.
    Handle = vcl::CreateMutex(kConnectionMutexName, false);
    if (Handle != nullptr) {
      const uint32_t R = vcl::WaitForSingleObject(Handle, kConnectionMutexWait);
      // WAIT_ABANDONED still hands over ownership when an earlier holder ended without releasing,
      // so it counts as owned. A timeout or a failure leaves Owned false.
      Owned = R == vcl::WAIT_OBJECT_0 || R == vcl::WAIT_ABANDONED;
    }
  }
  ~TConnectionMutex() {
    if (Handle == nullptr) return;
    // Only an acquired mutex is released; the handle is closed in every case.
    if (Owned) vcl::ReleaseMutex(Handle);
    vcl::CloseHandle(Handle);
  }
  TConnectionMutex(const TConnectionMutex&) = delete;
  TConnectionMutex& operator=(const TConnectionMutex&) = delete;
};

}  // namespace

// ---------------------------------------------------------------------------
// Connection strings

std::string TAsaSession::GetEngineParam() const {
  // An explicit engine name wins. Otherwise the engine is named by the prefix VdbExtractFilePrefix
  // takes from the database name, and with neither there is no eng= parameter.
  if (!Blank(FLoginEngineName)) return "eng=" + FLoginEngineName;
  const std::string Prefix = VdbExtractFilePrefix(FLoginDatabase);
  if (!Prefix.empty()) return "eng=" + Prefix;
  return std::string();
}

std::string TAsaSession::GetDatabaseFileParam() const {
  if (Blank(FLoginDatabase)) return std::string();
  // A connect runs in the library's directory; a relative name still means
  // relative to the directory the caller was in.
  if (!FCallerDirectory.empty() && IsRelativeFileName(FLoginDatabase))
    return "dbf=" + vcl::IncludeTrailingPathDelimiter(FCallerDirectory) + FLoginDatabase;
  // Absolute names, and any name given while no caller directory is kept (outside
  // InternalOpenDatabase), are passed unchanged.
  return "dbf=" + FLoginDatabase;
}

std::string TAsaSession::GetDatabaseNameParam() const {
  const std::string Prefix = VdbExtractFilePrefix(FLoginDatabase);
  // Uses the same prefix as the engine fallback, so a login with only a database name gives
  // matching eng= and dbn= values.
  return Blank(Prefix) ? std::string() : "dbn=" + Prefix;
}

std::string TAsaSession::GetStartDatabaseParams() const {
  // Leaves out FClientParams, unlike the remote variants, because this string goes to
  // db_start_database on the local engine.
  return Join({GetEngineParam(), GetDatabaseFileParam(), GetDatabaseNameParam()});
}

std::string TAsaSession::GetStartRemoteParams() const {
  return Join({GetEngineParam(), FClientParams, GetDatabaseFileParam(), GetDatabaseNameParam()});
}

std::string TAsaSession::GetStopRemoteParams() const {
  // Stopping names the database by its bare file name, with no directory and no caller-directory
  // resolution, whereas starting passes the resolved path.
  const std::string FileName = vcl::ExtractFileName(FLoginDatabase);
  return Join({GetEngineParam(), FClientParams, Blank(FileName) ? std::string() : "dbf=" + FileName,
               GetDatabaseNameParam()});
}

// Engine and client parameters only. StartStopDatabase uses this to reach an engine when the first
// start or stop reports that no engine is running.
std::string TAsaSession::GetConnectEngineParams() const { return Join({GetEngineParam(), FClientParams}); }

std::string TAsaSession::GetConnectDatabaseParams() const {
  // Credentials come last. No dbf= is given, so the database is reached by dbn= alone.
  return Join({GetEngineParam(), FClientParams, GetDatabaseNameParam(),
               Blank(FLoginUser) ? std::string() : "uid=" + FLoginUser,
               Blank(FLoginPassword) ? std::string() : "pwd=" + FLoginPassword});
}

// ---------------------------------------------------------------------------
// Engine and databases

void TAsaSession::StartDatabaseEngine(bool& EngineStarted) {
  InternalNeedLibrary();
  std::string Params;
  VdbConcateEmptyField(Params, ";", FServerParams);
  VdbConcateEmptyField(Params, ";", GetEngineParam());
  // With library versions above 5 the engine is started together with its database in one call.
  // Older libraries start the bare engine here and the database further below.
  if (FLibraryVersion > 5) {
    VdbConcateEmptyField(Params, ";", GetDatabaseFileParam());
    VdbConcateEmptyField(Params, ";", GetDatabaseNameParam());
  }
  FProcs.db_start_engine(&FSqlca, Params.c_str());
  const int32_t Code = FSqlca.sqlcode;
  // Only a start made by this call counts. An engine that was already running is not reported, so
  // ConnectServer never stops an engine it did not start.
  EngineStarted = Code == 0;
  // Newer libraries end here on any code except "already running", which falls through and starts
  // the database on the running engine.
  if (Code != SQLE_ENGINE_ALREADY_RUNNING && FLibraryVersion > 5) {
    Check(true);
    return;
  }
  // Older libraries check the engine start first; a success then goes on to start the database.
  if (Code != SQLE_ENGINE_ALREADY_RUNNING) Check(true);
  const std::string DbParams = GetStartDatabaseParams();
  FProcs.db_start_database(&FSqlca, DbParams.c_str());
  // These codes pass without a check, leaving the connect in ConnectServer to report its own
  // outcome.
  switch (FSqlca.sqlcode) {
    case SQLE_DATABASE_NAME_NOT_UNIQUE:
    case SQLE_DATABASE_NOT_FOUND:
    case SQLE_ENGINE_NOT_RUNNING:
    case SQLE_FILE_IN_USE:
      break;
    default:
      Check(true);
  }
}

bool TAsaSession::StartStopDatabase(const char* ConnectString, bool Start) {
  // Refuses to run while connected. It works on FCurrentSqlca through its own temporary
  // connection, if any.
  if (Connected()) RaiseAsa(VDB_ERR_SESS_CONNECTED, 0);
  InternalNeedLibrary();
  const std::string Params = Start ? GetStartRemoteParams() : GetStopRemoteParams();
  auto Run = [&] {
    if (Start)
      FProcs.db_start_database(FCurrentSqlca, Params.c_str());
    else
      FProcs.db_stop_database(FCurrentSqlca, Params.c_str());
  };
  // A null ConnectString is treated like an empty one.
  const std::string Given = ConnectString != nullptr ? ConnectString : "";
  // With a connect string, a temporary connection carries the start or stop and is disconnected on
  // both the normal path and the exception path.
  if (!Blank(Given)) {
    FProcs.db_string_connect(FCurrentSqlca, Given.c_str());
    // A failed temporary connect reports its own error, and the start or stop is never run.
    if (FCurrentSqlca->sqlcode < 0) return Check(FWantExceptions);
    bool Result = false;
    try {
      Run();
      Result = Check(FWantExceptions);
    } catch (...) {
      FProcs.db_string_disconnect(FCurrentSqlca, Given.c_str());
      throw;
    }
    FProcs.db_string_disconnect(FCurrentSqlca, Given.c_str());
    return Result;
  }
  // Without a connect string the operation is tried directly. If no engine is running, it connects
  // with only the engine and client parameters and retries once.
  Run();
  if (FCurrentSqlca->sqlcode == SQLE_ENGINE_NOT_RUNNING) {
    const std::string EngineParams = GetConnectEngineParams();
    FProcs.db_string_connect(FCurrentSqlca, EngineParams.c_str());
    Run();
  }
  // Check returns false, or throws when FWantExceptions is set; the last attempt's code decides.
  return Check(FWantExceptions);
}

bool TAsaSession::StartDatabase(const char* ConnectString) { return StartStopDatabase(ConnectString, true); }

bool TAsaSession::StopDatabase(const char* ConnectString) { return StartStopDatabase(ConnectString, false); }

// ---------------------------------------------------------------------------
// Connecting

void TAsaSession::ConnectClient() {
  const std::string Params = GetConnectDatabaseParams();
  FProcs.db_string_connect(&FSqlca, Params.c_str());
  // With libraries up to version 5, an invalid logon stops the engine named by eng=. The code is
  // then written back so that Check reports the logon failure rather than the stop's outcome.
  if (FLibraryVersion <= 5 && FSqlca.sqlcode == SQLE_INVALID_LOGON) {
    const std::string EngineParam = GetEngineParam();
    FProcs.db_stop_engine(&FSqlca, EngineParam.c_str());
    FSqlca.sqlcode = SQLE_INVALID_LOGON;
  }
  Check(true);
}

void TAsaSession::ConnectServer() {
  bool EngineStarted = false;
  try {
    StartDatabaseEngine(EngineStarted);
    const std::string Params = GetConnectDatabaseParams();
    FProcs.db_string_connect(&FSqlca, Params.c_str());
    Check(true);
  } catch (...) {
    // Only an engine this call started is stopped again; one that was already running stays up.
    if (EngineStarted) {
      // Keep the connect's error in the SQLCA and the last error.
      const SQLCA Saved = FSqlca;
      const std::string EngineParam = GetEngineParam();
      FProcs.db_stop_engine(&FSqlca, EngineParam.c_str());
      FSqlca = Saved;
    }
    throw;
  }
}

void TAsaSession::ConnectWorkgroup() {
  // Held until ConnectWorkgroup returns, so the first attempt and any engine start through
  // ConnectServer run under one hold.
  TConnectionMutex Mutex;
  const std::string Params = GetConnectDatabaseParams();
  FProcs.db_string_connect(&FSqlca, Params.c_str());
  // No usable server for the database, so it falls back to server mode, which starts the engine
  // and database and then connects again.
  if (NeedsEngine(FSqlca.sqlcode)) {
    ConnectServer();
    return;
  }
  if (FLibraryVersion <= 5 && FSqlca.sqlcode == SQLE_INVALID_LOGON) {
    const std::string EngineParam = GetEngineParam();
    FProcs.db_stop_engine(&FSqlca, EngineParam.c_str());
    FSqlca.sqlcode = SQLE_INVALID_LOGON;
  }
  Check(true);
}

void TAsaSession::InternalOpenDatabase(void*& AHandle) {
  // Must come before the directory change, so that the caller's directory is captured; its
  // destructor restores the directory on every exit, exceptions included.
  TRestoreCurrentDir Restore(FCallerDirectory);
  // A library directory that cannot be entered stops the open before any connect is tried.
  if (!FLibraryDirectory.empty() && !vcl::SetCurrentDir(FLibraryDirectory))
    RaiseAsa(std::string(VDB_ERR_LIB_PATH_NOT_FOUND) + " (" + FLibraryDirectory + ")", 0);

  FStatementPool->Clear();
  try {
    // Callbacks are registered before the connect, so a throw from any of the three modes releases
    // them again.
    RegisterDebugCallback();
    switch (FServerType) {
      case stClient: ConnectClient(); break;
      case stServer: ConnectServer(); break;
      case stWorkgroup: ConnectWorkgroup(); break;
    }
  } catch (...) {
    ReleaseCallbacks();
    throw;
  }

  // Connected from here on: the option setters below ask for it.
  AHandle = &FSqlca;
  FHandle = AHandle;
  try {
    RegisterEventCallbacks();
    FEngineVersion = FLibraryVersion;
    std::string Version;
    // The engine version defaults to the library version. From library 6 on, the major part of the
    // server's version string replaces it, e.g. "9.0.1" gives "9" and then 9. Text that does not
    // parse, or a value outside 0..255, keeps the default.
    if (FLibraryVersion > 5 && GetConnectionInfo(ciEngineVersion, Version)) {
      const std::string Major = Version.substr(0, Version.find('.'));
      int32_t Value = 0;
      if (vcl::TryStrToInt(Major, Value) && Value >= 0 && Value <= 255) FEngineVersion = static_cast<uint8_t>(Value);
    }
    ApplyConnectOptions();
  } catch (...) {
    // Nothing half-connected survives a failure after the connect itself.
    ReleaseCallbacks();
    // The SQLCA is saved and put back so that the disconnect does not overwrite the error that
    // caused the failure.
    const SQLCA Saved = FSqlca;
    FProcs.db_string_disconnect(&FSqlca, nullptr);
    FSqlca = Saved;
    FHandle = nullptr;
    AHandle = nullptr;
    throw;
  }
}

void TAsaSession::ApplyConnectOptions() {
  SetTransIsolation(FTransIsolation);
  SetWantRowCounts(FWantRowCounts);
  // Applied on every connect, after the isolation and row-count settings kept on the session.
  SetAnsiUpdateConstraints("OFF");
}

void TAsaSession::InternalCloseDatabase() {
  FStatementPool->Clear();
  // The commit runs before the disconnect; otherwise the disconnect alone decides what happens to
  // open work.
  if (FCommitOnDisconnect) CallCommit(&FSqlca);
  FProcs.db_string_disconnect(&FSqlca, nullptr);
  ReleaseCallbacks();
}

void TAsaSession::InternalSetHandle(void* AHandle) {
  if (AHandle == nullptr) {
    // A null handle goes back to the session's own SQLCA.
    FCurrentSqlca = &FSqlca;
    return;
  }
  auto* Ca = static_cast<SQLCA*>(AHandle);
  // An adopted handle must begin with the 5 bytes "SQLCA"; any other pointer is rejected before
  // use.
  if (std::memcmp(Ca->sqlcaid, "SQLCA", 5) != 0) RaiseAsa(VDB_ERR_SESS_INVALID_HANDLE, 0);
  FCurrentSqlca = Ca;
}

// ---------------------------------------------------------------------------
// Setters

void TAsaSession::SetServerType(TAsaServerType Value) {
  if (Value == FServerType) return;
  // Changing the mode closes an open session, except while Reading() is true, when only the field
  // is set.
  if (!Reading()) Close();
  FServerType = Value;
}

}  // namespace vdb
