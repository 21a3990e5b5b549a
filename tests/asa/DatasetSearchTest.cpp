// Searches and filters of TAsaDataset over real databases: Locate,
// LocateNext and Lookup on any fields, FindKey/FindNearest on the index the
// ORDER BY clause gives, the early stop of ordered searches, exact 64-bit
// keys, OnFilterRecord and the find steps.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AsaSqlFixture.h"
#include "asa/VdbAsaDS.h"
#include "db/DB.h"
#include "rtl/Application.h"

namespace asatest {
namespace {

using vcl::Null;
using vcl::TLocateOptions;
using vcl::Variant;
using vcl::VarArrayOf;
using vdb::TAsaDataset;

class DatasetSearchTest : public AsaConnectedTest {
 protected:
  void SetUp() override {
    AsaConnectedTest::SetUp();
    Run("create table f (id integer primary key, name varchar(20), kind char(1), big bigint, v double)");
    Run("insert into f values (1, 'Banana', 'x', 9007199254740992, 1.5), (2, 'apple', 'y', 9007199254740993, 2.5), "
        "(3, 'Cherry', 'x', -9007199254740993, 3.5), (4, null, 'y', null, null), (5, 'apricot', 'x', 7, 0.5)");
  }
  void TearDown() override {
    Datasets.clear();
    AsaConnectedTest::TearDown();
  }

  TAsaDataset& Open(const std::string& SQL) {
    Datasets.push_back(std::make_unique<TAsaDataset>(nullptr));
    TAsaDataset& D = *Datasets.back();
    D.SetSession(Session.get());
    D.SQL()->SetText(SQL);
    D.Open();
    return D;
  }

  static int32_t Id(TAsaDataset& D) { return D.FieldByName("id")->AsInteger(); }

