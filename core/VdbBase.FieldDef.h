// One result column or host variable of a statement: its place in a row
// buffer and its type.
#pragma once

#include <cstdint>
#include <string>

#include "core/VdbBase.Types.h"
#include "rtl/System.h"

namespace vdb {

class TVantorFieldDefs;

// Describes one result column or host variable: where its value lives in a
// row buffer and how it is typed. A descriptor created with an owner list
// belongs to that list; destroying it removes it from the list.
class TVantorFieldDef : public vcl::TObject {
 public:
  TVantorFieldDef(TVantorFieldDefs* AOwner, const std::string& AName);
  ~TVantorFieldDef() override;
  TVantorFieldDef(const TVantorFieldDef&) = delete;
  TVantorFieldDef& operator=(const TVantorFieldDef&) = delete;
  std::string ClassName() const override { return "TVantorFieldDef"; }

  // The list holding the descriptor, or null.
  TVantorFieldDefs* Owner() const { return FOwner; }

  std::string Name;                             // column or variable name
  int32_t FieldNo = 0;                          // position in the list when added; addresses the null indicator
  TVantorFieldTypes FieldType = vtUnknown;      // column type
  int32_t ExtType = 0;                          // the client library's own type code (opaque here)
  int32_t Size = 0;                             // bytes the value takes in a row buffer
  int32_t Offset = 0;                           // byte offset of the value in a row buffer
  int32_t Length = 0;                           // length as the concrete statement reports it
  int32_t Precision = 0;                        // numeric precision
  int32_t Decimals = 0;                         // numeric scale
  bool Nulls = false;                           // the column accepts NULL
  TVantorKeyIndicator KeyIndicator = kiRegularField;  // key role

 private:
  friend class TVantorFieldDefs;
  TVantorFieldDefs* FOwner = nullptr;
};

}  // namespace vdb
