// Parameter objects, their value buffers and stored form, and building a
// list from SQL text.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "MemDataSet.h"
#include "core/VdbBasDS.h"
#include "core/VdbBase.Exception.h"
#include "db/DB.h"
#include "rtl/ClassRegistry.h"
#include "rtl/Classes.h"
#include "rtl/DateUtils.h"
#include "rtl/Filer.h"
#include "rtl/FormFiles.h"
#include "rtl/Graphics.h"
#include "rtl/Streams.h"
#include "rtl/SysUtils.h"

namespace {

using namespace vdb;
using vcl::TDateTime;
using vcl::Variant;

// Writes each byte as two uppercase hex digits, high half first, so expected bytes can be written
// as text; reading through unsigned char keeps each index within 0 to 15.
std::string Hex(const std::string& Bytes) {
  static const char Digits[] = "0123456789ABCDEF";
  std::string Out;
  for (unsigned char C : Bytes) {
    Out.push_back(Digits[C >> 4]);
    Out.push_back(Digits[C & 15]);
  }
  return Out;
}

// Takes the text two characters at a time as base-16 bytes; the I + 1 < size bound drops a lone
// trailing character instead of reading past the end.
std::string Unhex(const std::string& Text) {
  std::string Out;
  for (size_t I = 0; I + 1 < Text.size(); I += 2) Out.push_back(static_cast<char>(std::stoi(Text.substr(I, 2), nullptr, 16)));
  return Out;
}

// Copies exactly Size bytes from the stream's memory, so zero bytes inside stored values are kept
// rather than ending the string.
std::string Stored(const TVantorParams& Params) {
  vcl::TMemoryStream Stream;
  Params.WriteBinaryData(Stream);
  return std::string(reinterpret_cast<const char*>(Stream.Memory()), static_cast<size_t>(Stream.Size()));
}

void Restore(TVantorParams& Params, const std::string& Bytes) {
  vcl::TStringStream Stream(Bytes);
  Params.ReadBinaryData(Stream);
}

TEST(VdbParamsTest, ANewParameterIsUntypedUnboundAndNotNull) {
  TVantorParams List;
  // Constructing with a list as owner adds the parameter to it, and the delete at the end removes
  // it again, which the final Count of 0 checks.
  auto* P = new TVantorParam(&List, "p");
  EXPECT_EQ(P->Collection(), &List);
  EXPECT_EQ(P->DataType(), vtUnknown);
  EXPECT_EQ(P->ParamType(), vptUnknown);
  EXPECT_FALSE(P->Bound());
  // A fresh parameter is neither bound nor null and reads as 0, so not-null here does not mean a
  // value was given; Bound is what tells that.
  EXPECT_FALSE(P->IsNull());
  EXPECT_EQ(P->Value(), Variant(0));
  // The size of an untyped parameter cannot be asked for: it raises EDatabaseError while DataType
  // is still vtUnknown.
  EXPECT_THROW(P->GetDataSize(), vcl::EDatabaseError);
  P->SetAsInteger(4);
  EXPECT_TRUE(P->Bound());
  P->Clear();
  EXPECT_TRUE(P->IsNull());
  EXPECT_EQ(P->AsString(), "");
  delete P;
  EXPECT_EQ(List.Count(), 0);
}

TEST(VdbParamsTest, TypedAccessorsAndTheirConversions) {
  TVantorParam P;
  P.SetAsBoolean(false);
  EXPECT_EQ(P.AsString(), "False");
  P.SetAsDateTime(vcl::EncodeDate(2000, 1, 2) + vcl::EncodeTime(3, 4, 5, 0));
  EXPECT_EQ(P.AsString(), "2000-01-02 03:04:05");
  // SetAsDate keeps the whole-day part: the 2000-01-02 03:04:05 input reads back as midnight of
  // that day, and the type becomes vtDate.
  P.SetAsDate(vcl::EncodeDate(2000, 1, 2) + vcl::EncodeTime(3, 4, 5, 0));
  EXPECT_EQ(P.AsDateTime(), vcl::EncodeDate(2000, 1, 2));
  EXPECT_EQ(P.DataType(), vtDate);
  // SetAsTime keeps the time of day and drops the date, so the same input compares with
  // EncodeTime(3, 4, 5, 0); the check allows a difference of 1e-9 rather than asking for exact
  // equality.
  P.SetAsTime(vcl::EncodeDate(2000, 1, 2) + vcl::EncodeTime(3, 4, 5, 0));
  EXPECT_NEAR(P.AsDateTime().Val, vcl::EncodeTime(3, 4, 5, 0).Val, 1e-9);
  P.SetAsCurrency(2.5);
  EXPECT_EQ(P.DataType(), vtCurrency);
  EXPECT_EQ(vcl::VarType(P.Value()), vcl::varDouble);

  // Text takes the parameter's type; what does not convert is 0, quietly.
  struct Case {
    TVantorParamDataType Type;
    std::string Text;
    Variant Value;
  } Cases[] = {
      {vtUnknown, "abc", Variant("abc")},
      {vtInteger, "42", Variant(42)},
      {vtInteger, "abc", Variant(0)},
      {vtInt64, "9007199254740993", Variant(9007199254740993LL)},
      {vtFloat, "2.5", Variant(2.5)},
      {vtDateTime, "2000-01-02 03:04:05", Variant(TDateTime(vcl::EncodeDate(2000, 1, 2) + vcl::EncodeTime(3, 4, 5, 0)))},
      {vtDate, "not a date", Variant(0)},
      {vtBoolean, "True", Variant(true)},
  };
  // Each case starts from a fresh parameter, so the type set before SetText is the one that
  // decides the conversion; text given to an untyped parameter makes it vtString, and a typed
  // parameter keeps its type even when the text fails, as "abc" does for vtInteger, giving 0. The
  // vtInt64 case uses 2^53 + 1, which a double cannot hold exactly, so it passes only if the text
  // never goes through a double.
  for (const Case& C : Cases) {
    TVantorParam T;
    T.SetDataType(C.Type);
    T.SetText(C.Text);
    EXPECT_EQ(T.Value(), C.Value) << C.Text;
    EXPECT_EQ(vcl::VarType(T.Value()), vcl::VarType(C.Value)) << C.Text;
    EXPECT_FALSE(T.IsNull());
    EXPECT_EQ(T.DataType(), C.Type == vtUnknown ? vtString : C.Type);
  }
}

TEST(VdbParamsTest, VariantsTypeTheParameter) {
  struct Case {
    Variant Value;
    TVantorParamDataType Type;
  } Cases[] = {
      {int16_t{3}, vtInteger},  {7, vtInteger},         {uint16_t{7}, vtInteger},
      {2.5, vtFloat},           {uint32_t{7}, vtFloat}, {vcl::Currency::FromScaled(25000), vtCurrency},
      {TDateTime(2.5), vtDateTime}, {"x", vtString},    {true, vtBoolean},
      {Variant(9007199254740993LL), vtInt64},
  };
  // SetAsVariant takes the type from the Variant's own type: the 16-bit values and int become
  // vtInteger while uint32_t becomes vtFloat, and the Variant read back must equal the one set,
  // with the parameter bound and not null.
  for (const Case& C : Cases) {
    TVantorParam P;
    P.SetAsVariant(C.Value);
    EXPECT_EQ(P.DataType(), C.Type) << vcl::VarTypeAsText(vcl::VarType(C.Value));
    EXPECT_EQ(P.AsVariant(), C.Value);
    EXPECT_FALSE(P.IsNull());
    EXPECT_TRUE(P.Bound());
  }
  TVantorParam P;
  P.SetAsVariant(vcl::Null());
  // A Null Variant still counts as an assignment: the parameter is bound and null, and with no
  // type to take from Null it stays vtUnknown.
  EXPECT_TRUE(P.IsNull());
  EXPECT_TRUE(P.Bound());
  EXPECT_EQ(P.DataType(), vtUnknown);
  // A byte array is a blob value, every byte kept.
  P.SetAsVariant(vcl::VarArrayFromBytes("a\0b", 3));
  EXPECT_EQ(P.DataType(), vtBlob);
  EXPECT_FALSE(P.IsNull());
  EXPECT_EQ(P.AsString(), std::string("a\0b", 3));
  EXPECT_EQ(vcl::VarType(P.AsVariant()), vcl::varArray | vcl::varByte);
  // An empty blob stays an empty value; only NULL reads as Null.
  P.SetAsBlob("");
  EXPECT_EQ(vcl::VarArrayHighBound(P.AsVariant(), 1), -1);
  P.Clear();
  EXPECT_TRUE(vcl::VarIsNull(P.AsVariant()));
}

TEST(VdbParamsTest, ValueBuffersRoundTripEveryType) {
  const TDateTime When = vcl::EncodeDate(2000, 1, 1) + vcl::EncodeTime(12, 0, 0, 0);
  struct Case {
    void (*Set)(TVantorParam&);
    std::string Bytes;
  } Cases[] = {
      {[](TVantorParam& P) { P.SetAsString("xy"); }, "787900"},
      {[](TVantorParam& P) { P.SetAsMemo("m"); }, "6D00"},
      {[](TVantorParam& P) { P.SetAsInteger(-2); }, "FEFFFFFF"},
      {[](TVantorParam& P) { P.SetAsLargeInt(9007199254740993LL); }, "0100000000002000"},
      {[](TVantorParam& P) { P.SetAsFloat(1.0); }, "000000000000F03F"},
      {[](TVantorParam& P) { P.SetAsDate(vcl::EncodeDate(2000, 1, 1)); }, "08240B00"},
      {[](TVantorParam& P) { P.SetAsTime(vcl::EncodeTime(0, 0, 1, 0)); }, "E8030000"},
      {[](TVantorParam& P) { P.SetAsBoolean(true); }, "0100"},
      {[](TVantorParam& P) { P.SetAsBinary(std::string("\0\1", 2)); }, "0001"},
      {[](TVantorParam& P) { P.SetAsBlob(std::string("\0\0\3", 3)); }, "000003"},
  };
  // Each case fills the parameter through one setter, then checks GetDataSize against half the hex
  // length (3 bytes for "xy", 2 for "m") and the exported bytes against the hex; ASSERT ends the
  // case before a buffer of the wrong size is filled.
  for (const Case& C : Cases) {
    TVantorParam P;
    C.Set(P);
    ASSERT_EQ(P.GetDataSize(), static_cast<int32_t>(C.Bytes.size() / 2)) << C.Bytes;
    std::string Buffer(static_cast<size_t>(P.GetDataSize()), '\0');
    P.GetData(Buffer.data());
    EXPECT_EQ(Hex(Buffer), C.Bytes);
    TVantorParam Back;
    // Importing needs the type set first, since SetData is handed only raw bytes; a vtBinary
    // source comes back as vtBlob, which the type check allows for, while every other type comes
    // back unchanged.
    Back.SetDataType(P.DataType());
    Back.SetData(Buffer.data(), static_cast<int32_t>(Buffer.size()));
    EXPECT_EQ(Back.AsString(), P.AsString()) << C.Bytes;
    EXPECT_EQ(Back.DataType(), P.DataType() == vtBinary ? vtBlob : P.DataType());
  }
  TVantorParam P;
  P.SetAsDateTime(When);
  std::string Buffer(8, '\0');
  P.GetData(Buffer.data());
  TVantorParam Back;
  Back.SetDataType(vtDateTime);
  Back.SetData(Buffer.data());
  EXPECT_EQ(Back.AsDateTime(), When);

  // Writes stay within the caller's buffer; a blob's import needs its size.
  P.SetAsString("long text");
  char Small[4] = {'-', '-', '-', '-'};
  // GetData with a limit of 3 copies three bytes of "long text" and returns 3; the fourth cell
  // still holding '-' shows that nothing was written past the limit, not even a terminator.
  EXPECT_EQ(P.GetData(Small, 3), 3);
  EXPECT_EQ(std::string(Small, 4), "lon-");
  Back.SetDataType(vtBlob);
  // A blob has no fixed size, so SetData without a length raises; an integer given 2 bytes, fewer
  // than the 4 its buffer uses above, raises too.
  EXPECT_THROW(Back.SetData(Small), vcl::EDatabaseError);
  Back.SetDataType(vtInteger);
  EXPECT_THROW(Back.SetData(Small, 2), vcl::EDatabaseError);
}

TEST(VdbParamsTest, TheStoredFormHasTheseBytes) {
  TVantorParams List;
  auto Add = [&](const char* Name) {
    auto* P = new TVantorParam(&List, Name);
    P->SetAlias(Name);
    return P;
  };
  TVantorParam* A = Add("a");
  A->SetAsString("xy");
  A->SetParamType(vptInput);
  Add("n")->SetAsInteger(7);
  Add("d")->SetAsDate(vcl::EncodeDate(2000, 1, 1));
  Add("t")->SetAsDateTime(vcl::EncodeDate(2000, 1, 1) + vcl::EncodeTime(12, 0, 0, 0));
  Add("b")->SetAsBoolean(true);
  Add("blob")->SetAsBlob(std::string("\0\1\2", 3));
  TVantorParam* Z = Add("z");
  Z->SetAsInteger(5);
  Z->Clear();
  TVantorParam* P = Add("p");
  P->SetAlias("q");
  P->SetParamType(vptResult);
  const std::string Golden =
      "01FFFF7F08000000010000006101000000610103000000787900000101010000"
      "006E010000006E02040000000700000000010001000000640100000064060400"
      "000008240B000001000100000074010000007408080000000000075BC2AFCC42"
      "000100010000006201000000620902000000010000010004000000626C6F6204"
      "000000626C6F620C03000000000102000100010000007A010000007A02040000"
      "00000000000101000100000070010000007100000004";
  EXPECT_EQ(Hex(Stored(List)), Golden);

  TVantorParams Back;
  // Reading Golden back must give a list equal to the original, and writing that list again must
  // give Golden byte for byte, so reading and writing agree with each other as well as with the
  // fixed bytes.
  Restore(Back, Unhex(Golden));
  EXPECT_TRUE(Back.IsEqual(&List));
  // ParamByAlias ignores letter case: "Q" finds the alias "q", which belongs to p, the eighth
  // parameter added and so index 7.
  EXPECT_EQ(Back.ParamByAlias("Q"), Back.GetParam(7));
  EXPECT_EQ(Stored(Back), Unhex(Golden));
}

TEST(VdbParamsTest, StoredValuesKeepEveryBitAndByte) {
  TVantorParams List;
  (new TVantorParam(&List, "big"))->SetAsLargeInt((int64_t{1} << 53) + 1);
  (new TVantorParam(&List, "bin"))->SetAsBinary(std::string("\0a\0", 3));
  (new TVantorParam(&List, "empty"))->SetAsBlob("");
  (new TVantorParam(&List, "long"))->SetAsString(std::string(3000, 'x'));
  TVantorParams Back;
  // Each stored value here is easy to lose: an integer beyond a double's exact range, zero bytes
  // inside a binary value, an empty blob, and text over 2048 bytes.
  Restore(Back, Stored(List));
  EXPECT_EQ(Back.ParamByName("big")->DataType(), vtInt64);
  EXPECT_EQ(Back.ParamByName("big")->AsLargeInt(), (int64_t{1} << 53) + 1);
  EXPECT_EQ(Back.ParamByName("bin")->DataType(), vtBlob);
  EXPECT_EQ(Back.ParamByName("bin")->AsString(), std::string("\0a\0", 3));
  EXPECT_FALSE(Back.ParamByName("empty")->IsNull());
  EXPECT_EQ(Back.ParamByName("empty")->AsString(), "");
  // Cut to 2048 bytes, stored without a terminator.
  EXPECT_EQ(Back.ParamByName("long")->AsString(), std::string(2048, 'x'));
}

TEST(VdbParamsTest, TheOlderStoredFormStartsWithTheCount) {
  // Count 2: "a" (integer 9, no flags), then "u" (untyped).
  const std::string Old = Unhex(
      "02000000" "0100000061" "0100000061" "02" "04000000" "09000000"
      "0100000075" "0100000075" "00");
  // Unlike the Golden bytes above, this older form opens directly with the count; restoring it
  // must still give both entries in order.
  TVantorParams List;
  Restore(List, Old);
  ASSERT_EQ(List.Count(), 2);
  const TVantorParam* A = List.GetParam(0);
  EXPECT_EQ(A->AsInteger(), 9);
  EXPECT_FALSE(A->IsNull());
  // An entry read with a value is bound and not null, while the untyped entry without one is left
  // unbound; with no flags stored, the direction stays vptUnknown.
  EXPECT_TRUE(A->Bound());
  EXPECT_EQ(A->ParamType(), vptUnknown);
  EXPECT_FALSE(List.GetParam(1)->Bound());
}

TEST(VdbParamsTest, DamagedStoredFormsRaiseAndChangeNothing) {
  const std::string Head = "01FFFF7F01000000";
  const std::string Name = "0100000061" "0100000061";
  // Every case after the first shares Head, and from the fifth on also the one entry in Name, so
  // each string differs from a readable stream just at the spot its comment names.
  const std::string Cases[] = {
      "01FFFF7F",                                        // no count
      "01FFFF7FFFFFFFFF",                                // negative count
      Head + "FFFFFFFF",                                 // negative name length
      Head + "FFFFFF7F61",                               // name longer than the stream
      Head + Name + "0D",                                // no such type
      Head + Name + "02" "02000000" "0900",              // an integer in two bytes
      Head + Name + "01" "01090000" "78",                // value size above 2048
      Head + Name + "01" "05000000" "7879",              // value cut short
      Head + Name + "02" "04000000" "09000000" "0001",   // flags cut short
      Head + Name + "02" "04000000" "09000000" "000109", // no such direction
      Head + Name + "08" "08000000" "000000000000F07F",  // a date-time that is no date
  };
  for (const std::string& C : Cases) {
    TVantorParams List;
    (new TVantorParam(&List, "kept"))->SetAsInteger(1);
    // Restoring into a list that already holds "kept" must raise EReadError and leave that list as
    // it was, with one entry of that name, so a failed read replaces nothing rather than leaving a
    // partial list.
    EXPECT_THROW(Restore(List, Unhex(C)), vcl::EReadError) << C;
    ASSERT_EQ(List.Count(), 1) << C;
    EXPECT_EQ(List.GetParam(0)->Name(), "kept");
  }
}

TEST(VdbParamsTest, ListsFindByNameOrAliasAndShareRepeatedNames) {
  TVantorParams List;
  // A "?" marker makes no parameter, so the four markers give three entries, a, A and d; a and A
  // are separate entries that share one value, as the check below shows.
  CreateParams(&List, "select * from t where a = :a and b = :A and c = ? and d = :d");
  ASSERT_EQ(List.Count(), 3);
  List.ParamByName("a")->SetAsInteger(1);
  EXPECT_EQ(List.GetParam(1)->AsInteger(), 1);  // the second "A" is the first "a"
  EXPECT_EQ(List.FindParam("D"), List.GetParam(2));
  EXPECT_EQ(List.FindParam("x"), nullptr);
  try {
    List.ParamByName("x");
    FAIL();
  } catch (const EVantorException& E) {
    EXPECT_EQ(E.Message(), "Host variable \"x\" not found");
  }
  EXPECT_THROW(List.ParamByAlias("x"), EVantorException);
  EXPECT_THROW(List.GetParam(3), vcl::EListError);
}

TEST(VdbParamsTest, CreateParamsFindsMarkersOutsideQuotes) {
  struct Case {
    std::string Text;
    std::vector<std::string> Names;
    std::string Unescaped;  // empty: as given
  } Cases[] = {
      {"select * from t where a = :a and b = :a", {"a", "a"}, ""},
      {"select '::x', a::b from t", {}, "select '::x', a:b from t"},
      {"select 'a\"b' from t where x = :p", {"p"}, ""},
      {"select \"it's\" from t where x = :p", {"p"}, ""},
      {"select ':no' from t where x = ?", {}, ""},
      {"where a = :\"x y\"", {"x y"}, ""},
      {"where a = :'q'", {"q"}, ""},
      {"where a = :p\tand", {"p\tand"}, ""},
      {"where a = :p=1", {"p=1"}, ""},
      {"f(:a,:b);:c\n:d\r:e)", {"a", "b", "c", "d", "e"}, ""},
      {"where a = :", {}, ""},
      {"-- at 10:30\nselect :p", {"30", "p"}, ""},  // comments are text like any other
      {"x = :::y", {"y"}, "x = ::y"},
  };
  // Each case collects the names in list order, checks that every alias equals its name, and
  // compares the returned text with the input, or with Unescaped when given. The cases show that
  // "::" comes back as one colon and makes no parameter, that markers inside single or double
  // quotes are skipped, that a quoted name loses its quotes and may hold spaces, that a tab and
  // '=' stay part of a name while , ) ; and line breaks end it, and that ":::y" is an escape
  // followed by the marker :y.
  for (const Case& C : Cases) {
    TVantorParams List;
    // Text inside quotes is returned untouched, escapes included: the quoted '::x' keeps both
    // colons while a::b outside becomes a:b.
    const std::string Result = CreateParams(&List, C.Text);
    std::vector<std::string> Names;
    for (int32_t I = 0; I < List.Count(); ++I) {
      Names.push_back(List.Items(static_cast<uint16_t>(I))->Name());
      EXPECT_EQ(List.Items(static_cast<uint16_t>(I))->Alias(), Names.back());
    }
    EXPECT_EQ(Names, C.Names) << C.Text;
    EXPECT_EQ(Result, C.Unescaped.empty() ? C.Text : C.Unescaped) << C.Text;
  }
  // Built again from the text as written, an escaped colon stays escaped.
  const std::string Sql = "select a::b from t";
  TVantorParams List;
  CreateParams(nullptr, Sql);
  CreateParams(&List, Sql);
  EXPECT_EQ(List.Count(), 0);
}

TEST(VdbParamsTest, AssigningCopiesWhatEachSourceHolds) {
  // From a parameter: the direction only when the target has none.
  TVantorParam Source(nullptr, "s");
  Source.SetAlias("sa");
  Source.SetAsBinary(std::string("\0x", 2));
  Source.SetParamType(vptOutput);
  TVantorParam Target;
  Target.SetParamType(vptInput);
  Target.Assign(&Source);
  EXPECT_EQ(Target.Name(), "s");
  EXPECT_EQ(Target.Alias(), "sa");
  EXPECT_EQ(Target.DataType(), vtBlob);
  EXPECT_EQ(Target.AsString(), std::string("\0x", 2));
  EXPECT_EQ(Target.ParamType(), vptInput);
  TVantorParam Fresh;
  Fresh.Assign(&Source);
  EXPECT_EQ(Fresh.ParamType(), vptOutput);

  // From a string list, and from an object that saves itself to a stream.
  vcl::TStringList Lines;
  Lines.Add("one");
  Fresh.Assign(&Lines);
  EXPECT_EQ(Fresh.DataType(), vtMemo);
  EXPECT_EQ(Fresh.AsMemo(), Lines.Text());
  vcl::TBitmap Picture;
  vcl::TMemoryStream Saved;
  Picture.SaveToStream(Saved);
  // An object that saves itself to a stream arrives as a blob of the bytes it writes; only the
  // length is compared, against a separate save of the same bitmap.
  Fresh.Assign(&Picture);
  EXPECT_EQ(Fresh.DataType(), vtBlob);
  EXPECT_EQ(Fresh.AsString().size(), static_cast<size_t>(Saved.Size()));
  TVantorParams Stranger;
  EXPECT_THROW(Fresh.Assign(&Stranger), vcl::EConvertError);

  // From the framework's parameters: names, aliases, directions, values.
  vcl::TParams Framework;
  Framework.CreateParam(vcl::ftInteger, "id", vcl::ptInputOutput)->SetAsInteger(3);
  Framework.CreateParam(vcl::ftString, "r", vcl::ptResult);
  TVantorParams List;
  List.Assign(&Framework);
  ASSERT_EQ(List.Count(), 2);
  EXPECT_EQ(List.GetParam(0)->Alias(), "id");
  EXPECT_EQ(List.GetParam(0)->ParamType(), vptInputOutput);
  EXPECT_EQ(List.GetParam(0)->AsInteger(), 3);
  EXPECT_EQ(List.GetParam(1)->ParamType(), vptResult);
  EXPECT_TRUE(List.GetParam(1)->IsNull());

  // Values by name, case-sensitively; lists copy repeated names as one.
  TVantorParams Other;
  CreateParams(&Other, ":id :ID :x :x");
  // Only the entry named exactly "id" matches a name in List; GetParam(2), the first "x", finds no
  // match and stays unbound.
  Other.AssignValues(&List);
  EXPECT_EQ(Other.GetParam(0)->AsInteger(), 3);
  EXPECT_FALSE(Other.GetParam(2)->Bound());
  // Setting "x" by name reaches the second "x" as well, since repeated names share a value, and
  // Copy keeps that sharing: its index 3 reads "v" too.
  Other.ParamByName("x")->SetAsString("v");
  TVantorParams Copy;
  Copy.Assign(&Other);
  EXPECT_TRUE(Copy.IsEqual(&Other));
  EXPECT_EQ(Copy.GetParam(3)->AsString(), "v");
}

TEST(VdbParamsTest, FieldsGiveTheirNameAndWholeValue) {
  dbtest::TMemDataSet DataSet;
  DataSet.SetColumns({{"ID", vcl::ftInteger}, {"BODY", vcl::ftBlob}, {"NOTE", vcl::ftString, 10}});
  DataSet.AppendRow({7, std::string("\0\1\2", 3), vcl::Null()});
  DataSet.Open();
  TVantorParam P;
  P.AssignField(DataSet.FieldByName("BODY"));  // the whole value, not the field's data size
  EXPECT_EQ(P.Name(), "BODY");
  EXPECT_EQ(P.Alias(), "BODY");
  EXPECT_EQ(P.DataType(), vtBlob);
  EXPECT_EQ(P.AsString(), std::string("\0\1\2", 3));
  P.AssignField(DataSet.FieldByName("ID"));
  EXPECT_EQ(P.DataType(), vtInteger);
  EXPECT_EQ(P.AsInteger(), 7);
  P.AssignField(DataSet.FieldByName("NOTE"));
  EXPECT_TRUE(P.IsNull());
  EXPECT_TRUE(P.Bound());
  P.SetName("renamed");
  // AssignFieldValue uses the value passed, 9 rather than the row's 7, and keeps the parameter's
  // name instead of taking the field's.
  P.AssignFieldValue(DataSet.FieldByName("ID"), 9);
  EXPECT_EQ(P.Name(), "renamed");
  EXPECT_EQ(P.AsInteger(), 9);

  // Into a field: the value, and NULL as NULL.
  DataSet.Edit();
  vcl::TField* Id = DataSet.FieldByName("ID");
  Id->Assign(&P);
  EXPECT_EQ(Id->AsInteger(), 9);
  P.Clear();
  Id->Assign(&P);
  EXPECT_TRUE(Id->IsNull());
  DataSet.Cancel();
}

// A component holding a list, as a dataset does, to stream it through form
// files: the holder defines the binary property "Params.Data".
class THolder : public vcl::TComponent {
 public:
  explicit THolder(vcl::TComponent* AOwner) : vcl::TComponent(AOwner), FParams(this) {}
  std::string ClassName() const override { return "TVdbParamsHolder"; }
  TVantorParams& Params() { return FParams; }

