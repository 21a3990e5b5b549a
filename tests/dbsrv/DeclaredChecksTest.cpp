// The checks that keep declared widths and integer ranges: which columns get
// one, where the statement's own text stays untouched, and that SQLite
// enforces them with the constraint names the error mapping reads.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "dbsrv/DeclaredChecks.h"
#include "dbsrv/Errors.h"

using namespace vdbsrv;

namespace {

struct TranslationRun {
  sqlite3* Db = nullptr;
  TranslationRun() { sqlite3_open(":memory:", &Db); }
  ~TranslationRun() { sqlite3_close(Db); }
  // The server's code for running Sql with the checks added (0 when it succeeds).
  int32_t Code(const std::string& Sql) {
    int rc = sqlite3_exec(Db, WithDeclaredChecks(Sql).c_str(), nullptr, nullptr, nullptr);
    return rc == SQLITE_OK ? 0 : MapSqliteError(Db, rc).code;
  }
};

TEST(DeclaredChecksTest, StatementsWithoutLimitedColumnsAreUnchanged) {
  for (const char* Sql : {"create table t (a bigint, b long varchar, c double, d numeric(10,2), e)",
                          "create table t as select 1 as a", "select 'varchar(3)'", "create index i on t (a)",
                          "alter table t rename to u", "alter table t add column b text"})
    EXPECT_EQ(Sql, WithDeclaredChecks(Sql));
}

TEST(DeclaredChecksTest, LimitedColumnsAreCheckedWhereverTheyAreDeclared) {
  TranslationRun R;
  ASSERT_EQ(0, R.Code("create table if not exists main.\"t t\" (\"a\"\"b\" varchar(3) not null default ('x'), "
                      "n int check (n <> 5), pk integer, s smallint constraint c unique, bits binary(2), t tinyint, "
                      "f char, primary key (pk), check (t <> 9))"));
  struct TCase {
    const char* Sql;
    int32_t Code;
  };
  const TCase Cases[] = {
      {"insert into \"t t\" (\"a\"\"b\") values ('abc')", 0},
      {"insert into \"t t\" (\"a\"\"b\") values ('abcd')", errRightTruncation},
      {"insert into \"t t\" (n) values (5)", errCheckConstraint},
      {"insert into \"t t\" (n) values (2147483648)", errValueOutOfRange},
      {"insert into \"t t\" (n) values (-2147483648.0)", 0},
      {"insert into \"t t\" (n) values (-2147483649.0)", errValueOutOfRange},
      {"insert into \"t t\" (n) values ('text stays text')", 0},
      {"insert into \"t t\" (s) values (-32769)", errValueOutOfRange},
      {"insert into \"t t\" (bits) values (x'0102')", 0},
      {"insert into \"t t\" (bits) values (x'010203')", errRightTruncation},
      {"insert into \"t t\" (t) values (-1)", errValueOutOfRange},
      {"insert into \"t t\" (t) values (9)", errCheckConstraint},
      {"insert into \"t t\" (f) values ('ab')", errRightTruncation},
      {"insert into \"t t\" (\"a\"\"b\") values ('äb')", 0},
      {"insert into \"t t\" (\"a\"\"b\") values ('äbc')", errRightTruncation},  // widths count bytes
      {"alter table \"t t\" add column z varchar(1) default 'y'", 0},
      {"insert into \"t t\" (z) values ('yy')", errRightTruncation},
  };
  for (const TCase& C : Cases) EXPECT_EQ(C.Code, R.Code(C.Sql)) << C.Sql;
}

}  // namespace

// Over PostgreSQL the server's own type names become PostgreSQL's, with the
// checks for what PostgreSQL has no narrow kind of; PostgreSQL's own names
// and everything outside the column types stay as written.
TEST(DeclaredChecksTest, PostgresGetsItsOwnTypeNames) {
  struct TCase {
    const char* Sql;
    const char* Expected;
  };
  const TCase Cases[] = {
      {"create table t (a double, b long binary, c long varchar, d float, e datetime)",
       "create table t (a double precision, b bytea, c text, d real, e timestamp)"},
      {"create table t (id serial primary key, n integer not null, s varchar(10), x numeric(10,2), b boolean)",
       "create table t (id serial primary key, n integer not null, s varchar(10), x numeric(10,2), b boolean)"},
      {"create table t (u unsigned int not null, k tinyint)",
       "create table t (u bigint not null CONSTRAINT \"vdb_range_u\" CHECK (\"u\" BETWEEN 0 AND 4294967295), "
       "k smallint CONSTRAINT \"vdb_range_k\" CHECK (\"k\" BETWEEN 0 AND 255))"},
      {"create table t (h binary(4))",
       "create table t (h bytea CONSTRAINT \"vdb_width_h\" CHECK (octet_length(\"h\") <= 4))"},
      {"alter table t add column f bit", "alter table t add column f smallint CONSTRAINT \"vdb_range_f\" CHECK (\"f\" BETWEEN 0 AND 1)"},
      {"select cast(1 as double)", "select cast(1 as double)"},
      {"create table t (b unsigned bigint)",
       "create table t (b numeric(20,0) CONSTRAINT \"vdb_range_b\" CHECK (\"b\" BETWEEN 0 AND 18446744073709551615))"},
  };
  for (const auto& C : Cases) EXPECT_EQ(C.Expected, WithPostgresTypes(C.Sql)) << C.Sql;
}
