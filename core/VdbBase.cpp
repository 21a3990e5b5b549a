/*
 * Implements the descriptor lists, the host-variable buffer, the fallbacks for library entry
 * points, class registration and the abstract session. Descriptors add themselves to their owning
 * list and remove themselves again when destroyed, and offsets follow from the sizes of earlier
 * descriptors. The session loads its client library only when a connection first needs it: it
 * loads the module, binds its procedures, then initialises it. It counts the datasets opened
 * through it and keeps a register of its statements. Those statements are unprepared when it
 * disconnects and lose their library bindings before the module is freed. A concrete session calls
 * Shutdown from its own destructor, before the base destructor runs.
 */
#include "core/VdbBase.h"

#include <algorithm>
#include <cstring>

#include "rtl/Application.h"
#include "rtl/ClassRegistry.h"
#include "rtl/FileUtils.h"
#include "rtl/StrUtils.h"

namespace vdb {

// ---------------------------------------------------------------------------
// TVantorFieldDef

TVantorFieldDef::TVantorFieldDef(TVantorFieldDefs* AOwner, const std::string& AName) : Name(AName) {
  // The owner's list takes ownership through a unique_ptr. Without an owner the descriptor stays
  // unowned.
  if (AOwner != nullptr) {
    AOwner->FItems.emplace_back(this);
    FOwner = AOwner;
  }
}

TVantorFieldDef::~TVantorFieldDef() {
  // Remove releases the owner's unique_ptr instead of deleting it, so deleting a descriptor
  // directly does not free it twice.
  if (FOwner != nullptr) FOwner->Remove(this);
}

// ---------------------------------------------------------------------------
// TVantorFieldDefs

TVantorFieldDefs::~TVantorFieldDefs() { TVantorFieldDefs::Clear(); }

void TVantorFieldDefs::Remove(TVantorFieldDef* Def) {
  auto It = std::find_if(FItems.begin(), FItems.end(),
                         [Def](const std::unique_ptr<TVantorFieldDef>& Item) { return Item.get() == Def; });
  // A descriptor that is not in the list leaves it unchanged.
  if (It == FItems.end()) return;
  // The descriptor is being destroyed by its own destructor: give up
  // ownership instead of freeing it a second time.
  (void)It->release();
  FItems.erase(It);
}

TVantorFieldDef* TVantorFieldDefs::AddFieldDef(const std::string& Name) {
  // The offset is the summed Size of the existing descriptors, taken before the new one is added.
  // With sizes 4 and 11 already present, the new descriptor gets Offset 15 and FieldNo 2. Changing
  // an earlier Size later does not move offsets already given out.
  const int32_t NewOffset = Size();
  auto* Def = new TVantorFieldDef(this, Name);
  Def->FieldNo = Count() - 1;
  Def->Offset = NewOffset;
  return Def;
}

void TVantorFieldDefs::Clear() {
  while (!FItems.empty()) {
    std::unique_ptr<TVantorFieldDef> Last = std::move(FItems.back());
    FItems.pop_back();
    // FOwner is cleared before Last goes out of scope, so the descriptor's destructor does not
    // call Remove on the list being emptied.
    Last->FOwner = nullptr;
  }
}

int32_t TVantorFieldDefs::Size() const {
  int32_t Result = 0;
  for (const auto& Def : FItems) Result += Def->Size;
  return Result;
}

// The first case-insensitive match wins. -1 means no match, and FieldByName passes it on to Items.
int32_t TVantorFieldDefs::IndexOf(const std::string& Name) const {
  for (size_t I = 0; I < FItems.size(); ++I) {
    if (vcl::AnsiSameText(FItems[I]->Name, Name)) return static_cast<int32_t>(I);
  }
  return -1;
}

TVantorFieldDef* TVantorFieldDefs::FieldByName(const std::string& Name) const { return Items(IndexOf(Name)); }

bool TVantorFieldDefs::AnyBlob() const {
  return std::any_of(FItems.begin(), FItems.end(), [](const std::unique_ptr<TVantorFieldDef>& Def) {
    return Def->FieldType == vtMemo || Def->FieldType == vtBlob;
  });
}

// ---------------------------------------------------------------------------
// TVantorVariableDefs

TVantorVariableDefs::~TVantorVariableDefs() { TVantorVariableDefs::Clear(); }

void TVantorVariableDefs::Clear() {
  // Dropping the descriptors also drops the buffer and the bound state, since both describe those
  // descriptors.
  TVantorFieldDefs::Clear();
  FBuffer.reset();
  FBufSize = 0;
  FBound = false;
}

void TVantorVariableDefs::ClearBuffer() {
  if (FBuffer) std::memset(FBuffer.get(), 0, static_cast<size_t>(FBufSize));
}

// make_unique for an array value-initialises, so the new buffer is zero-filled. Size 0 gives an
// empty allocation, while a negative Size leaves no buffer at all.
void TVantorVariableDefs::SetBufSize(int32_t Size) {
  FBuffer.reset();
  FBufSize = 0;
  if (Size < 0) return;
  FBuffer = std::make_unique<uint8_t[]>(static_cast<size_t>(Size));
  FBufSize = Size;
}

// ---------------------------------------------------------------------------
// Module-level items

void VdbDummyProc() { throw EVantorException(VDB_ERR_LIB_WRONG, 0, 0); }

// Never raises and returns 0. VdbDummyProc above is the variant that raises VDB_ERR_LIB_WRONG.
int32_t VdbDummyProcNoExcept() noexcept { return 0; }

// Does nothing when no application object exists.
void VdbApplicationHandleException(vcl::TObject* Sender) {
  if (vcl::Application != nullptr) vcl::Application->HandleException(Sender);
}

const vcl::Variant VdbEmptyParam = vcl::Null();

// ---------------------------------------------------------------------------
// TVantorSession

namespace {

// Both separators count, so a LibraryPath ending in either one gets nothing appended.
bool EndsWithPathDelimiter(const std::string& Dir) {
  return !Dir.empty() && (Dir.back() == '\\' || Dir.back() == '/');
}

// The properties a session keeps in form files. The class is abstract, so
// it has no factory; concrete sessions register below it. Connected comes
// last and is only recorded while reading; Loaded acts on it.
void RegisterSessionClass() {
  using S = TVantorSession;
  // Registered under the abstract name with no factory. The last argument of each property is its
  // stored default.
  vcl::RegisterClass(
      "TVantorSession", {},
      {
          vcl::BooleanProperty("AutoCommit", &S::AutoCommit, &S::SetAutoCommit, true),
          vcl::BooleanProperty("CommitOnDisconnect", &S::CommitOnDisconnect, &S::SetCommitOnDisconnect, true),
          vcl::BooleanProperty("ConnectOnLoading", &S::ConnectOnLoading, &S::SetConnectOnLoading, true),
          vcl::BooleanProperty("KeepConnection", &S::KeepConnection, &S::SetKeepConnection, true),
          vcl::StringProperty("LibraryFile", &S::LibraryFile, &S::SetLibraryFile, std::nullopt),
          vcl::StringProperty("LibraryPath", &S::LibraryPath, &S::SetLibraryPath),
          vcl::StringProperty("LoginDatabase", &S::LoginDatabase, &S::SetLoginDatabase),
          vcl::StringProperty("LoginUser", &S::LoginUser, &S::SetLoginUser),
          vcl::StringProperty("LoginPassword", &S::LoginPassword, &S::SetLoginPassword),
          vcl::BooleanProperty("OEMConvert", &S::OEMConvert, &S::SetOEMConvert, false),
          vcl::BooleanProperty("WantExceptions", &S::WantExceptions, &S::SetWantExceptions, false),
          vcl::BooleanProperty("Connected", &S::Connected, &S::SetConnected, false),
      });
}

// Registered at start-up as well, for forms read before anyone asked.
const bool BaseClassesRegistered = (VdbRegisterBaseClasses(), true);

}  // namespace

void VdbRegisterBaseClasses() {
  // The function-local static runs both registrations once, even though start-up and callers may
  // both call this function; C++11 makes that first initialisation thread-safe.
  static const bool Registered = (RegisterSessionClass(), VdbRegisterStatementClass(), true);
  (void)Registered;
}

TVantorSession::TVantorSession(vcl::TComponent* AOwner) : vcl::TComponent(AOwner) {}

TVantorSession::~TVantorSession() {
  // Destroying sets csDestroying, so the RemoveQuery calls below only unlink statements and do not
  // unprepare them.
  Destroying();
  // The concrete session has run Shutdown() from its own destructor; when it
  // did not, the connection can no longer be closed through its overrides,
  // so it is only forgotten here. The module itself is still released.
  if (!FShutDown && FLibraryHandle != nullptr) {
    // Statements drop their library bindings before the module they point into is released.
    InternalInvalidateQueries();
    vcl::FreeLibrary(FLibraryHandle);
    FLibraryHandle = nullptr;
  }
  // Close already unprepared the statements; now they are only unlinked.
  while (!FQueries.empty()) RemoveQuery(FQueries.back());
}

void TVantorSession::Shutdown() {
  // FShutDown makes repeated calls do nothing. Destroying first lets Close skip the disconnect
  // events. Close runs before the library is freed because disconnecting goes through the library.
  if (FShutDown) return;
  FShutDown = true;
  Destroying();
  Close();
  InternalFreeLibrary();
}

void TVantorSession::Loaded() {
  vcl::TComponent::Loaded();
  try {
    const bool Designing = ComponentState().Contains(vcl::csDesigning);
    // At run time, ConnectOnLoading false forces the session to stay disconnected. Otherwise a
    // Connected value read from the form opens the connection now that all other properties are
    // set.
    if (!Designing && !FConnectOnLoading) {
      SetConnected(false);
    } else if (FStreamedConnected) {
      Open();
    }
  } catch (...) {
    // Run-time failures propagate; at design time they go to the application handler so the form
    // still loads.
    if (!ComponentState().Contains(vcl::csDesigning)) throw;
    VdbApplicationHandleException(this);
  }
}

void TVantorSession::Open() {
  if (FHandle != nullptr) return;
  VdbFire(FBeforeConnect, this);
  InternalNeedLibrary();
  // The concrete handle is reset before opening. FHandle is assigned only after
  // InternalOpenDatabase returns, so a raising open leaves the session disconnected.
  InternalSetHandle(nullptr);
  void* NewHandle = nullptr;
  InternalOpenDatabase(NewHandle);
  FHandle = NewHandle;
  FInTransaction = false;
  VdbFire(FAfterConnect, this);
}

void TVantorSession::Close() {
  // Closing the statements closes their datasets, whose leaving may ask to
  // disconnect again: that is this disconnect.
  if (FHandle == nullptr || FClosing) return;
  // The TReset guard clears FClosing on every exit, including a raising one.
  FClosing = true;
  struct TReset {
    bool& Flag;
    ~TReset() { Flag = false; }
  } Reset{FClosing};
  const bool Destroying = ComponentState().Contains(vcl::csDestroying);
  // Statements are unprepared before BeforeDisconnect fires, while the connection still exists.
  InternalCloseQueries();
  if (!Destroying) VdbFire(FBeforeDisconnect, this);
  // A handle that came from SetHandle is only detached, never closed here.
  if (!FHandleShared) {
    InternalCloseDatabase();
  } else {
    InternalSetHandle(nullptr);
    FHandleShared = false;
  }
  FInTransaction = false;
  FHandle = nullptr;
  // Disconnecting forgets all outstanding OpenSession calls.
  FOpenCount = 0;
  if (!Destroying) VdbFire(FAfterDisconnect, this);
}

void TVantorSession::SetConnected(bool Value) {
  if (ComponentState().Contains(vcl::csReading)) {
    // While a form is being read, the value is only recorded, and Loaded acts on it.
    FStreamedConnected = Value;
  } else if (Value) {
    Open();
  } else {
    Close();
  }
}

// Every call adds one to the count, even for the same component. The component is listed once per
// call and is watched so that it is dropped when freed.
void TVantorSession::OpenSession(vcl::TComponent* Component) {
  Open();
  ++FOpenCount;
  if (Component != nullptr) {
    FDataSets.Add(Component);
    FreeNotification(Component);
  }
}

void TVantorSession::CloseSession(vcl::TComponent* Component) {
  if (Component != nullptr) {
    // Remove drops one entry. The free notification is removed only when no entry for the
    // component is left.
    FDataSets.Remove(Component);
    if (FDataSets.IndexOf(Component) < 0) RemoveFreeNotification(Component);
  }
  // The count never goes below zero. At zero the session disconnects unless KeepConnection is set.
  if (FOpenCount > 0) --FOpenCount;
  if (FOpenCount == 0 && !FKeepConnection) Close();
}

void TVantorSession::Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) {
  vcl::TComponent::Notification(AComponent, Operation);
  if (Operation == vcl::opRemove) {
    // Remove returns a non-negative index while it finds an entry, so the loop drops every entry
    // of the freed component.
    while (FDataSets.Remove(AComponent) >= 0) {
    }
  }
}

