/*
 * Serializes a component and everything beneath it as indented text. WriteDescendent sets the root
 * and its ancestor, then builds the whole text in FText through recursive WriteObject calls. It
 * writes to the stream only if nothing threw. Each object gets a header, then its properties that
 * differ from the ancestor's value or the declared default, then properties it defines itself
 * through DefineProperties, then its children, then "end". A defined property hands back its
 * single value through WriteValue, which is accepted only while DefineProperty waits for it.
 * FormatValue turns every value into its literal form.
 */
#include <charconv>
#include <cmath>

#include "rtl/Filer.h"
#include "rtl/StrUtils.h"

namespace vcl {

namespace {

// Bytes of a string per text line before a "+" continuation.
constexpr size_t kStringChunk = 64;
// Bytes of binary data per text line (two hex digits each).
constexpr size_t kBinaryChunk = 32;

// Two spaces per nesting level, so Level 3 gives six spaces.
std::string Indent(int32_t Level) { return std::string(static_cast<size_t>(Level) * 2, ' '); }

// Printable ASCII goes between quotes; every other byte as #nnn, so the
// text stays 7-bit and reads back byte for byte.
std::string QuoteChunk(const std::string& S) {
  // An empty string still needs a visible literal, so it is written as two quotes.
  if (S.empty()) return "''";
  std::string Result;
  bool InQuotes = false;
  for (char C : S) {
    unsigned char U = static_cast<unsigned char>(C);
    // Bytes 32 to 126 go into a quoted run. For example, a'b followed by a line feed comes out as
    // 'a''b'#10.
    if (U >= ' ' && U < 127) {
      if (!InQuotes) Result += '\'';
      InQuotes = true;
      Result += C;
      // A quote inside a quoted run is doubled so that it is not read as the end of the run.
      if (C == '\'') Result += '\'';
    } else {
      if (InQuotes) Result += '\'';
      InQuotes = false;
      Result += '#' + std::to_string(U);
    }
  }
  if (InQuotes) Result += '\'';
  return Result;
}

std::string FormatString(const std::string& S, int32_t Level) {
  // A 130-byte string becomes three chunks (bytes 0 to 63, 64 to 127, 128 and 129). The chunks are
  // joined by " +", with each continuation on a new line one level deeper.
  if (S.size() <= kStringChunk) return QuoteChunk(S);
  std::string Result;
  for (size_t At = 0; At < S.size(); At += kStringChunk) {
    if (At > 0) Result += " +\r\n" + Indent(Level + 1);
    Result += QuoteChunk(S.substr(At, kStringChunk));
  }
  return Result;
}

std::string FormatFloat(double V) {
  // NaN and the infinities have no literal that reads back, so they are refused.
  if (!std::isfinite(V)) throw EWriteError("Invalid floating point value");
  char Buffer[64];
  auto [End, Ec] = std::to_chars(Buffer, Buffer + sizeof Buffer, V);
  // For example, 2.0 formats as "2" and gets ".0" appended, while 1e+20 already contains an e and
  // is kept as it is.
  std::string Result(Buffer, End);
  // A float must not read back as an integer.
  if (Result.find_first_of(".e") == std::string::npos) Result += ".0";
  return Result;
}

}  // namespace

std::string TWriter::FormatValue(const TPropertyValue& Value, int32_t Level) {
  switch (Value.Type) {
    // A null value has no text form.
    case vaNull: throw EWriteError("Cannot write an empty value");
    case vaInt64: return std::to_string(Value.Integer);
    case vaExtended: return FormatFloat(Value.Float);
    case vaString: return FormatString(Value.Text, Level);
    case vaIdent:
      if (Value.Text.empty()) throw EWriteError("Cannot write an empty identifier");
      return Value.Text;
    case vaNil: return "nil";
    case vaFalse: return "False";
    case vaTrue: return "True";
    case vaSet: {
      std::string Result = "[";
      // Set items are written as given, separated by commas, as in [a, b]. An empty set gives [].
      for (size_t i = 0; i < Value.Items.size(); ++i) Result += (i ? ", " : "") + Value.Items[i];
      return Result + "]";
    }
    case vaList: {
      // Each list item is a string literal on its own line, one level deeper. The closing
      // parenthesis follows the last item directly.
      if (Value.Items.empty()) return "()";
      std::string Result = "(";
      for (const auto& Item : Value.Items) Result += "\r\n" + Indent(Level + 1) + FormatString(Item, Level + 1);
      return Result + ")";
    }
    case vaBinary: {
      static const char* Hex = "0123456789ABCDEF";
      std::string Result = "{";
      for (size_t i = 0; i < Value.Text.size(); ++i) {
        // A new line starts before byte 0, 32, 64 and so on, giving 64 hex digits per line. An
        // empty value gives "{}".
        if (i % kBinaryChunk == 0) Result += "\r\n" + Indent(Level + 1);
        unsigned char U = static_cast<unsigned char>(Value.Text[i]);
        // High nibble first, in uppercase, so byte 0xAF is written as AF.
        Result += Hex[U >> 4];
        Result += Hex[U & 15];
      }
      return Result + "}";
    }
  }
  // Reached only for a Type value that no case handles.
  throw EWriteError("Cannot write an empty value");
}

TWriter::TWriter(TStream& Stream) : FStream(Stream) {}

// The root, components owned by the root, and unowned components are written by bare name. Any
// other component is written as OwnerName.Name. Both names must be non-empty, or the call throws.
std::string TWriter::ReferencePath(TComponent* Target) const {
  if (Target->Name().empty()) throw EWriteError("Cannot write a reference to an unnamed " + Target->ClassName());
  if (Target == FRoot || Target->Owner() == FRoot || Target->Owner() == nullptr) return Target->Name();
  if (Target->Owner()->Name().empty())
    throw EWriteError("Cannot write a reference to " + Target->Name() + " of an unnamed owner");
  return Target->Owner()->Name() + "." + Target->Name();
}

// Lines end in CRLF and collect in FText until WriteDescendent hands the text to the stream.
void TWriter::WriteLine(int32_t Level, const std::string& Text) {
  FText += Indent(Level);
  FText += Text;
  FText += "\r\n";
}

// FRoot limits GetChildren and decides how references are qualified. FRootAncestor is where each
// named child's ancestor is looked up. The stream is written once at the end, so a failure leaves
// it untouched.
void TWriter::WriteDescendent(TComponent* Root, TComponent* AAncestor) {
  FRoot = Root;
  FRootAncestor = AAncestor;
  FText.clear();
  try {
    WriteObject(Root, AAncestor, 0);
  } catch (...) {
    FText.clear();
    FAncestor = nullptr;
    throw;
  }
  FAncestor = nullptr;
  std::string Text;
  // Swapping leaves FText empty for the next call.
  Text.swap(FText);
  FStream.WriteBuffer(Text.data(), static_cast<int64_t>(Text.size()));
}

void TWriter::WriteObject(TComponent* Instance, TComponent* AncestorInstance, int32_t Level) {
  const TComponentClass& Class = FindClass(Instance->ClassName());
  // With no ancestor instance, or no class found for it, only declared defaults decide which
  // properties are skipped.
  const TComponentClass* AncestorClass = AncestorInstance ? GetClass(AncestorInstance->ClassName()) : nullptr;

  // csWriting is ours to set and clear, whatever happens in between.
  struct TWritingFlag {
    // The destructor clears csWriting only if this call set it. A nested write of an instance that
    // is already being written therefore leaves the outer flag in place, and the flag is cleared
    // on exceptions too.
    TComponent* C;
    bool Set;
    ~TWritingFlag() {
      if (Set) C->FComponentState.Exclude(csWriting);
    }
  } Flag{Instance, !Instance->FComponentState.Contains(csWriting)};
  Instance->FComponentState.Include(csWriting);

  // "inherited" marks an object that has an ancestor instance. An unnamed object leaves out the
  // "Name: " part.
  std::string Head = AncestorInstance != nullptr ? "inherited " : "object ";
  if (!Instance->Name().empty()) Head += Instance->Name() + ": ";
  WriteLine(Level, Head + Instance->ClassName());

  for (const TPropInfo& Prop : Class.Properties()) {
    if (Prop.Kind == pkClass) continue;  // a designer's: the object streams itself
    TPropertyValue Value = Prop.Get(Instance);
    const TPropInfo* AncestorProp = AncestorClass ? AncestorClass->FindProperty(Prop.Name) : nullptr;
    // When the ancestor has the property, only the ancestor's value is compared and the default is
    // ignored.
    if (AncestorProp != nullptr) {
      if (Value == AncestorProp->Get(AncestorInstance)) continue;
    } else if (Prop.Default && Value == *Prop.Default) {
      continue;
    }
    // A non-null component reference is written as its name path; a null reference is formatted by
    // its Type.
    if (Prop.Kind == pkComponent && Value.Reference != nullptr) Value.Text = ReferencePath(Value.Reference);
    // String-list properties are written under Name.Strings.
    std::string Name = Prop.Kind == pkStrings ? Prop.Name + ".Strings" : Prop.Name;
    WriteLine(Level + 1, Name + " = " + FormatValue(Value, Level + 1));
  }

  // DefineProperty and DefineBinaryProperty, called back from DefineProperties, read their
  // indentation from FLevel. Writing the children below overwrites both fields, so they must be
  // set right before this call.
  FLevel = Level;
  FAncestor = AncestorInstance;
  Instance->DefineProperties(this);

  std::vector<TComponent*> Children;
  Instance->GetChildren([&](TComponent* Child) { Children.push_back(Child); }, FRoot);
  for (TComponent* Child : Children) {
    // A child has an ancestor only when the root has one and the child is named. Otherwise it is
    // written as a plain "object".
    TComponent* ChildAncestor =
        FRootAncestor != nullptr && !Child->Name().empty() ? FRootAncestor->FindComponent(Child->Name()) : nullptr;
    WriteObject(Child, ChildAncestor, Level + 1);
  }
  WriteLine(Level, "end");
}

void TWriter::DefineProperty(const std::string& Name, const TReaderProc&, const TWriterProc& WriteData,
                             bool HasData) {
  // With no data or no writer procedure, nothing is written. WriteData must call WriteValue
  // exactly once: no call throws after it returns, and a second call throws at once.
  if (!HasData || !WriteData) return;
  FExpectValue = true;
  FValue.reset();
  try {
    WriteData(*this);
  } catch (...) {
    // Cleared on failure too, so a stray WriteValue afterwards throws.
    FExpectValue = false;
    throw;
  }
  FExpectValue = false;
  if (!FValue) throw EWriteError("No value written for property " + Name);
  WriteLine(FLevel + 1, Name + " = " + FormatValue(*FValue, FLevel + 1));
  FValue.reset();
}

// Whatever bytes WriteData puts into the memory stream are written as one hex binary value.
void TWriter::DefineBinaryProperty(const std::string& Name, const TStreamProc&, const TStreamProc& WriteData,
                                   bool HasData) {
  if (!HasData || !WriteData) return;
  TMemoryStream Bytes;
  WriteData(Bytes);
  TPropertyValue Value = TPropertyValue::Binary(
      std::string(reinterpret_cast<const char*>(Bytes.Memory()), static_cast<size_t>(Bytes.Size())));
  WriteLine(FLevel + 1, Name + " = " + FormatValue(Value, FLevel + 1));
}

// Accepts a value only while DefineProperty is waiting for one, and only one value per property.
void TWriter::WriteValue(const TPropertyValue& Value) {
  if (!FExpectValue) throw EWriteError("No property is being written");
  if (FValue) throw EWriteError("A property takes one value");
  FValue = Value;
}

}  // namespace vcl
