// Every field class: its native buffer, its Variant and text forms, and
// the values it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "DbTestUtil.h"
#include "rtl/DateUtils.h"

namespace {

using namespace vcl;
using dbtest::DatabaseErrorOf;
using dbtest::TMemDataSet;

// Copies Size raw bytes, including zeros, so buffers can be compared as strings.
std::string Bytes(const void* Data, size_t Size) { return std::string(static_cast<const char*>(Data), Size); }
template <class T>
std::string Native(T Value) {
  // The in-memory bytes of Value in host byte order, the form a field's native buffer is compared
  // against.
  return Bytes(&Value, sizeof Value);
}

// One column of each case's type in an open dataset; values are written
// and read in the scratch record.
struct TFieldCase {
  const char* Name;
  TFieldType Type;
  int32_t Size;
  Variant Value;          // written as a Variant
  std::string Text;       // AsString afterwards
  std::string Buffer;     // the native buffer afterwards
  TVarType VariantType;   // of AsVariant
  // Expected ClassName() of the field created for Type.
  const char* FieldClass;
};

class FieldsTest : public ::testing::Test {
 protected:
  // Sets up one column F of the given type, opens it, and enters the scratch record so the field
  // can be written.
  TField* Open(TFieldType Type, int32_t Size) {
    DataSet.SetColumns({{"F", Type, Size}});
    DataSet.Open();
    DataSet.BeginScratch();
    return DataSet.Fields(0);
  }
  void TearDown() override {
    // BeginScratch puts the dataset in dsFilter; the scratch record is ended only if a test left
    // it there.
    if (DataSet.State() == dsFilter) DataSet.EndScratch();
  }
  TMemDataSet DataSet;
};

TEST(FieldsTableTest, EveryFieldClassRoundTripsItsNativeBufferAndItsForms) {
  // 1850-06-15 06:30:00.250, a date before the TDateTime epoch, where the date part is negative.
  const TDateTime Before1899 = ComposeDateTime(EncodeDate(1850, 6, 15), EncodeTime(6, 30, 0, 250));
  // The date-time buffer holds milliseconds. Days are counted by adding the TDateTime whole part
  // to 693594, the day number stored for day zero in the date case. The time of day adds (6 * 60 +
  // 30) * 60 * 1000 + 250 = 23400250 ms.
  const double Before1899MSecs = (693594.0 + std::trunc(double(EncodeDate(1850, 6, 15)))) * 86400000.0 +
                                 ((6 * 60 + 30) * 60) * 1000.0 + 250;
  const TFieldCase Cases[] = {
      {"string", ftString, 6, "abc", "abc", std::string("abc\0\0\0\0", 7), varString, "TStringField"},
      {"string full", ftString, 3, "abc", "abc", std::string("abc\0", 4), varString, "TStringField"},
      {"smallint", ftSmallint, 0, int16_t{-32768}, "-32768", Native(int16_t{-32768}), varInteger, "TSmallintField"},
      {"word", ftWord, 0, 65535, "65535", Native(uint16_t{65535}), varInteger, "TWordField"},
      {"integer", ftInteger, 0, 2147483647, "2147483647", Native(int32_t{2147483647}), varInteger,
       "TIntegerField"},
      {"autoinc", ftAutoInc, 0, -5, "-5", Native(int32_t{-5}), varInteger, "TAutoIncField"},
      {"largeint beyond 2^53", ftLargeint, 0, 9007199254740993LL, "9007199254740993",
       Native(int64_t{9007199254740993LL}), varInt64, "TLargeintField"},
      {"largeint minimum", ftLargeint, 0, "-9223372036854775808", "-9223372036854775808",
       Native(INT64_MIN), varInt64, "TLargeintField"},
      {"float", ftFloat, 0, 0.1, "0.1", Native(0.1), varDouble, "TFloatField"},
      {"currency", ftCurrency, 0, Currency::FromScaled(125000), "12.5", Native(12.5), varDouble,
       "TCurrencyField"},
      {"boolean", ftBoolean, 0, true, "True", Native(int16_t{1}), varBoolean, "TBooleanField"},
      {"boolean from text", ftBoolean, 0, "f", "False", Native(int16_t{0}), varBoolean, "TBooleanField"},
      {"date of day zero", ftDate, 0, TDateTime(0), "1899-12-30", Native(int32_t{693594}), varDate, "TDateField"},
      {"first date", ftDate, 0, EncodeDate(1, 1, 1), "0001-01-01", Native(int32_t{1}), varDate, "TDateField"},
      {"date keeps no time", ftDate, 0, Before1899, "1850-06-15",
       Native(static_cast<int32_t>(693594 + std::trunc(double(EncodeDate(1850, 6, 15))))), varDate, "TDateField"},
      {"time", ftTime, 0, EncodeTime(13, 45, 30, 250), "13:45:30.250", Native(int32_t{49530250}), varDate,
       "TTimeField"},
      {"date-time before 1899", ftDateTime, 0, Before1899, "1850-06-15 06:30:00.250", Native(Before1899MSecs),
       varDate, "TDateTimeField"},
      {"date-time from text", ftDateTime, 0, "2024-02-29 23:59:59.999", "2024-02-29 23:59:59.999",
       Native(TimeStampToMSecs(DateTimeToTimeStamp(StrToDateTime("2024-02-29 23:59:59.999")))), varDate,
       "TDateTimeField"},
      {"bytes", ftBytes, 4, std::string("\x01\x02", 2), std::string("\x01\x02\0\0", 4),
       std::string("\x01\x02\0\0", 4), varArray | varByte, "TBytesField"},
      {"variable bytes", ftVarBytes, 4, VarArrayFromBytes("\0\xff", 2), std::string("\0\xff", 2),
       std::string("\x02\0\0\xff\0\0", 6), varArray | varByte, "TVarBytesField"},
  };
  // Each case uses its own dataset, so field classes and buffers never mix between cases.
  for (const TFieldCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TMemDataSet DataSet;
    DataSet.SetColumns({{"F", C.Type, C.Size}});
    DataSet.Open();
    DataSet.BeginScratch();
    TField* Field = DataSet.Fields(0);
    EXPECT_EQ(Field->ClassName(), C.FieldClass);
    // A new scratch record reads null, a null Variant and empty text.
    EXPECT_TRUE(Field->IsNull());
    EXPECT_TRUE(VarIsNull(Field->AsVariant()));
    EXPECT_EQ(Field->AsString(), "");

    Field->SetAsVariant(C.Value);
    EXPECT_FALSE(Field->IsNull());
    EXPECT_EQ(Field->AsString(), C.Text);
    // Filled with 0x7f so that any byte GetData does not write would show in the comparison.
    std::string Buffer(static_cast<size_t>(Field->DataSize()), '\x7f');
    ASSERT_TRUE(Field->GetData(Buffer.data()));
    // For example, string size 6 holding "abc" gives "abc" and four zero bytes (DataSize 7).
    // Variable bytes of size 4 give a two-byte length of 2, then 00 FF, then two zero bytes.
    EXPECT_EQ(Buffer, C.Buffer);
    const Variant V = Field->AsVariant();
    EXPECT_EQ(VarType(V), C.VariantType);

    // The Variant and the text read back give the same buffer.
    Field->Clear();
    EXPECT_TRUE(Field->IsNull());
    Field->SetAsVariant(V);
    ASSERT_TRUE(Field->GetData(Buffer.data()));
    EXPECT_EQ(Buffer, C.Buffer);
    // Byte fields are not rebuilt from their text here.
    if (C.Type != ftBytes && C.Type != ftVarBytes) {
      Field->SetAsString(C.Text);
      ASSERT_TRUE(Field->GetData(Buffer.data()));
      EXPECT_EQ(Buffer, C.Buffer);
    }
    DataSet.EndScratch();
  }
}

TEST_F(FieldsTest, LargeIntegersStayExact) {
  auto* Field = static_cast<TLargeintField*>(Open(ftLargeint, 0));
  Field->SetAsLargeInt(INT64_MAX);
  EXPECT_EQ(Field->AsLargeInt(), INT64_MAX);
  EXPECT_EQ(Field->AsVariant().AsInt64(), INT64_MAX);
  EXPECT_EQ(Field->AsString(), "9223372036854775807");
  // 2^62 is exact as a double, so the conversion loses nothing.
  Field->SetAsFloat(0x1p62);
  EXPECT_EQ(Field->AsLargeInt(), int64_t{1} << 62);
  // INT64_MAX is gone, but 2^62 still lies outside the 32-bit range, so AsInteger is refused.
  EXPECT_NE(DatabaseErrorOf([&] { Field->AsInteger(); }), "");
}

TEST_F(FieldsTest, ConversionsBetweenTypes) {
  TField* Name = Open(ftString, 10);
  Name->SetAsInteger(42);
  EXPECT_EQ(Name->AsInteger(), 42);
  Name->SetAsFloat(2.5);
  EXPECT_EQ(Name->AsFloat(), 2.5);
  Name->SetAsBoolean(true);
  // A string field stores true as "T".
  EXPECT_EQ(Name->AsString(), "T");
  EXPECT_TRUE(Name->AsBoolean());
  Name->SetAsString("yes");
  EXPECT_TRUE(Name->AsBoolean());
  Name->SetAsString("");
  EXPECT_FALSE(Name->IsNull());  // empty text is a value
  // Empty text cannot be read as an integer; that failure is an EConvertError, not a database
  // error.
  EXPECT_THROW(Name->AsInteger(), EConvertError);
}

TEST(FieldsTableTest, ValuesAFieldCannotHoldAreRefusedAndChangeNothing) {
  struct Case {
    TFieldType Type;
    int32_t Size;
    std::function<void(TField*)> Write;
    std::string Error;
  } Cases[] = {
      {ftString, 3, [](TField* F) { F->SetAsString("abcd"); }, "Value is too long for field 'F' (at most 3 bytes)"},
      {ftString, 5, [](TField* F) { F->SetAsString(std::string("a\0b", 3)); }, "Invalid value for field 'F'"},
      {ftInteger, 0, [](TField* F) { F->SetAsString("12x"); }, "'12x' is not a valid integer value for field 'F'"},
      {ftInteger, 0, [](TField* F) { F->SetAsFloat(1.5); }, "'1.5' is not a valid integer value for field 'F'"},
      {ftInteger, 0, [](TField* F) { F->SetAsVariant(Variant(5000000000LL)); },
       "5000000000 is not a valid value for field 'F'. The allowed range is -2147483648 to 2147483647"},
      {ftSmallint, 0, [](TField* F) { F->SetAsInteger(40000); },
       "40000 is not a valid value for field 'F'. The allowed range is -32768 to 32767"},
      {ftWord, 0, [](TField* F) { F->SetAsInteger(-1); },
       "-1 is not a valid value for field 'F'. The allowed range is 0 to 65535"},
      {ftLargeint, 0, [](TField* F) { F->SetAsFloat(0x1p63); },
       "'9.223372036854776E18' is not a valid integer value for field 'F'"},
      {ftFloat, 0, [](TField* F) { F->SetAsString("1,5"); }, "'1,5' is not a valid floating point value for field 'F'"},
      {ftBoolean, 0, [](TField* F) { F->SetAsString("maybe"); }, "'maybe' is not a valid boolean value for field 'F'"},
      {ftBytes, 2, [](TField* F) { F->SetAsString("abc"); }, "Value is too long for field 'F' (at most 2 bytes)"},
      {ftVarBytes, 2, [](TField* F) { F->SetAsVariant(VarArrayFromBytes("abc", 3)); },
       "Value is too long for field 'F' (at most 2 bytes)"},
      {ftBoolean, 0, [](TField* F) { F->AsDateTime(); }, "Cannot access field 'F' as type DateTime"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Error);
    TMemDataSet DataSet;
    DataSet.SetColumns({{"F", C.Type, C.Size}});
    DataSet.Open();
    DataSet.BeginScratch();
    TField* Field = DataSet.Fields(0);
    // In the Largeint case, 2^63 as a float lies just beyond INT64_MAX, so it is refused with its
    // float text.
    EXPECT_EQ(DatabaseErrorOf([&] { C.Write(Field); }), C.Error);
    // Every refusal leaves the field null: nothing is written before the check.
    EXPECT_TRUE(Field->IsNull());
    DataSet.EndScratch();
  }
}

TEST_F(FieldsTest, ValidateSeesTheNewValueAndCanRefuseIt) {
  TField* Field = Open(ftInteger, 0);
  Field->SetAsInteger(1);
  Field->OnValidate = [](TField* Sender) {
    // Inside OnValidate, Sender already reads the new value, 11 below. Throwing rolls the field
    // back to 7.
    if (Sender->AsInteger() > 10) throw EDatabaseError("too big");
  };
  Field->SetAsInteger(7);
  EXPECT_EQ(Field->AsInteger(), 7);
  EXPECT_EQ(DatabaseErrorOf([&] { Field->SetAsInteger(11); }), "too big");
  EXPECT_EQ(Field->AsInteger(), 7);
}

TEST_F(FieldsTest, BooleanDisplayValuesAreItsText) {
  auto* Field = static_cast<TBooleanField*>(Open(ftBoolean, 0));
  // The text before the separator stands for true and the text after it for false.
  Field->SetDisplayValues("Ja;Nein");
  Field->SetAsString("nein");
  EXPECT_FALSE(Field->AsBoolean());
  EXPECT_EQ(Field->AsString(), "Nein");
  // Text is matched without regard to case, and a leading part is enough: "j" selects "Ja".
  // Reading back gives the display text as declared.
  Field->SetAsString("j");
  EXPECT_EQ(Field->AsString(), "Ja");
  // A single value without a separator is refused.
  EXPECT_NE(DatabaseErrorOf([&] { Field->SetDisplayValues("Ja"); }), "");
}

TEST_F(FieldsTest, ReadOnlyFieldsAreWritableInTheFilterState) {
  TField* Field = Open(ftInteger, 0);
  Field->SetReadOnly(true);
  // In the scratch record the dataset is in dsFilter, where read-only fields still accept writes.
  Field->SetAsInteger(3);
  EXPECT_EQ(Field->AsInteger(), 3);
}

TEST(FieldsStandaloneTest, AFieldWithoutDatasetSaysSo) {
  TIntegerField Field(nullptr);
  Field.SetFieldName("Alone");
  // Without a dataset there is no buffer, so both reading and writing raise.
  EXPECT_EQ(DatabaseErrorOf([&] { Field.AsInteger(); }), "Field 'Alone' has no dataset");
  EXPECT_EQ(DatabaseErrorOf([&] { Field.SetAsInteger(1); }), "Field 'Alone' has no dataset");
  // An integer field does not take a size, so SetSize is refused.
  EXPECT_EQ(DatabaseErrorOf([&] { Field.SetSize(3); }), "Invalid field size");
  TStringField Text(nullptr);
  EXPECT_EQ(Text.Size(), 20);
  // A string field defaults to size 20, with one extra byte in DataSize, giving 21.
  EXPECT_EQ(Text.DataSize(), 21);
  EXPECT_EQ(DatabaseErrorOf([&] { Text.SetSize(-1); }), "Invalid field size");
  // A refused size leaves the previous size in place.
  EXPECT_EQ(Text.Size(), 20);
}

}  // namespace