void TVantorSession::SetKeepConnection(bool Value) {
  if (Value == FKeepConnection) return;
  FKeepConnection = Value;
  // Turning KeepConnection off while no dataset holds the session disconnects at once.
  if (!Value && FOpenCount == 0) Close();
}

// Adopts a handle opened elsewhere. Any current connection is closed first. A null Value only
// clears the concrete handle and leaves the session disconnected.
void TVantorSession::SetHandle(void* Value) {
  if (Connected()) Close();
  if (Value == nullptr) {
    InternalSetHandle(nullptr);
    return;
  }
  InternalNeedLibrary();
  VdbFire(FBeforeConnect, this);
  InternalSetHandle(Value);
  FHandle = Value;
  FHandleShared = true;
  VdbFire(FAfterConnect, this);
}

vcl::TComponent* TVantorSession::GetDataSet(int32_t Index) const {
  return static_cast<vcl::TComponent*>(FDataSets.Items(Index));
}

void TVantorSession::SetLibraryFile(const std::string& Value) {
  if (Value == FLibraryFile) return;
  // Library changes are refused while connected. The loaded module is freed, so the next connect
  // loads it again from the new file.
  if (Connected()) RaiseLastError(VDB_ERR_SESS_CONNECTED, 0);
  InternalFreeLibrary();
  FLibraryFile = Value;
}

