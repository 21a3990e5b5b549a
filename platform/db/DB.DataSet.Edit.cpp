// TDataSet: editing (edit, insert, append, post, cancel, delete), checked
// operations, searching hooks, filters and the provider-support defaults.
#include <exception>
#include <functional>

#include "db/DB.BlobFields.h"
#include "db/DB.Consts.h"
#include "db/DB.DataSet.h"
#include "db/DB.Error.h"
#include "db/DB.Field.h"
#include "db/DB.IndexDefs.h"
#include "db/DB.Params.h"
#include "db/DB.UpdateError.h"

namespace vcl {

using namespace dbconsts;

// Checked operations ------------------------------------------------------

void TDataSet::CheckOperation(const std::function<void()>& Operation, const TDataSetErrorEvent& ErrorEvent) {
  // The operation is retried for as long as the error handler answers with anything other than
  // daFail or daAbort. daFail rethrows the database error and daAbort replaces it with EAbort.
  // Exceptions that are not EDatabaseError pass straight through.
  for (;;) {
    try {
      // Whatever moved the cursor since (a search, a lookup, another
      // record's blob), the operation works on the active record.
      UpdateCursorPos();
      Operation();
      return;
    } catch (EDatabaseError& E) {
      TDataAction Action = daFail;
      if (ErrorEvent) ErrorEvent(this, E, Action);
      if (Action == daFail) throw;
      if (Action == daAbort) throw EAbort("Operation aborted");
    }
  }
}

void TDataSet::CheckCanModify() {
  if (!CanModify()) DatabaseError(SDataSetReadOnly, this);
}

void TDataSet::UpdateRecord() {
  if (!dsEditModes.Contains(FState)) DatabaseError(SNotEditing, this);
  DataEvent(deUpdateRecord, 0);
}

void TDataSet::FreeFieldBuffers() {
  // Clearing Modified on each blob field makes its IsNull answer from the record again instead of
  // from a stream.
  for (int32_t I = 0; I < FFields->Count(); ++I)
    if (auto* Blob = dynamic_cast<TBlobField*>(FFields->Fields(I))) Blob->SetModified(false);
}

void TDataSet::CheckRequiredFields() {
  for (int32_t I = 0; I < FFields->Count(); ++I) {
    TField* Field = FFields->Fields(I);
    // Only data fields (fkData) that are required, writable and null raise SFieldRequired; fields
    // of any other kind are exempt.
    if (Field->Required() && !Field->ReadOnly() && Field->FieldKind() == fkData && Field->IsNull())
      DatabaseErrorFmt(SFieldRequired, this, Field->DisplayName());
  }
}

void TDataSet::InternalPost() { CheckRequiredFields(); }

// Editing -----------------------------------------------------------------

void TDataSet::Edit() {
  if (FState == dsEdit || FState == dsInsert) return;
  // An empty dataset has no record to edit, so Edit starts an insert instead.
  if (FRecordCount == 0) {
    Insert();
    return;
  }
  CheckBrowseMode();
  CheckCanModify();
  DoBeforeEdit();
  CheckOperation([this] { InternalEdit(); }, OnEditError);
  GetCalcFields(ActiveBuffer());
  SetState(dsEdit);
  DataEvent(deRecordChange, 0);
  DoAfterEdit();
}

void TDataSet::BeginInsertAppend() {
  CheckBrowseMode();
  CheckCanModify();
  DoBeforeInsert();
  DoBeforeScroll();
}

void TDataSet::EndInsertAppend() {
  SetState(dsInsert);
  try {
    DoOnNewRecord();
  } catch (...) {
    // If OnNewRecord raises, the insert is undone: the cursor is restored, blob flags are cleared,
    // the state returns to browse and the buffers are read afresh.
    UpdateCursorPos();
    FreeFieldBuffers();
    SetState(dsBrowse);
    Resync({});
    throw;
  }
  // Values set by OnNewRecord do not count as a change to the new record.
  FModified = false;
  DataEvent(deDataSetChange, 0);
  DoAfterInsert();
  DoAfterScroll();
}

void TDataSet::Insert() {
  BeginInsertAppend();
  // The new record carries the bookmark of the record it goes before.
  const TBookmark Before = GetBookmark();
  MoveBuffer(FRecordCount, FActiveRecord);
  uint8_t* Buffer = ActiveBuffer();
  InitRecord(Buffer);
  if (FRecordCount == 0)
    SetBookmarkFlag(Buffer, bfBOF);
  else if (!Before.empty())
    SetBookmarkData(Buffer, Before.data());
  // A full ring stays full; otherwise the new record adds one to the count.
  if (FRecordCount < FBufferCount) ++FRecordCount;
  // The buffers from the active one on moved up one place, the last of a
  // full ring out of it; the cursor's buffer index follows its record.
  if (FCurrentRecord >= FActiveRecord) FCurrentRecord = FCurrentRecord + 1 < FRecordCount ? FCurrentRecord + 1 : -1;
  try {
    InternalInsert();
  } catch (...) {
    CursorPosChanged();
    Resync({});
    throw;
  }
  EndInsertAppend();
}

void TDataSet::Append() {
  BeginInsertAppend();
  // Append drops the buffered records and starts a ring whose only record is the new one, flagged
  // as past the end. GetPriorRecords then fills in the records before it.
  ClearBuffers();
  uint8_t* Buffer = FBuffers[0];
  InitRecord(Buffer);
  SetBookmarkFlag(Buffer, bfEOF);
  FRecordCount = 1;
  FBOF = false;
  try {
    GetPriorRecords();
    InternalInsert();
  } catch (...) {
    CursorPosChanged();
    Resync({});
    throw;
  }
  EndInsertAppend();
}

void TDataSet::Post() {
  // Links write their controls' pending data into the fields first; outside the edit modes this
  // raises SNotEditing.
  UpdateRecord();
  // Posting in the set-key state only leaves that state; nothing reaches InternalPost.
  if (FState == dsSetKey) {
    SetState(dsBrowse);
    return;
  }
  DataEvent(deCheckBrowseMode, 0);
  DoBeforePost();
  CheckOperation([this] { InternalPost(); }, OnPostError);
  FreeFieldBuffers();
  SetState(dsBrowse);
  Resync({});
  DoAfterPost();
}

void TDataSet::Cancel() {
  if (FState == dsSetKey) {
    SetState(dsBrowse);
    return;
  }
  if (FState != dsEdit && FState != dsInsert) return;
  DataEvent(deCheckBrowseMode, 0);
  DoBeforeCancel();
  // Only cancelling an insert takes the cursor off a record, so only then are the scroll events
  // fired.
  const bool ScrollEvents = FState == dsInsert;
  if (ScrollEvents) DoBeforeScroll();
  UpdateCursorPos();
  InternalCancel();
  FreeFieldBuffers();
  SetState(dsBrowse);
  Resync({});
  DoAfterCancel();
  if (ScrollEvents) DoAfterScroll();
}

void TDataSet::Delete() {
  CheckActive();
  // Deleting an unposted insert or a key buffer just cancels it.
  if (FState == dsInsert || FState == dsSetKey) {
    Cancel();
    return;
  }
  if (FRecordCount == 0) DatabaseError(SDataSetEmpty, this);
  CheckCanModify();
  DataEvent(deCheckBrowseMode, 0);
  DoBeforeDelete();
  DoBeforeScroll();
  CheckOperation([this] { InternalDelete(); }, OnDeleteError);
  FreeFieldBuffers();
  SetState(dsBrowse);
  Resync({});
  DoAfterDelete();
  DoAfterScroll();
}

void TDataSet::SetFields(const std::vector<Variant>& Values) {
  if (!dsEditModes.Contains(FState)) DatabaseError(SNotEditing, this);
  if (Values.size() > static_cast<size_t>(FFields->Count())) DatabaseError(SFieldIndexError, this);
  for (size_t I = 0; I < Values.size(); ++I)
    if (!VarIsEmpty(Values[I])) FFields->Fields(static_cast<int32_t>(I))->SetValue(Values[I]);
}

void TDataSet::ClearFields() {
  if (!dsEditModes.Contains(FState)) DatabaseError(SNotEditing, this);
  DataEvent(deCheckBrowseMode, 0);
  FreeFieldBuffers();
  InternalInitRecord(ActiveBuffer());
  // Calculated fields are not computed for a key buffer.
  if (FState != dsSetKey) GetCalcFields(ActiveBuffer());
  DataEvent(deRecordChange, 0);
}

void TDataSet::InsertRecord(const std::vector<Variant>& Values) { AddWholeRecord(Values, false); }

void TDataSet::AppendRecord(const std::vector<Variant>& Values) { AddWholeRecord(Values, true); }

void TDataSet::AddWholeRecord(const std::vector<Variant>& Values, bool AtEnd) {
  if (AtEnd)
    Append();
  else
    Insert();
  try {
    SetFields(Values);
    Post();
  } catch (...) {
    // A failed SetFields or Post leaves no half-made record: the insert is cancelled before the
    // error goes on.
    if (FState == dsInsert) Cancel();
    throw;
  }
}

void TDataSet::DoBeforeInsert() { if (BeforeInsert) BeforeInsert(this); }
void TDataSet::DoAfterInsert() { if (AfterInsert) AfterInsert(this); }
void TDataSet::DoBeforeEdit() { if (BeforeEdit) BeforeEdit(this); }
void TDataSet::DoAfterEdit() { if (AfterEdit) AfterEdit(this); }
void TDataSet::DoBeforePost() { if (BeforePost) BeforePost(this); }
void TDataSet::DoAfterPost() { if (AfterPost) AfterPost(this); }
void TDataSet::DoBeforeCancel() { if (BeforeCancel) BeforeCancel(this); }
void TDataSet::DoAfterCancel() { if (AfterCancel) AfterCancel(this); }
void TDataSet::DoBeforeDelete() { if (BeforeDelete) BeforeDelete(this); }
void TDataSet::DoAfterDelete() { if (AfterDelete) AfterDelete(this); }
void TDataSet::DoOnNewRecord() { if (OnNewRecord) OnNewRecord(this); }

// Searching and filtering -----------------------------------------------

bool TDataSet::FindRecord(bool /*Restart*/, bool /*GoForward*/) { DatabaseError(SCapabilityNotSupported, this); }

// Setting Filtered only stores the flag; no records are fetched again here.
void TDataSet::SetFiltered(bool Value) { FFiltered = Value; }

void TDataSet::SetOnFilterRecord(const TFilterRecordEvent& Value) { FOnFilterRecord = Value; }

void TDataSet::SetFilterText(const std::string& Value) { FFilterText = Value; }

// Provider support ------------------------------------------------------

std::unique_ptr<EUpdateError> TDataSet::PSGetUpdateException(std::exception_ptr E, const EUpdateError* Prev) {
  std::string Message;
  // The message is taken from a std::exception; any other exception gives an empty message. The
  // previous error's code, or 0 without one, is passed on together with the exception itself.
  if (E) {
    try {
      std::rethrow_exception(E);
    } catch (const std::exception& Error) {
      Message = Error.what();
    } catch (...) {
    }
  }
  return std::make_unique<EUpdateError>(Message, std::string(), 0, Prev ? Prev->ErrorCode() : 0, E);
}

// No index is offered as a default order.
std::unique_ptr<TIndexDef> TDataSet::PSGetDefaultOrder() { return nullptr; }

void TDataSet::PSExecute() { DatabaseError(SProviderExecuteNotSupported, this); }

int32_t TDataSet::PSExecuteStatement(const std::string& /*ASQL*/, TParams* /*AParams*/,
                                     std::unique_ptr<TDataSet>* /*ResultSet*/) {
  DatabaseError(SProviderSQLNotSupported, this);
}

}  // namespace vcl
