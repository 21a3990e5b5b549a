/*
 * Keeps an owning list of parameter pointers and moves parameters between lists, the framework's
 * TParams and a binary stream. Lookups go through GetParam, which sends a named parameter to the
 * first one of its name, so assigning, comparing and writing all see one value per name. Each
 * operation that replaces the list builds a separate TVantorParams first and moves its items in
 * with TakeOver, so a throw while building leaves the target as it was. TStoredWriter writes the
 * stored form and TStoredReader reads it, checking each length against the stream's remaining
 * bytes so that a short or damaged stream raises EReadError.
 */
#include "core/VdbBasDS.Params.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "core/VdbBase.Exception.h"
#include "db/DB.Params.h"
#include "rtl/Components.h"
#include "rtl/Filer.h"
#include "rtl/StrUtils.h"
#include "rtl/Streams.h"
#include "rtl/SysUtils.h"

namespace vdb {

namespace {

// Empty names and "?" mark positional markers; each keeps its own value, while any other name is
// resolved to its first occurrence.
bool IsPositional(const std::string& Name) { return Name.empty() || Name == "?"; }

// Directions with no counterpart here map to vptUnknown.
TVantorParamType FromFrameworkType(vcl::TParamType Type) {
  switch (Type) {
    case vcl::ptInput: return vptInput;
    case vcl::ptOutput: return vptOutput;
    case vcl::ptInputOutput: return vptInputOutput;
    case vcl::ptResult: return vptResult;
    default: return vptUnknown;
  }
}

// The stored form: little-endian integers, strings as a 32-bit length and
// the characters. Reads check every length against what the stream holds.
class TStoredWriter {
 public:
  explicit TStoredWriter(vcl::TStream& Stream) : FStream(Stream) {}
  void Int32(int32_t Value) { Bytes(&Value, sizeof Value); }
  void Byte(uint8_t Value) { Bytes(&Value, 1); }
  void String(const std::string& Value) {
    Int32(static_cast<int32_t>(Value.size()));
    Bytes(Value.data(), Value.size());
  }
  void Bytes(const void* Data, size_t Size) {
    // Zero sizes skip the call, so an empty string writes only its length.
    if (Size > 0) FStream.WriteBuffer(Data, static_cast<int64_t>(Size));
  }

 private:
  vcl::TStream& FStream;
};

class TStoredReader {
 public:
  explicit TStoredReader(vcl::TStream& Stream) : FStream(Stream) {}
  int32_t Int32() {
    int32_t Value;
    Bytes(&Value, sizeof Value);
    return Value;
  }
  uint8_t Byte() {
    uint8_t Value;
    Bytes(&Value, 1);
    return Value;
  }
  // A length that is negative or larger than what is left is damage.
  int32_t Length() {
    const int32_t Value = Int32();
    if (Value < 0 || Value > Left()) Damaged();
    return Value;
  }
  std::string String() {
    // Length() is checked before the allocation, so a damaged length cannot ask for more than the
    // stream still holds.
    std::string Value(static_cast<size_t>(Length()), '\0');
    Bytes(Value.data(), Value.size());
    return Value;
  }
  void Bytes(void* Data, size_t Size) {
    // Checked against the remaining bytes first, so a short stream always ends in Damaged.
    if (static_cast<int64_t>(Size) > Left()) Damaged();
    if (Size > 0) FStream.ReadBuffer(Data, static_cast<int64_t>(Size));
  }
  bool AtEnd() { return Left() == 0; }
  [[noreturn]] static void Damaged() { throw vcl::EReadError(VDB_ERR_PARAM_DATA_DAMAGED); }

