// The ordered list of a statement's column or variable descriptors.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/VdbBase.FieldDef.h"
#include "rtl/System.h"

namespace vdb {

// An ordered list that owns its descriptors. Values are laid out back to
// back in the order the descriptors are added, without alignment gaps.
class TVantorFieldDefs : public vcl::TObject {
 public:
  TVantorFieldDefs() = default;
  ~TVantorFieldDefs() override;
  TVantorFieldDefs(const TVantorFieldDefs&) = delete;
  TVantorFieldDefs& operator=(const TVantorFieldDefs&) = delete;
  std::string ClassName() const override { return "TVantorFieldDefs"; }

  // Appends a descriptor placed directly after the existing ones; the caller
  // fills in type and size.
  TVantorFieldDef* AddFieldDef(const std::string& Name);
  // Frees the descriptors, always the last one first.
  virtual void Clear();

  // Sum of the sizes of all descriptors: the bytes of one row.
  int32_t Size() const;
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  int32_t GetCount() const { return Count(); }
  // The descriptor at Index, or null when Index is out of range.
  TVantorFieldDef* Items(int32_t Index) const {
    return Index < 0 || Index >= Count() ? nullptr : FItems[static_cast<size_t>(Index)].get();
  }
  // Position of the first descriptor named Name (ANSI case-insensitive), or -1.
  int32_t IndexOf(const std::string& Name) const;
  TVantorFieldDef* FieldByName(const std::string& Name) const;
  // Whether some descriptor has a blob type.
  bool AnyBlob() const;

 private:
  friend class TVantorFieldDef;
  void Remove(TVantorFieldDef* Def);

  std::vector<std::unique_ptr<TVantorFieldDef>> FItems;  // the descriptors, in order
};

}  // namespace vdb