void TVantorSession::SetLibraryPath(const std::string& Value) {
  if (Value == FLibraryPath) return;
  // Same rule as SetLibraryFile: refused while connected, and the module is freed so the next
  // connect reloads it.
  if (Connected()) RaiseLastError(VDB_ERR_SESS_CONNECTED, 0);
  InternalFreeLibrary();
  FLibraryPath = Value;
}

void TVantorSession::InternalNeedLibrary() {
  // Loading, binding the procedures and initialising run in this order, and only when no module is
  // loaded.
  if (FLibraryHandle != nullptr) return;
  InternalLoadLibrary();
  InternalLoadLibraryProcs();
  InternalInitLibrary();
}

void TVantorSession::InternalLoadLibrary() {
  // A trimmed LibraryPath takes precedence. Otherwise the directory where SearchPath finds the
  // file is used. Either way it gains a trailing delimiter, so C:\client becomes C:\client\.
  std::string Dir = vcl::Trim(FLibraryPath);
  if (Dir.empty()) {
    const std::string Found = vcl::SearchPath(FLibraryFile);
    if (!Found.empty()) Dir = vcl::ExtractFilePath(Found);
  }
  if (!Dir.empty() && !EndsWithPathDelimiter(Dir)) Dir = vcl::IncludeTrailingPathDelimiter(Dir);

  const std::string SavedDir = vcl::GetCurrentDir();
  // LoadLibrary runs with Dir as the current directory. A directory that cannot be entered raises
  // before anything has changed.
  if (!Dir.empty() && !vcl::SetCurrentDir(Dir)) {
    const uint32_t Code = vcl::GetLastError();
    RaiseLastError(std::string(VDB_ERR_LIB_PATH_NOT_FOUND) + " (" + Dir + "," + vcl::SysErrorMessage(Code) + ")",
                   0);
  }
  // Back to the caller's directory whatever the loading does.
  struct TRestoreDir {
    // Holds a reference to SavedDir. An empty saved directory is not restored.
    const std::string& Dir;
    ~TRestoreDir() {
      if (!Dir.empty()) vcl::SetCurrentDir(Dir);
    }
  } Restore{SavedDir};

  vcl::HMODULE Module = vcl::LoadLibrary(FLibraryFile);
  // A failed load raises with the file name and the system message. Restore's destructor still
  // switches the directory back.
  if (Module == nullptr) {
    const uint32_t Code = vcl::GetLastError();
    RaiseLastError(
        std::string(VDB_ERR_LIB_LOAD_FAILED) + " (" + FLibraryFile + "," + vcl::SysErrorMessage(Code) + ")", 0);
  }
  FLibraryHandle = Module;
  FLibraryDirectory = Dir;
}

