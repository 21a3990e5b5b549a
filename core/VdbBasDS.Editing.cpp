// TVantorDataset: editing without locks. An edit fetches the row again and
// compares it byte for byte with the record; a post writes through the
// statement's positioned update or insert and reopens the cursor, so that
// the dataset shows the rows as the server now has them.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>

#include "core/VdbBasDS.Dataset.h"
#include "core/VdbBasDS.PendingBlobs.h"
#include "core/VdbBase.Exception.h"
#include "core/VdbUtil.h"
#include "db/DB.Error.h"
#include "rtl/StrUtils.h"

namespace vdb {

namespace {

bool IsLong(const TVantorFieldDef* Def) { return Def->FieldType == vtMemo || Def->FieldType == vtBlob; }

size_t HashOf(const TVantorBlobStream* Stream) {
  const auto* Data = reinterpret_cast<const char*>(Stream->Buffer());
  return std::hash<std::string_view>{}(Data != nullptr ? std::string_view(Data, static_cast<size_t>(Stream->DataSize()))
                                                       : std::string_view());
}

}  // namespace

// ---------------------------------------------------------------------------
// Entering edit mode

void TVantorDataset::DoBeforeEdit() {
  FEditCheckFailed = false;
  vcl::TDataSet::DoBeforeEdit();
}

void TVantorDataset::RaiseRecordChanged() { vcl::DatabaseError(VDB_ERR_DS_RECORD_CHANGED, this); }

bool TVantorDataset::SameAsEditRow() const {
  const TVantorSQL& S = *FStatement;
  const auto Data = static_cast<size_t>(S.RecordSize()), Indicators = static_cast<size_t>(S.IndicatorSize());
  return FEditRow.size() == Data + Indicators && std::memcmp(FEditRow.data(), S.RowBuffer(), Data) == 0 &&
         std::memcmp(FEditRow.data() + Data, S.IndicatorBuffer(), Indicators) == 0;
}

void TVantorDataset::InternalEdit() {
  uint8_t* Record = ActiveBuffer();
  // A retry from the edit-error handler edits what the dataset shows.
  if (FEditCheckFailed || Record == nullptr) return;
  FEditRow.clear();
  FEditLongValues.clear();
  const int32_t Row = RowOf(Record);
  if (GetBookmarkFlag(Record) != vcl::bfCurrent || (Row == -1 && !RecordFromEnd(Record))) {
    // No server row to compare with.
    ClearBlobCache(Record);
    return;
  }
  TVantorSQL& S = *FStatement;
  const bool Fetched = S.MoveTo(Row) && S.Curr();
  if (!Fetched) {
    Check(false);
  } else {
    // Kept for the post, which checks that it writes this row as it was.
    const auto Data = static_cast<size_t>(S.RecordSize()), Indicators = static_cast<size_t>(S.IndicatorSize());
    FEditRow.assign(S.RowBuffer(), S.RowBuffer() + Data);
    FEditRow.insert(FEditRow.end(), S.IndicatorBuffer(), S.IndicatorBuffer() + Indicators);
  }
  if (!Fetched || std::memcmp(Record, S.RowBuffer(), static_cast<size_t>(S.RecordSize())) != 0 ||
      std::memcmp(Record + FIndicatorOffset, S.IndicatorBuffer(), static_cast<size_t>(S.IndicatorSize())) != 0) {
    FEditCheckFailed = true;
    RaiseRecordChanged();
  }
  TakeEditLongValues();
  ClearBlobCache(Record);
}

void TVantorDataset::TakeEditLongValues() {
  // The row holds only a prefix of a long value (and its length up to the
  // indicator's range): a change further in is seen through a hash.
  TVantorSQL& S = *FStatement;
  TVantorFieldDefs* Defs = S.FieldDefs();
  for (int32_t I = 0; I < Defs->Count(); ++I) {
    const TVantorFieldDef* Def = Defs->Items(I);
    if (!IsLong(Def) || S.GetNullIndicator(S.IndicatorBuffer(), I) || !S.GetBlobTruncIndicator(S.IndicatorBuffer(), I))
      continue;
    TVantorBlobStream* Stream = S.BlobManager()->BlobByName(Def->Name);
    const int32_t Size = Stream->GetBlobSize();
    FEditLongValues.push_back({I, Size, HashOf(Stream)});
  }
}

// ---------------------------------------------------------------------------
// Posting

void TVantorDataset::PutRecord(const uint8_t* Record) {
  TVantorSQL& S = *FStatement;
  if (S.RecordSize() > 0) std::memcpy(S.RowBuffer(), Record, static_cast<size_t>(S.RecordSize()));
  if (S.IndicatorSize() > 0)
    std::memcpy(S.IndicatorBuffer(), Record + FIndicatorOffset, static_cast<size_t>(S.IndicatorSize()));
}

void TVantorDataset::CheckEditedRow() {
  // The update goes to the statement's current row: it must still be the
  // row the edit began on, as it was then, and each long value the post
  // writes must not have been changed by anyone else meanwhile.
  if (FEditRow.empty()) return;
  TVantorSQL& S = *FStatement;
  TVantorPendingBlobs Written(&S, true);
  bool Same = S.Curr();
  if (!Same) Check(false);
  Same = Same && SameAsEditRow();
  for (const TEditLongValue& Value : FEditLongValues) {
    if (!Same) break;
    const TVantorFieldDef* Def = S.FieldDefs()->Items(Value.FieldNo);
    if (Def == nullptr || !Written.Holds(Def->Name)) continue;
    TVantorBlobStream* Stream = S.BlobManager()->BlobByName(Def->Name);
    Same = Stream->GetBlobSize() == Value.Size && HashOf(Stream) == Value.Hash;
  }
  // What was read for the comparison gives way to what the post writes.
  S.BlobManager()->ClearBlobs();
  Written.Restore();
  if (!Same) RaiseRecordChanged();
}

void TVantorDataset::PostEdit(const uint8_t* Record) {
  CheckEditedRow();
  PutRecord(Record);
  TVantorSQL& S = *FStatement;
  const bool Changes = S.IsDirty();
  // A failed update leaves the record in edit mode with its written blob
  // values, for another try; the first error is the one reported.
  const auto RefreshAfterFailure = [this] {
    TVantorPendingBlobs Written(FStatement.get(), true);
    try {
      RefreshCursor(nullptr, nullptr, 0);
    } catch (...) {
    }
  };
  bool Done = false;
  try {
    Done = S.Modify();
    Check(Done);
  } catch (const EVantorDatasetError&) {
    RefreshAfterFailure();
    throw;
  }
  // An update that reached no row (deleted meanwhile) wrote nothing.
  if (!Done || (Changes && S.RowsProcessed() != 1)) {
    RefreshAfterFailure();
    RaiseRecordChanged();
  }
  FEditRow.clear();
  FEditLongValues.clear();
  RefreshCursor(nullptr, nullptr, 0);
}

void TVantorDataset::PostInsert(const uint8_t* Record, bool AtEnd) {
  PutRecord(Record);
  TVantorSQL& S = *FStatement;
  if (!S.Append()) {
    Check(false);
    // Not inserted, even where the statement saw no error.
    throw EVantorDatasetError(S.LastError(), S.LastErrorCode(), 0);
  }
  SynchronizeCursor(AtEnd);
}

void TVantorDataset::InternalPost() {
  vcl::TDataSet::InternalPost();
  uint8_t* Record = ActiveBuffer();
  if (State() == vcl::dsEdit)
    PostEdit(Record);
  else
    PostInsert(Record, GetBookmarkFlag(Record) == vcl::bfEOF);
}

void TVantorDataset::InternalAddRecord(uint8_t* Buffer, bool Append) { PostInsert(Buffer, Append); }

// ---------------------------------------------------------------------------
// Deleting, cancelling, refreshing

void TVantorDataset::InternalDelete() {
  TVantorSQL& S = *FStatement;
  if (!S.Delete()) {
    Check(false);
    RaiseRecordChanged();
  }
  // A row another user deleted first is not reported as deleted here.
  if (S.RowsProcessed() != 1) RaiseRecordChanged();
  RefreshCursor(nullptr, nullptr, 0);
}

void TVantorDataset::InternalCancel() {
  FStatement->BlobManager()->ClearBlobs();
  FEditRow.clear();
  FEditLongValues.clear();
}

void TVantorDataset::InternalRefresh() {
  if (StillInProc()) vcl::DatabaseError(VDB_ERR_DS_STORED_PROC, this);
  RefreshCursor(nullptr, nullptr, 0);
}

bool TVantorDataset::KeepsPendingBlobs() const { return State() == vcl::dsEdit || State() == vcl::dsInsert; }

// ---------------------------------------------------------------------------
// Reopening and repositioning

void TVantorDataset::ReopenCursor() {
  TVantorSQL& S = *FStatement;
  vcl::TNotifyEvent AfterClose = S.AfterClose();
  S.SetAfterClose(nullptr);
  S.Close();
  S.SetAfterClose(AfterClose);
  GetCursor(true);
}

void TVantorDataset::RefreshCursor(const std::vector<vcl::TField*>* KeyFields, uint8_t* KeyBuffer, int32_t Mode) {
  // Mode 0 returns to the active record's row as the statement numbered
  // it: from the end after a move there without exact row counts.
  int32_t Target = -1;
  bool FromEnd = false;
  if (Mode == 0)
    if (uint8_t* Record = ActiveBuffer(); Record != nullptr && !IsEmpty()) {
      Target = RowOf(Record);
      FromEnd = RecordFromEnd(Record);
    }

  TVantorSQL& S = *FStatement;
  try {
    ReopenCursor();
  } catch (...) {
    // Without its cursor the dataset cannot stay open.
    try {
      Close();
    } catch (...) {
    }
    throw;
  }

  if (KeyFields != nullptr && KeyBuffer != nullptr && !KeyFields->empty()) {
    // A new row is most often the last one.
    FAtEnd = true;
    if (S.MoveToLast() && S.Prev()) {
      TVantorSearchOptions Search;
      Search.StartAtCurrent = true;
      if (LocateRecordForKey(*KeyFields, KeyBuffer, Search)) return;
    }
  }
  switch (Mode) {
    case 0:
      if (FromEnd) {
        S.MoveToLast();
        FAtEnd = true;
        S.MoveTo(Target);
        break;
      }
      S.MoveToFirst();
      FAtEnd = false;
      if (Target < 0) break;
      if (IsSequenced() && S.RecordCount() / 2 < Target) {
        S.MoveToLast();
        FAtEnd = true;
      }
      S.MoveTo(Target);
      break;
    case 1:
      S.MoveToFirst();
      FAtEnd = false;
      break;
    default:
      S.MoveToLast();
      FAtEnd = true;
      break;
  }
}

void TVantorDataset::SynchronizeCursor(bool AtEnd) {
  const int32_t Mode = AtEnd ? 2 : 0;
  if (!FSyncInserts) {
    RefreshCursor(nullptr, nullptr, Mode);
    return;
  }
  // The row as the insert stored it is the key to find it by.
  TVantorSQL& S = *FStatement;
  uint8_t* Key = TempBuffer();
  if (S.RecordSize() > 0) std::memcpy(Key, S.RowBuffer(), static_cast<size_t>(S.RecordSize()));
  if (S.IndicatorSize() > 0)
    std::memcpy(Key + FIndicatorOffset, S.IndicatorBuffer(), static_cast<size_t>(S.IndicatorSize()));
  RefreshCursor(&FKeyFields, Key, Mode);
}

// ---------------------------------------------------------------------------
// Key fields

bool TVantorDataset::QueryOwnerUniqueFields(const std::string& /*Owner*/, std::string& Text) {
  Text.clear();
  return false;
}

void TVantorDataset::UpdateKeyFields() {
  FKeyFields.clear();
  if (ComponentState().Contains(vcl::csDesigning) || !FSyncInserts || !CanModify()) return;
  std::unique_ptr<TVantorSQL> Query = CreateVantorSQL();
  try {
    Query->SetSession(Session());
    const std::string Table = FStatement->TableName();
    if (!Table.empty()) {
      // The owner, when the text names the statement's table with one.
      std::string Owner;
      if (vcl::AnsiSameText(VdbGetTableNameFromSQL(FStatement->OpenSQL()), Table)) {
        Owner = VdbGetTableOwnerFromSQL(FStatement->OpenSQL());
        if (TVantorSession* S = Session())
          S->TranslateChar(Owner.data(), Owner.data(), static_cast<int32_t>(Owner.size()), false);
      }
      std::string Text;
      TVantorValues Values{vcl::Variant(Table)};
      if (!Owner.empty() && QueryOwnerUniqueFields(Owner, Text))
        Values.emplace_back(Owner);
      else
        QueryUniqueFields(Text);
      if (!Text.empty() && Query->OpenRead(Text, Values)) {
        do {
          vcl::TField* Field = FindField(vcl::TrimRight(Query->GetFieldValue(std::string("column_name")).AsString()));
          if (Field != nullptr && std::find(FKeyFields.begin(), FKeyFields.end(), Field) == FKeyFields.end())
            FKeyFields.push_back(Field);
        } while (Query->Next());
        Query->Close();
      }
    }
  } catch (const vcl::Exception&) {
    // A key query that cannot run leaves every field as key field.
    FKeyFields.clear();
  }
  if (FKeyFields.empty())
    for (int32_t I = 0; I < FieldCount(); ++I) FKeyFields.push_back(Fields(I));
}

}  // namespace vdb
