/*
 * Exposes one blob field of a dataset record as a stream, reading and writing through the
 * statement's blob manager and optionally serving reads from the dataset's blob cache. The
 * constructor binds to the active record buffer and checks the dataset state. It moves the server
 * cursor to the record when needed, then opens the named blob, truncating it for writing or
 * rewinding it for reading. Once FCached is set, reads and seeks use the cached string. Otherwise
 * reads go to the server blob, are transliterated, and may be collected into the cache. Writes and
 * truncation update the null indicator and clear the cached value, and the destructor marks the
 * field modified and raises a field-change event.
 */
#include "core/VdbBasDS.BlobStream.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/VdbBasDS.Dataset.h"
#include "core/VdbBase.BlobManager.h"
#include "core/VdbBase.Exception.h"
#include "core/VdbBase.Module.h"
#include "db/DB.BlobFields.h"
#include "db/DB.Consts.h"
#include "db/DB.Error.h"

namespace vdb {

TVantorDatasetBlobStream::TVantorDatasetBlobStream(vcl::TField* AField, vcl::TBlobStreamMode AMode)
    : FField(AField),
      FDataSet(static_cast<TVantorDataset*>(AField->DataSet())),
      FMode(AMode),
      FFieldNo(AField->FieldNo()) {
  FRecord = FDataSet->GetActiveRecBuf();
  // With no active record buffer the stream stays unopened, so later Read, Write, Seek and
  // Truncate calls return 0 or do nothing.
  if (FRecord == nullptr) return;
  // A filter callback sees a record that is not the cursor's: its blob
  // values cannot be read from the server.
  if (FDataSet->State() == vcl::dsFilter) vcl::DatabaseErrorFmt(VDB_ERR_DS_FILTER_BLOB, FDataSet, FField->DisplayName());
  vcl::TBlobField* Blob = BlobField();
  if (Blob == nullptr || !Blob->Modified()) {
    if (FMode == vcl::bmRead) {
      // Caching applies only to the active buffer and only when the value is known: null, or a
      // non-empty cached string; a non-null field with an empty cached string is read from the
      // server instead.
      FCached = FDataSet->FBlobCaching && FRecord == FDataSet->ActiveBuffer() &&
                (GetIsNull() || !CachedValue().empty());
    } else {
      FDataSet->SetBlobData(FField, FRecord, std::string());
      if (FField->ReadOnly()) vcl::DatabaseErrorFmt(vcl::dbconsts::SFieldReadOnly, FDataSet, FField->DisplayName());
      if (FDataSet->State() != vcl::dsEdit && FDataSet->State() != vcl::dsInsert)
        vcl::DatabaseError(vcl::dbconsts::SNotEditing, FDataSet);
    }
    // Server reads come from the cursor's current row, so the cursor is moved unless the cache
    // serves reads or calculated fields are being computed.
    if (!FCached && FDataSet->State() != vcl::dsCalcFields) FDataSet->UpdateCursorPos();
  }
  FBlobStream = FDataSet->Statement()->BlobManager()->BlobByName(FField->FieldName());
  FOpened = true;
  if (FMode == vcl::bmWrite) {
    Truncate();
  } else {
    Seek(0, vcl::soBeginning);
  }
}

TVantorDatasetBlobStream::~TVantorDatasetBlobStream() {
  // Only a write-mode stream whose server blob reports changes notifies the dataset; exceptions go
  // to the application handler so the destructor does not throw.
  if (!FOpened || FMode == vcl::bmRead || !FBlobStream->Modified()) return;
  try {
    if (vcl::TBlobField* Blob = BlobField()) Blob->SetModified(true);
    FDataSet->DataEvent(vcl::deFieldChange, reinterpret_cast<intptr_t>(FField));
  } catch (...) {
    VdbApplicationHandleException(FDataSet);
  }
}

vcl::TBlobField* TVantorDatasetBlobStream::BlobField() const { return dynamic_cast<vcl::TBlobField*>(FField); }

const std::string& TVantorDatasetBlobStream::CachedValue() const {
  return FDataSet->BlobValue(FField, FRecord);
}

bool TVantorDatasetBlobStream::GetIsNull() const {
  TVantorSQL* Q = FDataSet->Statement();
  return Q->GetNullIndicator(FRecord + FDataSet->IndicatorOffset(), FFieldNo - 1);
}

void TVantorDatasetBlobStream::SetIsNull(bool Value) {
  TVantorSQL* Q = FDataSet->Statement();
  Q->PutNullIndicator(FRecord + FDataSet->IndicatorOffset(), FFieldNo - 1, Value);
}

bool TVantorDatasetBlobStream::MayCollect() const {
  // Collection needs all of these: collecting still enabled, caching on, read mode, the active
  // buffer and an unmodified field.
  if (!FCollecting || !FDataSet->FBlobCaching || FMode != vcl::bmRead) return false;
  if (FRecord != FDataSet->ActiveBuffer()) return false;
  const vcl::TBlobField* Blob = BlobField();
  return Blob == nullptr || !Blob->Modified();
}

void TVantorDatasetBlobStream::Collect(const void* Buffer, int64_t Count, int64_t StartedAt) {
  // Only a value read contiguously from its start is complete; a read
  // from anywhere else ends the collection for this stream.
  if (StartedAt != FCacheCount) {
    FCollecting = false;
    std::string().swap(FCacheData);
    FCacheCount = 0;
    return;
  }
  const int64_t Size = FBlobStream->GetBlobSize();
  if (FCacheData.empty() && Size > 0) FCacheData.reserve(static_cast<size_t>(Size));
  FCacheData.append(static_cast<const char*>(Buffer), static_cast<size_t>(Count));
  FCacheCount += Count;
  // FPosition follows the collected bytes so that, once FCached is set, cached reads continue
  // where the server reads stopped.
  FPosition = FCacheCount;
  if (FCacheCount < Size) return;
  FDataSet->TakeBlobData(FField, FRecord, std::move(FCacheData));
  std::string().swap(FCacheData);
  FCached = true;
}

int64_t TVantorDatasetBlobStream::Read(void* Buffer, int64_t Count) {
  if (!FOpened || Count <= 0) return 0;
  if (FCached) {
    const std::string& Value = CachedValue();
    const int64_t Length = static_cast<int64_t>(Value.size());
    // Positions outside the value, including negative ones that Seek allows, read nothing.
    if (FPosition < 0 || FPosition >= Length) return 0;
    const int64_t N = std::min(Count, Length - FPosition);
    std::memcpy(Buffer, Value.data() + FPosition, static_cast<size_t>(N));
    FPosition += N;
    return N;
  }
  if (GetIsNull()) return 0;
  // Recorded before reading so Collect can tell whether this chunk follows the bytes already
  // collected.
  const int64_t StartedAt = FBlobStream->Position();
  const int64_t N = FBlobStream->Read(Buffer, Count);
  if (N <= 0) return N;
  if (FField->Transliterate())
    if (TVantorSession* S = FDataSet->Session())
      S->TranslateChar(static_cast<const char*>(Buffer), static_cast<char*>(Buffer), static_cast<int32_t>(N), false);
  if (MayCollect()) Collect(Buffer, N, StartedAt);
  return N;
}

int64_t TVantorDatasetBlobStream::Write(const void* Buffer, int64_t Count) {
  if (!FOpened || Count < 0) return 0;
  int64_t Result;
  TVantorSession* S = FDataSet->Session();
  // Conversion needs a positive count that fits the int32 length TranslateChar takes; other writes
  // pass the bytes unchanged.
  if (FField->Transliterate() && S != nullptr && S->OEMConvert() && Count > 0 && Count <= INT32_MAX) {
    // The caller's bytes stay as they are.
    std::vector<char> Oem(static_cast<const char*>(Buffer), static_cast<const char*>(Buffer) + Count);
    S->TranslateChar(Oem.data(), Oem.data(), static_cast<int32_t>(Count), true);
    Result = FBlobStream->Write(Oem.data(), Count);
  } else {
    Result = FBlobStream->Write(Buffer, Count);
  }
  // A blob left empty by the write is marked null.
  SetIsNull(FBlobStream->DataSize() == 0);
  FDataSet->SetBlobData(FField, FRecord, std::string());
  return Result;
}

int64_t TVantorDatasetBlobStream::Seek(int64_t Offset, vcl::TSeekOrigin Origin) {
  if (!FOpened) return 0;
  if (FCached) {
    // Cached seeks only move FPosition without bounds checks; Read rejects positions outside the
    // value.
    switch (Origin) {
      case vcl::soBeginning: FPosition = Offset; break;
      case vcl::soCurrent: FPosition += Offset; break;
      case vcl::soEnd: FPosition = static_cast<int64_t>(CachedValue().size()) + Offset; break;
    }
    return FPosition;
  }
  // Seeking from the end of a null value reports 0 without touching the server blob.
  if (Origin == vcl::soEnd && GetIsNull()) return 0;
  return FBlobStream->Seek(Offset, Origin);
}

void TVantorDatasetBlobStream::Truncate() {
  if (!FOpened) return;
  FBlobStream->Truncate();
  SetIsNull(FBlobStream->DataSize() == 0);
  FDataSet->SetBlobData(FField, FRecord, std::string());
}

// ---------------------------------------------------------------------------
// The dataset's side

std::unique_ptr<vcl::TStream> TVantorDataset::CreateBlobStream(vcl::TField* Field, vcl::TBlobStreamMode Mode) {
  // Rejects a null field, a non-blob field, or a field that belongs to another dataset.
  if (Field == nullptr || !Field->IsBlob() || Field->DataSet() != this)
    vcl::DatabaseErrorFmt(vcl::dbconsts::SNotABlob, this, Field != nullptr ? Field->DisplayName() : std::string());
  return std::make_unique<TVantorDatasetBlobStream>(Field, Mode);
}

}  // namespace vdb
