/*
 * Implements a dbExpress-style command over one TAsaSQL statement bound to the connection's
 * session. prepare creates unnamed parameter slots and, for stored procedures, turns a name into
 * call text using metadata. setParameter fills those slots. execute or executeImmediate then runs
 * the statement and hands out a TSQLCursorVDB when rows come back. Columns point into the
 * statement's row and indicator buffers; EndResult discards them and advances FGeneration before
 * each new result. The entry points are noexcept; several run their work inside FErrors.Guard, and
 * callers read errors back through getErrorMessage.
 */
#include "driver/dbxvdb.Command.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "driver/dbxvdb.Connection.h"
#include "driver/dbxvdb.Cursor.h"
#include "driver/dbxvdb.MetaData.h"
#include "driver/dbxvdb.MetaDataCursor.h"
#include "driver/dbxvdb.OptionBuffer.h"
#include "driver/dbxvdb.Values.h"

namespace vdb {

namespace {

// The name of every parameter prepared from SQL text.
constexpr char kUnnamed[] = "?";

// Columns of a procedure parameter row.
constexpr uint16_t kParamNameColumn = 5;
constexpr uint16_t kParamTypeColumn = 7;

}  // namespace

TSQLCommandVDB::TSQLCommandVDB(TSQLConnectionVDB* AConnection)
    : FConnection(AConnection), FStatement(std::make_unique<TAsaSQL>(nullptr)) {
  // The interface's cursors only move forward: the server streams the rows
  // instead of keeping every row read for scrolling back.
  FStatement->SetCursorType(actNoScroll);
  // With exceptions off, each statement call reports failure through its result, which CheckResult
  // examines.
  FStatement->SetWantExceptions(false);
  FStatement->SetSession(FConnection->Session());
  // Starts from the connection's blob size; eoBlobSize can change it for this command only.
  FBlobSize = FConnection->BlobSize();
}

// The statement leaves the session before the connection may go.
TSQLCommandVDB::~TSQLCommandVDB() {
  // Columns go first because they point into the statement's buffers.
  FColumns.Clear();
  FStatement.reset();
}

void TSQLCommandVDB::Trace(const std::string& Msg) { FConnection->Trace(Msg); }

void TSQLCommandVDB::CheckResult(bool Success) {
  if (Success) return;
  const int32_t Code = FStatement->LastErrorCode();
  // Only negative codes raise; a failed call whose code is zero or above passes silently.
  if (Code < 0) throw EAsaException(FStatement->LastError(), Code);
}

std::string TSQLCommandVDB::StripStatement(const std::string& Text) {
  // Trailing spaces go first, then trailing semicolons: "select 1 ; " becomes "select 1 ", keeping
  // the space before the semicolon. Text of only spaces becomes empty.
  size_t End = Text.find_last_not_of(' ');
  End = End == std::string::npos ? 0 : End + 1;
  while (End > 0 && Text[End - 1] == ';') --End;
  return Text.substr(0, End);
}

TSQLParamVDB* TSQLCommandVDB::Param(uint16_t Number) const {
  // Parameter numbers are 1-based, so Number 1 is item 0; callers treat a null result as out of
  // range.
  return static_cast<TSQLParamVDB*>(FParams.GetItem(static_cast<int32_t>(Number) - 1));
}

dbx::SQLResult TSQLCommandVDB::GetColumn(uint16_t Number, TSQLColumnVDB*& Column) const {
  Column = nullptr;
  // Valid numbers run from 1 to Count; anything else gives dbxOutOfRange with Column left null.
  if (Number == 0 || Number > FColumns.Count()) return dbx::dbxOutOfRange;
  Column = static_cast<TSQLColumnVDB*>(FColumns.GetItem(Number - 1));
  return dbx::dbxSuccess;
}

vcl::Variant TSQLCommandVDB::GetParamValues() const {
  std::vector<vcl::Variant> Values;
  for (int32_t I = 0; I < FParams.Count(); ++I) {
    const auto* P = static_cast<const TSQLParamVDB*>(FParams.GetItem(I));
    // Output parameters get no place in the values sent: inputs A and C around an output B give
    // the array [A, C].
    if (!P->IsOutput()) Values.push_back(P->FValue);
  }
  // With no input values, Null is passed instead of an empty array.
  if (Values.empty()) return vcl::Null();
  vcl::Variant Result = vcl::VarArrayCreate(0, static_cast<int32_t>(Values.size()) - 1, vcl::varVariant);
  for (size_t I = 0; I < Values.size(); ++I) Result.PutElement(Values[I], static_cast<int32_t>(I));
  return Result;
}

bool TSQLCommandVDB::ReturnsRows() const {
  // Rows are expected when the statement describes fields, or when a resumable call has a result
  // set.
  return FStatement->FieldDefs()->Count() > 0 || (FStatement->GetResumable() && !FStatement->NoResultSet());
}

// ---------------------------------------------------------------------------
// Options

dbx::SQLResult TSQLCommandVDB::SetOption(dbx::TSQLCommandOption Option, intptr_t Value) noexcept {
  switch (Option) {
    case dbx::eoBlobSize:
      // intptr_t can be wider than 32 bits, so values outside int32 are refused rather than
      // truncated.
      if (Value < std::numeric_limits<int32_t>::min() || Value > std::numeric_limits<int32_t>::max()) {
        FErrors.Add("The value " + std::to_string(Value) + " of option 1 does not fit 32 bits");
        return dbx::dbxDriverError;
      }
      FBlobSize = static_cast<int32_t>(Value);
      return dbx::dbxSuccess;
    case dbx::eoStoredProc:
      // Only the low byte counts: 0x100 turns the flag off.
      FStoredProc = (Value & 0xFF) != 0;
      return dbx::dbxSuccess;
    case dbx::eoPackageName:
      // Accepted and ignored.
      return dbx::dbxSuccess;
    default:
      return dbx::dbxNotSupported;
  }
}

dbx::SQLResult TSQLCommandVDB::GetOption(dbx::TSQLCommandOption Option, void* Value, int16_t MaxLength,
                                         int16_t& Length) noexcept {
  return FErrors.Guard([&] {
    // Only eoBlobSize can be read; its 4 bytes are written through TSQLOptionBufferVDB, which
    // receives MaxLength along with the destination.
    if (Option != dbx::eoBlobSize) return dbx::dbxNotSupported;
    TSQLOptionBufferVDB Out(Option, Value, MaxLength);
    Out.WriteInt32(FBlobSize);
    Length = sizeof(int32_t);
    return dbx::dbxSuccess;
  });
}

// ---------------------------------------------------------------------------
// Parameters

dbx::SQLResult TSQLCommandVDB::setParameter(uint16_t ParamNumber, uint16_t ChildPos, dbx::TSTMTParamType ParamType,
                                            uint16_t LogType, uint16_t SubType, int32_t Precision, int32_t Scale,
                                            uint32_t Length, void* Buffer, int32_t IsNullInd) noexcept {
  (void)ChildPos, (void)Precision, (void)Scale;
  return FErrors.Guard([&] {
    // A ptUnknown parameter is accepted and leaves the slot untouched.
    if (ParamType == dbx::ptUnknown) return dbx::dbxSuccess;
    TSQLParamVDB* P = Param(ParamNumber);
    if (P == nullptr) return dbx::dbxOutOfRange;
    // A null sets the direction but drops the type: the value becomes Null and the type vtUnknown.
    if (IsNullInd != 0) {
      P->FValue = vcl::Null();
      P->SetDataType(vtUnknown);
      P->FParamType = ParamType;
      return dbx::dbxSuccess;
    }
    // A non-null value needs a buffer to read from.
    if (Buffer == nullptr) return dbx::dbxInvalidParam;
    vcl::Variant Value;
    TVantorFieldTypes Type = vtUnknown;
    // Nothing changes unless the value was read completely.
    const dbx::SQLResult Code = ReadParamValue(LogType, SubType, Length, Buffer, Value, Type);
    if (Code != dbx::dbxSuccess) return Code;
    P->FValue = std::move(Value);
    P->SetDataType(Type);
    P->FParamType = ParamType;
    return dbx::dbxSuccess;
  });
}

void TSQLCommandVDB::FetchOutput(uint16_t ParamNumber, TSQLParamVDB& P) {
  // Unnamed parameters are found by their place among the parameters that
  // return a value, which is the order of the statement's outputs.
  vcl::Variant Index;
  // Example: with unnamed parameters 1 and 3 returning values and 2 not, number 3 asks for output
  // index 1.
  if (P.Name() == kUnnamed) {
    int32_t Position = 0;
    for (uint16_t N = 1; N < ParamNumber; ++N)
      if (Param(N)->ReturnsValue()) ++Position;
    Index = vcl::Variant(Position);
  } else {
    // A name set from procedure metadata in ProcedureCall is looked up by name.
    Index = vcl::Variant(P.Name());
  }
  vcl::Variant Value = FStatement->GetOutVar(Index);
  // The type is taken from the returned value, not from what setParameter gave.
  P.SetDataType(ParamTypeOfValue(Value));
  P.FValue = std::move(Value);
}

dbx::SQLResult TSQLCommandVDB::getParameter(uint16_t ParamNumber, uint16_t ChildPos, void* Value, int32_t Length,
                                            int32_t& IsBlank) noexcept {
  (void)ChildPos;
  return FErrors.Guard([&] {
    TSQLParamVDB* P = Param(ParamNumber);
    if (P == nullptr) return dbx::dbxOutOfRange;
    // An input parameter answers the value it was given.
    if (P->ReturnsValue()) FetchOutput(ParamNumber, *P);
    if (P->IsNull()) {
      IsBlank = 1;
      return dbx::dbxSuccess;
    }
    WriteParamValue(P->DataType(), P->FValue, Value, Length);
    IsBlank = 0;
    return dbx::dbxSuccess;
  });
}

// ---------------------------------------------------------------------------
// Running

dbx::SQLResult TSQLCommandVDB::prepare(const char* SQL, uint16_t ParamCount) noexcept {
  return FErrors.Guard([&] {
    // The option is consumed by this prepare, whatever becomes of it.
    const bool StoredProc = std::exchange(FStoredProc, false);
    if (SQL == nullptr) return dbx::dbxInvalidParam;
    // The earlier result's columns are dropped before the parameters and the statement change.
    EndResult();
    FParams.Clear();
    // Each of the ParamCount slots starts with the name "?"; ProcedureCall may rename them.
    for (uint16_t I = 0; I < ParamCount; ++I) new TSQLParamVDB(&FParams, kUnnamed);
    std::string Text = SQL;
    if (StoredProc) {
      // For a procedure, SQL holds its name, and Text is replaced by the generated call.
      const dbx::SQLResult Code = ProcedureCall(SQL, Text);
      if (Code != dbx::dbxSuccess) return Code;
    }
    Trace(Text);
    Trace("VDB - Prepare");
    // The trace shows the text as built; the statement receives it without trailing spaces and
    // semicolons.
    CheckResult(FStatement->Prepare(StripStatement(Text)));
    return dbx::dbxSuccess;
  });
}

dbx::SQLResult TSQLCommandVDB::ProcedureCall(const std::string& Name, std::string& Text) {
  // The name becomes SQL text: only [owner.]name is taken, and it goes to
  // the server quoted.
  TSQLObjectNameVDB Proc;
  // A name that does not parse as [owner.]name is refused before any SQL is built.
  if (!TSQLObjectNameVDB::Parse(Name, Proc))
    throw EVantorException("\"" + Name + "\" is not a procedure name ([owner.]name, quoted identifiers allowed)", 0);
  dbx::TRef<dbx::ISQLMetaData> MetaData;
  dbx::SQLResult Code = FConnection->getSQLMetaData(MetaData.Out());
  if (Code != dbx::dbxSuccess) return Code;
  // The connection makes only metadata objects of this driver.
  auto* Meta = static_cast<TSQLMetaDataVDB*>(MetaData.Get());
  dbx::TRef<dbx::ISQLCursor> Rows;
  Code = Meta->GetCallParams(Proc, Rows.Out());
  if (Code != dbx::dbxSuccess) {
    FErrors.AppendFrom(Meta->Errors());
    return Code;
  }
  // Row i names parameter i; its kind decides whether it takes a place in
  // the call or is the function's value.
  bool HasResult = false;
  std::string Places;
  std::vector<char> Buffer;
  // Rows are read only for the slots prepare created. Extra metadata rows are ignored, and an
  // early end leaves the remaining slots named "?".
  for (int32_t I = 0; I < FParams.Count(); ++I) {
    Code = Rows->next();
    if (Code == dbx::dbxEOF) break;
    uint32_t Length = 0;
    int32_t Blank = 0, Kind = 0;
    if (Code == dbx::dbxSuccess) Code = Rows->getColumnLength(kParamNameColumn, Length);
    // Room for the reported length plus a terminator.
    Buffer.assign(size_t{Length} + 1, '\0');
    if (Code == dbx::dbxSuccess) Code = Rows->getString(kParamNameColumn, Buffer.data(), Blank);
    if (Code == dbx::dbxSuccess && Blank == 0) {
      // The name ends at the first NUL, or after at most 255 characters.
      const std::string ParamName(Buffer.data(), ::strnlen(Buffer.data(), std::min<size_t>(Buffer.size(), 255)));
      // A blank or all-space name keeps "?", so that parameter is later fetched by its position.
      if (ParamName.find_first_not_of(' ') != std::string::npos) Param(static_cast<uint16_t>(I + 1))->SetName(ParamName);
    }
    if (Code == dbx::dbxSuccess) Code = Rows->getLong(kParamTypeColumn, &Kind, Blank);
    if (Code != dbx::dbxSuccess) {
      // The metadata makes only cursors of this driver.
      FErrors.AppendFrom(static_cast<TSQLMetaDataCursorVDB*>(Rows.Get())->Errors());
      return Code;
    }
    // A result-kind row sets the "? = " prefix; each other non-zero kind adds a place, and kind 0
    // adds none. For example, a result row and two other rows give "? = call ", the quoted name,
    // then "(?,?)".
    if (Kind == dbx::ptResult)
      HasResult = true;
    else if (Kind != 0)
      Places += Places.empty() ? "?" : ",?";
  }
  Text = (HasResult ? "? = call " : "call ") + Proc.Quoted() + "(" + Places + ")";
  return dbx::dbxSuccess;
}

void TSQLCommandVDB::EndResult() {
  FColumns.Clear();
  // FGeneration changes every time the columns are discarded.
  ++FGeneration;
}

dbx::SQLResult TSQLCommandVDB::HandOut(uint8_t FirstRow, dbx::ISQLCursor*& Cursor) {
  // The cursor is handed out even when a column's type is unsupported; the caller receives
  // dbxUnsupportedType along with it.
  const dbx::SQLResult Built = BuildColumns();
  auto* C = new TSQLCursorVDB(this, static_cast<TSQLCursorVDB::TFirstRow>(FirstRow));
  // The caller receives the cursor with one reference already taken.
  C->AddRef();
  Cursor = C;
  return Built;
}

dbx::SQLResult TSQLCommandVDB::OpenCursor(const vcl::Variant& Values, dbx::ISQLCursor*& Cursor) {
  Trace("VDB - Open");
  EndResult();
  // Forward-only cursors offer no positioned change: read-only blocks of
  // rows serve them with one fetch per block.
  bool Opened = false;
  try {
    Opened = FStatement->OpenPrepared({Values}, true);
  } catch (const EAsaException& E) {
    // A call that may return rows but ran to its end without any has run:
    // it is not an error, and it must not run again.
    if (FStatement->GetResumable() && E.Message() == VDB_ERR_CURS_NOT_QUERY) {
      FStatement->Close();
      return dbx::dbxSuccess;
    }
    throw;
  }
  CheckResult(Opened);
  // Without an active result set, success is returned and Cursor stays null.
  if (!FStatement->Active()) return dbx::dbxSuccess;
  return HandOut(TSQLCursorVDB::frFetch, Cursor);
}

dbx::SQLResult TSQLCommandVDB::execute(dbx::ISQLCursor*& Cursor) noexcept {
  Cursor = nullptr;
  return FErrors.Guard([&] {
    const vcl::Variant Values = GetParamValues();
    // Statements that return rows are opened; all others are closed first and then executed with
    // the same values.
    if (ReturnsRows()) return OpenCursor(Values, Cursor);
    Trace("VDB - Execute");
    EndResult();
    FStatement->Close();
    CheckResult(FStatement->ExecutePrepared({Values}));
    return dbx::dbxSuccess;
  });
}

dbx::SQLResult TSQLCommandVDB::executeImmediate(const char* SQL, dbx::ISQLCursor*& Cursor) noexcept {
  Cursor = nullptr;
  return FErrors.Guard([&] {
    if (SQL == nullptr) return dbx::dbxInvalidParam;
    Trace(SQL);
    EndResult();
    // The prepare only tells whether rows come back; a statement without rows then runs from the
    // original, unstripped SQL text.
    CheckResult(FStatement->Prepare(StripStatement(SQL)));
    // Rows are opened with no parameter values.
    if (ReturnsRows()) return OpenCursor(vcl::Null(), Cursor);
    Trace("VDB - ExecuteImmediate");
    CheckResult(FStatement->ExecuteImmediate(SQL));
    return dbx::dbxSuccess;
  });
}

dbx::SQLResult TSQLCommandVDB::getNextCursor(dbx::ISQLCursor*& Cursor) noexcept {
  Cursor = nullptr;
  return FErrors.Guard([&] {
    Trace("VDB - Resume");
    EndResult();
    // Only a procedure's cursor has further results; asking another cursor
    // to resume is not an error.
    if (!FStatement->Active() || !FStatement->GetStillInProc()) return dbx::dbxNoMoreResults;
    // Resume stands on the new result's first row when it has one.
    const bool Row = FStatement->Resume();
    // A false Resume with a code of zero or above means no row, not a failure.
    CheckResult(Row || FStatement->LastErrorCode() >= 0);
    if (!FStatement->GetStillInProc() || FStatement->FieldDefs()->Count() == 0) return dbx::dbxNoMoreResults;
    Trace("VDB - Open");
    // frPending marks that Resume already stands on a row; frNoRows marks a result that has
    // columns but no rows.
    return HandOut(Row ? TSQLCursorVDB::frPending : TSQLCursorVDB::frNoRows, Cursor);
  });
}

dbx::SQLResult TSQLCommandVDB::getRowsAffected(uint32_t& Rows) noexcept {
  const int32_t Count = FStatement->RowsProcessed();
  // Negative counts are reported as 0.
  Rows = Count > 0 ? static_cast<uint32_t>(Count) : 0;
  return dbx::dbxSuccess;
}

// The statement stays prepared for the next execute.
dbx::SQLResult TSQLCommandVDB::close() noexcept { return dbx::dbxSuccess; }

dbx::SQLResult TSQLCommandVDB::getErrorMessage(char* Error) noexcept { return FErrors.GetMessage(Error); }

dbx::SQLResult TSQLCommandVDB::getErrorMessageLen(int16_t& ErrorLen) noexcept {
  // The callback hands a message to the connection's trace.
  return FErrors.GetMessageLen(ErrorLen, [this](const char* Msg) { Trace(Msg); });
}

// ---------------------------------------------------------------------------
// Columns

dbx::SQLResult TSQLCommandVDB::BuildColumns() {
  // Earlier columns are dropped and FGeneration moves on before the new columns are built.
  EndResult();
  dbx::SQLResult Result = dbx::dbxSuccess;
  TVantorFieldDefs* Defs = FStatement->FieldDefs();
  for (int32_t I = 0; I < Defs->Count(); ++I) {
    const TVantorFieldDef* Def = Defs->Items(I);
    auto* C = new TSQLColumnVDB(&FColumns, Def->Name);
    C->SetDataType(Def->FieldType);
    // A column that cannot be described is still added, so column numbers keep matching the field
    // definitions; only the result reports the problem.
    if (!DescribeColumn(*Def, *C)) Result = dbx::dbxUnsupportedType;
    // Each column points at its field's Offset within the statement's row buffer.
    C->FData = FStatement->RowBuffer() + Def->Offset;
    // Indicators take 2 bytes each, in field order: the field at index 2 reads bytes 4 and 5.
    C->FIndicator = FStatement->IndicatorBuffer() + 2 * static_cast<size_t>(I);
    C->FSize = Def->Size;
    // Blob columns also get the statement's blob stream of the same name.
    if (C->FLogType == dbx::ltBlob) C->FBlobStream = FStatement->BlobManager()->BlobByName(Def->Name);
  }
  return Result;
}

}  // namespace vdb
