// Queries that find rows by the primary key, and statements in a
// transaction one of which fails: a network server runs such a lookup in one
// execution instead of through a cursor of its own, and a statement's
// savepoint in the same round trip as the statement.
#include "StatementFixture.h"

#include <cstring>

namespace dblibtest {
namespace {

class KeyLookupTest : public StatementTest {
 protected:
  void SetUp() override {
    StatementTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    Exec("create table k(id int not null primary key, \"Name\" varchar(20), n int)");
    Exec("insert into k values (1, 'a', 10)");
    Exec("insert into k values (2, 'b', 10)");
    Exec("insert into k values (3, 'c', 20)");
    Exec("commit");
  }
  // The count a cursor over sql reports at its open (row_counts ON).
  int32_t CountAtOpen(const std::string& sql) {
    int16_t s = Prepare(sql);
    int32_t rc = OpenCursor("counted", s);
    const int32_t count = rc < 0 ? rc : SQLCOUNT(client->ca);
    esql.close(&*client, "counted");
    esql.dropstmt(&*client, nullptr, "VDB", &s);
    return count;
  }
};

// Whether the key alone decides the rows or other conditions add some, every
// row comes and the exact count at the open agrees with them.
TEST_P(KeyLookupTest, QueriesByTheKeyDeliverAndCountTheirRows) {
  ASSERT_EQ(0, client->Exec("set temporary option row_counts = 'ON'")) << client->Message();
  struct Case {
    const char* sql;
    const char* rows;
    int32_t count;
  };
  const Case cases[] = {
      {"select id, \"Name\" from k where id = 2", "2|b", 1},
      {"select id from k where id = 9", "", 0},
      {"select k.id from k where 3 = k.id and n > 0", "3", 1},
      {"select x.id, n from k as x where x.id = 1 and n = 99", "", 0},
      {"select id from k where id = 1 or id = 3 order by id", "1\n3", 2},
      {"select id from k where n = 10 order by id", "1\n2", 2},
      {"select id from k where id = 1 union all select id from k where id = 2", "1\n2", 2},
      {"select x.id from k x, k y where x.id = 1", "1\n1\n1", 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.rows, Query(c.sql)) << c.sql;
    EXPECT_EQ(c.count, CountAtOpen(c.sql)) << c.sql;
  }
}

// One prepared lookup opened again and again with another key finds each
// key's row (or none), and a positioned update through it changes that row.
TEST_P(KeyLookupTest, AReopenedLookupFindsEachKeysRowAndUpdatesIt) {
  int16_t s = Prepare("select id, \"Name\", n from k where id = ?");
  Da key(lib, 1);
  key.Entry(0, DT_INT, 4).Fill();
  Da row(lib, 3);
  row.Entry(0, DT_INT, 4).Entry(1, DT_STRING, 21).Entry(2, DT_INT, 4).Fill();
  for (int32_t id : {2, 9, 3, 1}) {
    *static_cast<int32_t*>(key[0].sqldata) = id;
    ASSERT_EQ(0, OpenCursor("one", s, CUR_UPDATE, key.get())) << client->Message();
    const int32_t rc = esql.fetch(&*client, "one", FETCH_RELATIVE, 1, row.get(), nullptr, 0);
    if (id == 9) {
      EXPECT_EQ(SQLE_NOTFOUND, rc);
    } else {
      ASSERT_EQ(0, rc) << client->Message();
      EXPECT_EQ(id, *static_cast<int32_t*>(row[0].sqldata));
      EXPECT_EQ(std::string(1, static_cast<char>('a' + id - 1)), row.Text(1));
      if (id == 3) {
        Da value(lib, 1);
        value.Entry(0, DT_INT, 4).Fill();
        std::memcpy(value[0].sqlname.data, "n", 1);
        value[0].sqlname.length = 1;
        *static_cast<int32_t*>(value[0].sqldata) = 99;
        ASSERT_EQ(0, esql.update(&*client, "one", value.get())) << client->Message();
        EXPECT_EQ(1, SQLCOUNT(client->ca));
      }
    }
    EXPECT_EQ(SQLE_NOTFOUND, esql.fetch(&*client, "one", FETCH_RELATIVE, 1, row.get(), nullptr, 0));
    esql.close(&*client, "one");
  }
  esql.dropstmt(&*client, nullptr, "VDB", &s);
  Exec("commit");
  EXPECT_EQ("1|a|10\n2|b|10\n3|c|99", Beside("select id, \"Name\", n from k order by id"));
}

// Inside a transaction a statement that fails is undone alone: the changes
// before and after it stay, and the transaction commits them.
TEST_P(KeyLookupTest, AFailingStatementInATransactionIsUndoneAlone) {
  ASSERT_EQ(0, client->Exec("insert into k values (4, 'd', 30)")) << client->Message();
  EXPECT_GT(0, client->Exec("insert into k values (4, 'again', 30)")) << "the key is taken";
  EXPECT_GT(0, client->Exec("update k set id = 2 where id = 1")) << "so is this one";
  ASSERT_EQ(0, client->Exec("insert into k values (5, 'e', 30)")) << client->Message();
  EXPECT_EQ("d", Query("select \"Name\" from k where id = 4"));
  EXPECT_EQ("10", Query("select n from k where id = 1"));
  Exec("commit");
  EXPECT_EQ("4|d\n5|e", Beside("select id, \"Name\" from k where id > 3 order by id"));
}

INSTANTIATE_BACKENDS(KeyLookupTest);

}  // namespace
}  // namespace dblibtest
