/*
 * Checks vcl::Variant, a value that holds a scalar, a string, Null, Empty or an array, together
 * with its free functions. Most tests are tables: each row pairs a Variant with its expected type
 * code, text or conversion results, and a loop checks every row. ExpectRaises checks that failures
 * raise EVariantError with exact message texts. The tests go from type codes and the constructor's
 * choice of type, through predicates, conversions, VarAsType and exact Currency parsing, to
 * cross-type ordering, arrays of Variants and of bytes, and copy and move behaviour.
 */
#include "rtl/Variants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

using vcl::Variant;

TEST(VariantsTest, TypeCodesAreTheOleOnes) {
  // varString and varArray are flag values above the scalar codes; later tests combine varArray
  // with an element type, such as 0x2000 | 0x11 for bytes.
  const std::pair<vcl::TVarType, int> codes[] = {
      {vcl::varEmpty, 0},     {vcl::varNull, 1},      {vcl::varSmallint, 2},
      {vcl::varInteger, 3},   {vcl::varSingle, 4},    {vcl::varDouble, 5},
      {vcl::varCurrency, 6},  {vcl::varDate, 7},      {vcl::varOleStr, 8},
      {vcl::varBoolean, 11},  {vcl::varVariant, 12},  {vcl::varShortInt, 16},
      {vcl::varByte, 17},     {vcl::varWord, 18},     {vcl::varLongWord, 19},
      {vcl::varInt64, 20},    {vcl::varString, 0x100}, {vcl::varArray, 0x2000},
  };
  // Each enumerator is compared with its expected integer value.
  for (auto [code, value] : codes) EXPECT_EQ(code, value);
}

TEST(VariantsTest, ConstructorsPickTheMatchingType) {
  const std::string s = "text";
  // The rows show how the overloads choose a type. A plain double stays varDouble even when it
  // holds a date; only TDateTime gives varDate, and 0.4375 of a day prints as 10:30. Unsigned
  // 64-bit values map to varInt64, a char and every string form become varString, and Empty and
  // Null both print as "".
  struct Case {
    Variant V;
    vcl::TVarType Type;
    std::string Text;
  } cases[] = {
      {Variant(), vcl::varEmpty, ""},
      {int16_t{-5}, vcl::varSmallint, "-5"},
      {42, vcl::varInteger, "42"},
      {0.1f, vcl::varSingle, "0.1"},
      {0.1, vcl::varDouble, "0.1"},
      {vcl::Currency::FromScaled(15000), vcl::varCurrency, "1.5"},
      {vcl::EncodeDate(2024, 3, 5) + 0.4375, vcl::varDouble, "45356.4375"},
      {vcl::TDateTime(vcl::EncodeDate(2024, 3, 5) + 0.4375), vcl::varDate, "2024-03-05 10:30:00"},
      {true, vcl::varBoolean, "True"},
      {false, vcl::varBoolean, "False"},
      {static_cast<signed char>(-3), vcl::varShortInt, "-3"},
      {uint8_t{200}, vcl::varByte, "200"},
      {uint16_t{60000}, vcl::varWord, "60000"},
      {uint32_t{4000000000u}, vcl::varLongWord, "4000000000"},
      {INT64_MIN, vcl::varInt64, "-9223372036854775808"},
      {9000000000LL, vcl::varInt64, "9000000000"},
      {uint64_t{5}, vcl::varInt64, "5"},
      {"abc", vcl::varString, "abc"},
      {s, vcl::varString, "text"},
      {std::string_view("view"), vcl::varString, "view"},
      {'c', vcl::varString, "c"},
      {vcl::Null(), vcl::varNull, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vcl::VarType(c.V), c.Type) << c.Text;
    EXPECT_EQ(vcl::VarToStr(c.V), c.Text);
  }
  // 1 << 63 does not fit in Int64, so this constructor raises instead of wrapping.
  EXPECT_THROW(Variant(uint64_t{1} << 63), vcl::EVariantOverflowError);
  // Scalars stay inside the object.
  EXPECT_LE(sizeof(Variant), sizeof(std::string) + 8);
}