  std::vector<std::unique_ptr<TAsaDataset>> Datasets;
};

// Locate: from the current row, then from the first; the options; NULL
// keys; several fields with a Variant array.
TEST_F(DatasetSearchTest, LocateFindsTheFirstMatchingRow) {
  TAsaDataset& D = Open("select * from f");
  struct Case {
    std::string Fields;
    Variant Values;
    TLocateOptions Options;
    int32_t Expected;  // id, 0: not found
  } Cases[] = {
      {"name", "Cherry", {}, 3},
      {"name", "cherry", {}, 0},
      {"name", "CHERRY", {vcl::loCaseInsensitive}, 3},
      {"name", "ap", {vcl::loPartialKey}, 2},
      {"name", "APR", {vcl::loPartialKey, vcl::loCaseInsensitive}, 5},
      {"name", "apricots", {vcl::loPartialKey}, 0},
      {"name", "Banana ", {}, 0},
      {"name", Null(), {}, 4},
      {"big", Null(), {}, 4},
      {"id;name", VarArrayOf({3, "Cherry"}), {}, 3},
      {"id;name", VarArrayOf({3, "Banana"}), {}, 0},
      {"kind;big", VarArrayOf({"y", Null()}), {}, 4},
      {"v", 2.5, {}, 2},
      {"id", 6, {}, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Fields + " " + vcl::VarToStr(C.Values.Type() & vcl::varArray ? Variant("array") : C.Values));
    D.First();
    const bool Found = D.Locate(C.Fields, C.Values, C.Options);
    EXPECT_EQ(Found, C.Expected != 0);
    if (C.Expected != 0) {
      EXPECT_EQ(Id(D), C.Expected);
      EXPECT_EQ(D.RecNo(), C.Expected);
    } else {
      EXPECT_EQ(Id(D), 1) << "a failed search keeps the record";
    }
    // The dataset moves on from wherever it stands.
    D.Next();
    EXPECT_EQ(Id(D), C.Expected == 0 ? 2 : std::min(C.Expected + 1, 5));
  }
}

// The current row is tried first: locating its own values does not move,
// and a match before the current row is still found.
TEST_F(DatasetSearchTest, LocateStartsAtTheCurrentRow) {
  TAsaDataset& D = Open("select * from f");
  D.SetRecNo(3);
  int32_t Scrolls = 0;
  D.AfterScroll = [&](vcl::TDataSet*) { ++Scrolls; };
  EXPECT_TRUE(D.Locate("kind", "x", {}));
  EXPECT_EQ(D.RecNo(), 3) << "the current row matches";
  EXPECT_EQ(Scrolls, 1);
  D.SetRecNo(4);
  EXPECT_TRUE(D.Locate("kind", "x", {}));
  EXPECT_EQ(D.RecNo(), 1) << "then the scan starts at the first row";
}

TEST_F(DatasetSearchTest, LocateNextGoesOnAfterTheCurrentRow) {
  TAsaDataset& D = Open("select * from f");
  std::vector<int32_t> Ids;
  for (bool Found = D.Locate("kind", "x", {}); Found; Found = D.LocateNext("kind", "x", {})) Ids.push_back(Id(D));
  EXPECT_EQ(Ids, (std::vector<int32_t>{1, 3, 5}));
  EXPECT_EQ(Id(D), 5) << "the last match stays current";
  D.First();
  EXPECT_TRUE(D.LocateNext("KIND", "X", {vcl::loCaseInsensitive}));
  EXPECT_EQ(Id(D), 3);
}

// Lookup answers the values of a matching row and leaves the dataset
// where it was: RecNo, the active record and the next move.
TEST_F(DatasetSearchTest, LookupLeavesThePosition) {
  TAsaDataset& D = Open("select * from f");
  D.SetRecNo(2);
  int32_t Scrolls = 0;
  D.BeforeScroll = [&](vcl::TDataSet*) { ++Scrolls; };
  EXPECT_EQ(D.Lookup("id", 5, "name").AsString(), "apricot");
  const Variant Pair = D.Lookup("name", "Cherry", "id;v");
  ASSERT_TRUE(vcl::VarIsArray(Pair));
  EXPECT_EQ(vcl::VarArrayGet(Pair, 0).AsInteger(), 3);
  EXPECT_EQ(vcl::VarArrayGet(Pair, 1).AsDouble(), 3.5);
  EXPECT_TRUE(vcl::VarIsNull(D.Lookup("id", 42, "name")));
  EXPECT_TRUE(vcl::VarIsNull(D.Lookup("name", "banana", "id"))) << "Lookup is case-sensitive";
  EXPECT_EQ(Scrolls, 0);
  EXPECT_EQ(D.RecNo(), 2);
  EXPECT_EQ(Id(D), 2);
  EXPECT_EQ(D.FieldByName("name")->AsString(), "apple");
  D.Next();
  EXPECT_EQ(Id(D), 3);
}

// Keys beyond 2^53 are compared exactly, whatever form the value takes;
// a key that is no number is the field's value error.
TEST_F(DatasetSearchTest, LargeIntegerKeysAreExact) {
  TAsaDataset& D = Open("select * from f order by big");
  const Variant Keys[] = {Variant(int64_t{9007199254740993}), Variant("9007199254740993")};
  for (const Variant& Key : Keys) {
    D.First();
    ASSERT_TRUE(D.Locate("big", Key, {}));
    EXPECT_EQ(Id(D), 2);
    EXPECT_EQ(D.Lookup("big", Key, "id").AsInteger(), 2);
  }
  EXPECT_EQ(D.Lookup("big", Variant(int64_t{-9007199254740993}), "id").AsInteger(), 3);
  EXPECT_TRUE(vcl::VarIsNull(D.Lookup("big", Variant(int64_t{9007199254740994}), "id")));
  EXPECT_EQ(D.Lookup("big", 7.0, "id").AsInteger(), 5);
  for (const Variant& Bad : {Variant("seven"), Variant(7.5)}) {
    try {
      D.Locate("big", Bad, {});
      ADD_FAILURE() << "no error for " << vcl::VarToStr(Bad);
    } catch (const vcl::EDatabaseError& E) {
      EXPECT_NE(E.Message().find("Invalid value for field 'big'"), std::string::npos) << E.Message();
    }
  }
  ASSERT_TRUE(D.FindKey({Variant(int64_t{9007199254740993})}));
  EXPECT_EQ(Id(D), 2);
}

// The index: ORDER BY columns that are fields, in order, with their own
// directions; qualified names, positions and expressions that name no
// field are left out.
TEST_F(DatasetSearchTest, TheIndexComesFromTheOrderByClause) {
  struct Case {
    std::string SQL;
    std::string Index;  // field[-] per entry, "-" descending
  } Cases[] = {
      {"select id, name from f order by name desc, id", "name- id"},
      {"select id from f order by name, id desc", "id-"},
      {"select f.id, f.name from f order by f.name, f.id desc", "name id-"},
      {"select id, name from f order by 2, id", "id"},
      {"select id, v from f order by v * 2, id asc", "v id"},
      {"select id, v from f order by -v, id", "id"},
      {"select id, name from f order by upper(name), id", "id"},
      {"select id, name from f order by name collate nocase, id", "name id"},
      {"select id, name from f", ""},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.SQL);
    TAsaDataset& D = Open(C.SQL);
    std::string Index;
    for (int32_t I = 0; I < D.IndexDefs()->Count(); ++I) {
      if (!Index.empty()) Index += " ";
      Index += D.IndexDefs()->Items(I)->FieldName() + (D.IndexDefs()->Items(I)->Descending() ? "-" : "");
      EXPECT_EQ(D.IndexDefs()->Fields(I), D.FieldByName(D.IndexDefs()->Items(I)->FieldName()));
    }
    EXPECT_EQ(Index, C.Index);
    if (C.Index.empty()) {
      try {
        D.FindKey({1});
        ADD_FAILURE() << "FindKey without an index";
      } catch (const vcl::EDatabaseError& E) {
        EXPECT_NE(E.Message().find("Missing or unsupported ORDER BY clause to build index"), std::string::npos);
      }
      EXPECT_EQ(D.PSGetDefaultOrder(), nullptr);
    }
    D.Close();
    EXPECT_EQ(D.IndexDefs()->Count(), 0) << "the index lives from open to close";
  }
}

// Where the rows are sorted by something the index cannot say (a column
// that is no field, an expression, a collation), searches scan every row.
TEST_F(DatasetSearchTest, SearchesStopEarlyOnlyWhereTheOrderIsKnown) {
  const char* Orders[] = {"kind, id desc", "-v, id", "v * -1, id", "upper(name), id", "name collate nocase, id",
                          "(select 1), id", "id desc limit 10"};
  for (const char* Order : Orders) {
    SCOPED_TRACE(Order);
    TAsaDataset& D = Open(std::string("select id, v, name from f order by ") + Order);
    const bool IdLeads = D.IndexDefs()->Count() > 0 && D.IndexDefs()->Items(0)->FieldName() == "id";
    for (int32_t Key = 1; Key <= 5; ++Key) {
      if (IdLeads) {
        EXPECT_TRUE(D.FindKey({Key})) << Key;
        EXPECT_EQ(Id(D), Key);
      }
      D.First();
      EXPECT_TRUE(D.Locate("id", Key, {})) << Key;
      EXPECT_EQ(Id(D), Key);
    }
    for (double V : {0.5, 1.5, 2.5, 3.5}) {
      D.First();
      EXPECT_TRUE(D.Locate("v", V, {})) << V;
    }
    D.Close();
  }
}

TEST_F(DatasetSearchTest, TheDefaultOrderForProvidersIsTheIndex) {
  TAsaDataset& D = Open("select id, name, kind from f order by kind, name desc, id");
  std::unique_ptr<vcl::TIndexDef> Order = D.PSGetDefaultOrder();
  ASSERT_NE(Order, nullptr);
  EXPECT_EQ(Order->Fields(), "kind;id");
  EXPECT_EQ(Order->DescFields(), "name");
}

// FindKey and FindNearest on both directions, past both ends.
TEST_F(DatasetSearchTest, FindKeyAndFindNearestFollowTheIndexDirection) {
  Run("create table k (n integer, tag varchar(5))");
  Run("insert into k values (9, 'a'), (7, 'b'), (5, 'c'), (3, 'd')");
  struct Case {
    const char* Order;
    int32_t Key;
    bool Nearest;
    bool Found;
    int32_t Expected;  // n of the current record afterwards
  } Cases[] = {
      {"desc", 5, false, true, 5}, {"desc", 6, false, false, 0}, {"desc", 5, true, true, 5},
      {"desc", 6, true, true, 5},  {"desc", 10, true, true, 9},  {"desc", 1, true, false, 3},
      {"asc", 7, false, true, 7},  {"asc", 4, true, true, 5},    {"asc", 0, true, true, 3},
      {"asc", 100, true, false, 9}, {"asc", 100, false, false, 0}, {"asc", 3, false, true, 3},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::string(C.Order) + " " + std::to_string(C.Key) + (C.Nearest ? " nearest" : ""));
    TAsaDataset& D = Open(std::string("select n, tag from k order by n ") + C.Order);
    D.SetRecNo(2);
    const int32_t Before = D.FieldByName("n")->AsInteger();
    const bool Found = C.Nearest ? D.FindNearest({C.Key}) : D.FindKey({C.Key});
    EXPECT_EQ(Found, C.Found);
    EXPECT_EQ(D.FieldByName("n")->AsInteger(), C.Expected != 0 ? C.Expected : Before);
    D.Close();
  }
}

