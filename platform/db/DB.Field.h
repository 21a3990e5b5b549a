// TField: one column (or calculated value) of a dataset's current record.
// A field reads and writes its value through its dataset's GetFieldData and
// SetFieldData in the framework's native buffer format of its class and
// converts between that format and Variants, text and numbers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/DB.Types.h"
#include "rtl/Components.h"
#include "rtl/DateUtils.h"
#include "rtl/Variants.h"

namespace vcl {

class TDataSet;

class TField : public TComponent {
 public:
  explicit TField(TComponent* AOwner);
  // Leaves the dataset's field list.
  ~TField() override;
  std::string ClassName() const override { return "TField"; }

  TDataSet* DataSet() const { return FDataSet; }
  // Joins DataSet's field list (which must be closed; a field name already
  // used there raises "Duplicate field name '<name>'"), leaving the
  // previous dataset's.
  void SetDataSet(TDataSet* Value);
  // Position in the dataset's field list, -1 without dataset.
  int32_t Index() const;

  const std::string& FieldName() const { return FFieldName; }
  void SetFieldName(const std::string& Value);
  const std::string& DisplayLabel() const { return FDisplayLabel; }
  void SetDisplayLabel(const std::string& Value) { FDisplayLabel = Value; }
  // DisplayLabel, or FieldName when there is none: the name in messages.
  std::string DisplayName() const { return FDisplayLabel.empty() ? FFieldName : FDisplayLabel; }
  // The column's number in the cursor, set when the field is bound; 0
  // unbound, -1 for calculated and lookup fields.
  int32_t FieldNo() const { return FFieldNo; }
  TFieldKind FieldKind() const { return FFieldKind; }
  void SetFieldKind(TFieldKind Value);
  bool Calculated() const { return FFieldKind == fkCalculated; }
  void SetCalculated(bool Value) { SetFieldKind(Value ? fkCalculated : fkData); }
  bool Lookup() const { return FFieldKind == fkLookup; }
  void SetLookup(bool Value) { SetFieldKind(Value ? fkLookup : fkData); }
  TFieldType DataType() const { return FDataType; }
  // Characters of a string field, bytes of a byte field; 0 for the others.
  int32_t Size() const { return FSize; }
  virtual void SetSize(int32_t Value);
  // Bytes of the field's native buffer (0 for blob fields).
  virtual int32_t DataSize() const { return 0; }
  // Calculated and lookup fields: offset in the dataset's calculated-field
  // area. Blob fields: the field's number among the dataset's blob fields.
  int32_t Offset() const { return FOffset; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  bool Required() const { return FRequired; }
  void SetRequired(bool Value) { FRequired = Value; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value) { FVisible = Value; }
  virtual bool IsBlob() const { return false; }
  // String and memo fields pass their text through the dataset's Translate.
  bool Transliterate() const { return FTransliterate; }
  void SetTransliterate(bool Value) { FTransliterate = Value; }

  // Lookup fields: KeyFields (fields of this dataset, ";"-separated) are
  // looked up as LookupKeyFields in LookupDataSet, which answers
  // LookupResultField.
  const std::string& KeyFields() const { return FKeyFields; }
  void SetKeyFields(const std::string& Value) { FKeyFields = Value; }
  TDataSet* LookupDataSet() const { return FLookupDataSet; }
  void SetLookupDataSet(TDataSet* Value);
  const std::string& LookupKeyFields() const { return FLookupKeyFields; }
  void SetLookupKeyFields(const std::string& Value) { FLookupKeyFields = Value; }
  const std::string& LookupResultField() const { return FLookupResultField; }
  void SetLookupResultField(const std::string& Value) { FLookupResultField = Value; }

  // The value of the dataset's current record for its state.
  virtual bool IsNull();
  virtual void Clear() { SetData(nullptr); }
  Variant Value() { return GetAsVariant(); }
  void SetValue(const Variant& V) { SetAsVariant(V); }
  Variant AsVariant() { return GetAsVariant(); }
  // The value as the record was read (the old-value state); Null for a
  // column that was NULL.
  Variant OldValue();
  // Null and Empty clear the field.
  void SetAsVariant(const Variant& V);
  std::string AsString() { return GetAsString(); }
  virtual void SetAsString(const std::string& Value);
  int32_t AsInteger() { return GetAsInteger(); }
  virtual void SetAsInteger(int32_t Value);
  double AsFloat() { return GetAsFloat(); }
  virtual void SetAsFloat(double Value);
  Currency AsCurrency() { return GetAsCurrency(); }
  virtual void SetAsCurrency(Currency Value);
  bool AsBoolean() { return GetAsBoolean(); }
  virtual void SetAsBoolean(bool Value);
  TDateTime AsDateTime() { return GetAsDateTime(); }
  virtual void SetAsDateTime(TDateTime Value);

  // The native buffer: GetData fills Buffer (DataSize bytes) and answers
  // whether there is a value; a null Buffer only asks. SetData writes it;
  // a null Buffer sets NULL.
  bool GetData(void* Buffer);
  void SetData(const void* Buffer);

  // Runs OnValidate before a value is written (Buffer: the new value in
  // native format, null for NULL).
  virtual void Validate(const void* Buffer);

  TFieldNotifyEvent OnValidate;
  TFieldNotifyEvent OnChange;

 protected:
  virtual std::string GetAsString();
  virtual int32_t GetAsInteger();
  virtual double GetAsFloat();
  virtual Currency GetAsCurrency();
  virtual bool GetAsBoolean();
  virtual TDateTime GetAsDateTime();
  virtual Variant GetAsVariant();
  // Writes a Variant that is neither Null nor Empty.
  virtual void SetVarValue(const Variant& Value);

  void SetDataType(TFieldType Value) { FDataType = Value; }
  // Raises "Cannot access field '<name>' as type <TypeName>".
  [[noreturn]] void AccessError(const std::string& TypeName) const;
  // Raises "Invalid value for field '<name>'".
  [[noreturn]] void ValueError() const;
  // Raises the range error for Value outside Min..Max (texts as given).
  [[noreturn]] void RangeError(const std::string& Value, const std::string& Min, const std::string& Max) const;
  // Raises unless Size is a valid size for this field class.
  virtual void CheckTypeSize(int32_t Value);
  // Called when the dataset binds (true) or unbinds (false) its fields.
  virtual void Bind(bool Binding);
  void Notification(TComponent* AComponent, TOperation Operation) override;

  // A scratch buffer of DataSize bytes for reading and writing values, so
  // that field access allocates nothing per record.
  uint8_t* ValueBuffer();

 private:
  friend class TDataSet;
  friend class TFields;
  // A lookup field's value from its lookup dataset (calculated-fields state).
  void CalcLookupValue();

  TDataSet* FDataSet = nullptr;         // not owned; the dataset clears it
  TDataSet* FLookupDataSet = nullptr;   // not owned; cleared on its removal
  std::string FFieldName;
  std::string FDisplayLabel;
  std::string FKeyFields;
  std::string FLookupKeyFields;
  std::string FLookupResultField;
  std::vector<uint8_t> FValueBuffer;    // DataSize bytes, see ValueBuffer
  const void* FValidateBuffer = nullptr; // the value being validated
  bool FValidating = false;             // reads answer FValidateBuffer
  int32_t FFieldNo = 0;
  int32_t FOffset = 0;
  int32_t FSize = 0;
  TFieldType FDataType = ftUnknown;
  TFieldKind FFieldKind = fkData;
  bool FReadOnly = false;
  bool FRequired = false;
  bool FVisible = true;
  bool FTransliterate = false;
};

}  // namespace vcl
