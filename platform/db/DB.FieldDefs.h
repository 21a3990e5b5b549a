// Field definitions: what a dataset's cursor delivers, one per column,
// from which default fields are made and against which persistent fields
// are checked when they are bound.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/DB.Types.h"
#include "rtl/System.h"

namespace vcl {

class TComponent;
class TFieldDefs;

class TFieldDef : public TObject {
 public:
  explicit TFieldDef(TFieldDefs* Owner) : FOwner(Owner) {}
  std::string ClassName() const override { return "TFieldDef"; }

  TFieldDefs* Collection() const { return FOwner; }
  int32_t Index() const;

  const std::string& Name() const { return FName; }
  // Raises "Duplicate name '<name>' in TFieldDefs" when another definition
  // of the list has the name (ignoring case).
  void SetName(const std::string& Value);
  TFieldType DataType() const { return FDataType; }
  void SetDataType(TFieldType Value) { FDataType = Value; }
  int32_t Size() const { return FSize; }
  void SetSize(int32_t Value) { FSize = Value; }
  int32_t Precision() const { return FPrecision; }
  void SetPrecision(int32_t Value) { FPrecision = Value; }
  // The column's number in the cursor, 1-based; given by whoever adds the
  // definition (Add numbers them in order).
  int32_t FieldNo() const { return FFieldNo; }
  void SetFieldNo(int32_t Value) { FFieldNo = Value; }
  bool Required() const { return FRequired; }
  void SetRequired(bool Value) { FRequired = Value; }

  // A new field of the class that serves DataType, named and sized after
  // this definition, owned by Owner and attached to the list's dataset.
  // Raises "Field '<name>' is of an unknown type" for a type without a
  // field class.
  TField* CreateField(TComponent* Owner);

 private:
  TFieldDefs* FOwner;              // the list holding this definition
  std::string FName;               // column name
  TFieldType FDataType = ftUnknown;
  int32_t FSize = 0;               // characters of a string, bytes of a byte field
  int32_t FPrecision = 0;
  int32_t FFieldNo = 0;
  bool FRequired = false;
};

class TFieldDefs : public TObject {
 public:
  explicit TFieldDefs(TDataSet* DataSet) : FDataSet(DataSet) {}
  std::string ClassName() const override { return "TFieldDefs"; }

  TDataSet* DataSet() const { return FDataSet; }
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  // Raises "Field index out of range".
  TFieldDef* Items(int32_t Index) const;

  // A new, unnamed definition at the end, numbered Count.
  TFieldDef* AddFieldDef();
  // A named definition numbered Count (the first is 1).
  TFieldDef* Add(const std::string& Name, TFieldType DataType, int32_t Size = 0, bool Required = false);
  void Delete(int32_t Index);
  void Clear();

  // Names compare ignoring case. IndexOf answers -1 and Find raises
  // "Field '<name>' not found" when there is none.
  int32_t IndexOf(const std::string& Name) const;
  TFieldDef* Find(const std::string& Name) const;

  // Whether the definitions describe the dataset's current cursor. Update
  // asks the dataset for them when they do not.
  bool Updated() const { return FUpdated; }
  void SetUpdated(bool Value) { FUpdated = Value; }
  void Update();

 private:
  TDataSet* FDataSet;                             // the dataset described
  std::vector<std::unique_ptr<TFieldDef>> FItems; // owned, in column order
  bool FUpdated = false;
};

}  // namespace vcl
