// The framework's parameters and index definitions.
#include <gtest/gtest.h>

#include <string>

#include "DbTestUtil.h"
#include "db/DB.IndexDefs.h"
#include "db/DB.Params.h"

namespace {

using namespace vcl;
using dbtest::DatabaseErrorOf;

TEST(ParamsTest, ValuesTypeUntypedParametersAndBindThem) {
  TParams Params;
  // An untyped parameter starts NULL and unbound; it stays in Params while the loop's probes come
  // and go.
  TParam* Id = Params.CreateParam(ftUnknown, "id", ptInput);
  EXPECT_TRUE(Id->IsNull());
  EXPECT_FALSE(Id->Bound());
  struct Case {
    Variant Value;
    TFieldType Type;
  } Cases[] = {
      {int16_t{3}, ftSmallint},  {7, ftInteger},        {Variant(1LL << 40), ftLargeint},
      {2.5, ftFloat},            {Currency::FromScaled(15000), ftCurrency}, {TDateTime(1.5), ftDateTime},
      {true, ftBoolean},         {"text", ftString},    {VarArrayFromBytes("ab", 2), ftBlob},
  };
  // Each value's variant type decides the data type of a fresh ftUnknown parameter; e.g. 1LL << 40
  // needs 64 bits and becomes ftLargeint. Deleting a probe removes it from Params, as the final
  // count of 1 shows.
  for (const Case& C : Cases) {
    TParam* P = Params.CreateParam(ftUnknown, "p", ptInput);
    P->SetValue(C.Value);
    EXPECT_EQ(P->DataType(), C.Type) << VarTypeAsText(VarType(C.Value));
    EXPECT_TRUE(P->Bound());
    EXPECT_FALSE(P->IsNull());
    delete P;
  }
  // Assigning Null binds the parameter but leaves its type unknown.
  Id->SetValue(Null());
  EXPECT_TRUE(Id->Bound());
  EXPECT_TRUE(Id->IsNull());
  EXPECT_EQ(Id->DataType(), ftUnknown);
  Id->SetAsInteger(42);
  EXPECT_EQ(Id->AsString(), "42");
  // Changing the type converts the stored value, so the integer 42 becomes a string.
  Id->SetDataType(ftString);
  EXPECT_EQ(VarType(Id->Value()), varString);
  Id->SetAsString("x");
  Id->SetDataType(ftInteger);  // "x" is no integer: the value goes
  EXPECT_TRUE(Id->IsNull());
  EXPECT_EQ(Params.Count(), 1);
}

TEST(ParamsTest, ParametersKeepTheirDirectionWhenAssigned) {
  TParams Source;
  Source.CreateParam(ftInteger, "a", ptInput)->SetAsInteger(1);
  Source.CreateParam(ftString, "r", ptResult)->SetAsString("result");
  Source.CreateParam(ftInteger, "io", ptInputOutput)->Clear();

  TParams Copy;
  // Assign copies names, directions and values; ParamByName ignores case, as "R" finds "r".
  Copy.Assign(&Source);
  ASSERT_EQ(Copy.Count(), 3);
  EXPECT_TRUE(Copy.IsEqual(&Source));
  EXPECT_EQ(Copy.ParamByName("a")->ParamType(), ptInput);
  EXPECT_EQ(Copy.ParamByName("R")->ParamType(), ptResult);
  EXPECT_EQ(Copy.ParamByName("r")->AsString(), "result");
  EXPECT_TRUE(Copy.ParamByName("io")->IsNull());
  EXPECT_EQ(Copy.ParamByName("io")->ParamType(), ptInputOutput);

  // A parameter with a direction keeps it; only its value follows.
  TParams Target;
  TParam* Out = Target.CreateParam(ftUnknown, "a", ptOutput);
  TParam* Untouched = Target.CreateParam(ftInteger, "other", ptInput);
  Untouched->SetAsInteger(9);
  // AssignValues matches by name: "a" takes Source's value 1 but keeps ptOutput, and "other",
  // absent from Source, keeps 9.
  Target.AssignValues(&Source);
  EXPECT_EQ(Out->ParamType(), ptOutput);
  EXPECT_EQ(Out->AsInteger(), 1);
  EXPECT_EQ(Untouched->AsInteger(), 9);

  // A missing name raises from ParamByName but gives nullptr from FindParam; an out-of-range index
  // raises EListError.
  EXPECT_EQ(DatabaseErrorOf([&] { Target.ParamByName("missing"); }), "Parameter 'missing' not found");
  EXPECT_EQ(Target.FindParam("missing"), nullptr);
  EXPECT_THROW(Target.Items(5), EListError);
}

TEST(ParamsTest, ParametersTakeFieldValues) {
  dbtest::TMemDataSet DataSet;
  dbtest::FillPeople(DataSet, 2);
  DataSet.Open();
  TParam Param;
  // AssignField copies the field's name, type and the open dataset's first-row value.
  Param.AssignField(DataSet.FieldByName("NAME"));
  EXPECT_EQ(Param.Name(), "NAME");
  EXPECT_EQ(Param.DataType(), ftString);
  EXPECT_EQ(Param.AsString(), "name1");
  EXPECT_TRUE(Param.Bound());
  Param.SetName("renamed");
  // AssignFieldValue takes the field's type and the given value but keeps the parameter's own
  // name.
  Param.AssignFieldValue(DataSet.FieldByName("ID"), 5);
  EXPECT_EQ(Param.Name(), "renamed");
  EXPECT_EQ(Param.DataType(), ftInteger);
  EXPECT_EQ(Param.AsInteger(), 5);
}

TEST(IndexDefsTest, DefinitionsByName) {
  TIndexDefs Defs;
  // Index names match without case, so Find("byname") returns the "ByName" definition and adding
  // "BYNAME" is refused as a duplicate, leaving one entry.
  TIndexDef* Order = Defs.Add("ByName", "NAME;ID", {ixCaseInsensitive});
  Order->SetDescFields("ID");
  EXPECT_EQ(Defs.Find("byname"), Order);
  EXPECT_EQ(Defs.Find("byname")->DescFields(), "ID");
  EXPECT_TRUE(Order->Options().Contains(ixCaseInsensitive));
  EXPECT_EQ(DatabaseErrorOf([&] { Defs.Add("BYNAME", "ID", {}); }), "Duplicate name 'BYNAME' in TIndexDefs");
  EXPECT_EQ(DatabaseErrorOf([&] { Defs.Find("other"); }), "Index 'other' not found");
  EXPECT_EQ(Defs.Count(), 1);
}

}  // namespace
