// TVantorIndexDef and TVantorIndexDefs: the order a dataset's rows come in,
// as its ORDER BY clause says, restricted to the dataset's fields.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/DB.DataSet.h"
#include "db/DB.Field.h"
#include "rtl/System.h"

namespace vdb {

class TVantorIndexDefs;

// One ORDER BY column. Created with an owner list, it belongs to it.
class TVantorIndexDef : public vcl::TObject {
 public:
  TVantorIndexDef(TVantorIndexDefs* AOwner, const std::string& AFieldName, bool ADescending);
  ~TVantorIndexDef() override;
  TVantorIndexDef(const TVantorIndexDef&) = delete;
  TVantorIndexDef& operator=(const TVantorIndexDef&) = delete;
  std::string ClassName() const override { return "TVantorIndexDef"; }

  TVantorIndexDefs* Owner() const { return FOwner; }
  const std::string& FieldName() const { return FFieldName; }
  bool Descending() const { return FDescending; }

 private:
  friend class TVantorIndexDefs;
  TVantorIndexDefs* FOwner;
  std::string FFieldName;
  bool FDescending;
};

class TVantorIndexDefs : public vcl::TObject {
 public:
  explicit TVantorIndexDefs(vcl::TDataSet* ADataSet);
  ~TVantorIndexDefs() override;
  TVantorIndexDefs(const TVantorIndexDefs&) = delete;
  TVantorIndexDefs& operator=(const TVantorIndexDefs&) = delete;
  std::string ClassName() const override { return "TVantorIndexDefs"; }

  // With a dataset, the dataset's field of that name (FieldByName) joins
  // the fields list.
  TVantorIndexDef* Add(const std::string& FieldName, bool Descending);
  void Clear();
  int32_t GetCount() const { return static_cast<int32_t>(FItems.size()); }
  int32_t Count() const { return GetCount(); }
  TVantorIndexDef* GetItem(int32_t Index) const { return FItems.at(static_cast<size_t>(Index)); }
  TVantorIndexDef* Items(int32_t Index) const { return GetItem(Index); }
  // The dataset's field of item Index (set only with a dataset).
  vcl::TField* Fields(int32_t Index) const { return FFields.at(static_cast<size_t>(Index)); }
  vcl::TDataSet* DataSet() const { return FDataSet; }

 private:
  friend class TVantorIndexDef;
  vcl::TDataSet* FDataSet;                 // not owned
  std::vector<TVantorIndexDef*> FItems;    // owned
  std::vector<vcl::TField*> FFields;       // not owned, parallel to FItems
};

}  // namespace vdb
