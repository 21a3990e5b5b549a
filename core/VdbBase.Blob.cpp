// Blob streams, the blob manager of a statement, and the statement's
// conversions between blob columns, streams, byte arrays and pictures.
#include <algorithm>
#include <climits>
#include <cstring>

#include "core/VdbBase.h"
#include "rtl/StrUtils.h"
#include "rtl/SysUtils.h"

namespace vdb {

// ---------------------------------------------------------------------------
// TVantorBlobStream

TVantorBlobStream::TVantorBlobStream(TVantorBlobManager* AManager, const std::string& AFieldName)
    : FFieldName(AFieldName) {
  // With a manager, AddBlob sets FManager and FBlobs takes ownership; without one, the stream has
  // no owner.
  if (AManager != nullptr) AManager->AddBlob(this);
}

TVantorBlobStream::~TVantorBlobStream() {
  // A stream deleted directly first leaves its manager's list, so the manager never deletes it a
  // second time.
  if (FManager != nullptr) FManager->RemoveBlob(this);
}

int64_t TVantorBlobStream::Write(const void* Data, int64_t Count) {
  // A negative count or a position before the start writes nothing and returns 0.
  if (Count < 0 || FPosition < 0) return 0;
  // The value covers everything up to the end of this write; a gap left by
  // a seek past the end reads as zero bytes.
  const int64_t NewSize = std::max<int64_t>(FDataSize, FPosition + Count);
  // FDataSize is int32_t, so a write that would pass INT32_MAX writes nothing. Example: size 10,
  // position 4, count 10 gives NewSize 14.
  if (NewSize > INT32_MAX) return 0;
  const auto* Bytes = static_cast<const uint8_t*>(Data);
  const size_t Pos = static_cast<size_t>(FPosition);
  const size_t N = static_cast<size_t>(Count);
  const auto From = reinterpret_cast<uintptr_t>(Bytes);
  const auto Own = reinterpret_cast<uintptr_t>(FBuffer.data());
  // True when Data points into this stream's own buffer, such as when part of the value is copied
  // onto itself.
  const bool Overlaps = From < Own + FBuffer.size() && From + N > Own;
  // The fast path needs the position inside or at the end of the buffer, a buffer holding exactly
  // the value, and a source outside it. Example: size 10, position 8, 5 bytes: 2 overwrite bytes
  // 8–9, 3 are appended, and the size becomes 13.
  if (N > 0 && Pos <= FBuffer.size() && FBuffer.size() == static_cast<size_t>(FDataSize) && !Overlaps) {
    // The bytes past the end are appended, not zeroed first and then
    // overwritten: a large value is copied once.
    const size_t Inside = std::min(N, FBuffer.size() - Pos);
    if (Inside > 0) std::memcpy(FBuffer.data() + Pos, Bytes, Inside);
    FBuffer.insert(FBuffer.end(), Bytes + Inside, Bytes + N);
    FDataSize = static_cast<int32_t>(NewSize);
  } else {
    // Bytes of the value itself move with the block when it grows.
    const size_t Offset = Overlaps ? From - Own : 0;
    FDataSize = static_cast<int32_t>(NewSize);
    FBuffer.resize(static_cast<size_t>(FDataSize));
    if (Overlaps) Bytes = FBuffer.data() + Offset;
    if (!FBuffer.empty() && N > 0) std::memmove(FBuffer.data() + Pos, Bytes, N);
  }
  // When the buffer is still empty (a zero-length write at size 0), the stream stays null, reports
  // 0 written, and is neither advanced nor marked modified.
  FIsNull = FBuffer.empty();
  if (FBuffer.empty()) return 0;
  FPosition += Count;
  FModified = true;
  return Count;
}

// Positions are not clamped. Write refuses a negative position and zero-fills the gap before one
// past the end.
int64_t TVantorBlobStream::Seek(int64_t Offset, vcl::TSeekOrigin Origin) {
  switch (Origin) {
    case vcl::soBeginning:
      FPosition = Offset;
      break;
    case vcl::soCurrent:
      FPosition += Offset;
      break;
    case vcl::soEnd:
      FPosition = GetBlobSize() + Offset;
      break;
  }
  return FPosition;
}

// A fetched value that was never modified reports size 0.
int32_t TVantorBlobStream::GetBlobSize() { return FModified ? FDataSize : 0; }

void TVantorBlobStream::Clear() {
  FBuffer.clear();
  // shrink_to_fit gives back the memory of a large value instead of only emptying it.
  FBuffer.shrink_to_fit();
  FDataSize = 0;
  FPosition = 0;
  FModified = false;
  FIsNull = true;
}

void TVantorBlobStream::AssignFetched(std::vector<uint8_t>&& Data) {
  // A fetched value above INT32_MAX bytes raises, since FDataSize is int32_t.
  if (Data.size() > INT32_MAX) throw vcl::EStreamError("Blob value too large for a stream");
  FBuffer = std::move(Data);
  FDataSize = static_cast<int32_t>(FBuffer.size());
  FPosition = 0;
  FModified = false;
  FIsNull = FBuffer.empty();
}

void TVantorBlobStream::Truncate() {
  Clear();
  // Unlike Clear, the empty value is marked modified, so the truncation counts as a change.
  FModified = true;
}

// The value moves out and the stream is left cleared. PutPending restores the value marked
// modified, whatever its flag was before.
TVantorBlobStream::TPendingValue TVantorBlobStream::TakePending() {
  TPendingValue Value;
  Value.Buffer = std::move(FBuffer);
  Value.DataSize = FDataSize;
  Value.Position = FPosition;
  Value.IsNull = FIsNull;
  Clear();
  return Value;
}

void TVantorBlobStream::PutPending(TPendingValue&& Value) {
  FBuffer = std::move(Value.Buffer);
  FDataSize = Value.DataSize;
  FPosition = Value.Position;
  FIsNull = Value.IsNull;
  FModified = true;
}

int32_t TVantorBlobStream::GetFieldNo() const {
  // Returns -1 when there is no manager, no statement, or no field of this name.
  if (FManager == nullptr || FManager->SQL() == nullptr) return -1;
  const TVantorFieldDef* Def = FManager->SQL()->FieldDefs()->FieldByName(FFieldName);
  return Def != nullptr ? Def->FieldNo : -1;
}

int32_t TVantorBlobStream::GetFieldExtType() const {
  if (FManager == nullptr || FManager->SQL() == nullptr) return -1;
  const TVantorFieldDef* Def = FManager->SQL()->FieldDefs()->FieldByName(FFieldName);
  return Def != nullptr ? Def->ExtType : -1;
}

// ---------------------------------------------------------------------------
// TVantorBlobManager

TVantorBlobManager::TVantorBlobManager(TVantorSQL* ASQL) : FSQL(ASQL) {}

TVantorBlobManager::~TVantorBlobManager() { Clear(); }

void TVantorBlobManager::AddBlob(TVantorBlobStream* Stream) {
  // A stream already in this list is ignored. One in another manager is removed from it first, so
  // each stream belongs to at most one list.
  if (Stream == nullptr || Stream->FManager == this) return;
  if (Stream->FManager != nullptr) Stream->FManager->RemoveBlob(Stream);
  FBlobs.emplace_back(Stream);
  Stream->FManager = this;
}

void TVantorBlobManager::RemoveBlob(TVantorBlobStream* Stream) {
  auto It = std::find_if(FBlobs.begin(), FBlobs.end(),
                         [Stream](const std::unique_ptr<TVantorBlobStream>& Item) { return Item.get() == Stream; });
  if (It == FBlobs.end()) return;
  // Ownership passes back to the caller (or to the stream's own destructor).
  (void)It->release();
  FBlobs.erase(It);
  Stream->FManager = nullptr;
}

void TVantorBlobManager::Clear() {
  while (!FBlobs.empty()) {
    // Streams are destroyed from last to first. FManager is cleared before deletion, so the
    // destructor does not call RemoveBlob on this list.
    std::unique_ptr<TVantorBlobStream> Last = std::move(FBlobs.back());
    FBlobs.pop_back();
    Last->FManager = nullptr;
  }
}

void TVantorBlobManager::ClearBlobs() {
  // Values are emptied, but the streams stay registered.
  for (const auto& Blob : FBlobs) Blob->Clear();
}

TVantorBlobStream* TVantorBlobManager::GetBlob(uint16_t Index) const {
  if (Index >= FBlobs.size()) throw vcl::EListError("List index out of bounds (" + std::to_string(Index) + ")");
  // The stream is found again by its field name, compared case-insensitively, so the first stream
  // with that name is returned.
  return BlobByName(FBlobs[Index]->FieldName());
}

TVantorBlobStream* TVantorBlobManager::BlobByName(const std::string& Name) const {
  for (const auto& Blob : FBlobs) {
    if (vcl::AnsiSameText(Blob->FieldName(), Name)) return Blob.get();
  }
  const std::string Message = vcl::Format(VDB_ERR_BLOB_REQUIRED, {Name});
  // With a statement, the error goes through RaiseLastError. The EVantorException below is thrown
  // when there is none, or if that call returns.
  if (FSQL != nullptr) FSQL->RaiseLastError(Message, 0);
  throw EVantorException(Message, 0, 0);
}

// ---------------------------------------------------------------------------
// TVantorSQL: blob columns

void TVantorSQL::StreamToBlob(const vcl::Variant& Index, vcl::TStream* Stream) {
  if (FReadOnly) RaiseLastError(VDB_ERR_CURS_READ_ONLY, 0);
  if (Stream == nullptr) RaiseLastError(VDB_ERR_BLOB_STREAM_INVALID, 0);
  TVantorFieldDef* Def = NeedField(Index);
  TVantorBlobStream* Blob = FBlobManager->BlobByName(Def->Name);
  NeedRowBuffers(Def);
  // Clearing first keeps old bytes past the new length from surviving the copy.
  Blob->Clear();
  Blob->CopyFrom(*Stream, 0);
  // The column is marked not null after the copy, even when the stream was empty.
  PutNullIndicator(FIndicatorBuffer.get(), Def->FieldNo, false);
}

void TVantorSQL::BlobToStream(const vcl::Variant& Index, vcl::TStream* Stream) {
  if (Stream == nullptr) RaiseLastError(VDB_ERR_BLOB_STREAM_INVALID, 0);
  TVantorFieldDef* Def = NeedField(Index);
  TVantorBlobStream* Blob = FBlobManager->BlobByName(Def->Name);
  Blob->SetPosition(0);
  // A memory stream is sized to the value before the copy, and both positions start at 0.
  if (auto* Memory = dynamic_cast<vcl::TMemoryStream*>(Stream)) Memory->SetSize(Blob->GetBlobSize());
  Stream->CopyFrom(*Blob, 0);
  Stream->SetPosition(0);
}

namespace {

vcl::TGraphic* GraphicOf(vcl::TPicture* Picture, TVantorGraphicType GraphicType) {
  // Any type other than metafile or icon uses the bitmap.
  switch (GraphicType) {
    case gtMetafile:
      return Picture->Metafile();
    case gtIcon:
      return Picture->Icon();
    case gtBitmap:
    default:
      return Picture->Bitmap();
  }
}

}  // namespace

void TVantorSQL::GraphicToBlob(const vcl::Variant& Index, vcl::TPicture* Picture, TVantorGraphicType GraphicType) {
  if (FReadOnly) RaiseLastError(VDB_ERR_CURS_READ_ONLY, 0);
  if (Picture == nullptr) RaiseLastError(VDB_ERR_BLOB_PICTURE_INVALID, 0);
  TVantorFieldDef* Def = NeedField(Index);
  TVantorBlobStream* Blob = FBlobManager->BlobByName(Def->Name);
  NeedRowBuffers(Def);
  Blob->Clear();
  GraphicOf(Picture, GraphicType)->SaveToStream(*Blob);
  PutNullIndicator(FIndicatorBuffer.get(), Def->FieldNo, false);
}

void TVantorSQL::BlobToGraphic(const vcl::Variant& Index, vcl::TPicture* Picture, TVantorGraphicType GraphicType) {
  if (Picture == nullptr) RaiseLastError(VDB_ERR_BLOB_PICTURE_INVALID, 0);
  TVantorFieldDef* Def = NeedField(Index);
  TVantorBlobStream* Blob = FBlobManager->BlobByName(Def->Name);
  Blob->SetPosition(0);
  GraphicOf(Picture, GraphicType)->LoadFromStream(*Blob);
}

vcl::Variant TVantorSQL::StrToVarByte(const void* Data, int32_t Length) {
  // An empty or missing value becomes Null, not an empty array.
  if (Length < 1 || Data == nullptr) return vcl::Null();
  return vcl::VarArrayFromBytes(Data, static_cast<size_t>(Length));
}

vcl::Variant TVantorSQL::StreamToVarByte(vcl::TMemoryStream* Stream) {
  if (Stream == nullptr) return vcl::Null();
  const int64_t Size = Stream->Size();
  // Byte arrays are limited to INT32_MAX bytes, matching StrToVarByte's int32_t length.
  if (Size > INT32_MAX) throw vcl::EStreamError("Stream too large for a byte array");
  return StrToVarByte(Stream->Memory(), static_cast<int32_t>(Size));
}

std::string TVantorSQL::StreamToStr(vcl::TMemoryStream* Stream) {
  if (Stream == nullptr) return std::string();
  // The bytes are copied as they are, zero bytes included.
  return std::string(reinterpret_cast<const char*>(Stream->Memory()), static_cast<size_t>(Stream->Size()));
}

}  // namespace vdb