void TVantorSession::InternalFreeLibrary() {
  // Order matters: statements are invalidated, then the library is finalised, then the module is
  // freed.
  if (FLibraryHandle == nullptr) return;
  InternalInvalidateQueries();
  InternalFiniLibrary();
  vcl::FreeLibrary(FLibraryHandle);
  FLibraryHandle = nullptr;
  FLibraryDirectory.clear();
}

void TVantorSession::AddQuery(TVantorSQL* SQL) {
  // Registers the statement and points it back to this session.
  if (SQL == nullptr) return;
  FQueries.push_back(SQL);
  SQL->FSession = this;
}

void TVantorSession::RemoveQuery(TVantorSQL* SQL) {
  if (SQL == nullptr) return;
  // Outside destruction, a leaving statement is unprepared and loses its library bindings. Its
  // back pointer is cleared only when it still points here.
  if (!ComponentState().Contains(vcl::csDestroying)) {
    SQL->UnprepareOpen();
    SQL->UnprepareExecute();
    SQL->InternalInvalidateLibrary();
  }
  if (SQL->FSession == this) SQL->FSession = nullptr;
  auto It = std::find(FQueries.begin(), FQueries.end(), SQL);
  if (It != FQueries.end()) FQueries.erase(It);
}

TVantorSQL* TVantorSession::GetQuery(int32_t Index) const {
  // An out-of-range Index gives null instead of raising.
  if (Index < 0 || Index >= QueryCount()) return nullptr;
  return FQueries[static_cast<size_t>(Index)];
}

