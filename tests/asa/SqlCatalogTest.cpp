// TAsaSQL reading the system catalog: its views describe each column like a
// table column of the catalog's type, so that names are short strings and
// ids, widths and scales are numbers, and read their values back.
#include "AsaSqlFixture.h"

namespace asatest {
namespace {

// A table with one column of each type the catalog uses.
constexpr const char* kReference =
    "create table ref (i integer, s smallint, n varchar(128), f char(1), k char(10), l long varchar)";

struct TCatalogCase {
  const char* View;
  const char* Like;  // per column of the view, the column of ref described the same
};

constexpr TCatalogCase kCatalog[] = {
    {"sys.sysuserperms", "inffffl"},
    {"sys.sysdomain", "in"},
    {"sys.systable", "inki"},
    {"sys.syscolumn", "iiniisffl"},
    {"sys.sysindex", "iinfi"},
    {"sys.sysixcol", "iiiif"},
    {"sys.sysprocedure", "inil"},
    {"sys.sysprocparm", "iinsffiisl"},
    {"sys.systableperm", "iiiiffffff"},
    {"sys.sysprocperm", "ii"},
};

TEST_P(AsaSqlTest, CatalogViewsDescribeTheirColumnsWithTheCatalogsTypes) {
  Run(kReference);
  auto& Ref = NewSQL();
  ASSERT_TRUE(Ref.Describe("select * from ref"));
  const std::string RefNames = "isnfkl";
  for (const TCatalogCase& C : kCatalog) {
    SCOPED_TRACE(C.View);
    auto& Q = NewSQL();
    ASSERT_TRUE(Q.Describe(std::string("select * from ") + C.View));
    ASSERT_EQ(static_cast<int32_t>(std::char_traits<char>::length(C.Like)), Q.FieldCount());
    for (int32_t I = 0; I < Q.FieldCount(); ++I) {
      const vdb::TVantorFieldDef* Def = Q.GetField(I);
      const vdb::TVantorFieldDef* Want = Ref.GetField(static_cast<int32_t>(RefNames.find(C.Like[I])));
      SCOPED_TRACE(Def->Name);
      EXPECT_EQ(Want->FieldType, Def->FieldType);
      EXPECT_EQ(Want->ExtType, Def->ExtType);
      EXPECT_EQ(Want->Size, Def->Size);
      EXPECT_EQ(Want->Length, Def->Length);
    }
  }
  // Reading them back: a name as text, numbers as numbers.
  auto& Q = NewSQL();
  ASSERT_TRUE(Q.OpenRead("select t.table_name, c.column_name, c.column_id, c.width, c.scale from sys.systable t, "
                         "sys.syscolumn c where t.table_id = c.table_id and t.table_name = 'ref' and "
                         "c.column_name = 'n'",
                         {}));
  EXPECT_EQ("ref", Q.GetFieldValue(0).AsString());
  EXPECT_EQ("n", Q.GetFieldValue(1).AsString());
  EXPECT_EQ(3, Q.GetFieldValue(2).AsInteger());
  EXPECT_EQ(128, Q.GetFieldValue(3).AsInteger());
  EXPECT_EQ(0, Q.GetFieldValue(4).AsInteger());
}

}  // namespace
}  // namespace asatest
