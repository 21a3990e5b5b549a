// TVantorSQL: session link, the two statement halves and their state,
// host variables built from parameter values, and the row buffers.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/VdbBase.h"
#include "core/VdbUtil.h"
#include "rtl/ClassRegistry.h"
#include "rtl/SysUtils.h"

namespace vdb {

namespace {

// make_unique for an array value-initialises it, so every byte starts at zero. A negative size is
// raised to 0 and gives an empty block instead of wrapping to a huge size_t; for example, -8 gives
// 0 bytes.
std::unique_ptr<uint8_t[]> ZeroBlock(int64_t Size) {
  return std::make_unique<uint8_t[]>(static_cast<size_t>(std::max<int64_t>(Size, 0)));
}

// Number of elements of a one-dimensional Variant array.
int32_t ElementCount(const vcl::Variant& V) {
  // This works for any low bound: bounds 1..3 give 3, and an empty array, whose high bound is one
  // below its low bound, gives 0.
  return vcl::VarArrayHighBound(V, 1) - vcl::VarArrayLowBound(V, 1) + 1;
}

// Element I counted from 0, whatever the array's low bound.
vcl::Variant ElementAt(const vcl::Variant& V, int32_t I) { return V.GetElement(vcl::VarArrayLowBound(V, 1) + I); }

}  // namespace

// Statements keep their session link and WantExceptions in form files; the
// class is abstract, concrete statements register below it.
void VdbRegisterStatementClass() {
  using S = TVantorSQL;
  // The session property is stored through GetSessionObject and SetSession, so loading a form
  // links the statement through the session's register. WantExceptions is declared with false as
  // its default.
  vcl::RegisterClass("TVantorSQL", {},
                     {
                         vcl::ComponentProperty("Session", &S::GetSessionObject, &S::SetSession),
                         vcl::BooleanProperty("WantExceptions", &S::WantExceptions, &S::SetWantExceptions, false),
                     });
}

// ---------------------------------------------------------------------------
// Construction

TVantorSQL::TVantorSQL(vcl::TComponent* AOwner)
    : vcl::TComponent(AOwner),
      FFieldDefs(std::make_unique<TVantorFieldDefs>()),
      FOpenVars(std::make_unique<TVantorVariableDefs>()),
      FExecVars(std::make_unique<TVantorVariableDefs>()),
      FOutVars(std::make_unique<TVantorVariableDefs>()),
      FBlobManager(std::make_unique<TVantorBlobManager>(this)) {}

// In a base destructor, virtual calls reach only TVantorSQL's own versions. Resetting FBlobManager
// in the body frees the streams before any other member is destroyed.
TVantorSQL::~TVantorSQL() {
  // Without the concrete overrides only the frame's own state is dropped;
  // a failure here must not escape a destructor.
  try {
    Shutdown();
  } catch (...) {
  }
  FBlobManager.reset();
}

// FShutDown makes the body run once, even when both a concrete destructor and this one call
// Shutdown. Unlinking the session comes last, so the unprepare steps can still reach it through
// NeedSession.
void TVantorSQL::Shutdown() {
  if (FShutDown) return;
  FShutDown = true;
  Destroying();
  UnprepareOpen();
  UnprepareExecute();
  SetSession(nullptr);
}

// ---------------------------------------------------------------------------
// Session link

TVantorSession* TVantorSQL::Session() const {
  // At design time an unlinked statement gets null here instead of an exception, which is why
  // LastError, StatementToOem and GetTableName test the result.
  if (FSession == nullptr && !ComponentState().Contains(vcl::csDesigning))
    throw EVantorException(VDB_ERR_SESS_NIL, 0, 0);
  return FSession;
}

// Paths that must talk to the library use this, because it throws even at design time.
TVantorSession* TVantorSQL::NeedSession() const {
  if (FSession == nullptr) throw EVantorException(VDB_ERR_SESS_NIL, 0, 0);
  return FSession;
}

// FSession is not assigned here; the link changes only through the session's RemoveQuery and
// AddQuery. Passing the current session removes the statement and adds it again, and passing null
// only detaches it.
void TVantorSQL::SetSession(TVantorSession* Value) {
  if (FSession != nullptr) FSession->RemoveQuery(this);
  if (Value != nullptr) Value->AddQuery(this);
}

// Entry points are bound lazily, after the session's library is loaded. The flag is cleared only
// once binding has returned, so a throwing InternalLoadLibraryProcs is retried on the next call.
void TVantorSQL::InternalNeedLibrary() {
  if (!FLibraryProcsInvalid) return;
  NeedSession()->InternalNeedLibrary();
  InternalLoadLibraryProcs();
  FLibraryProcsInvalid = false;
}

// The error state lives in the session and is shared by all its statements. These calls throw
// VDB_ERR_SESS_NIL when no session is linked instead of answering.
bool TVantorSQL::Check(bool RaiseError) { return NeedSession()->Check(RaiseError); }

void TVantorSQL::CheckPushError() { NeedSession()->CheckPushError(); }

bool TVantorSQL::CheckPopError(bool RaiseError) { return NeedSession()->CheckPopError(RaiseError); }

// At design time without a session this gives an empty text; at run time Session() throws first.
std::string TVantorSQL::LastError() const {
  TVantorSession* S = Session();
  return S != nullptr ? S->LastError() : std::string();
}

int32_t TVantorSQL::LastErrorCode() const {
  TVantorSession* S = Session();
  return S != nullptr ? S->LastErrorCode() : 0;
}

// The resize cuts the text at its first NUL, so only what comes before it is translated and
// prepared; "SELECT 1\0x" becomes "SELECT 1". Callers take SQL by value, so their own string is
// left unchanged.
void TVantorSQL::StatementToOem(std::string& SQL) const {
  TVantorSession* S = Session();
  if (S == nullptr || !S->OEMConvert()) return;
  SQL.resize(std::strlen(SQL.c_str()));
  S->TranslateChar(SQL.data(), SQL.data(), static_cast<int32_t>(SQL.size()), true);
}

// ---------------------------------------------------------------------------
// Cursor statement

bool TVantorSQL::SafePrepareOpen(const std::string& SQL) {
  // A cleanup failure is swallowed so that the original exception is the one rethrown.
  // UnprepareOpen calls InternalUnprepareOpen only when FCursorPrepared is set. A prepare that
  // failed before setting it would therefore keep its columns and buffers, and
  // InternalFrameUnprepareOpen drops them.
  bool Result = false;
  try {
    Result = InternalPrepareOpen(SQL);
  } catch (...) {
    Result = false;
    // Leave nothing of a prepare that did not finish: no columns, no
    // buffers, no streams.
    try {
      UnprepareOpen();
    } catch (...) {
    }
    if (!FCursorPrepared) InternalFrameUnprepareOpen();
    throw;
  }
  if (!Result) {
    UnprepareOpen();
    if (!FCursorPrepared) InternalFrameUnprepareOpen();
  }
  return Result;
}

// The cursor is always unprepared first, even for the same text, so its columns are described
// afresh.
bool TVantorSQL::PrepareOpen(std::string SQL) {
  StatementToOem(SQL);
  UnprepareOpen();
  return SafePrepareOpen(SQL);
}

// Both halves are dropped before and after a failure. Besides the cursor cleanup, the executed
// half's text and flag are reset here directly, because Unprepare does not reset them for a
// concrete statement.
bool TVantorSQL::Prepare(std::string SQL) {
  StatementToOem(SQL);
  Unprepare();
  bool Result = false;
  try {
    Result = InternalPrepare(SQL);
  } catch (...) {
    try {
      Unprepare();
    } catch (...) {
    }
    InternalFrameUnprepareOpen();
    FExecSQL.clear();
    FExecPrepared = false;
    throw;
  }
  if (!Result) {
    Unprepare();
    InternalFrameUnprepareOpen();
    FExecSQL.clear();
    FExecPrepared = false;
  }
  return Result;
}

bool TVantorSQL::Describe(std::string SQL) {
  StatementToOem(SQL);
  // With the same text, a prepared cursor is only closed and is kept. With different text it is
  // dropped and prepared again.
  if (SQL != FOpenSQL) {
    UnprepareOpen();
  } else {
    InternalClose();
  }
  // An already prepared cursor answers true at once. A fresh prepare counts only when it yields at
  // least one result column.
  if (FCursorPrepared) return true;
  return SafePrepareOpen(SQL) && FFieldDefs->Count() > 0;
}

// The variables are built before preparing, and binding is skipped while they are still bound.
// okAny returns whether the cursor opened. okRead and okWrite also fetch a row, forward-only
// cursors with FetchNext, so an empty result gives false even though the cursor is open. AfterOpen
// fires only when true is returned.
bool TVantorSQL::OpenWithValues(const TVantorValues& Values, const std::string& SQL, bool AReadOnly,
                                TOpenKind Kind) {
  // A cursor changes no rows; the count of an earlier execution is gone.
  FRowsProcessed = 0;
  std::span<const vcl::Variant> List;
  const bool IsList = InternalValueList(Values, List);
  InternalSetVariables(List, IsList, FOpenVars.get());
  const bool Opened = (FCursorPrepared || SafePrepareOpen(SQL)) &&
                      (FOpenVars->Bound() || InternalBindOpenVariables(nullptr)) && InternalOpen(AReadOnly);
  if (Kind == okAny) {
    if (Opened) VdbFire(FAfterOpen, this);
    return Opened;
  }
  if (!Opened) return false;
  const bool Fetched = InternalIsUniDirectional() ? InternalFetchNext() : InternalFetchFirst();
  if (Fetched) VdbFire(FAfterOpen, this);
  return Fetched;
}

bool TVantorSQL::Open(std::string SQL, const TVantorValues& Values, bool AReadOnly) {
  StatementToOem(SQL);
  if (SQL != FOpenSQL) {
    UnprepareOpen();
  } else {
    InternalClose();
  }
  return OpenWithValues(Values, SQL, AReadOnly, okAny);
}

bool TVantorSQL::OpenRead(std::string SQL, const TVantorValues& Values) {
  StatementToOem(SQL);
  if (SQL != FOpenSQL) {
    UnprepareOpen();
  } else {
    InternalClose();
  }
  return OpenWithValues(Values, SQL, true, okRead);
}

bool TVantorSQL::OpenWrite(std::string SQL, const TVantorValues& Values) {
  StatementToOem(SQL);
  // A cursor prepared for reading may not allow positioned changes.
  if (SQL != FOpenSQL || FReadOnly) {
    UnprepareOpen();
  } else {
    InternalClose();
  }
  return OpenWithValues(Values, SQL, false, okWrite);
}

// Because FCursorPrepared is set, OpenWithValues reuses FOpenSQL and does not prepare again.
bool TVantorSQL::OpenPrepared(const TVantorValues& Values, bool AReadOnly) {
  if (!FCursorPrepared) RaiseLastError(VDB_ERR_CURS_NOT_PREPARED, 0);
  InternalClose();
  return OpenWithValues(Values, FOpenSQL, AReadOnly, okAny);
}

bool TVantorSQL::OpenReadPrepared(const TVantorValues& Values) {
  if (!FCursorPrepared) RaiseLastError(VDB_ERR_CURS_NOT_PREPARED, 0);
  InternalClose();
  return OpenWithValues(Values, FOpenSQL, true, okRead);
}

bool TVantorSQL::OpenWritePrepared(const TVantorValues& Values) {
  if (!FCursorPrepared) RaiseLastError(VDB_ERR_CURS_NOT_PREPARED, 0);
  InternalClose();
  return OpenWithValues(Values, FOpenSQL, false, okWrite);
}

void TVantorSQL::Close() { InternalClose(); }

// The open variables are cleared even without a prepared cursor, so the next open builds them
// again from its values.
void TVantorSQL::UnprepareOpen() {
  InternalClose();
  if (FCursorPrepared) InternalUnprepareOpen();
  FOpenVars->Clear();
}

void TVantorSQL::Unprepare() {
  UnprepareOpen();
  UnprepareExecute();
}

// The fetch block is wiped before moving, so rows fetched at the old position cannot show through.
bool TVantorSQL::MoveToFirst() {
  NeedOpenCursor();
  ClearFetchBlock();
  return InternalMoveToFirst();
}

bool TVantorSQL::MoveToLast() {
  NeedOpenCursor();
  ClearFetchBlock();
  return InternalMoveToLast();
}

bool TVantorSQL::MoveTo(int32_t Row) {
  NeedOpenCursor();
  ClearFetchBlock();
  return InternalMoveTo(Row);
}

// The data is zeroed and the indicators are set to 0xFF. For example, FetchCount 50 with 20 rows
// allocated and a record size of 16 zeroes 320 bytes.
void TVantorSQL::ClearFetchBlock() {
  // Never past the rows actually allocated, whatever FetchCount says.
  const int64_t Rows = std::clamp(FFetchCount, 0, FAllocCount);
  if (FFetchBuffer) std::memset(FFetchBuffer.get(), 0, static_cast<size_t>(Rows * std::max(FRecordSize, 0)));
  if (FFetchIndicatorBuffer)
    std::memset(FFetchIndicatorBuffer.get(), 0xFF, static_cast<size_t>(Rows * std::max(FIndicatorSize, 0)));
}

// ---------------------------------------------------------------------------
// Executed statement

bool TVantorSQL::SafePrepareExecute(const std::string& SQL) {
  // This mirrors SafePrepareOpen for the executed half. The text and the flag are cleared even
  // when a concrete unprepare failed or left them set.
  bool Result = false;
  try {
    Result = InternalPrepareExecute(SQL);
  } catch (...) {
    try {
      UnprepareExecute();
    } catch (...) {
    }
    FExecSQL.clear();
    FExecPrepared = false;
    throw;
  }
  if (!Result) {
    UnprepareExecute();
    FExecSQL.clear();
    FExecPrepared = false;
  }
  return Result;
}

bool TVantorSQL::PrepareExecute(std::string SQL) {
  StatementToOem(SQL);
  UnprepareExecute();
  return SafePrepareExecute(SQL);
}

bool TVantorSQL::ExecuteWithValues(const TVantorValues& Values, const std::string& SQL) {
  // Set afresh by every execution, also one that fails before it runs.
  FRowsProcessed = 0;
  std::span<const vcl::Variant> List;
  const bool IsList = InternalValueList(Values, List);
  InternalSetVariables(List, IsList, FExecVars.get());
  // Output values are cleared before the run, so a failed execution leaves none of the previous
  // run's values.
  FOutVars->ClearBuffer();
  // The concrete statement records here what it must undo after executing.
  vcl::TStringList Names;
  // The same Names list goes to binding and to execution, so what the binding records is available
  // to InternalExecute.
  return (FExecPrepared || SafePrepareExecute(SQL)) && (FExecVars->Bound() || InternalBindExecVariables(&Names)) &&
         InternalExecute(&Names);
}

bool TVantorSQL::Execute(std::string SQL, const TVantorValues& Values) {
  StatementToOem(SQL);
  // With the same text the prepared statement is kept, and so are its variables when the new
  // values match them.
  if (SQL != FExecSQL) UnprepareExecute();
  return ExecuteWithValues(Values, SQL);
}

bool TVantorSQL::ExecutePrepared(const TVantorValues& Values) {
  if (!FExecPrepared) RaiseLastError(VDB_ERR_STMT_NOT_PREPARED, 0);
  return ExecuteWithValues(Values, FExecSQL);
}

// Both the input and the output lists are emptied, whether or not a statement was prepared.
void TVantorSQL::UnprepareExecute() {
  if (FExecPrepared) InternalUnprepareExecute();
  FExecVars->Clear();
  FOutVars->Clear();
}

// In the frame, an output variable is never reported as NULL; only a concrete statement can say
// otherwise.
bool TVantorSQL::InternalOutVarIsNull(int32_t Index) {
  (void)Index;
  return false;
}

// Output variables are searched first, then input variables. An integer index is a position in
// each list, and anything else is a name; "?" finds the first positional placeholder. For example,
// index 2 with one output variable is tried as position 2 of the input list.
vcl::Variant TVantorSQL::GetOutVar(const vcl::Variant& Index) {
  for (TVantorVariableDefs* Vars : {FOutVars.get(), FExecVars.get()}) {
    int64_t Position = -1;
    if (CheckVarType(Index, vcl::varInteger)) {
      try {
        Position = Index.AsInt64();
      } catch (const vcl::Exception&) {
      }
    } else {
      Position = Vars->IndexOf(vcl::VarToStr(Index));
    }
    if (Position < 0 || Position >= Vars->Count()) continue;
    const TVantorFieldDef* Def = Vars->Items(static_cast<int32_t>(Position));
    // A variable the concrete statement left without buffer space reads as Null.
    if (Vars->Buffer() == nullptr || Def->Offset < 0 || Def->Size < 0 ||
        int64_t{Def->Offset} + Def->Size > Vars->BufSize())
      return vcl::Null();
    if (Vars == FOutVars.get() && InternalOutVarIsNull(static_cast<int32_t>(Position))) return vcl::Null();
    return GetFieldData(Vars->Buffer(), Def->Offset, Def->Size, Def->FieldType, nullptr);
  }
  // No variable matched in either list, so the index's text goes into the message.
  RaiseLastError(vcl::Format(VDB_ERR_PARAM_NOT_FOUND, {vcl::VarToStr(Index)}), 0);
}

// ---------------------------------------------------------------------------
// Host variables

bool TVantorSQL::InternalValueList(const TVantorValues& Values, std::span<const vcl::Variant>& List) {
  // No values, or a single Null or Empty (such as VdbEmptyParam), means no list. A leading Variant
  // array supplies the list, and any further values are ignored. Otherwise the values themselves
  // form the list: (Null, 5) gives two values.
  List = {};
  if (Values.empty()) return false;
  if (vcl::VarType(Values[0]) == (vcl::varArray | vcl::varVariant)) {
    List = vcl::VarArrayVariants(Values[0]);
    return true;
  }
  if (Values.size() == 1 && (vcl::VarIsNull(Values[0]) || vcl::VarIsEmpty(Values[0]))) return false;
  List = std::span<const vcl::Variant>(Values.data(), Values.size());
  return true;
}

void TVantorSQL::InternalGetVariableTypeAndLength(const vcl::Variant& Value, TVantorFieldTypes& FieldType,
                                                  int32_t& Length) {
  const vcl::TVarType Type = vcl::VarType(Value);
  switch (Type) {
    case vcl::varOleStr:
    case vcl::varString:
      FieldType = vtString;
      break;
    case vcl::varSmallint:
    case vcl::varInteger:
    case vcl::varShortInt:
    case vcl::varByte:
    case vcl::varWord:
      FieldType = vtInteger;
      break;
    case vcl::varInt64:
      FieldType = vtInt64;
      break;
    case vcl::varSingle:
    case vcl::varDouble:
    case vcl::varLongWord:
      FieldType = vtFloat;
      break;
    case vcl::varCurrency:
      FieldType = vtCurrency;
      break;
    case vcl::varDate:
      FieldType = vtDateTime;
      break;
    case vcl::varBoolean:
      FieldType = vtBoolean;
      break;
    case vcl::varArray | vcl::varByte:
      FieldType = vtBinary;
      break;
    default:
      FieldType = vtUnknown;
      break;
  }
  // The length starts as the type's default. Strings and byte arrays too long for it become long
  // values: with a default of 255, a 255-character string needs 256 bytes with its terminator, so
  // it becomes vtMemo of length 255.
  Length = InternalGetVariableLength(FieldType);
  if (FieldType == vtString) {
    const int64_t Chars = static_cast<int64_t>(vcl::VarStrPtr(Value)->size());
    if (Chars + 1 > Length) {
      Length = static_cast<int32_t>(std::min<int64_t>(Chars, INT32_MAX));
      FieldType = vtMemo;
    }
  } else if (FieldType == vtBinary) {
    const int64_t Elements = ElementCount(Value);
    if (Elements > Length) {
      Length = static_cast<int32_t>(std::min<int64_t>(Elements, INT32_MAX));
      FieldType = vtBlob;
    }
  }
}

// New variables are needed when there is no list, when the counts differ, or when any type or
// length differs. Short strings all get the type's default length, so "abc" followed by "abcd"
// reuses the variables.
bool TVantorSQL::InternalNeedNewVariables(std::span<const vcl::Variant> List, bool IsList,
                                          TVantorVariableDefs* Vars) {
  if (!IsList || static_cast<int64_t>(List.size()) != Vars->Count()) return true;
  for (int32_t I = 0; I < Vars->Count(); ++I) {
    TVantorFieldTypes FieldType = vtUnknown;
    int32_t Length = 0;
    InternalGetVariableTypeAndLength(List[static_cast<size_t>(I)], FieldType, Length);
    const TVantorFieldDef* Def = Vars->Items(I);
    // Long values travel separately on every execution and are never kept.
    if (FieldType != Def->FieldType || Length != Def->Size || FieldType == vtMemo || FieldType == vtBlob)
      return true;
  }
  return false;
}

void TVantorSQL::InternalSetVariables(std::span<const vcl::Variant> List, bool IsList, TVantorVariableDefs* Vars) {
  if (InternalNeedNewVariables(List, IsList, Vars)) {
    Vars->Clear();
    if (IsList) {
      try {
        for (const vcl::Variant& Value : List) {
          TVantorFieldTypes FieldType = vtUnknown;
          int32_t Length = 0;
          InternalGetVariableTypeAndLength(Value, FieldType, Length);
          InternalAddFieldDef(Vars, "?", FieldType, InternalGetVariableExtType(FieldType), Length, 0, 0, 0, false,
                              kiRegularField);
        }
        // The buffer is sized to the sum of the sizes, matching the back-to-back offsets that
        // AddFieldDef assigns.
        Vars->SetBufSize(Vars->Size());
      } catch (...) {
        // No list that does not match its buffer.
        Vars->Clear();
        throw;
      }
    }
  }
  // Values are written on every call, even when the list was kept. Without a list the variables
  // were just cleared, so there is nothing to write.
  if (!IsList) return;
  for (int32_t I = 0; I < Vars->Count() && static_cast<size_t>(I) < List.size(); ++I) {
    const TVantorFieldDef* Def = Vars->Items(I);
    PutFieldData(Vars->Buffer(), Def->Offset, Def->Size, Def->FieldType, List[static_cast<size_t>(I)], nullptr);
  }
}

// A single Variant is taken here: a non-array means no values, and a Variant array passes its
// elements directly.
void TVantorSQL::InternalSetVariables(const vcl::Variant& V, TVantorVariableDefs* Vars) {
  if (!vcl::VarIsArray(V)) {
    InternalSetVariables({}, false, Vars);
  } else if (vcl::VarType(V) == (vcl::varArray | vcl::varVariant)) {
    InternalSetVariables(vcl::VarArrayVariants(V), true, Vars);
  } else {
    // A typed array: its elements as Variants of the element type.
    std::vector<vcl::Variant> Elements;
    for (int32_t I = 0; I < ElementCount(V); ++I) Elements.push_back(ElementAt(V, I));
    InternalSetVariables(Elements, true, Vars);
  }
}

// ---------------------------------------------------------------------------
// Settings

void TVantorSQL::SetMaxFetchCount(int32_t Value) {
  // A value outside 1..1000 is ignored and the previous count stays.
  if (Value >= 1 && Value <= 1000) FMaxFetchCount = Value;
}

// A value outside 0..32763 is ignored and the previous size stays.
void TVantorSQL::SetBlobSize(int32_t Value) {
  if (Value >= 0 && Value <= 32763) FBlobSize = Value;
}

// ---------------------------------------------------------------------------
// Buffers and descriptors

void TVantorSQL::InternalAllocOpenBuffer() {
  // FAllocCount records the rows actually allocated, which is the limit ClearFetchBlock keeps to.
  // Negative sizes count as 0; for example, FetchCount 10 with a record size of 40 gives a
  // 400-byte fetch block.
  FAllocCount = std::max(FFetchCount, 0);
  const int64_t RecordSize = std::max(FRecordSize, 0);
  const int64_t IndicatorSize = std::max(FIndicatorSize, 0);
  FFetchBuffer = ZeroBlock(FAllocCount * RecordSize);
  FRowBuffer = ZeroBlock(RecordSize);
  FOldRowBuffer = ZeroBlock(RecordSize);
  FFetchIndicatorBuffer = ZeroBlock(FAllocCount * IndicatorSize);
  FIndicatorBuffer = ZeroBlock(IndicatorSize);
  FOldIndicatorBuffer = ZeroBlock(IndicatorSize);
}

void TVantorSQL::InternalFreeOpenBuffer() {
  // The blob streams belong to the row buffers, so they go first. The sizes are zeroed so that
  // later clears touch nothing.
  FBlobManager->Clear();
  FFetchBuffer.reset();
  FRowBuffer.reset();
  FOldRowBuffer.reset();
  FFetchIndicatorBuffer.reset();
  FIndicatorBuffer.reset();
  FOldIndicatorBuffer.reset();
  FAllocCount = 0;
  FRecordSize = 0;
  FIndicatorSize = 0;
}

TVantorFieldDef* TVantorSQL::InternalAddFieldDef(TVantorFieldDefs* Defs, const std::string& Name,
                                                 TVantorFieldTypes FieldType, int32_t ExtType, int32_t Size,
                                                 int32_t Length, int32_t Precision, int32_t Decimals, bool Nulls,
                                                 TVantorKeyIndicator KeyIndicator) {
  // Names are unique within their own list only: result columns, input and
  // output variables are looked up separately. Placeholders of values passed
  // by position all answer to "?".
  std::string Candidate = Name;
  // Duplicates get a counter: a second "ID" becomes "ID_1" and a third "ID_2", skipping any name
  // already taken. AddFieldDef sets the offset.
  if (Name != "?")
    for (int32_t Counter = 1; Defs->IndexOf(Candidate) >= 0; ++Counter)
      Candidate = Name + "_" + std::to_string(Counter);
  TVantorFieldDef* Def = Defs->AddFieldDef(Candidate);
  Def->FieldType = FieldType;
  Def->ExtType = ExtType;
  Def->Size = Size;
  Def->Length = Length;
  Def->Precision = Precision;
  Def->Decimals = Decimals;
  Def->Nulls = Nulls;
  Def->KeyIndicator = KeyIndicator;
  return Def;
}

// ---------------------------------------------------------------------------
// Frame versions of the virtual operations

bool TVantorSQL::InternalPrepareOpen(const std::string& SQL) {
  // The frame versions only record state; concrete statements override them to reach the library.
  FOpenSQL = SQL;
  FCursorPrepared = true;
  return true;
}

bool TVantorSQL::InternalOpen(bool AReadOnly) {
  // RecNo is -1 until the first fetch. BOF and EOF are false while the cursor is open, and
  // InternalClose sets both to true.
  FRecNo = -1;
  FBOF = false;
  FEOF = false;
  FReadOnly = AReadOnly;
  FActive = true;
  return true;
}

void TVantorSQL::InternalClose() {
  FBufferIndex = 0;
  FBufferCount = 0;
  FRecNo = -1;
  FBOF = true;
  FEOF = true;
  FRecordCount = 0;
  FActive = false;
}

void TVantorSQL::InternalUnprepareOpen() { InternalFrameUnprepareOpen(); }

void TVantorSQL::InternalFrameUnprepareOpen() {
  // The buffers are freed before the descriptors that gave their sizes.
  InternalFreeOpenBuffer();
  FFieldDefs->Clear();
  FOpenSQL.clear();
  FCursorPrepared = false;
}

bool TVantorSQL::InternalPrepareExecute(const std::string& SQL) {
  FExecSQL = SQL;
  FExecPrepared = true;
  return true;
}

void TVantorSQL::InternalUnprepareExecute() {
  FExecSQL.clear();
  FExecPrepared = false;
}

// The frame has no asynchronous work, so a procedure is never still running and Resume does
// nothing.
bool TVantorSQL::GetStillInProc() { return false; }

std::string TVantorSQL::GetTableName() {
  // FOpenSQL was converted to OEM when OEMConvert was on, so the extracted name is converted back
  // (ToOem is false). At design time without a session it is returned as extracted.
  std::string Result = VdbGetTableNameFromSQL(FOpenSQL);
  if (TVantorSession* S = Session())
    S->TranslateChar(Result.data(), Result.data(), static_cast<int32_t>(Result.size()), false);
  return Result;
}

bool TVantorSQL::Resume() { return false; }

}  // namespace vdb
