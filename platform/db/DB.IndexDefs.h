// Index definitions: what a dataset tells providers and editors about the
// orders it can deliver.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/DB.Types.h"
#include "rtl/System.h"

namespace vcl {

enum TIndexOption : uint8_t { ixPrimary, ixUnique, ixDescending, ixCaseInsensitive, ixExpression, ixNonMaintained };
using TIndexOptions = Set<TIndexOption>;

class TIndexDef : public TObject {
 public:
  TIndexDef() = default;
  TIndexDef(const std::string& Name, const std::string& Fields, TIndexOptions Options)
      : FName(Name), FFields(Fields), FOptions(Options) {}
  std::string ClassName() const override { return "TIndexDef"; }

  const std::string& Name() const { return FName; }
  void SetName(const std::string& Value) { FName = Value; }
  // ";"-separated field names, in index order.
  const std::string& Fields() const { return FFields; }
  void SetFields(const std::string& Value) { FFields = Value; }
  // The ones among Fields sorted descending.
  const std::string& DescFields() const { return FDescFields; }
  void SetDescFields(const std::string& Value) { FDescFields = Value; }
  TIndexOptions Options() const { return FOptions; }
  void SetOptions(TIndexOptions Value) { FOptions = Value; }

 private:
  std::string FName;
  std::string FFields;
  std::string FDescFields;
  TIndexOptions FOptions;
};

class TIndexDefs : public TObject {
 public:
  explicit TIndexDefs(TDataSet* DataSet = nullptr) : FDataSet(DataSet) {}
  std::string ClassName() const override { return "TIndexDefs"; }

  TDataSet* DataSet() const { return FDataSet; }
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  // Raises "Index out of range".
  TIndexDef* Items(int32_t Index) const;
  TIndexDef* AddIndexDef();
  // Raises "Duplicate name '<name>' in TIndexDefs" for a name in use.
  TIndexDef* Add(const std::string& Name, const std::string& Fields, TIndexOptions Options);
  void Clear() { FItems.clear(); }
  // Names compare ignoring case; Find raises "Index '<name>' not found".
  int32_t IndexOf(const std::string& Name) const;
  TIndexDef* Find(const std::string& Name) const;
  bool Updated() const { return FUpdated; }
  void SetUpdated(bool Value) { FUpdated = Value; }

 private:
  TDataSet* FDataSet;                              // described, not owned
  std::vector<std::unique_ptr<TIndexDef>> FItems;  // owned
  bool FUpdated = false;
};

}  // namespace vcl
