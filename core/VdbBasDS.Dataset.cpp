// TVantorDataset: construction, preparing, the session linkage, opening and
// closing, parameters and the step to a procedure's next result set.
#include "core/VdbBasDS.Dataset.h"

#include <exception>

#include "core/VdbBasDS.CreateParams.h"
#include "core/VdbBase.Module.h"
#include "db/DB.Consts.h"
#include "db/DB.DataSource.h"
#include "db/DB.Field.h"
#include "rtl/Filer.h"

namespace vdb {

// Only a negative code raises; zero and positive codes pass silently.
void VantorCheckError(const std::string& Message, int32_t Code) {
  if (Code < 0) throw EVantorDatasetError(Message, Code, 0);
}

// ---------------------------------------------------------------------------
// Construction

TVantorDataset::TVantorDataset(vcl::TComponent* AOwner)
    : vcl::TDataSet(AOwner),
      FSQL(std::make_unique<vcl::TStringList>()),
      FParams(std::make_unique<TVantorParams>(this)),
      FDataLink(std::make_unique<TVantorDataLink>(this)),
      FProviderParams(std::make_unique<vcl::TParams>()) {
  // Every change of the SQL lines rebuilds the text to send and, when enabled, the parameter list.
  FSQL->OnChange = [this](vcl::TObject* Sender) { QueryChanged(Sender); };
}

TVantorDataset::~TVantorDataset() { Shutdown(); }

void TVantorDataset::CreateStatement() { FStatement = CreateVantorSQL(); }

void TVantorDataset::Shutdown() {
  // Shutdown runs once, whichever call comes first.
  if (FShutDown) return;
  FShutDown = true;
  Destroying();
  if (FStatement) {
    try {
      // An error while closing or unpreparing is ignored here; the statement is freed below
      // anyway.
      Disconnect();
    } catch (...) {
      // Going away: what the statement still holds is given back below.
    }
    // The callbacks go before the statement is freed, so that it cannot call back into a dataset
    // being destroyed.
    FStatement->SetAfterClose(nullptr);
    FStatement->SetAfterUnprepare(nullptr);
    // If flags still hold the session, it is released here directly.
    if (FDBFlags != 0 && Session() != nullptr) Session()->CloseSession(this);
    FDBFlags = 0;
    FStatement.reset();
  }
  FSQL->OnChange = nullptr;
}

// ---------------------------------------------------------------------------
// Errors

void TVantorDataset::Check(bool Status) {
  // The statement's last message and code go to VantorCheckError, so a failure with a code of zero
  // or more raises nothing.
  if (!Status) VantorCheckError(FStatement->LastError(), FStatement->LastErrorCode());
}

void TVantorDataset::InternalHandleException() { VdbApplicationHandleException(this); }

// ---------------------------------------------------------------------------
// Preparing

void TVantorDataset::Prepare() {
  // Flag 0 belongs to an open cursor, flag 1 to an explicit Prepare, flag 2 to ExecSQL. Setting
  // the first flag opens the session use; clearing the last one unprepares and closes it.
  const bool Was = SetDBFlag(1, true);
  try {
    SetPrepared(true);
  } catch (...) {
    // A prepare that failed leaves no use of the session behind.
    if (!Was) SetDBFlag(1, false);
    throw;
  }
}

void TVantorDataset::UnPrepare() {
  SetPrepared(false);
  // SetPrepared raises while the dataset is open, so UnPrepare does too.
  SetDBFlag(1, false);
}

void TVantorDataset::SetPrepare(bool Value) {
  if (Value)
    Prepare();
  else
    UnPrepare();
}

void TVantorDataset::SetPrepared(bool Value) {
  CheckInactive();
  if (Value == FPrepared) return;
  if (Value) {
    // The parameters go to the server when there are any; otherwise a parameter description is
    // made.
    if (FParams->Count() > 0)
      SetServerParams();
    else
      CreateParamDesc();
    // With FDescribeOnly nothing is prepared on the server, yet the dataset counts as prepared.
    if (!FDescribeOnly) {
      // Decided on the text that would be sent: ";" alone is no statement.
      if (TrimSQL(FText).size() < 2) vcl::DatabaseError(VDB_ERR_DS_NO_SQL, this);
      PrepareSQL(FText);
    }
  } else {
    FreeStatement();
  }
  // FPrepared changes only after preparing or freeing succeeded.
  FPrepared = Value;
}

void TVantorDataset::PrepareSQL(const std::string& Text) {
  Check(FStatement->Prepare(TrimSQL(Text)));
  // The unprepare callback is installed only once the statement is prepared.
  FStatement->SetAfterUnprepare([this](vcl::TObject* Sender) { StatementUnprepared(Sender); });
}

std::string TVantorDataset::TrimSQL(const std::string& Text) {
  size_t End = Text.size();
  while (End > 0 && static_cast<unsigned char>(Text[End - 1]) <= ' ') --End;
  while (End > 0 && Text[End - 1] == ';') --End;
  return Text.substr(0, End);
}

void TVantorDataset::FreeStatement() {
  // The callback goes first, so the dataset's own Unprepare does not come back through
  // StatementUnprepared.
  FStatement->SetAfterUnprepare(nullptr);
  FStatement->Unprepare();
}

void TVantorDataset::StatementUnprepared(vcl::TObject* /*Sender*/) {
  // The session unprepared the statement (it disconnects or frees its
  // library): the dataset follows.
  if (!Active()) UnPrepare();
}

void TVantorDataset::CheckUnPrepared() {
  if (FPrepared) vcl::DatabaseError(VDB_ERR_DS_OPEN_OR_PREPARED, this);
}

void TVantorDataset::Disconnect() {
  // Close comes first, because UnPrepare raises while the dataset is open.
  Close();
  UnPrepare();
}

// ---------------------------------------------------------------------------
// Session and properties

void TVantorDataset::SetSession(TVantorSession* Value) {
  if (Value == Session()) return;
  // The session cannot change while the statement is prepared.
  CheckUnPrepared();
  FStatement->SetSession(Value);
  DataEvent(vcl::dePropertyChange, 0);
}

bool TVantorDataset::SetDBFlag(int32_t Flag, bool Value) {
  // Flags outside 0 to 7 are ignored and read as not set.
  if (Flag < 0 || Flag > 7) return false;
  const auto Bit = static_cast<uint8_t>(1u << Flag);
  const bool Was = (FDBFlags & Bit) != 0;
  if (Value == Was) return Was;
  if (Value) {
    // Without a session nothing is set and an error is raised.
    if (FDBFlags == 0) {
      TVantorSession* S = Session();
      if (S == nullptr) throw EVantorException(VDB_ERR_SESS_NIL, 0);
      S->OpenSession(this);
    }
    FDBFlags |= Bit;
    return Was;
  }
  FDBFlags &= static_cast<uint8_t>(~Bit);
  // Once the last flag is cleared, the statement is unprepared and the session released even when
  // unpreparing failed; that failure is raised after.
  if (FDBFlags == 0) {
    // The session use goes even when unpreparing fails.
    std::exception_ptr Failure;
    try {
      SetPrepared(false);
    } catch (...) {
      Failure = std::current_exception();
    }
    if (TVantorSession* S = Session()) S->CloseSession(this);
    if (Failure) std::rethrow_exception(Failure);
  }
  return Was;
}

void TVantorDataset::SetReadOnly(bool Value) {
  if (Value == FReadOnly) return;
  // The read-only setting reaches the statement through CanModify when the cursor opens.
  CheckUnPrepared();
  FReadOnly = Value;
}

void TVantorDataset::SetSyncInserts(bool Value) {
  if (Value == FSyncInserts) return;
  CheckInactive();
  FSyncInserts = Value;
}

void TVantorDataset::SetDataSource(vcl::TDataSource* Value) {
  // A source that is already linked to this dataset would make a cycle of master links.
  if (Value != nullptr && IsLinkedTo(Value)) vcl::DatabaseError(vcl::dbconsts::SCircularDataLink, this);
  FDataLink->SetDataSource(Value);
}

// FResultReadOnly is set for a procedure's later result sets.
bool TVantorDataset::GetCanModify() { return vcl::TDataSet::GetCanModify() && !FReadOnly && !FResultReadOnly; }

// ---------------------------------------------------------------------------
// Opening and closing

void TVantorDataset::OpenCursor(bool InfoQuery) {
  // While resuming, the statement already holds the next result set; only the framework's opening
  // runs.
  if (!FResuming) {
    SetDBFlag(0, true);
    FResultReadOnly = false;
    CreateHandle();
  }
  vcl::TDataSet::OpenCursor(InfoQuery);
}

void TVantorDataset::CreateHandle() {
  CreateCursor(true);
  // When the statement closes by itself, the dataset closes and its controls are told.
  FStatement->SetAfterClose([this](vcl::TObject* Sender) { StatementClosed(Sender); });
}

void TVantorDataset::StatementClosed(vcl::TObject* /*Sender*/) {
  Close();
  DataEvent(vcl::dePropertyChange, 0);
}

void TVantorDataset::CreateCursor(bool GenHandle) {
  // An empty SQL list raises before anything is prepared.
  if (FSQL->Count() == 0) vcl::DatabaseError(VDB_ERR_DS_NO_SQL, this);
  SetPrepared(true);
  // With a master source, parameters are first taken from the master's record.
  if (FDataLink->DataSource() != nullptr) SetParamsFromCursor();
  GetCursor(GenHandle);
}

void TVantorDataset::GetCursor(bool GenHandle) {
  vcl::Variant Values;
  GetParamValues(Values);
  const TVantorValues Args{Values};
  // The cursor is opened read-only when the dataset cannot modify; without GenHandle the statement
  // is only executed.
  if (GenHandle)
    Check(FStatement->OpenPrepared(Args, !CanModify()));
  else
    Check(FStatement->ExecutePrepared(Args));
}

void TVantorDataset::CloseCursor() {
  // An error from the framework's close is held until the statement is closed and flag 0 cleared,
  // then raised.
  std::exception_ptr Failure;
  try {
    vcl::TDataSet::CloseCursor();
  } catch (...) {
    Failure = std::current_exception();
  }
  // While resuming, the statement stays open for the next result set and the session use is kept.
  if (!FResuming) {
    FStatement->SetAfterClose(nullptr);
    FStatement->Close();
    SetDBFlag(0, false);
  }
  if (Failure) std::rethrow_exception(Failure);
}

void TVantorDataset::InternalClose() {
  // FBlobValues is emptied, so handles left in record buffers point past its end; BlobValue and
  // ReleaseBlobSlot treat them as no value.
  FOldRecord.clear();
  FKeyFields.clear();
  FIndexDefs->Clear();
  FKeyBuffer = nullptr;
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  FBlobValues.clear();
  FFreeBlobHandles.clear();
}

bool TVantorDataset::IsCursorOpen() { return FStatement && FStatement->Active(); }

// ---------------------------------------------------------------------------
// Result sets of a procedure

void TVantorDataset::Resume() {
  // Raises when the procedure has no further result set; when the step ends the procedure, the
  // dataset disconnects instead of reopening.
  if (!StillInProc()) vcl::DatabaseError(VDB_ERR_DS_PROC_COMPLETED, this);
  CheckActive();
  FStatement->Resume();
  if (!StillInProc()) {
    Disconnect();
    return;
  }
  // The procedure's later result sets cannot be modified.
  FResultReadOnly = true;
  FResuming = true;
  try {
    // With FResuming set, Close keeps the statement and Open creates no new handle.
    Close();
    Open();
  } catch (...) {
    // The reopen failed: nothing of the procedure's cursor or of the
    // session use may stay behind.
    FResuming = false;
    FStatement->SetAfterClose(nullptr);
    FStatement->Close();
    SetDBFlag(0, false);
    throw;
  }
  FResuming = false;
}

// ---------------------------------------------------------------------------
// SQL and parameters

void TVantorDataset::SetQuery(vcl::TStrings* Value) {
  // The same text leaves the dataset open and prepared; a null Value clears the lines.
  if (Value != nullptr && FSQL->Equals(Value)) return;
  Disconnect();
  FSQL->BeginUpdate();
  try {
    if (Value != nullptr)
      FSQL->Assign(Value);
    else
      FSQL->Clear();
  } catch (...) {
    // EndUpdate runs on failure too, so the list is not left in update mode.
    FSQL->EndUpdate();
    throw;
  }
  FSQL->EndUpdate();
}

void TVantorDataset::QueryChanged(vcl::TObject* /*Sender*/) {
  // The parameters are always built from the lines as written, so that
  // escaped colons are unescaped once.
  const std::string Lines = FSQL->Text();
  // While loading, only the text is rebuilt.
  if (ComponentState().Contains(vcl::csLoading) || ComponentState().Contains(vcl::csReading)) {
    // The list comes from the stored form.
    FText = CreateParams(nullptr, Lines);
    return;
  }
  Disconnect();
  // A new list takes the old list's values and replaces it; if building it fails, the old list
  // stays and is still used.
  if (FParamCheck || ComponentState().Contains(vcl::csDesigning)) {
    auto List = std::make_unique<TVantorParams>(this);
    try {
      FText = CreateParams(List.get(), Lines);
      List->AssignValues(FParams.get());
      FParams.swap(List);
    } catch (const vcl::Exception&) {
      // The old list stays.
      FText = CreateParams(nullptr, Lines);
    }
  } else {
    FText = CreateParams(nullptr, Lines);
  }
  // Controls hear of the changed query.
  DataEvent(vcl::dePropertyChange, 0);
}

void TVantorDataset::ResetParamsList() {
  CheckInactive();
  FParams->Clear();
  // The list is built from scratch, so every parameter's value is lost.
  FText = CreateParams(FParams.get(), FSQL->Text());
}

void TVantorDataset::SetParamsList(TVantorParams* Value) {
  CheckInactive();
  FParams->AssignValues(Value);
}

void TVantorDataset::GetParamValues(vcl::Variant& Values) {
  Values = vcl::Null();
  std::vector<const TVantorParam*> Passed;
  for (int32_t I = 0; I < FParams->Count(); ++I) {
    const TVantorParam* P = FParams->GetParam(static_cast<uint16_t>(I));
    const TVantorParamType Type = P->ParamType();
    // Output and result parameters are not sent.
    if (Type != vptUnknown && Type != vptInput && Type != vptInputOutput) continue;
    const std::string& Name = P->Name();
    bool Seen = false;
    // A name used again (case ignored) is sent once; unnamed and "?" parameters are sent each
    // time.
    if (!Name.empty() && Name != "?")
      for (const TVantorParam* Q : Passed) Seen = Seen || vcl::AnsiSameText(Q->Name(), Name);
    if (Seen) continue;
    // Nothing ever gave it a value or a type: sending the placeholder 0
    // would act on real rows.
    if ((Type == vptUnknown || Type == vptInput) && P->DataType() == vtUnknown && !P->IsNull())
      vcl::DatabaseErrorFmt(VDB_ERR_DS_NO_PARAM_VALUE, this, Name);
    Passed.push_back(P);
  }
  // Without parameters to send, Values stays Null.
  if (Passed.empty()) return;
  // For markers :a, :b, :a the array has two elements, a's value and b's value.
  Values = vcl::VarArrayCreate(0, static_cast<int32_t>(Passed.size()) - 1, vcl::varVariant);
  for (size_t I = 0; I < Passed.size(); ++I)
    Values.PutElement(Passed[I]->IsNull() ? vcl::Null() : Passed[I]->AsVariant(), static_cast<int32_t>(I));
}

void TVantorDataset::DefineProperties(vcl::TFiler* Filer) {
  vcl::TDataSet::DefineProperties(Filer);
  auto* Ancestor = dynamic_cast<TVantorDataset*>(Filer->Ancestor());
  // Parameter values are stored under "Params.Data", compared against the ancestor's parameters
  // when there is an ancestor.
  FParams->DefineData(Filer, "Params.Data", Ancestor != nullptr ? Ancestor->Params() : nullptr);
}

}  // namespace vdb