void TVantorSession::InternalCloseQueries() {
  for (size_t I = 0; I < FQueries.size(); ++I) {
    FQueries[I]->UnprepareOpen();
    FQueries[I]->UnprepareExecute();
  }
}

void TVantorSession::InternalInvalidateQueries() {
  // Only drops the statements' library bindings; they stay registered.
  for (TVantorSQL* SQL : FQueries) SQL->InternalInvalidateLibrary();
}

void TVantorSession::CheckPushError() {
  // After Check(false), the last error and its code are copied to the pushed pair.
  Check(false);
  FPushedError = FLastError;
  FPushedErrorCode = FLastErrorCode;
}

void TVantorSession::StartTransaction() {
  // Nested transactions are refused. InternalCommit runs before the flag is set.
  if (FInTransaction) RaiseLastError(VDB_ERR_SESS_TRANS_ACTIVE, 0);
  InternalCommit(FWantExceptions);
  FInTransaction = true;
}

void TVantorSession::Commit() {
  InternalCommit(FWantExceptions);
  // The flag is cleared only when InternalCommit returns.
  FInTransaction = false;
}

void TVantorSession::Rollback() {
  InternalRollback();
  FInTransaction = false;
}

void TVantorSession::TranslateChar(const char* Source, char* Dest, int32_t Length, bool ToOem) const {
  // Does nothing unless OEMConvert is set, both buffers are given and Length is positive. Exactly
  // Length bytes are converted.
  if (!FOEMConvert || Source == nullptr || Dest == nullptr || Length <= 0) return;
  if (ToOem) {
    vcl::CharToOemBuff(Source, Dest, static_cast<size_t>(Length));
  } else {
    vcl::OemToCharBuff(Source, Dest, static_cast<size_t>(Length));
  }
}

// The base session executes nothing and reports false.
bool TVantorSession::Execute(const std::string& SQL) {
  (void)SQL;
  return false;
}

// The base session pings nothing and reports false.
bool TVantorSession::Ping(const std::string& ConnectString) {
  (void)ConnectString;
  return false;
}

}  // namespace vdb
