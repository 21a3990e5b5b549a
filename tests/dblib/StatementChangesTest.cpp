// Changes through a cursor, the current row as stored now, long values in
// pieces and written through server variables.
#include "StatementFixture.h"

#include <algorithm>

namespace dblibtest {
namespace {

class ChangesTest : public StatementTest {
 protected:
  // An SQLDA of one named text value.
  std::unique_ptr<Da> Named(const char* name, const char* text) {
    auto da = std::make_unique<Da>(lib, 1);
    da->Entry(0, DT_STRING, 64).Fill();
    std::memcpy((*da)[0].sqlname.data, name, std::strlen(name));
    (*da)[0].sqlname.length = static_cast<int16_t>(std::strlen(name));
    std::strcpy(static_cast<char*>((*da)[0].sqldata), text);
    return da;
  }
  // Row (n, s) of the cursor fetched with kind and offset.
  std::pair<int32_t, std::string> Row(Client& c, const char* cursor, int32_t kind, int32_t offset, int32_t* rc = nullptr) {
    Da da(lib, 2);
    da.Entry(0, DT_INT, 4).Entry(1, DT_STRING, 41).Fill();
    int32_t code = esql.fetch(&c, cursor, kind, offset, da.get(), nullptr, 0);
    if (rc) *rc = code;
    if (code != 0) return {-1, ""};
    return {*static_cast<int32_t*>(da[0].sqldata), da.Text(1)};
  }
  // The rows the cursor delivers from where it stands on, as "n:s ".
  std::string Rest(const char* cursor) {
    std::string seen;
    for (int32_t rc = 0;;) {
      auto r = Row(*client, cursor, FETCH_RELATIVE, 1, &rc);
      if (rc != 0) break;
      seen += std::to_string(r.first) + ":" + r.second + " ";
    }
    return seen;
  }
  // Rows from..to of table k as inserted, row changed with text.
  static std::string Rows(int from, int to, int changed = 0, const char* text = "") {
    std::string seen;
    for (int n = from; n <= to; ++n)
      seen += std::to_string(n) + ":" + (n == changed ? std::string(text) : "row " + std::to_string(n)) + " ";
    return seen;
  }
  std::string ValueOf(Client& c, const std::string& sql) {
    int16_t s = Prepare(sql, c);
    Da out(lib, 1);
    out.Entry(0, DT_STRING, 200).Fill();
    int32_t rc = esql.execute_into(&c, nullptr, "VDB", &s, nullptr, out.get());
    esql.dropstmt(&c, nullptr, "VDB", &s);
    return rc == 0 ? out.Text(0) : "code " + std::to_string(rc);
  }
};

TEST_P(ChangesTest, PositionedUpdateAndDeleteAreSeenByASecondConnection) {
  NumberedRows(5);
  auto other = Connect();
  int16_t s = Prepare("select n, s from t order by n");
  ASSERT_EQ(0, OpenCursor("c", s, CUR_UPDATE));
  EXPECT_EQ(2, Row(*client, "c", FETCH_ABSOLUTE, 2).first);
  ASSERT_EQ(0, esql.update(&*client, "c", Named("s", "changed")->get())) << client->Message();
  EXPECT_EQ(1, SQLCOUNT(client->ca));
  EXPECT_EQ((std::pair<int32_t, std::string>(2, "changed")), Row(*client, "c", FETCH_RELATIVE, 0));
  EXPECT_EQ(4, Row(*client, "c", FETCH_ABSOLUTE, 4).first);
  ASSERT_EQ(0, esql.del(&*client, "c", nullptr, nullptr));
  EXPECT_EQ(1, SQLCOUNT(client->ca));
  ASSERT_EQ(0, lib.dbpp_commit(&*client, 0));
  EXPECT_EQ("changed", ValueOf(*other, "select s from t where n = 2"));
  EXPECT_EQ("4", ValueOf(*other, "select count(*) from t"));
  EXPECT_EQ("row 3", ValueOf(*other, "select s from t where n = 3")) << "only the current row changed";
}

// The row a cursor stands on is found by a key that stays with it: changed
// by another connection it is still the row a positioned change reaches;
// deleted by one, a positioned change reaches no row and its count says so.
TEST_P(ChangesTest, PositionedChangesFindTheRowAnotherConnectionChanged) {
  NumberedRows(10);
  auto other = Connect();
  // (A forward-only cursor of the embedded engine cannot write past another
  // connection's commit while it stands in its result: -210.)
  int16_t s = Prepare("select n, s from t order by n");
  ASSERT_EQ(0, OpenCursor("c", s, CUR_UPDATE));
  EXPECT_EQ(2, Row(*client, "c", FETCH_RELATIVE, 2).first);
  ASSERT_EQ(0, other->Exec("update t set s = 'theirs' where n = 2; commit")) << other->Message();
  ASSERT_EQ(0, esql.update(&*client, "c", Named("s", "mine")->get())) << client->Message();
  EXPECT_EQ(1, SQLCOUNT(client->ca));
  EXPECT_EQ("mine", Row(*client, "c", FETCH_RELATIVE, 0).second);
  ASSERT_EQ(0, lib.dbpp_commit(&*client, 0));
  EXPECT_EQ(3, Row(*client, "c", FETCH_RELATIVE, 1).first);
  ASSERT_EQ(0, other->Exec("delete from t where n = 3; commit")) << other->Message();
  EXPECT_EQ(0, esql.update(&*client, "c", Named("s", "gone")->get())) << client->Message();
  EXPECT_EQ(0, SQLCOUNT(client->ca)) << "no row to change";
  EXPECT_EQ(0, esql.del(&*client, "c", nullptr, nullptr)) << client->Message();
  EXPECT_EQ(0, SQLCOUNT(client->ca)) << "no row to delete";
  EXPECT_EQ(4, Row(*client, "c", FETCH_RELATIVE, 1).first) << "the cursor goes on";
  ASSERT_EQ(0, esql.del(&*client, "c", nullptr, nullptr)) << client->Message();
  EXPECT_EQ(1, SQLCOUNT(client->ca));
  ASSERT_EQ(0, lib.dbpp_commit(&*client, 0));
  ASSERT_EQ(0, esql.close(&*client, "c"));
  EXPECT_EQ("mine", ValueOf(*other, "select s from t where n = 2"));
  EXPECT_EQ("8", ValueOf(*other, "select count(*) from t"));
  EXPECT_EQ("0", ValueOf(*other, "select count(*) from t where s = 'gone'"));
}

// A table keyed by several columns: positioned changes and the current row
// read again find the row by every key column, whether or not the cursor
// selects them, also after another connection changed the row and after
// the cursor changed a key column.
TEST_P(ChangesTest, PositionedChangesFindTheRowByEveryKeyColumn) {
  struct Case {
    const char* table;
    const char* select;
    int columns;
  } cases[] = {
      {"create table k(a int not null, b varchar(10) not null, s varchar(40), d date, primary key (a, b))",
       "select s, a, b from k order by a, b", 3},
      {"create table k(a int not null, b varchar(10) not null, s varchar(40), d date, primary key (b, a))",
       "select s from k order by a, b", 1},
      {"create table k(s varchar(40), b varchar(10) not null, d date not null, a int not null, "
       "primary key (d, a, b))",
       "select s, b from k order by a, b", 2},
  };
  auto other = Connect();
  // Column 0 (s) of the row fetched with kind and offset; "rc N" when none.
  auto text = [&](int columns, int32_t kind, int32_t offset) {
    Da da(lib, columns);
    for (int c = 0; c < columns; ++c) da.Entry(c, DT_STRING, 41);
    da.Fill();
    int32_t rc = esql.fetch(&*client, "c", kind, offset, da.get(), nullptr, 0);
    return rc == 0 ? da.Text(0) : "rc " + std::to_string(rc);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    Exec(c.table);
    Exec("insert into k (a, b, s, d) values (1, 'x', 'row 1', '2024-01-01'), (2, 'x', 'row 2', '2024-01-01'), "
         "(2, 'y', 'row 3', '2024-01-01'), (3, 'x', 'row 4', '2024-01-02')");
    Exec("commit");
    int16_t st = Prepare(c.select);
    ASSERT_EQ(0, OpenCursor("c", st, CUR_UPDATE)) << client->Message();
    EXPECT_EQ("row 2", text(c.columns, FETCH_ABSOLUTE, 2));
    ASSERT_EQ(0, other->Exec("update k set s = 'theirs' where s = 'row 2'; commit")) << other->Message();
    EXPECT_EQ("theirs", text(c.columns, FETCH_RELATIVE, 0));
    ASSERT_EQ(0, esql.update(&*client, "c", Named("s", "mine")->get())) << client->Message();
    EXPECT_EQ(1, SQLCOUNT(client->ca));
    EXPECT_EQ("mine", text(c.columns, FETCH_RELATIVE, 0));
    EXPECT_EQ("row 3", text(c.columns, FETCH_RELATIVE, 1));
    ASSERT_EQ(0, esql.del(&*client, "c", nullptr, nullptr)) << client->Message();
    EXPECT_EQ(1, SQLCOUNT(client->ca));
    EXPECT_EQ("row 4", text(c.columns, FETCH_RELATIVE, 1));
    if (c.columns > 1) {
      // A key column changed through the cursor: the row is found by its new key.
      ASSERT_EQ(0, esql.update(&*client, "c", Named("b", "z")->get())) << client->Message();
      EXPECT_EQ(1, SQLCOUNT(client->ca));
      EXPECT_EQ("row 4", text(c.columns, FETCH_RELATIVE, 0));
      ASSERT_EQ(0, esql.update(&*client, "c", Named("s", "last")->get())) << client->Message();
      EXPECT_EQ(1, SQLCOUNT(client->ca));
    }
    ASSERT_EQ(0, lib.dbpp_commit(&*client, 0));
    ASSERT_EQ(0, esql.close(&*client, "c"));
    EXPECT_EQ("3", ValueOf(*other, "select count(*) from k"));
    EXPECT_EQ("mine", ValueOf(*other, "select s from k where a = 2 and b = 'x'"));
    EXPECT_EQ("row 1", ValueOf(*other, "select s from k where a = 1")) << "only the current row changed";
    EXPECT_EQ(c.columns > 1 ? "last" : "row 4", ValueOf(*other, "select s from k where a = 3"));
    EXPECT_EQ("0", ValueOf(*other, "select count(*) from k where s = 'row 3'"));
    Exec("drop table k");
    Exec("commit");
  }
}

TEST_P(ChangesTest, CurrentRowFetchedAgainShowsAnotherConnectionsChange) {
  NumberedRows(30);
  auto other = Connect();
  struct Case {
    const char* what;
    uint32_t flags;
  } cases[] = {{"for update", CUR_UPDATE}, {"read-only, dynamic scroll", CUR_READONLY}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int16_t s = Prepare("select n, s from t order by n");
    ASSERT_EQ(0, OpenCursor("c", s, c.flags));
    EXPECT_EQ("row 3", Row(*client, "c", FETCH_ABSOLUTE, 3).second);
    ASSERT_EQ(0, other->Exec(std::string("update t set s = '") + c.what + "' where n = 3"));
    ASSERT_EQ(0, other->Exec("commit"));
    EXPECT_EQ(c.what, Row(*client, "c", FETCH_RELATIVE, 0).second);
    EXPECT_EQ(4, Row(*client, "c", FETCH_RELATIVE, 1).first) << "the cursor goes on from there";
    ASSERT_EQ(0, other->Exec("delete from t where n = 4; commit"));
    int32_t rc = 0;
    Row(*client, "c", FETCH_RELATIVE, 0, &rc);
    EXPECT_EQ(SQLE_NOTFOUND, rc) << "a deleted row is gone";
    ASSERT_EQ(0, other->Exec("insert into t values (4, 'row 4'); update t set s = 'row 3' where n = 3; commit"));
    ASSERT_EQ(0, esql.close(&*client, "c"));
  }
  // An insensitive cursor keeps the values of its open.
  int16_t s = Prepare("select n, s from t order by n");
  ASSERT_EQ(0, OpenCursor("i", s, CUR_READONLY | CUR_INSENSITIVE));
  EXPECT_EQ(30, SQLCOUNT(client->ca));
  EXPECT_EQ(1, Row(*client, "i", FETCH_ABSOLUTE, 1).first);
  ASSERT_EQ(0, other->Exec("update t set s = 'later' where n = 1; commit"));
  EXPECT_EQ("row 1", Row(*client, "i", FETCH_RELATIVE, 0).second);
}

// The current row read again while the cursor has not read its whole result:
// as stored now, whether or not anything was committed since the cursor's
// read began, and also when another cursor of the connection began it.
TEST_P(ChangesTest, CurrentRowFetchedAgainBeforeTheResultIsReadWhole) {
  NumberedRows(30);
  auto other = Connect();
  int16_t s = Prepare("select n, s from t order by n");
  ASSERT_EQ(0, OpenCursor("c", s, CUR_UPDATE));
  EXPECT_EQ("row 3", Row(*client, "c", FETCH_ABSOLUTE, 3).second);
  EXPECT_EQ("row 3", Row(*client, "c", FETCH_RELATIVE, 0).second) << "nothing changed";
  EXPECT_EQ("row 4", Row(*client, "c", FETCH_RELATIVE, 1).second);
  ASSERT_EQ(0, other->Exec("update t set s = 'later' where n in (4, 20); commit"));
  EXPECT_EQ("later", Row(*client, "c", FETCH_RELATIVE, 0).second);
  EXPECT_EQ("row 20", Row(*client, "c", FETCH_ABSOLUTE, 20).second) << "a row moved to as the cursor read it";
  EXPECT_EQ("later", Row(*client, "c", FETCH_RELATIVE, 0).second);
  EXPECT_EQ("row 21", Row(*client, "c", FETCH_RELATIVE, 1).second);
  ASSERT_EQ(0, esql.close(&*client, "c"));

  // A cursor of the same connection that stands in its result holds the
  // snapshot the next cursor's reads share until both let it go.
  int16_t a = Prepare("select n, s from t order by n");
  ASSERT_EQ(0, OpenCursor("a", a, CUR_READONLY));
  EXPECT_EQ(1, Row(*client, "a", FETCH_ABSOLUTE, 1).first);
  ASSERT_EQ(0, other->Exec("update t set s = 'older' where n = 5; commit"));
  ASSERT_EQ(0, OpenCursor("c", s, CUR_UPDATE));
  EXPECT_EQ("row 5", Row(*client, "c", FETCH_ABSOLUTE, 5).second) << "the first cursor's snapshot";
  ASSERT_EQ(0, esql.close(&*client, "a"));
  EXPECT_EQ("older", Row(*client, "c", FETCH_RELATIVE, 0).second);
  ASSERT_EQ(0, esql.close(&*client, "c"));
}

// A positioned update before the cursor has read its whole result: the rows
// still to come are those of the cursor's read, each once, whatever the
// change (a new key, a new place in an index's order, a trigger's changes to
// other rows, another connection's commit).
TEST_P(ChangesTest, RowsStillToComeAfterAPositionedUpdateAreThoseOfTheRead) {
  Exec("create table k(n integer primary key, s varchar(40))");
  Exec("with recursive r(i) as (select 1 union all select i + 1 from r where i < 30) "
       "insert into k select i, 'row ' || i from r");
  Exec("create index ks on k(s)");
  Exec("commit");
  auto other = Connect();
  auto rest = [&](const char* cursor) { return Rest(cursor); };
  auto rows = [](int from, int to, int changed = 0, const char* text = "") { return Rows(from, to, changed, text); };
  const struct {
    const char* what;
    const char* select;
    const char* column;
    const char* value;
  } cases[] = {
      {"a plain column, rowid order", "select n, s from k order by n", "s", "changed"},
      {"a plain column, no order", "select n, s from k", "s", "changed"},
      {"the key", "select n, s from k order by n", "n", "100"},
      {"the column of the index the rows come in", "select n, s from k order by s", "s", "zzz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int16_t st = Prepare(c.select);
    ASSERT_EQ(0, OpenCursor("c", st, CUR_UPDATE));
    EXPECT_EQ(1, Row(*client, "c", FETCH_ABSOLUTE, 1).first);
    ASSERT_EQ(0, esql.update(&*client, "c", Named(c.column, c.value)->get())) << client->Message();
    std::string seen = rest("c");
    EXPECT_EQ(29, std::count(seen.begin(), seen.end(), ':')) << seen;
    EXPECT_EQ(std::string::npos, seen.find(std::string(":") + c.value)) << "the changed row came again: " << seen;
    ASSERT_EQ(0, esql.close(&*client, "c"));
    ASSERT_EQ(0, lib.dbpp_rollback(&*client, 0));
  }

  // A trigger's change to a later row, another connection's commit: the
  // cursor shows the later row as it read it.
  SKIP_ON_POSTGRESQL("SQLite SQL");
  Exec("create trigger kt after update of s on k for each row when new.n = 2 begin "
       "update k set s = 'by trigger' where n = 20; end");
  Exec("commit");
  int16_t st = Prepare("select n, s from k order by n");
  ASSERT_EQ(0, OpenCursor("c", st, CUR_UPDATE));
  EXPECT_EQ(2, Row(*client, "c", FETCH_ABSOLUTE, 2).first);
  ASSERT_EQ(0, esql.update(&*client, "c", Named("s", "changed")->get())) << client->Message();
  EXPECT_EQ(rows(3, 30), rest("c"));
  EXPECT_EQ("row 20", Row(*client, "c", FETCH_ABSOLUTE, 20).second);
  EXPECT_EQ("by trigger", Row(*client, "c", FETCH_RELATIVE, 0).second) << "the row as stored now";
  ASSERT_EQ(0, esql.close(&*client, "c"));
  ASSERT_EQ(0, lib.dbpp_commit(&*client, 0));
  Exec("drop trigger kt");
  Exec("commit");

  ASSERT_EQ(0, OpenCursor("c", st, CUR_UPDATE));
  EXPECT_EQ(3, Row(*client, "c", FETCH_ABSOLUTE, 3).first);
  ASSERT_EQ(0, other->Exec("update k set s = 'other' where n = 25; commit")) << other->Message();
  ASSERT_EQ(0, esql.update(&*client, "c", Named("s", "mine")->get())) << client->Message();
  EXPECT_EQ(rows(4, 30, 20, "by trigger"), rest("c"));
  EXPECT_EQ("row 25", Row(*client, "c", FETCH_ABSOLUTE, 25).second);
  EXPECT_EQ("other", Row(*client, "c", FETCH_RELATIVE, 0).second) << "the row as stored now";
  ASSERT_EQ(0, esql.close(&*client, "c"));
  ASSERT_EQ(0, lib.dbpp_commit(&*client, 0));
  EXPECT_EQ("mine", ValueOf(*other, "select s from k where n = 3"));
}

// The same cursor opened again after a trigger or an index was made: its
// positioned update judges the table and the plan as they are now.
TEST_P(ChangesTest, APositionedUpdateFollowsTheSchemaFromOneOpenToTheNext) {
  SKIP_ON_POSTGRESQL("SQLite SQL");
  Exec("create table k(n integer primary key, s varchar(40))");
  Exec("with recursive r(i) as (select 1 union all select i + 1 from r where i < 30) "
       "insert into k select i, 'row ' || i from r");
  Exec("commit");
  int16_t byKey = Prepare("select n, s from k order by n");
  int16_t byText = Prepare("select n, s from k order by s");
  // Each statement has a cursor of its own, declared again at each open.
  const auto updateAt = [&](int16_t st, int32_t at, const char* value) {
    const char* cursor = st == byKey ? "k" : "t";
    EXPECT_EQ(0, OpenCursor(cursor, st, CUR_UPDATE));
    Row(*client, cursor, FETCH_ABSOLUTE, at);
    EXPECT_EQ(0, esql.update(&*client, cursor, Named("s", value)->get())) << client->Message();
    std::string seen = Rest(cursor);
    EXPECT_EQ(0, esql.close(&*client, cursor));
    EXPECT_EQ(0, lib.dbpp_rollback(&*client, 0));
    return seen;
  };
  // Before: no trigger, the text order sorted apart.
  EXPECT_EQ(Rows(3, 30), updateAt(byKey, 2, "changed"));
  std::string seen = updateAt(byText, 1, "zzz");
  EXPECT_EQ(29, std::count(seen.begin(), seen.end(), ':')) << seen;

  Exec("create trigger kt after update of s on k for each row when new.n = 2 begin "
       "update k set s = 'by trigger' where n = 20; end");
  Exec("create index ks on k(s)");
  Exec("commit");
  EXPECT_EQ(Rows(3, 30), updateAt(byKey, 2, "changed")) << "the trigger's change to a later row";
  seen = updateAt(byText, 1, "zzz");
  EXPECT_EQ(29, std::count(seen.begin(), seen.end(), ':')) << seen;
  EXPECT_EQ(std::string::npos, seen.find(":zzz")) << "the changed row came again in the index's order: " << seen;
}

TEST_P(ChangesTest, LockTakesTheWriteLock) {
  SKIP_ON_POSTGRESQL("embedded-only: the whole database locked");
  NumberedRows(3);
  auto other = Connect();
  ASSERT_EQ(0, other->Exec("set temporary option blocking = 'OFF'"));
  int16_t s = Prepare("select n, s from t");
  ASSERT_EQ(0, OpenCursor("c", s, CUR_UPDATE));
  ASSERT_EQ(1, Row(*client, "c", FETCH_ABSOLUTE, 1).first);
  ASSERT_EQ(0, esql.fetch(&*client, "c", FETCH_RELATIVE, 0, nullptr, nullptr, FETCH_LOCK));
  EXPECT_GT(0, other->Exec("update t set s = 'other' where n = 2")) << "the locked table refuses other writers";
  ASSERT_EQ(0, lib.dbpp_commit(&*client, 0));
  EXPECT_EQ(0, other->Exec("update t set s = 'other' where n = 2")) << other->Message();
}

TEST_P(ChangesTest, PutIntoReturnsTheStoredRow) {
  // The key is generated: by the rowid's alias on the embedded engine, by a sequence on PostgreSQL.
  Exec(std::string("create table p(id ") + (OnPostgres() ? "serial" : "integer") +
       " primary key, s varchar(20) default 'dflt', n int)");
  int16_t s = Prepare("select id, s, n from p");
  ASSERT_EQ(0, OpenCursor("c", s, CUR_UPDATE));
  Da values(lib, 1, false);  // only n: the other columns take their defaults
  values.Entry(0, DT_INT, 4).Fill();
  std::memcpy(values[0].sqlname.data, "n", 1);
  values[0].sqlname.length = 1;
  *static_cast<int32_t*>(values[0].sqldata) = 5;
  Da row(lib, 3);
  row.Entry(0, DT_INT, 4).Entry(1, DT_STRING, 21).Entry(2, DT_INT, 4).Fill();
  ASSERT_EQ(0, esql.put_into(&*client, "c", values.get(), row.get())) << client->Message();
  EXPECT_EQ(1, SQLCOUNT(client->ca));
  EXPECT_EQ(1, *static_cast<int32_t*>(row[0].sqldata)) << "the generated key";
  EXPECT_EQ("dflt", row.Text(1)) << "the default";
  EXPECT_EQ(5, *static_cast<int32_t*>(row[2].sqldata));
  ASSERT_EQ(0, lib.dbpp_commit(&*client, 0));
  EXPECT_EQ("1|dflt|5", Beside("select * from p"));
}

TEST_P(ChangesTest, CursorsThatCannotChangeRefuse) {
  NumberedRows(3);
  Exec("create table u(n int, x int)");
  struct Case {
    const char* sql;
    uint32_t flags;
    int32_t fetchTo;  // absolute row to stand on first, 0 for none
    const char* column;
    int32_t code;
  } cases[] = {
      {"select n, s from t", CUR_READONLY, 1, "s", -633},
      {"select t.n, s from t join u on t.n = u.n", CUR_UPDATE, 0, "s", -192},
      {"select count(*) as k from t", CUR_UPDATE, 1, "k", -192},
      {"select n, s || '!' as e from t", CUR_UPDATE, 1, "e", -190},
      {"select n, s from t", CUR_UPDATE, 1, "nosuch", -143},
      {"select n, s from t", CUR_UPDATE, 0, "s", -197},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    int16_t s = Prepare(c.sql);
    ASSERT_EQ(0, OpenCursor("c", s, c.flags)) << client->Message();
    if (c.fetchTo) {
      ASSERT_EQ(0, esql.fetch(&*client, "c", FETCH_ABSOLUTE, c.fetchTo, nullptr, nullptr, 0));
    }
    EXPECT_EQ(c.code, esql.update(&*client, "c", Named(c.column, "v")->get()));
    if (c.code != -143 && c.code != -190) {
      EXPECT_EQ(c.code, esql.del(&*client, "c", nullptr, nullptr));
    }
    ASSERT_EQ(0, esql.close(&*client, "c"));
  }
  EXPECT_EQ("row 1", ValueOf(*client, "select s from t where n = 1"));
}

TEST_P(ChangesTest, LongValuesReadInPiecesAndWrittenThroughAServerVariable) {
  Exec("create table b(id int, data long binary, memo long varchar)");
  std::string value(100000, '\0');
  for (size_t i = 0; i < value.size(); ++i) value[i] = static_cast<char>(i * 7 + i / 251);
  std::string text(100000, 'm');
  text[99999] = 'z';

  // Written in pieces of 32765 bytes through a connection variable.
  Exec("create variable blobparam1 long binary");
  Exec("set blobparam1 = ''");
  int16_t append = Prepare("set blobparam1 = blobparam1 || :blob_host");
  Da piece(lib, 1);
  piece.Entry(0, DT_BINARY, 32767).Fill();
  for (size_t sent = 0; sent < value.size();) {
    uint16_t n = static_cast<uint16_t>(std::min<size_t>(32765, value.size() - sent));
    std::memcpy(piece[0].sqldata, &n, 2);
    std::memcpy(static_cast<char*>(piece[0].sqldata) + 2, value.data() + sent, n);
    ASSERT_EQ(0, esql.execute_into(&*client, nullptr, "VDB", &append, piece.get(), nullptr)) << client->Message();
    sent += n;
  }
  int16_t ins = Prepare("insert into b values (1, ?, '" + text + "')");
  Da var(lib, 1);
  var.Entry(0, DT_VARIABLE, 30).Fill();
  std::strcpy(static_cast<char*>(var[0].sqldata), "blobparam1");
  ASSERT_EQ(0, esql.execute_into(&*client, nullptr, "VDB", &ins, var.get(), nullptr)) << client->Message();
  Exec("drop variable blobparam1");
  Exec("insert into b values (2, null, null)");

  int16_t sel = Prepare("select id, data, memo from b order by id");
  ASSERT_EQ(0, OpenCursor("c", sel));
  Da row(lib, 3);
  row.Entry(0, DT_INT, 4).Entry(1, DT_STRING, 104).Entry(2, DT_STRING, 104).Fill();
  EXPECT_EQ(SQLE_TRUNCATED, esql.fetch(&*client, "c", FETCH_RELATIVE, 1, row.get(), nullptr, 0));
  EXPECT_GE(row.Ind(1), 1) << "the prefix in the fetch buffer is marked truncated";

  struct Column {
    uint32_t number;
    const std::string* expect;
  } columns[] = {{2, &value}, {3, &text}};
  for (const auto& col : columns) {
    SCOPED_TRACE(col.number);
    std::string got;
    int calls = 0;
    int32_t rc;
    do {
      rc = esql.get_data(&*client, "c", col.number, static_cast<uint32_t>(got.size()), piece.get(), 0);
      ASSERT_GE(rc, 0) << client->Message();
      uint16_t n;
      std::memcpy(&n, piece[0].sqldata, 2);
      got.append(static_cast<char*>(piece[0].sqldata) + 2, n);
      ++calls;
    } while (rc == SQLE_TRUNCATED);
    EXPECT_EQ(4, calls);
    EXPECT_TRUE(got == *col.expect);
  }
  ASSERT_EQ(0, esql.fetch(&*client, "c", FETCH_RELATIVE, 1, row.get(), nullptr, 0));
  EXPECT_EQ(-1, row.Ind(1)) << "a NULL long value is not truncated";
  ASSERT_EQ(0, esql.get_data(&*client, "c", 2, 0, piece.get(), 0));
  EXPECT_EQ(-1, piece.Ind(0));
  EXPECT_EQ(SQLE_INVALID_PARAMETER, esql.get_data(&*client, "c", 4, 0, piece.get(), 0));
  EXPECT_EQ(SQLE_INVALID_PARAMETER, esql.get_data(&*client, "c", 0, 0, piece.get(), 0));
}

TEST_P(ChangesTest, ExplainAndImmediateExecution) {
  NumberedRows(3);
  EXPECT_EQ(0, client->Exec("update t set s = 'x' where n >= 2"));
  EXPECT_EQ(2, SQLCOUNT(client->ca));
  SKIP_ON_POSTGRESQL("embedded-only: query plan");
  int16_t s = Prepare("select s from t where n = 2");
  ASSERT_EQ(0, OpenCursor("c", s));
  Da plan(lib, 1);
  plan.Entry(0, DT_STRING, 300).Fill();
  ASSERT_EQ(0, esql.explain(&*client, "c", nullptr, plan.get()));
  EXPECT_NE(std::string::npos, plan.Text(0).find("t")) << plan.Text(0);
  ASSERT_EQ(0, esql.close(&*client, "c"));
  EXPECT_EQ(-180, esql.explain(&*client, "c", nullptr, plan.get()));
}

INSTANTIATE_BACKENDS(ChangesTest);

}  // namespace
}  // namespace dblibtest
