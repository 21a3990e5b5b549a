// The editors the designer uses for a property when no other is
// registered: one per kind of published property.
#include <algorithm>

#include "design/BoolProperty.h"
#include "design/ClassProperty.h"
#include "design/ComponentProperty.h"
#include "design/EditorRegistry.h"
#include "design/EnumProperty.h"
#include "design/FloatProperty.h"
#include "design/FormDesigner.h"
#include "design/IntegerProperty.h"
#include "design/SetProperty.h"
#include "rtl/Components.h"
#include "rtl/StrUtils.h"
#include "rtl/SysUtils.h"

namespace vcl {

namespace {

// Shared by the enumeration, boolean, set and component-reference editors for text that names
// nothing valid.
const char* kInvalidValue = "Invalid property value";

}  // namespace

std::string TIntegerProperty::GetValue() { return std::to_string(GetPropValue().Integer); }

void TIntegerProperty::SetValue(const std::string& Text) {
  int64_t Value = 0;
  // Surrounding blanks are trimmed before parsing, so " 42 " sets 42. The message quotes the
  // untrimmed text.
  if (!TryStrToInt64(Trim(Text), Value)) throw EPropertyError("'" + Text + "' is not a valid integer value");
  SetPropValue(TPropertyValue::Int(Value));
}

std::string TFloatProperty::GetValue() { return FloatToStr(GetPropValue().Float); }

void TFloatProperty::SetValue(const std::string& Text) {
  double Value = 0;
  if (!TryStrToFloat(Trim(Text), Value)) throw EPropertyError("'" + Text + "' is not a valid floating point value");
  SetPropValue(TPropertyValue::Extended(Value));
}

std::string TEnumProperty::GetValue() { return GetPropValue().Text; }

// The stored name uses the list's own spelling. With names Red and Green, " green " stores
// "Green".
void TEnumProperty::SetValue(const std::string& Text) { SetPropValue(TPropertyValue::Ident(NameOf(Text))); }

void TEnumProperty::GetValues(const TGetStrProc& Proc) {
  for (const std::string& Name : PropInfo().EnumNames) Proc(Name);
}

std::string TEnumProperty::NameOf(const std::string& Text) const {
  const std::string Wanted = Trim(Text);
  for (const std::string& Name : PropInfo().EnumNames)
    if (AnsiSameText(Name, Wanted)) return Name;
  throw EPropertyError(kInvalidValue);
}

// Any value type other than vaTrue shows as "False".
std::string TBoolProperty::GetValue() { return GetPropValue().Type == vaTrue ? "True" : "False"; }

void TBoolProperty::SetValue(const std::string& Text) {
  // NameOf returns the list's spelling, so any case of "true" becomes True, and every other valid
  // name becomes False.
  SetPropValue(TPropertyValue::Boolean(NameOf(Text) == "True"));
}

std::string TSetProperty::GetValue() {
  std::string Result = "[";
  const TPropertyValue Value = GetPropValue();
  // In the enumeration's order, as the framework shows a set.
  for (const std::string& Name : PropInfo().EnumNames)
    if (std::any_of(Value.Items.begin(), Value.Items.end(), [&](const std::string& E) { return AnsiSameText(E, Name); }))
      Result += (Result.size() > 1 ? "," : "") + Name;
  return Result + "]";
}

void TSetProperty::SetValue(const std::string& Text) {
  std::string Inner = Trim(Text);
  if (Inner.size() < 2 || Inner.front() != '[' || Inner.back() != ']') throw EPropertyError(kInvalidValue);
  Inner = Inner.substr(1, Inner.size() - 2);
  std::vector<std::string> Elements;
  size_t From = 0;
  // A blank interior gives an empty set. For "[a, b]" the inner text is "a, b": Comma=1 gives "a"
  // and From=2; then no comma is found, so Comma=4 gives "b" and From=5 ends the loop. An empty
  // element, as in "[a,]", throws. A repeated element is added again.
  while (!Trim(Inner).empty() && From <= Inner.size()) {
    size_t Comma = Inner.find(',', From);
    if (Comma == std::string::npos) Comma = Inner.size();
    const std::string Element = Trim(Inner.substr(From, Comma - From));
    const auto& Names = PropInfo().EnumNames;
    auto It = std::find_if(Names.begin(), Names.end(), [&](const std::string& N) { return AnsiSameText(N, Element); });
    if (It == Names.end()) throw EPropertyError(kInvalidValue);
    Elements.push_back(*It);
    From = Comma + 1;
  }
  SetPropValue(TPropertyValue::SetOf(std::move(Elements)));
}

std::string TClassProperty::GetValue() { return "(" + PropertyTypeName(PropInfo()) + ")"; }

namespace {

// The component that holds the components a reference may name: the
// designed form, or outside a designer the edited component's owner.
TComponent* LookupRoot(const TPropertyEditor& Editor) {
  // Outside a designer, an owned component searches its owner. An unowned one searches itself. An
  // object that is not a component yields nullptr.
  if (Editor.Designer() != nullptr) return Editor.Designer()->Root();
  auto* C = dynamic_cast<TComponent*>(Editor.GetComponent(0));
  return C != nullptr && C->Owner() != nullptr ? C->Owner() : C;
}

// A property without an Accepts filter takes any component.
bool Fits(const TPropInfo& Prop, TComponent* Candidate) { return !Prop.Accepts || Prop.Accepts(Candidate); }

}  // namespace

std::string TComponentProperty::GetValue() {
  TComponent* Target = GetPropValue().Reference;
  // An empty reference shows as empty text.
  return Target == nullptr ? std::string() : Target->Name();
}

void TComponentProperty::SetValue(const std::string& Text) {
  const std::string Name = Trim(Text);
  TComponent* Target = nullptr;
  // Empty text clears the reference without any lookup.
  if (!Name.empty()) {
    TComponent* Root = LookupRoot(*this);
    Target = Root == nullptr ? nullptr : Root->FindComponent(Name);
    // The root itself can also be named.
    if (Target == nullptr && Root != nullptr && AnsiSameText(Root->Name(), Name)) Target = Root;
    if (Target == nullptr || !Fits(PropInfo(), Target)) throw EPropertyError(kInvalidValue);
  }
  SetPropValue(TPropertyValue::ComponentRef(Target));
}

void TComponentProperty::GetValues(const TGetStrProc& Proc) {
  TComponent* Root = LookupRoot(*this);
  if (Root == nullptr) return;
  // The root is offered first, then its components in index order. Unnamed components and those
  // the filter rejects are skipped.
  if (!Root->Name().empty() && Fits(PropInfo(), Root)) Proc(Root->Name());
  for (int32_t i = 0; i < Root->ComponentCount(); ++i) {
    TComponent* C = Root->Components(i);
    if (!C->Name().empty() && Fits(PropInfo(), C)) Proc(C->Name());
  }
}

}  // namespace vcl