 private:
  // Size and Position are read on each call, so the remainder follows every read.
  int64_t Left() { return FStream.Size() - FStream.Position(); }
  vcl::TStream& FStream;
};

}  // namespace

// The component given at construction; null for free-standing lists such as the copies built in
// Assign.
vcl::TPersistent* TVantorParams::GetOwner() { return FOwner; }

TVantorParam* TVantorParams::GetParam(uint16_t Index) const {
  if (Index >= FItems.size()) throw vcl::EListError(vcl::Format("List index out of bounds (%d)", Index));
  TVantorParam* Param = FItems[Index];
  // A named item resolves through ParamByName, which scans from the front ignoring case: for items
  // "A", "?", "a", index 2 returns item 0, while index 1 returns itself.
  return IsPositional(Param->Name()) ? Param : ParamByName(Param->Name());
}

TVantorParam* TVantorParams::FindParam(const std::string& Name) const {
  for (TVantorParam* Param : FItems)
    if (vcl::AnsiSameText(Param->Name(), Name)) return Param;
  // No match, including on an empty list, gives null; ParamByName turns that into an exception.
  return nullptr;
}

TVantorParam* TVantorParams::ParamByName(const std::string& Name) const {
  TVantorParam* Param = FindParam(Name);
  if (Param == nullptr) throw EVantorException(vcl::Format(VDB_ERR_PARAM_NOT_FOUND, Name), 0);
  return Param;
}

// Matches aliases, not names, ignoring case; the first match wins.
TVantorParam* TVantorParams::ParamByAlias(const std::string& Alias) const {
  for (TVantorParam* Param : FItems)
    if (vcl::AnsiSameText(Param->Alias(), Alias)) return Param;
  throw EVantorException(vcl::Format(VDB_ERR_PARAM_NOT_FOUND, Alias), 0);
}

void TVantorParams::AddParam(TVantorParam* Param) {
  // Adding a parameter already in this list does nothing, so no pointer appears twice.
  if (Param == nullptr || Param->FParams == this) return;
  // Detaching first keeps each parameter in at most one list, since RemoveParam clears its
  // back-pointer.
  if (Param->FParams != nullptr) Param->FParams->RemoveParam(Param);
  FItems.push_back(Param);
  Param->FParams = this;
}

void TVantorParams::RemoveParam(TVantorParam* Param) {
  if (Param == nullptr || Param->FParams != this) return;
  // Erased by pointer; from here on the caller owns Param.
  std::erase(FItems, Param);
  Param->FParams = nullptr;
}

void TVantorParams::TakeOver(TVantorParams& Other) {
  // Clear frees this list's parameters; each AddParam then takes Other's front item, which
  // RemoveParam erases from Other, so the loop ends with Other empty and the order kept.
  Clear();
  while (!Other.FItems.empty()) AddParam(Other.FItems.front());
}

void TVantorParams::Clear() {
  // A parameter leaves the list as it is freed.
  while (!FItems.empty()) delete FItems.back();
}

// Assigning -------------------------------------------------------------

void TVantorParams::Assign(vcl::TPersistent* Source) {
  if (auto* Params = dynamic_cast<TVantorParams*>(Source)) {
    if (Params == this) return;
    // Built aside, so that a copy that fails leaves this list as it was.
    TVantorParams Copy;
    // Each slot copies what GetParam returns, so every occurrence of a repeated name is copied
    // from that name's first parameter.
    for (uint16_t I = 0; I < Params->FItems.size(); ++I) (new TVantorParam(&Copy))->Assign(Params->GetParam(I));
    TakeOver(Copy);
    return;
  }
  if (auto* Framework = dynamic_cast<vcl::TParams*>(Source)) {
    TVantorParams Copy;
    for (int32_t I = 0; I < Framework->Count(); ++I) {
      const vcl::TParam* From = Framework->Items(I);
      auto* Param = new TVantorParam(&Copy, From->Name());
      // The framework name doubles as alias, so ParamByAlias finds these parameters by it.
      Param->SetAlias(From->Name());
      Param->SetParamType(FromFrameworkType(From->ParamType()));
      Param->SetAsVariant(From->Value());
    }
    TakeOver(Copy);
    return;
  }
  vcl::TPersistent::Assign(Source);
}

void TVantorParams::AssignProviderParams(vcl::TParams* Source) {
  if (Source == nullptr) return;
  // A single name other than empty or "?" selects matching by name, even if the other markers are
  // positional.
  const bool Named = std::any_of(FItems.begin(), FItems.end(),
                                 [](const TVantorParam* Param) { return !IsPositional(Param->Name()); });
  if (!Named) {
    // Positional markers can only be matched by order, so the list is rebuilt from Source.
    Assign(Source);
    return;
  }
  for (uint16_t I = 0; I < FItems.size(); ++I) {
    TVantorParam* Own = GetParam(I);
    if (IsPositional(Own->Name())) continue;
    // Own comes from GetParam, so every occurrence of a repeated name resolves to, and is set on,
    // its first parameter.
    const vcl::TParam* From = Source->FindParam(Own->Name());
    if (From == nullptr) continue;
    // A direction already set is kept; only vptUnknown takes Source's.
    if (Own->ParamType() == vptUnknown) Own->SetParamType(FromFrameworkType(From->ParamType()));
    Own->SetAsVariant(From->Value());
  }
}

void TVantorParams::AssignTo(vcl::TPersistent* Dest) {
  // Another list pulls the copy itself, so both directions share Assign's copy path.
  if (auto* Params = dynamic_cast<TVantorParams*>(Dest))
    Params->Assign(this);
  else
    vcl::TPersistent::AssignTo(Dest);
}

void TVantorParams::AssignValues(const TVantorParams* Source) {
  if (Source == nullptr || Source == this) return;
  for (uint16_t I = 0; I < FItems.size(); ++I) {
    TVantorParam* Own = GetParam(I);
    for (uint16_t J = 0; J < Source->FItems.size(); ++J) {
      TVantorParam* From = Source->GetParam(J);
      // Exact, case-sensitive comparison, unlike FindParam; with no match Own keeps its value.
      if (From->Name() == Own->Name()) {
        Own->Assign(From);
        break;
      }
    }
  }
}

bool TVantorParams::IsEqual(const TVantorParams* Value) const {
  // A null list or one of another size differs without comparing items.
  if (Value == nullptr || Value->Count() != Count()) return false;
  for (uint16_t I = 0; I < FItems.size(); ++I)
    if (!GetParam(I)->IsEqual(Value->GetParam(I))) return false;
  return true;
}

// The stored form -------------------------------------------------------

void TVantorParams::WriteBinaryData(vcl::TStream& Stream) const {
  TStoredWriter Out(Stream);
  // The version mark comes first; a reader that finds a count there reads the older form.
  Out.Int32(GetVersion());
  Out.Int32(Count());
  for (uint16_t I = 0; I < FItems.size(); ++I) {
    const TVantorParam* Param = GetParam(I);
    Out.String(Param->Name());
    Out.String(Param->Alias());
    Out.Byte(Param->DataType());
    // vtUnknown carries no value bytes, and the reader skips them for that type as well.
    if (Param->DataType() != vtUnknown) {
      std::string Value = Param->DataBytes();
      // Cut to MaxStoredValue so the reader's fixed buffer always holds it: a 3000-byte value is
      // stored as its first 2048 bytes.
      if (Value.size() > static_cast<size_t>(MaxStoredValue)) Value.resize(MaxStoredValue);
      Out.Int32(static_cast<int32_t>(Value.size()));
      Out.Bytes(Value.data(), Value.size());
    }
    // Three flag bytes, which only the versioned form carries.
    Out.Byte(Param->IsNull() ? 1 : 0);
    Out.Byte(Param->Bound() ? 1 : 0);
    Out.Byte(Param->ParamType());
  }
}

void TVantorParams::ReadBinaryData(vcl::TStream& Stream) {
  TStoredReader In(Stream);
  int32_t Count = In.Int32();
  // The first integer is either the version mark or, in the older form, the count itself.
  const bool Versioned = Count == GetVersion();
  if (Versioned) Count = In.Int32();
  if (Count < 0) TStoredReader::Damaged();
  TVantorParams Read;
  // One buffer serves every value; the checks on Size keep each read within it.
  std::array<uint8_t, MaxStoredValue> Value;
  for (int32_t I = 0; I < Count; ++I) {
    auto* Param = new TVantorParam(&Read);
    Param->SetName(In.String());
    Param->SetAlias(In.String());
    const uint8_t Type = In.Byte();
    // vtBlob is the highest type accepted; anything above is damage.
    if (Type > vtBlob) TStoredReader::Damaged();
    Param->SetDataType(static_cast<TVantorParamDataType>(Type));
    if (Type != vtUnknown) {
      // Length rejects negative sizes and sizes beyond the stream; the next line rejects sizes
      // beyond the buffer.
      const int32_t Size = In.Length();
      if (Size > MaxStoredValue) TStoredReader::Damaged();
      In.Bytes(Value.data(), static_cast<size_t>(Size));
      try {
        // Any framework exception from SetData becomes EReadError, so callers see one error for a
        // bad stored form.
        Param->SetData(Value.data(), Size);
      } catch (const vcl::Exception&) {
        TStoredReader::Damaged();
      }
    }
    // The older form ends after the value; its parameters keep the null, bound and direction state
    // they got on creation and from SetData.
    if (Versioned) {
      Param->SetIsNull(In.Byte() != 0);
      Param->SetBound(In.Byte() != 0);
      const uint8_t Direction = In.Byte();
      if (Direction > vptResult) TStoredReader::Damaged();
      Param->SetParamType(static_cast<TVantorParamType>(Direction));
    }
  }
  // Only a fully read list replaces this one; on damage Read's destructor frees the partial
  // parameters.
  TakeOver(Read);
}

void TVantorParams::DefineData(vcl::TFiler* Filer, const std::string& Name, const TVantorParams* Ancestor) {
  const bool HasData = Ancestor != nullptr ? !IsEqual(Ancestor) : Count() > 0;
  // The lambdas capture this, so the list must outlive the filer's use of the property.
  Filer->DefineBinaryProperty(
      Name, [this](vcl::TStream& Stream) { ReadBinaryData(Stream); },
      [this](vcl::TStream& Stream) { WriteBinaryData(Stream); }, HasData);
}

void TVantorParams::DefineProperties(vcl::TFiler* Filer) {
  vcl::TPersistent::DefineProperties(Filer);
  // An ancestor that is not a TVantorParams gives null, so only a non-empty list is written.
  DefineData(Filer, "Data", dynamic_cast<const TVantorParams*>(Filer->Ancestor()));
}

}  // namespace vdb