 protected:
  void DefineProperties(vcl::TFiler* Filer) override {
    vcl::TComponent::DefineProperties(Filer);
    // The filer's ancestor is the component that writing compares against; the cast gives nullptr
    // when there is none or it is not a THolder, and DefineData then gets no list to compare with.
    auto* Ancestor = dynamic_cast<THolder*>(Filer->Ancestor());
    FParams.DefineData(Filer, "Params.Data", Ancestor != nullptr ? &Ancestor->FParams : nullptr);
  }

 private:
  TVantorParams FParams;
};

TEST(VdbParamsTest, ListsRoundTripThroughFormFiles) {
  static bool Registered = [] {
    vcl::RegisterClass("TVdbParamsHolder", [](vcl::TComponent* Owner) { return new THolder(Owner); });
    return true;
  }();
  (void)Registered;
  THolder Holder(nullptr);
  Holder.SetName("Holder");
  EXPECT_EQ(vcl::ComponentToText(&Holder).find("Params.Data"), std::string::npos);  // empty: not written
  CreateParams(&Holder.Params(), "select :big, :bin");
  Holder.Params().ParamByName("big")->SetAsLargeInt((int64_t{1} << 53) + 1);
  Holder.Params().ParamByName("bin")->SetAsBlob(std::string("\0\1", 2));
  const std::string Text = vcl::ComponentToText(&Holder);
  EXPECT_NE(Text.find("Params.Data"), std::string::npos);

  THolder Back(nullptr);
  vcl::ReadComponentFromText(Text, &Back);
  EXPECT_TRUE(Back.Params().IsEqual(&Holder.Params()));
  EXPECT_EQ(Back.Params().ParamByName("big")->AsLargeInt(), (int64_t{1} << 53) + 1);
  // Against an equal ancestor nothing is written.
  EXPECT_EQ(vcl::ComponentToText(&Back, &Holder).find("Params.Data"), std::string::npos);
}

}  // namespace
