// TVantorParams: a dataset's parameter list, which owns its parameters, and
// the stored form in which a list travels in form files (binary "Data").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/VdbBasDS.Param.h"
#include "rtl/Persistent.h"

namespace vcl {
class TComponent;
class TParams;
class TFiler;
class TStream;
}  // namespace vcl

namespace vdb {

class TVantorParams : public vcl::TPersistent {
 public:
  explicit TVantorParams(vcl::TComponent* AOwner = nullptr) : FOwner(AOwner) {}
  ~TVantorParams() override { Clear(); }
  TVantorParams(const TVantorParams&) = delete;
  TVantorParams& operator=(const TVantorParams&) = delete;
  std::string ClassName() const override { return "TVantorParams"; }

  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  // The parameter at Index, or for a named one (neither empty nor "?") the
  // first parameter of its name, so that every occurrence of a name shares
  // one value. An index out of range raises EListError.
  TVantorParam* GetParam(uint16_t Index) const;
  TVantorParam* Items(uint16_t Index) const { return GetParam(Index); }
  // Names and aliases compare ignoring case. ParamByName and ParamByAlias
  // raise EVantorException "Host variable "<name>" not found".
  TVantorParam* FindParam(const std::string& Name) const;
  TVantorParam* ParamByName(const std::string& Name) const;
  TVantorParam* ParamByAlias(const std::string& Alias) const;
  // Takes ownership of Param, which leaves its former list.
  void AddParam(TVantorParam* Param);
  // Gives up ownership: the caller frees Param.
  void RemoveParam(TVantorParam* Param);
  void Clear();

  // From another list (a copy of each parameter in GetParam order) or the
  // framework's parameters (names, directions and values).
  void Assign(vcl::TPersistent* Source) override;
  // The values a data provider passes. When this list holds named markers,
  // each takes the value and, while it has none, the direction of Source's
  // parameter of its name (ignoring case), so that values reach the markers
  // whatever order the provider lists them in; markers Source does not name
  // keep their values. Otherwise (only "?" markers, or none) the list is
  // rebuilt from Source, whose order is then the markers' order.
  void AssignProviderParams(vcl::TParams* Source);
  // Each parameter takes the value of the first one in Source of the same
  // name (compared case-sensitively); the others keep theirs.
  void AssignValues(const TVantorParams* Source);
  bool IsEqual(const TVantorParams* Value) const;

  // The stored form's version mark; an older form starts with the count.
  static constexpr int32_t GetVersion() { return 0x7FFFFF01; }
  // Values longer than this are stored cut to it.
  static constexpr int32_t MaxStoredValue = 2048;
  void WriteBinaryData(vcl::TStream& Stream) const;
  // Replaces the list with the stored one. A damaged stored form raises
  // EReadError and leaves the list as it was.
  void ReadBinaryData(vcl::TStream& Stream);
  // Defines the binary property Name for a component holding this list:
  // written when it differs from the ancestor's list, or, without one, when
  // the list is not empty.
  void DefineData(vcl::TFiler* Filer, const std::string& Name, const TVantorParams* Ancestor);

 protected:
  void AssignTo(vcl::TPersistent* Dest) override;
  // "Data", compared with the filer's ancestor when that is a list.
  void DefineProperties(vcl::TFiler* Filer) override;
  vcl::TPersistent* GetOwner() override;

 private:
  friend class TVantorParam;
  // Replaces this list's parameters with Other's, which moves them over.
  void TakeOver(TVantorParams& Other);

  vcl::TComponent* FOwner;              // the component holding the list
  std::vector<TVantorParam*> FItems;    // owned
};

}  // namespace vdb
