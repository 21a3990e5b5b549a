// TFields: a dataset's fields in their order. Fields are components that
// may belong to another owner (persistent fields on a form); the list does
// not own them, but Clear frees them, as the dataset's DestroyFields does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/System.h"

namespace vcl {

class TDataSet;
class TField;

class TFields : public TObject {
 public:
  explicit TFields(TDataSet* DataSet) : FDataSet(DataSet) {}
  ~TFields() override;
  TFields(const TFields&) = delete;
  TFields& operator=(const TFields&) = delete;
  std::string ClassName() const override { return "TFields"; }

  TDataSet* DataSet() const { return FDataSet; }
  int32_t Count() const { return static_cast<int32_t>(FList.size()); }
  // Raises "Field index out of range".
  TField* Fields(int32_t Index) const;
  int32_t IndexOf(const TField* Field) const;
  // Names compare ignoring case; FieldByName raises "Field '<name>' not found".
  TField* FindField(const std::string& FieldName) const;
  TField* FieldByName(const std::string& FieldName) const;
  // The field bound to column FieldNo, or nullptr.
  TField* FieldByNumber(int32_t FieldNo) const;
  // Frees every field.
  void Clear();

 private:
  friend class TField;
  void Add(TField* Field);
  void Remove(TField* Field);

  TDataSet* FDataSet;          // the dataset the fields belong to
  std::vector<TField*> FList;  // in field order, not owned
};

}  // namespace vcl
