/*
 * Blob fields never touch the record buffer: every read and write goes through a stream the owning
 * dataset makes with CreateBlobStream, obtained through OpenStream in read or write mode.
 * ReadBytes collects a read stream in 8 KB pieces until it reports no more, while WriteBytes and
 * LoadFromStream write the value into a write stream that is released when the call returns. The
 * string, variant and file accessors are built on these two. Memo fields differ only in giving a
 * string rather than a byte array as their variant.
 */
#include "db/DB.BlobFields.h"

#include <memory>

#include "db/DB.Consts.h"
#include "db/DB.DataSet.h"
#include "db/DB.Error.h"
#include "rtl/Streams.h"

namespace vcl {

using namespace dbconsts;

namespace {

std::unique_ptr<TStream> OpenStream(TField* Field, TBlobStreamMode Mode) {
  // A field not bound to a dataset has no stream to offer, so it raises an error rather than use a
  // null dataset.
  if (Field->DataSet() == nullptr) DatabaseErrorFmt(SDataSetMissing, nullptr, Field->DisplayName());
  return Field->DataSet()->CreateBlobStream(Field, Mode);
}

}  // namespace

TBlobField::TBlobField(TComponent* AOwner) : TField(AOwner) { SetDataType(ftBlob); }

TMemoField::TMemoField(TComponent* AOwner) : TBlobField(AOwner) {
  SetDataType(ftMemo);
  SetTransliterate(true);
}

TGraphicField::TGraphicField(TComponent* AOwner) : TBlobField(AOwner) { SetDataType(ftGraphic); }

void TBlobField::SetBlobType(TFieldType Value) {
  if (!IsBlobType(Value)) ValueError();
  SetDataType(Value);
}

void TBlobField::CheckTypeSize(int32_t Value) {
  if (Value < 0) DatabaseError(SInvalidFieldSize, DataSet());
}

std::string TBlobField::ReadBytes() {
  std::unique_ptr<TStream> Stream = OpenStream(this, bmRead);
  std::string Result;
  // The dataset may hand back no stream; the value then reads as empty.
  if (Stream == nullptr) return Result;
  char Chunk[8192];
  for (;;) {
    const int64_t Count = Stream->Read(Chunk, sizeof Chunk);
    if (Count <= 0) break;
    Result.append(Chunk, static_cast<size_t>(Count));
  }
  return Result;
}

void TBlobField::WriteBytes(const std::string& Bytes) {
  std::unique_ptr<TStream> Stream = OpenStream(this, bmWrite);
  if (Stream == nullptr) return;
  Stream->WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
}

bool TBlobField::IsNull() {
  // Until a write stream has been closed on the field, the record's own null state answers.
  // Afterwards the value is null when its stream yields no first byte.
  if (!FModified) return TField::IsNull();
  std::unique_ptr<TStream> Stream = OpenStream(this, bmRead);
  char Byte;
  return Stream == nullptr || Stream->Read(&Byte, 1) == 0;
}

// The write stream is released as soon as it is made, without any bytes written through it.
void TBlobField::Clear() { OpenStream(this, bmWrite); }

std::string TBlobField::GetAsString() { return ReadBytes(); }

void TBlobField::SetAsString(const std::string& Value) { WriteBytes(Value); }

Variant TBlobField::GetAsVariant() {
  if (IsNull()) return Null();
  const std::string Bytes = ReadBytes();
  return VarArrayFromBytes(Bytes.data(), Bytes.size());
}

void TBlobField::SetVarValue(const Variant& Value) {
  if (VarIsArray(Value) && (VarType(Value) & varTypeMask) == varByte) {
    const auto Bytes = VarArrayBytes(Value);
    WriteBytes(std::string(reinterpret_cast<const char*>(Bytes.data()), Bytes.size()));
  } else {
    WriteBytes(Value.AsString());
  }
}

void TBlobField::LoadFromStream(TStream& Stream) {
  std::unique_ptr<TStream> Blob = OpenStream(this, bmWrite);
  if (Blob != nullptr) Blob->CopyFrom(Stream, 0);
}

void TBlobField::SaveToStream(TStream& Stream) {
  // Piece by piece, so that a large value is not held twice on its way.
  std::unique_ptr<TStream> Blob = OpenStream(this, bmRead);
  if (Blob == nullptr) return;
  // A memory stream is grown once to take the whole value.
  auto* Memory = dynamic_cast<TMemoryStream*>(&Stream);
  int64_t OldSize = 0;
  if (Memory != nullptr) {
    OldSize = Memory->Size();
    // Example: a memory stream at position 100 of 100 bytes that receives a 500-byte blob is grown
    // once, to 600.
    const int64_t End = Memory->Position() + Blob->Size();
    if (End > OldSize) Memory->SetSize(End);
  }
  char Chunk[8192];
  for (;;) {
    const int64_t Count = Blob->Read(Chunk, sizeof Chunk);
    if (Count <= 0) break;
    Stream.WriteBuffer(Chunk, Count);
  }
  // A value shorter than announced leaves no bytes of the growth behind.
  if (Memory != nullptr && Memory->Position() > OldSize && Memory->Position() < Memory->Size())
    Memory->SetSize(Memory->Position());
}

void TBlobField::LoadFromFile(const std::string& FileName) {
  TFileStream Stream(FileName, fmOpenRead);
  LoadFromStream(Stream);
}

void TBlobField::SaveToFile(const std::string& FileName) {
  // Read before the file is created, so that a value that cannot be read
  // leaves an existing file as it was.
  const std::string Bytes = ReadBytes();
  TFileStream Stream(FileName, fmCreate);
  Stream.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
}

Variant TMemoField::GetAsVariant() {
  if (IsNull()) return Null();
  // The bytes become a string Variant instead of a byte array.
  return Variant(ReadBytes());
}

}  // namespace vcl