// Index entries without a value are NULL keys: FindKey finds only a row
// whose further entries are NULL; FindNearest the first row of the value.
TEST_F(DatasetSearchTest, FewerKeyValuesThanIndexFields) {
  Run("create table m (a integer, b integer)");
  Run("insert into m values (1, 2), (1, null), (2, 5), (2, 1), (3, null)");
  TAsaDataset& D = Open("select a, b from m order by a, b");
  EXPECT_TRUE(D.FindKey({1}));
  EXPECT_TRUE(D.FieldByName("b")->IsNull());
  EXPECT_EQ(D.FieldByName("a")->AsInteger(), 1);
  EXPECT_FALSE(D.FindKey({2}));
  EXPECT_TRUE(D.FindNearest({2}));
  EXPECT_EQ(D.FieldByName("a")->AsInteger(), 2);
  EXPECT_EQ(D.FieldByName("b")->AsInteger(), 1);
  EXPECT_TRUE(D.FindKey({2, 5}));
  EXPECT_EQ(D.RecNo(), 5 - 1);
  EXPECT_TRUE(D.FindKey({3}));
  EXPECT_EQ(D.RecNo(), 5);
}

// The server sorts text by bytes ("B" before "a"), the key comparison by
// the locale: ordered searches on text must not stop early, and "nearest"
// is the server's order.
TEST_F(DatasetSearchTest, MixedCaseTextIsFoundInAnOrderedScan) {
  Run("create table t (name varchar(10))");
  Run("insert into t values ('Banana'), ('apple'), ('Cherry')");
  TAsaDataset& D = Open("select name from t order by name");
  ASSERT_EQ(D.FieldByName("name")->AsString(), "Banana");
  EXPECT_TRUE(D.FindKey({"apple"}));
  EXPECT_EQ(D.FieldByName("name")->AsString(), "apple");
  EXPECT_TRUE(D.FindKey({"Cherry"}));
  EXPECT_TRUE(D.Locate("name", "apple", {}));
  EXPECT_EQ(D.Lookup("name", "APPLE", "name").Type(), vcl::varNull);
  EXPECT_TRUE(D.Locate("name", "APPLE", {vcl::loCaseInsensitive}));
  EXPECT_EQ(D.FieldByName("name")->AsString(), "apple");
  struct {
    const char* Key;
    bool Found;
    const char* Expected;
  } Nearest[] = {{"A", true, "Banana"}, {"C", true, "Cherry"}, {"D", true, "apple"}, {"b", false, "apple"}};
  for (const auto& C : Nearest) {
    SCOPED_TRACE(C.Key);
    EXPECT_EQ(D.FindNearest({C.Key}), C.Found);
    EXPECT_EQ(D.FieldByName("name")->AsString(), C.Expected);
  }
}

