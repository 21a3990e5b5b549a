// Blob fields: their values live outside the record buffer and are read and
// written only through streams from the dataset's CreateBlobStream.
#pragma once

#include <string>

#include "db/DB.Field.h"

namespace vcl {

class TStream;

class TBlobField : public TField {
 public:
  explicit TBlobField(TComponent* AOwner);
  std::string ClassName() const override { return "TBlobField"; }

  bool IsBlob() const override { return true; }
  // ftBlob, ftMemo, ftGraphic and the other blob types.
  TFieldType BlobType() const { return DataType(); }
  void SetBlobType(TFieldType Value);
  // Set when a write stream on the field was closed after changing it;
  // the dataset clears it after Post and Cancel.
  bool Modified() const { return FModified; }
  void SetModified(bool Value) { FModified = Value; }

  // A field written since the record was read answers from its stream.
  bool IsNull() override;
  // Empties the value through a write stream.
  void Clear() override;
  void SetAsString(const std::string& Value) override;

  // The whole value from or into another stream (loading reads Stream from
  // its start), or a file.
  void LoadFromStream(TStream& Stream);
  void SaveToStream(TStream& Stream);
  void LoadFromFile(const std::string& FileName);
  void SaveToFile(const std::string& FileName);

 protected:
  // Reads until the stream ends rather than asking its size first, so that
  // a descendant's stream can serve sequential reads from its cache.
  std::string GetAsString() override;
  // A byte array (Null for NULL).
  Variant GetAsVariant() override;
  // Byte arrays and text.
  void SetVarValue(const Variant& Value) override;
  void CheckTypeSize(int32_t Value) override;
  // The whole value through a stream; the dataset's stream translates
  // text when the field's Transliterate asks for it.
  void WriteBytes(const std::string& Bytes);
  std::string ReadBytes();

 private:
  bool FModified = false;
};

// Text: AsVariant is a string, and Transliterate is on by default.
class TMemoField : public TBlobField {
 public:
  explicit TMemoField(TComponent* AOwner);
  std::string ClassName() const override { return "TMemoField"; }

 protected:
  Variant GetAsVariant() override;
};

// A picture's bytes in its file format.
class TGraphicField : public TBlobField {
 public:
  explicit TGraphicField(TComponent* AOwner);
  std::string ClassName() const override { return "TGraphicField"; }
};

}  // namespace vcl