TEST(VariantsTest, Predicates) {
  // Boolean counts as ordinal and numeric, and Currency as float. TDateTime is neither numeric nor
  // float. OleStr and String both count as strings.
  struct Case {
    Variant V;
    bool Null, Empty, Ordinal, Float, Numeric, Str, Array;
  } cases[] = {
      {vcl::Null(), true, false, false, false, false, false, false},
      {vcl::Unassigned(), false, true, false, false, false, false, false},
      {7, false, false, true, false, true, false, false},
      {int64_t{7}, false, false, true, false, true, false, false},
      {true, false, false, true, false, true, false, false},
      {1.5, false, false, false, true, true, false, false},
      {vcl::Currency{}, false, false, false, true, true, false, false},
      {vcl::TDateTime(1.0), false, false, false, false, false, false, false},
      {"x", false, false, false, false, false, true, false},
      {vcl::VarAsType("x", vcl::varOleStr), false, false, false, false, false, true, false},
      {vcl::VarArrayOf({1, 2}), false, false, false, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(vcl::VarTypeAsText(c.V.Type()));
    EXPECT_EQ(vcl::VarIsNull(c.V), c.Null);
    EXPECT_EQ(vcl::VarIsEmpty(c.V), c.Empty);
    EXPECT_EQ(vcl::VarIsOrdinal(c.V), c.Ordinal);
    EXPECT_EQ(vcl::VarIsFloat(c.V), c.Float);
    EXPECT_EQ(vcl::VarIsNumeric(c.V), c.Numeric);
    EXPECT_EQ(vcl::VarIsStr(c.V), c.Str);
    EXPECT_EQ(vcl::VarIsArray(c.V), c.Array);
    // VarArrayOf makes one dimension; scalars report none.
    EXPECT_EQ(vcl::VarArrayDimCount(c.V), c.Array ? 1 : 0);
  }
}

TEST(VariantsTest, NumericConversions) {
  // Double and Currency fractions both round half to even: 2.5 gives 2, and Currency -3.5 gives
  // -4. Text is trimmed and read as a number before rounding, so "1.5" gives 2, and TDateTime 2.75
  // gives 3. Empty reads as 0 and False.
  struct Case {
    Variant V;
    int32_t I;
    int64_t I64;
    double D;
    bool B;
  } cases[] = {
      {Variant(), 0, 0, 0, false},
      {42, 42, 42, 42, true},
      {2.5, 2, 2, 2.5, true},     // ties to even
      {3.5, 4, 4, 3.5, true},
      {-2.5, -2, -2, -2.5, true},
      {-0.4, 0, 0, -0.4, true},
      {true, -1, -1, -1, true},   // OLE's True
      {false, 0, 0, 0, false},
      {vcl::Currency::FromScaled(25000), 2, 2, 2.5, true},
      {vcl::Currency::FromScaled(-35000), -4, -4, -3.5, true},
      {" 17 ", 17, 17, 17, true},
      {"1.5", 2, 2, 1.5, true},
      {"1e3", 1000, 1000, 1000, true},
      {vcl::TDateTime(2.75), 3, 3, 2.75, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(vcl::VarTypeAsText(c.V.Type()) + " " + vcl::VarToStr(c.V));
    EXPECT_EQ(c.V.AsInteger(), c.I);
    EXPECT_EQ(c.V.AsInt64(), c.I64);
    EXPECT_EQ(c.V.AsDouble(), c.D);
    EXPECT_EQ(c.V.AsBoolean(), c.B);
  }
}

// Only an EVariantError has its message checked. Any other std::exception is reported as a
// failure, and other thrown types leave the function.
void ExpectRaises(const std::function<void()>& Call, const std::string& Message,
                  const char* Why) {
  try {
    Call();
    ADD_FAILURE() << Why << ": no exception";
  } catch (const vcl::EVariantError& e) {
    EXPECT_EQ(e.Message(), Message) << Why;
  } catch (const std::exception& e) {
    ADD_FAILURE() << Why << ": wrong exception " << e.what();
  }
}

TEST(VariantsTest, BadConversionsRaiseTheFrameworksTexts) {
  const Variant null = vcl::Null();
  const Variant text = "abc";
  // Each message names the source and target types in parentheses. "Could not convert" means the
  // value has no reading in the target type, and "Overflow while converting" means the reading is
  // out of range. NaN counts as overflow, text that parses but is too large also overflows, array
  // types are named "Array" plus the element type, and 0x0E is an invalid type.
  struct Case {
    const char* Why;
    std::function<void()> Call;
    std::string Message;
  } cases[] = {
      {"null to integer", [&] { null.AsInteger(); },
       "Could not convert variant of type (Null) into type (Integer)"},
      {"null to double", [&] { null.AsDouble(); },
       "Could not convert variant of type (Null) into type (Double)"},
      {"null to int64", [&] { null.AsInt64(); },
       "Could not convert variant of type (Null) into type (Int64)"},
      {"null to boolean", [&] { null.AsBoolean(); },
       "Could not convert variant of type (Null) into type (Boolean)"},
      {"null to date", [&] { null.AsDateTime(); },
       "Could not convert variant of type (Null) into type (Date)"},
      {"null to currency", [&] { null.AsCurrency(); },
       "Could not convert variant of type (Null) into type (Currency)"},
      {"null to string", [&] { null.AsString(); },
       "Could not convert variant of type (Null) into type (String)"},
      {"text to double", [&] { text.AsDouble(); },
       "Could not convert variant of type (String) into type (Double)"},
      {"text to integer", [&] { text.AsInteger(); },
       "Could not convert variant of type (String) into type (Integer)"},
      {"text to date", [&] { text.AsDateTime(); },
       "Could not convert variant of type (String) into type (Date)"},
      {"text to boolean", [] { Variant("yes").AsBoolean(); },
       "Could not convert variant of type (String) into type (Boolean)"},
      {"olestr to double", [] { vcl::VarAsType("x", vcl::varOleStr).AsDouble(); },
       "Could not convert variant of type (OleStr) into type (Double)"},
      {"array to string", [] { vcl::VarArrayOf({1}).AsString(); },
       "Could not convert variant of type (Array Variant) into type (String)"},
      {"byte array to integer", [] { vcl::VarArrayCreate(0, 1, vcl::varByte).AsInteger(); },
       "Could not convert variant of type (Array Byte) into type (Integer)"},
      {"int64 to integer", [] { Variant(int64_t{1} << 40).AsInteger(); },
       "Overflow while converting variant of type (Int64) into type (Integer)"},
      {"double to integer", [] { Variant(3e9).AsInteger(); },
       "Overflow while converting variant of type (Double) into type (Integer)"},
      {"huge double to int64", [] { Variant(1e19).AsInt64(); },
       "Overflow while converting variant of type (Double) into type (Int64)"},
      {"nan to int64", [] { Variant(std::nan("")).AsInt64(); },
       "Overflow while converting variant of type (Double) into type (Int64)"},
      {"text overflow", [] { Variant("99999999999").AsInteger(); },
       "Overflow while converting variant of type (String) into type (Integer)"},
      {"int64 to currency", [] { Variant(INT64_MAX).AsCurrency(); },
       "Overflow while converting variant of type (Int64) into type (Currency)"},
      {"double to currency", [] { Variant(1e300).AsCurrency(); },
       "Overflow while converting variant of type (Double) into type (Currency)"},
      {"to smallint", [] { vcl::VarAsType(70000, vcl::varSmallint); },
       "Overflow while converting variant of type (Integer) into type (Smallint)"},
      {"to byte", [] { vcl::VarAsType(-1, vcl::varByte); },
       "Overflow while converting variant of type (Integer) into type (Byte)"},
      {"to single", [] { vcl::VarAsType(1e300, vcl::varSingle); },
       "Overflow while converting variant of type (Double) into type (Single)"},
      {"unknown type", [] { vcl::VarAsType(1, 0x0E); }, "Invalid variant type"},
  };
  for (const Case& c : cases) ExpectRaises(c.Call, c.Message, c.Why);
  // VarToStr maps Null to "" where AsString raises.
  EXPECT_EQ(vcl::VarToStr(null), "");
  // Failed readings raise EVariantTypeCastError, and out-of-range values raise
  // EVariantOverflowError.
  EXPECT_THROW(null.AsInteger(), vcl::EVariantTypeCastError);
  EXPECT_THROW(Variant(3e9).AsInteger(), vcl::EVariantOverflowError);
}

TEST(VariantsTest, TextAndDateConversions) {
  // Boolean text is trimmed and matched without regard to case. Any other text is read as a
  // number, so "0" is false and "-2.5" is true.
  EXPECT_TRUE(Variant(" TRUE ").AsBoolean());
  EXPECT_FALSE(Variant("false").AsBoolean());
  EXPECT_FALSE(Variant("0").AsBoolean());
  EXPECT_TRUE(Variant("-2.5").AsBoolean());
  // 0.4375 of a day is 10 h 30 min, so the parsed time adds exactly that fraction to the date.
  EXPECT_EQ(double(Variant("2024-03-05 10:30:00").AsDateTime()),
            double(vcl::EncodeDate(2024, 3, 5)) + 0.4375);
  EXPECT_EQ(double(Variant(1.25).AsDateTime()), 1.25);
  // A number is taken as a date serial, and Empty gives 0.
  EXPECT_EQ(double(Variant().AsDateTime()), 0.0);
  EXPECT_EQ(Variant(int64_t{-7}).AsString(), "-7");
  // Large doubles print with an E exponent.
  EXPECT_EQ(Variant(1e20).AsString(), "1E20");
  // The fraction of a negative date counts forward from midnight: -1.25 is day -1 at 0.25 of a
  // day, which is 06:00.
  EXPECT_EQ(Variant(vcl::TDateTime(-1.25)).AsString(), "1899-12-29 06:00:00");
  // Currency keeps four decimals, so 12.34567 rounds to 12.3457, which is 123457 scaled.
  EXPECT_EQ(Variant("12.34567").AsCurrency().Val, 123457);
  // Integer text takes the integer syntax, hexadecimal included; float text does not.
  EXPECT_EQ(Variant("$10").AsInteger(), 16);
  // "$" belongs only to the integer syntax, so the float reading fails.
  EXPECT_THROW(Variant("$10").AsDouble(), vcl::EVariantTypeCastError);
}

TEST(VariantsTest, VarAsTypeConvertsAndKeepsTheTargetType) {
  // VarAsType rounds doubles (3.7 becomes integer 4), reads text in the target type, and drops the
  // value for varEmpty or varNull.
  struct Case {
    Variant V;
    vcl::TVarType Type;
    std::string Text;
  } cases[] = {
      {"42", vcl::varSmallint, "42"},
      {"42", vcl::varShortInt, "42"},
      {255, vcl::varByte, "255"},
      {65535, vcl::varWord, "65535"},
      {"4294967295", vcl::varLongWord, "4294967295"},
      {3.7, vcl::varInteger, "4"},
      {"9000000000", vcl::varInt64, "9000000000"},
      {"0.1", vcl::varSingle, "0.1"},
      {"2.5", vcl::varCurrency, "2.5"},
      {2.0, vcl::varDate, "1900-01-01 00:00:00"},
      {1, vcl::varBoolean, "True"},
      {12, vcl::varOleStr, "12"},
      {vcl::VarAsType(12, vcl::varOleStr), vcl::varString, "12"},
      {"x", vcl::varVariant, "x"},
      {7, vcl::varEmpty, ""},
      {7, vcl::varNull, ""},
  };
  for (const Case& c : cases) {
    const Variant r = vcl::VarAsType(c.V, c.Type);
    // A varVariant target keeps the source's own type; any other target becomes the result's type.
    EXPECT_EQ(vcl::VarType(r), c.Type == vcl::varVariant ? c.V.Type() : c.Type) << c.Text;
    EXPECT_EQ(vcl::VarToStr(r), c.Text);
  }
}

TEST(VariantsTest, CurrencyTextIsExact) {
  // Currency holds four decimals, and text is parsed exactly, rounding a longer fraction half to
  // even at the fourth digit. "0.00005" is a tie and gives 0, "0.00015" is a tie and gives 2, and
  // "0.000051" is above half and gives 1. The limits are the Int64 range scaled; one unit beyond
  // it, or a fifth digit that would round past it, fails. Empty text, a bare dot, commas,
  // exponents and doubled signs fail too.
  struct Case {
    const char* Text;
    bool Ok;
    int64_t Scaled;
  } cases[] = {
      {"0", true, 0},
      {"1.5", true, 15000},
      {" -12.3456 ", true, -123456},
      {"+.5", true, 5000},
      {"7.", true, 70000},
      {"0.00005", true, 0},          // tie to even
      {"0.00015", true, 2},
      {"0.000051", true, 1},
      {"-0.00015", true, -2},
      {"922337203685477.5807", true, INT64_MAX},
      {"-922337203685477.5808", true, INT64_MIN},
      {"922337203685477.5808", false, 0},
      {"922337203685477.58075", false, 0},
      {"99999999999999999999999", false, 0},
      {"", false, 0},
      {".", false, 0},
      {"1,5", false, 0},
      {"1e3", false, 0},
      {"--1", false, 0},
  };
  for (const Case& c : cases) {
    // v starts at 99, so a failed parse can be seen to leave the target untouched.
    vcl::Currency v{99};
    EXPECT_EQ(vcl::TryStrToCurr(c.Text, v), c.Ok) << c.Text;
    EXPECT_EQ(v.Val, c.Ok ? c.Scaled : 99) << c.Text;
  }
  const std::pair<int64_t, const char*> texts[] = {
      {0, "0"}, {15000, "1.5"}, {-1, "-0.0001"}, {10000, "1"}, {123450, "12.345"},
      {INT64_MIN, "-922337203685477.5808"}, {INT64_MAX, "922337203685477.5807"}};
  // CurrToStr drops trailing zeros and a bare dot, and each text parses back to the same scaled
  // value.
  for (auto [scaled, text] : texts) {
    EXPECT_EQ(vcl::CurrToStr(vcl::Currency::FromScaled(scaled)), text);
    vcl::Currency back;
    ASSERT_TRUE(vcl::TryStrToCurr(text, back));
    EXPECT_EQ(back.Val, scaled);
  }
  // 1.23456 scaled is 12345.6, which rounds to 12346. Infinity cannot be scaled and raises.
  EXPECT_EQ(vcl::Currency::FromDouble(1.23456).Val, 12346);
  EXPECT_EQ(vcl::Currency::FromDouble(-0.5).Val, -5000);
  EXPECT_THROW(vcl::Currency::FromDouble(INFINITY), vcl::EVariantOverflowError);
}

// Turns an ordering into -1, 0 or 1 for the table.
int Sign(std::weak_ordering O) { return O < 0 ? -1 : O > 0 ? 1 : 0; }

TEST(VariantsTest, ComparisonAcrossTypes) {
  const double two53 = 9007199254740992.0;
  // Integers and doubles compare exactly: 2^53 + 1 is above 2^53 even though it would round to
  // 2^53 as a double, and INT64_MAX is below 2^63. Currency and TDateTime compare by value. Text
  // is parsed as a date when compared with a date and as a number when compared with a number.
  // Strings compare as unsigned bytes, and False sorts below True. Empty sorts below Null, Null
  // sorts below 0 and "", and NaN equals NaN and sorts below -1e300.
  struct Case {
    Variant A, B;
    int Expected;
  } cases[] = {
      {1, 1.0, 0},
      {1, int64_t{1}, 0},
      {uint8_t{200}, int16_t{200}, 0},
      {2, 1.5, 1},
      {int64_t{9007199254740993LL}, two53, 1},       // beyond double precision
      {INT64_MAX, 9223372036854775808.0, -1},
      {INT64_MIN, -9223372036854775808.0, 0},
      {vcl::Currency::FromScaled(15000), 1.5, 0},
      {vcl::Currency::FromScaled(10001), 1, 1},
      {vcl::Currency::FromScaled(-10000), int64_t{-1}, 0},
      {vcl::TDateTime(2.0), 2, 0},
      {vcl::TDateTime(vcl::EncodeDate(2024, 1, 1)), "2024-01-01", 0},
      {vcl::TDateTime(vcl::EncodeDate(2024, 1, 1)), "2023-12-31 23:59:59", 1},
      {"a", "b", -1},
      {"B", "a", -1},              // by bytes, case matters
      {"z", "\xE9", -1},           // bytes compare unsigned
      {"ab", "a", 1},
      {"10", 9, 1},                // text against a number reads as a number
      {"9223372036854775807", INT64_MAX, 0},
      {"1.5", 1.5, 0},
      {false, true, -1},
      {true, true, 0},
      {"True", true, 0},
      {vcl::Null(), vcl::Null(), 0},
      {Variant(), Variant(), 0},
      {Variant(), vcl::Null(), -1},
      {vcl::Null(), 0, -1},
      {Variant(), 0, -1},
      {vcl::Null(), "", -1},
      {std::nan(""), std::nan(""), 0},
      {std::nan(""), -1e300, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(vcl::VarTypeAsText(c.A.Type()) + " " + vcl::VarToStr(c.A) + " vs " +
                 vcl::VarTypeAsText(c.B.Type()) + " " + vcl::VarToStr(c.B));
    // Both orders are checked, so the result must be antisymmetric, and == must agree with <=>.
    EXPECT_EQ(Sign(c.A <=> c.B), c.Expected);
    EXPECT_EQ(Sign(c.B <=> c.A), -c.Expected);
    EXPECT_EQ(c.A == c.B, c.Expected == 0);
  }
  // Text with no numeric reading cannot be compared with a number, so even equality raises.
  EXPECT_THROW((void)(Variant("abc") == Variant(1)), vcl::EVariantTypeCastError);
  EXPECT_TRUE(Variant(5) == 5);
  EXPECT_TRUE(Variant("x") != "y");
  EXPECT_TRUE(Variant(1) < 2.5);
}

TEST(VariantsTest, VariantArrays) {
  // VarArrayOf makes a zero-based array of Variants, here with bounds 0 to 3.
  Variant a = vcl::VarArrayOf({1, "two", 3.5, vcl::Null()});
  EXPECT_EQ(vcl::VarType(a), vcl::varArray | vcl::varVariant);
  EXPECT_EQ(vcl::VarArrayLowBound(a, 1), 0);
  EXPECT_EQ(vcl::VarArrayHighBound(a, 1), 3);
  EXPECT_EQ(a.GetElement(1).AsString(), "two");
  EXPECT_TRUE(vcl::VarIsNull(vcl::VarArrayGet(a, 3)));
  vcl::VarArrayPut(a, vcl::VarArrayOf({7}), 3);  // arrays nest
  EXPECT_EQ(a.GetElement(3).GetElement(0).AsInteger(), 7);

  // Explicit bounds may be negative, and every element starts Empty.
  Variant b = vcl::VarArrayCreate(-2, 2, vcl::varVariant);
  EXPECT_EQ(vcl::VarArrayLowBound(b, 1), -2);
  EXPECT_EQ(vcl::VarArrayHighBound(b, 1), 2);
  EXPECT_TRUE(vcl::VarIsEmpty(b.GetElement(-2)));
  b.PutElement("x", 2);
  EXPECT_EQ(b.GetElement(2).AsString(), "x");

  // A high bound one below the low bound gives an empty array; a larger gap fails in the error
  // table.
  Variant none = vcl::VarArrayCreate(5, 4, vcl::varVariant);
  EXPECT_EQ(vcl::VarArrayLowBound(none, 1), 5);
  EXPECT_EQ(vcl::VarArrayHighBound(none, 1), 4);

  // A typed array starts each element at zero of its type and converts what is put, so "12" is
  // stored as the integer 12.
  Variant ints = vcl::VarArrayCreate(1, 3, vcl::varInteger);
  EXPECT_EQ(vcl::VarType(ints.GetElement(1)), vcl::varInteger);
  EXPECT_EQ(ints.GetElement(1).AsInteger(), 0);
  ints.PutElement("12", 2);
  EXPECT_EQ(vcl::VarType(ints.GetElement(2)), vcl::varInteger);
  EXPECT_EQ(ints.GetElement(2).AsInteger(), 12);
  // "x" has no integer reading, so the put raises.
  EXPECT_THROW(ints.PutElement("x", 3), vcl::EVariantTypeCastError);
  EXPECT_TRUE(ints.GetElement(3) == 0);  // a failed put changes nothing

  Variant strs = vcl::VarArrayCreate(0, 0, vcl::varOleStr);
  EXPECT_EQ(vcl::VarType(strs.GetElement(0)), vcl::varOleStr);

  // The elements of a Variant array in place; nothing for other Variants.
  const std::span<const Variant> items = vcl::VarArrayVariants(b);
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(&items[4], &vcl::VarArrayVariants(b)[4]);
  EXPECT_EQ(items[4].AsString(), "x");
  EXPECT_TRUE(vcl::VarArrayVariants(none).empty());
  EXPECT_TRUE(vcl::VarArrayVariants(ints).empty());
  EXPECT_TRUE(vcl::VarArrayVariants(Variant("x")).empty());

  const char* outOfBounds = "Variant or safe array index out of bounds";
  // b's bounds are -2 to 2, so index 3 is past them. These arrays have only dimension 1. Null and
  // array are refused as element types. Arrays can be compared for equality, but ordering them
  // raises.
  struct Case {
    const char* Why;
    std::function<void()> Call;
    std::string Message;
  } errors[] = {
      {"below low", [&] { a.GetElement(-1); }, outOfBounds},
      {"above high", [&] { a.PutElement(1, 4); }, outOfBounds},
      {"empty array", [&] { none.GetElement(5); }, outOfBounds},
      {"negative bounds", [&] { b.GetElement(3); }, outOfBounds},
      {"second dimension", [&] { vcl::VarArrayLowBound(a, 2); }, outOfBounds},
      {"scalar element", [] { Variant(1).GetElement(0); }, "Variant is not an array"},
      {"scalar bound", [] { vcl::VarArrayHighBound(Variant("x"), 1); }, "Variant is not an array"},
      {"bad bounds", [] { vcl::VarArrayCreate(3, 1, vcl::varVariant); },
       "Error creating variant or safe array"},
      {"null elements", [] { vcl::VarArrayCreate(0, 1, vcl::varNull); }, "Invalid variant type"},
      {"array elements", [] { vcl::VarArrayCreate(0, 1, vcl::varArray); }, "Invalid variant type"},
      {"ordering arrays", [&] { (void)(a < b); }, "Invalid variant operation"},
  };
  for (const Case& c : errors) ExpectRaises(c.Call, c.Message, c.Why);
}

TEST(VariantsTest, CopiesAreDeepAndMovesEmptyTheSource) {
  Variant a = vcl::VarArrayOf({1, vcl::VarArrayOf({"inner"})});
  Variant copy = a;
  EXPECT_TRUE(copy == a);
  // GetElement returns a copy, so the change reaches copy only when it is put back.
  Variant inner = copy.GetElement(1);
  inner.PutElement("changed", 0);
  copy.PutElement(inner, 1);
  copy.PutElement(99, 0);
  // a keeps its values, so the copy duplicated the nested array as well.
  EXPECT_EQ(a.GetElement(0).AsInteger(), 1);
  EXPECT_EQ(a.GetElement(1).GetElement(0).AsString(), "inner");
  EXPECT_FALSE(copy == a);

  // Moving leaves the source Empty, for arrays and strings alike.
  Variant moved = std::move(copy);
  EXPECT_TRUE(vcl::VarIsEmpty(copy));
  EXPECT_EQ(moved.GetElement(0).AsInteger(), 99);

  Variant s = std::string(100, 'x');
  Variant t = std::move(s);
  EXPECT_TRUE(vcl::VarIsEmpty(s));
  EXPECT_EQ(t.AsString().size(), 100u);

  // The text of a temporary is handed over; a named Variant keeps its own.
  EXPECT_EQ(*vcl::VarStrPtr(t), std::string(100, 'x'));
  // Only a string Variant yields a string pointer.
  EXPECT_EQ(vcl::VarStrPtr(Variant(1)), nullptr);
  // Called on an rvalue, AsString takes the text out of t.
  const std::string taken = std::move(t).AsString();
  EXPECT_EQ(taken, std::string(100, 'x'));
  EXPECT_EQ(Variant(2.5).AsString(), "2.5");

  // Assignment across kinds releases what was there.
  Variant v = "string";
  v = a;
  EXPECT_TRUE(v == a);
  v = 3.5;
  EXPECT_EQ(v.AsDouble(), 3.5);
  v = v;  // self-assignment keeps the value
  EXPECT_EQ(v.AsDouble(), 3.5);
  Variant& alias = a;
  // Assigning a to itself through a reference keeps the array.
  a = alias;
  EXPECT_EQ(vcl::VarArrayHighBound(a, 1), 1);
  std::vector<Variant> many(50, a);
  // Inserting at the front shifts all 50 copies of a, so each move must keep its array intact.
  many.insert(many.begin(), "front");  // relocation moves every element
  EXPECT_TRUE(many.back() == a);
}

TEST(VariantsTest, ByteArraysExposeTheirBytes) {
  const char blob[] = "\x00\x01\xFFpayload";
  // sizeof counts the terminating zero, hence minus 1 for the length and minus 2 for the high
  // bound.
  Variant v = vcl::VarArrayFromBytes(blob, sizeof blob - 1);
  // 0x2011 is varArray (0x2000) combined with varByte (0x11).
  EXPECT_EQ(vcl::VarType(v), 0x2011);
  EXPECT_EQ(vcl::VarArrayHighBound(v, 1), static_cast<int32_t>(sizeof blob) - 2);
  EXPECT_EQ(vcl::VarType(v.GetElement(2)), vcl::varByte);
  EXPECT_EQ(v.GetElement(2).AsInteger(), 255);

  // The span views the stored bytes, so writes through it and through PutElement are seen by each
  // other.
  std::span<uint8_t> bytes = vcl::VarArrayBytes(v);
  ASSERT_EQ(bytes.size(), sizeof blob - 1);
  EXPECT_EQ(std::memcmp(bytes.data(), blob, bytes.size()), 0);
  bytes[0] = 0x42;
  EXPECT_EQ(v.GetElement(0).AsInteger(), 0x42);
  v.PutElement(7, 1);
  EXPECT_EQ(bytes[1], 7);
  // A byte element holds 0 to 255; values outside that range raise overflow.
  EXPECT_THROW(v.PutElement(256, 1), vcl::EVariantOverflowError);
  EXPECT_THROW(v.PutElement(-1, 1), vcl::EVariantOverflowError);

  // Lock returns the same storage, and while the array is locked it cannot be resized.
  auto* p = static_cast<uint8_t*>(vcl::VarArrayLock(v));
  EXPECT_EQ(p, bytes.data());
  EXPECT_THROW(vcl::VarArrayRedim(v, 100), vcl::EVariantArrayLockedError);
  Variant copy = v;  // a copy has its own, unlocked bytes
  // Redim to high bound 1 leaves 2 bytes.
  vcl::VarArrayRedim(copy, 1);
  EXPECT_EQ(vcl::VarArrayBytes(copy).size(), 2u);
  vcl::VarArrayUnlock(v);
  // A second unlock with no lock left raises.
  EXPECT_THROW(vcl::VarArrayUnlock(v), vcl::EVariantError);

  // Growing to high bound 20 gives 21 bytes, keeps the old ones and zeroes the new ones.
  vcl::VarArrayRedim(v, 20);
  std::span<const uint8_t> grown = vcl::VarArrayBytes(std::as_const(v));
  ASSERT_EQ(grown.size(), 21u);
  EXPECT_EQ(grown[0], 0x42);
  EXPECT_EQ(grown[20], 0);

  Variant created = vcl::VarArrayCreate(0, 3, vcl::varByte);
  EXPECT_EQ(vcl::VarType(created), vcl::varArray | vcl::varByte);
  EXPECT_EQ(vcl::VarArrayBytes(created).size(), 4u);
  // Zero bytes give an empty array with high bound -1.
  Variant empty = vcl::VarArrayFromBytes(nullptr, 0);
  EXPECT_EQ(vcl::VarArrayBytes(empty).size(), 0u);
  EXPECT_EQ(vcl::VarArrayHighBound(empty, 1), -1);

  // Byte arrays compare by content, and a Variant array of the same numbers does not equal a byte
  // array.
  EXPECT_TRUE(vcl::VarArrayFromBytes("ab", 2) == vcl::VarArrayFromBytes("ab", 2));
  EXPECT_FALSE(vcl::VarArrayFromBytes("ab", 2) == vcl::VarArrayFromBytes("ac", 2));
  EXPECT_FALSE(vcl::VarArrayFromBytes("ab", 2) == vcl::VarArrayOf({97, 98}));
  Variant notBytes = vcl::VarArrayOf({1});
  // VarArrayBytes accepts only byte arrays, and VarArrayLock accepts only arrays.
  EXPECT_THROW(vcl::VarArrayBytes(notBytes), vcl::EVariantInvalidOpError);
  Variant scalar = 1;
  EXPECT_THROW(vcl::VarArrayLock(scalar), vcl::EVariantError);
}

}  // namespace