// Numbers in order: the scan stops at the first row past the key.
TEST_F(DatasetSearchTest, AnOrderedNumberSearchStopsPastTheKey) {
  Run("create table big (n integer)");
  Run("insert into big with recursive r(i) as (select 1 union all select i + 1 from r where i < 2000) "
      "select i * 2 from r");
  TAsaDataset& D = Open("select n from big order by n");
  EXPECT_FALSE(D.Locate("n", 3, {}));
  EXPECT_TRUE(D.Locate("n", 4000, {}));
  EXPECT_EQ(D.RecNo(), 2000);
  EXPECT_FALSE(D.FindKey({3}));
  EXPECT_FALSE(D.Locate("n", 3, {}));
  EXPECT_LT(D.Statement()->RecNo(), 10) << "the scan did not read past the key";
}

// OnFilterRecord hides rows from every move; RecNo keeps the statement's
// numbers (with gaps); the find steps land on accepted rows.
TEST_F(DatasetSearchTest, OnFilterRecordHidesRows) {
  TAsaDataset& D = Open("select * from f");
  D.SetOnFilterRecord([](vcl::TDataSet* DS, bool& Accept) { Accept = DS->FieldByName("kind")->AsString() == "x"; });
  EXPECT_EQ(Id(D), 1) << "without Filtered nothing is hidden";
  D.Next();
  EXPECT_EQ(Id(D), 2);
  EXPECT_TRUE(D.IsSequenced());
  D.SetFiltered(true);
  EXPECT_EQ(Id(D), 1) << "filtering moves to the first record";
  EXPECT_FALSE(D.IsSequenced());
  std::vector<int32_t> Ids, RecNos;
  for (D.First(); !D.Eof(); D.Next()) Ids.push_back(Id(D)), RecNos.push_back(D.RecNo());
  EXPECT_EQ(Ids, (std::vector<int32_t>{1, 3, 5}));
  EXPECT_EQ(RecNos, (std::vector<int32_t>{1, 3, 5}));
  D.Last();
  EXPECT_EQ(Id(D), 5);
  D.Prior();
  EXPECT_EQ(Id(D), 3);
  EXPECT_TRUE(D.FindFirst());
  EXPECT_EQ(Id(D), 1);
  EXPECT_TRUE(D.FindNext());
  EXPECT_EQ(Id(D), 3);
  EXPECT_TRUE(D.FindLast());
  EXPECT_EQ(Id(D), 5);
  EXPECT_FALSE(D.FindNext());
  EXPECT_TRUE(D.FindPrior());
  EXPECT_EQ(Id(D), 3);
  EXPECT_FALSE(D.Locate("id", 2, {})) << "searches see only accepted rows";
  D.SetFiltered(false);
  EXPECT_EQ(Id(D), 1);
  EXPECT_TRUE(D.FindNext());
  EXPECT_EQ(Id(D), 2) << "unfiltered, the find step is the next record";
  D.SetOnFilterRecord(nullptr);
  D.SetFiltered(true);
  EXPECT_TRUE(D.IsSequenced()) << "Filtered without a handler does not filter";
  D.Last();
  EXPECT_EQ(D.RecNo(), 5);
}

// A handler that raises: the application hears of it and filtering goes on
// with the accept flag the handler left.
TEST_F(DatasetSearchTest, AFailingFilterHandlerDoesNotStopTheScan) {
  TAsaDataset& D = Open("select * from f");
  std::vector<std::string> Reported;
  const vcl::TExceptionEvent SavedHandler = vcl::Application->OnException;
  vcl::Application->OnException = [&](vcl::TObject*, const vcl::Exception& E) { Reported.push_back(E.Message()); };
  D.SetOnFilterRecord([](vcl::TDataSet* DS, bool& Accept) {
    Accept = DS->FieldByName("id")->AsInteger() != 2;
    if (DS->FieldByName("id")->AsInteger() == 4) throw vcl::Exception("four");
  });
  D.SetFiltered(true);
  std::vector<int32_t> Ids;
  for (D.First(); !D.Eof(); D.Next()) Ids.push_back(Id(D));
  vcl::Application->OnException = SavedHandler;
  EXPECT_EQ(Ids, (std::vector<int32_t>{1, 3, 4, 5}));
  ASSERT_FALSE(Reported.empty());
  EXPECT_EQ(Reported[0], "four");
}

}  // namespace
}  // namespace asatest
