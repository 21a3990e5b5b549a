// TAsaSQL opening cursors and fetching in blocks: block sizes by cursor
// kind, the shrink after a small first block, end of the result, trimming,
// isolation flags and the events of open and close.
#include "AsaSqlFixture.h"
#include "rtl/FormFiles.h"

namespace asatest {
namespace {

// Every test in this fixture starts from table t with ids 1 to 60, name 'name N' for each, and
// note left null.
class AsaFetchTest : public AsaSqlTest {
 protected:
  void SetUp() override {
    AsaSqlTest::SetUp();
    // When the base setup skipped or failed, the table is not created, so nothing is inserted into
    // a missing session.
    if (IsSkipped() || HasFatalFailure()) return;
    Run("create table t (id int primary key, name varchar(20), note long varchar)");
    std::string Insert = "insert into t (id, name) values (1, 'name 1')";
    // All 60 rows go in as one multi-row insert, built as a single statement.
    for (int I = 2; I <= 60; ++I) Insert += ", (" + std::to_string(I) + ", 'name " + std::to_string(I) + "')";
    Run(Insert);
  }
};
INSTANTIATE_BACKENDS(AsaFetchTest);

// A read-only cursor without long columns fetches 25 rows per block, while RecordCount still
// reports all 60. RecNo is 0-based, so row N has RecNo N - 1. After the end it stays at 60, one
// past the last row, the buffer is empty and the fields read as null.
TEST_P(AsaFetchTest, ReadOnlyCursorFetchesBlocksOf25AndWalksThemWithoutGaps) {
  auto& Q = NewSQL();
  ASSERT_TRUE(Q.OpenRead("select id, name from t order by id", {}));
  EXPECT_EQ(25, Q.FetchCount());
  EXPECT_EQ(25, Q.AllocCount());
  EXPECT_EQ(25, Q.BufferCount());
  EXPECT_EQ(60, Q.RecordCount());
  int Rows = 1;
  EXPECT_EQ(0, Q.RecNo());
  EXPECT_EQ(1, Q.GetFieldValue("id").AsInteger());
  while (Q.Next()) {
    ++Rows;
    EXPECT_EQ(Rows - 1, Q.RecNo());
    EXPECT_EQ(Rows, Q.GetFieldValue(0).AsInteger());
    EXPECT_EQ("name " + std::to_string(Rows), Q.GetFieldValue(1).AsString());
  }
  EXPECT_EQ(60, Rows);
  EXPECT_TRUE(Q.Eof());
  EXPECT_FALSE(Q.Bof());
  EXPECT_EQ(0, Q.BufferCount());
  EXPECT_TRUE(Q.IsFieldNull(0));
  // Running on past the end stays there.
  EXPECT_FALSE(Q.Next());
  EXPECT_EQ(60, Q.RecNo());
}

// The block is 25 only for a read-only cursor with no long column. Opening for update or selecting
// the long varchar note drops it to one row, and all 60 rows are still walked.
TEST_P(AsaFetchTest, BlockSizeByCursorKind) {
  struct {
    const char* SQL;
    bool Write;
    int32_t FetchCount;
  } const Cases[] = {
      {"select id, name from t", false, 25},
      {"select id, name from t", true, 1},
      {"select id, note from t", false, 1},  // a long column
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string(C.SQL) + (C.Write ? " for update" : ""));
    auto& Q = NewSQL();
    ASSERT_TRUE(C.Write ? Q.OpenWrite(C.SQL, {}) : Q.OpenRead(C.SQL, {}));
    EXPECT_EQ(C.FetchCount, Q.FetchCount());
    EXPECT_EQ(C.Write, !Q.ReadOnly());
    int Rows = 1;
    while (Q.Next()) ++Rows;
    EXPECT_EQ(60, Rows);
  }
}

// SetMaxFetchCount caps the block below 25, and the rows still come in order. Rows starts at 1
// because the open already stands on row 1.
TEST_P(AsaFetchTest, MaxFetchCountBoundsTheBlock) {
  auto& Q = NewSQL();
  Q.SetMaxFetchCount(7);
  ASSERT_TRUE(Q.OpenRead("select id from t order by id", {}));
  EXPECT_EQ(7, Q.FetchCount());
  int Rows = 1;
  while (Q.Next()) EXPECT_EQ(++Rows, Q.GetFieldValue(0).AsInteger());
  EXPECT_EQ(60, Rows);
}

// The first block returns only 3 of the 25 rows asked for, so FetchCount shrinks to 3 and
// FirstFetch is cleared. After the failing Next, RecNo is 3, one past the last row.
TEST_P(AsaFetchTest, SmallFirstBlockShrinksTheFetchCount) {
  auto& Q = NewSQL();
  ASSERT_TRUE(Q.OpenRead("select id from t where id <= 3 order by id", {}));
  EXPECT_EQ(3, Q.FetchCount());
  EXPECT_EQ(3, Q.BufferCount());
  EXPECT_FALSE(Q.FirstFetch());
  EXPECT_TRUE(Q.Next());
  EXPECT_TRUE(Q.Next());
  EXPECT_EQ(3, Q.GetFieldValue(0).AsInteger());
  EXPECT_FALSE(Q.Next());
  EXPECT_TRUE(Q.Eof());
  EXPECT_EQ(3, Q.RecNo());
}

// OpenRead answers false for no rows but leaves the cursor active, with Bof and Eof both set and
// RecNo -1. The failure code is SQLE_NOTFOUND and AfterOpen is not fired.
TEST_P(AsaFetchTest, EmptyResult) {
  auto& Q = NewSQL();
  int AfterOpen = 0;
  Q.SetAfterOpen([&](vcl::TObject*) { ++AfterOpen; });
  EXPECT_FALSE(Q.OpenRead("select id from t where id > 100", {}));
  EXPECT_TRUE(Q.Active());
  EXPECT_EQ(0, AfterOpen);
  EXPECT_EQ(1, Q.FetchCount());
  EXPECT_EQ(-1, Q.RecNo());
  EXPECT_TRUE(Q.Bof());
  EXPECT_TRUE(Q.Eof());
  EXPECT_EQ(0, Q.BufferCount());
  EXPECT_EQ(SQLE_NOTFOUND, Q.LastErrorCode());
  EXPECT_FALSE(Q.Next());
}

// Opening the same SQL again with new parameter values reuses the prepared cursor, so AfterPrepare
// fires once and the statement number stays the same. The cursor name is "VDB-" followed by that
// number.
TEST_P(AsaFetchTest, OpenWithParametersReusesThePreparedCursor) {
  auto& Q = NewSQL();
  int Prepares = 0;
  Q.SetAfterPrepare([&](vcl::TObject*) { ++Prepares; });
  const std::string SQL = "select name from t where id between ? and ? order by id";
  ASSERT_TRUE(Q.OpenRead(SQL, {vcl::Variant(5), vcl::Variant(6)}));
  EXPECT_EQ("name 5", Q.GetFieldValue(0).AsString());
  const int16_t Number = Q.CursorStatementNumber();
  EXPECT_EQ(std::string("VDB-") + std::to_string(Number), Q.CursorName());
  ASSERT_TRUE(Q.OpenRead(SQL, {vcl::Variant(40), vcl::Variant(41)}));
  EXPECT_EQ("name 40", Q.GetFieldValue(0).AsString());
  ASSERT_TRUE(Q.Next());
  EXPECT_EQ("name 41", Q.GetFieldValue(0).AsString());
  EXPECT_FALSE(Q.Next());
  EXPECT_EQ(1, Prepares);
  EXPECT_EQ(Number, Q.CursorStatementNumber());
}

// With trimming on, the trailing blanks and the tab of 'cd \t ' are all cut, leaving "cd". With it
// off, the stored text comes back unchanged.
TEST_P(AsaFetchTest, TrimBlanksCutsFixedStrings) {
  Run("create table f (c char(10), v varchar(10))");
  Run("insert into f values ('ab   ', 'cd \t ')");
  for (bool Trim : {false, true}) {
    SCOPED_TRACE(Trim);
    Session->SetTrimBlanks(Trim);
    auto& Q = NewSQL();
    ASSERT_TRUE(Q.OpenRead("select c, v from f", {}));
    // PostgreSQL pads a char(n) value to n, as SQL says; SQLite keeps it as written.
    EXPECT_EQ(Trim ? "ab" : OnPostgres() ? "ab        " : "ab   ", Q.GetFieldValue(0).AsString());
    EXPECT_EQ(Trim ? "cd" : "cd \t ", Q.GetFieldValue(1).AsString());
  }
}

// The second Close fires nothing more, and the prepare is reported before BeforeOpen. The
// unprepare event comes only from UnprepareOpen, after the close pair.
TEST_P(AsaFetchTest, EventsOfOpenAndClose) {
  auto& Q = NewSQL();
  std::vector<std::string> Events;
  Q.SetBeforeOpen([&](vcl::TObject*) { Events.push_back("BeforeOpen"); });
  Q.SetAfterOpen([&](vcl::TObject*) { Events.push_back("AfterOpen"); });
  Q.SetBeforeClose([&](vcl::TObject*) { Events.push_back("BeforeClose"); });
  Q.SetAfterClose([&](vcl::TObject*) { Events.push_back("AfterClose"); });
  Q.SetAfterPrepare([&](vcl::TObject*) { Events.push_back("AfterPrepare"); });
  Q.SetAfterUnprepare([&](vcl::TObject*) { Events.push_back("AfterUnprepare"); });
  ASSERT_TRUE(Q.OpenRead("select id from t", {}));
  Q.Close();
  Q.Close();
  Q.UnprepareOpen();
  const std::vector<std::string> Expected = {"AfterPrepare", "BeforeOpen",  "AfterOpen",
                                             "BeforeClose",  "AfterClose", "AfterUnprepare"};
  EXPECT_EQ(Expected, Events);
  EXPECT_FALSE(Q.Active());
  EXPECT_FALSE(Q.CursorPrepared());
}

// Next on a statement that was never opened throws VDB_ERR_CURS_NOT_OPENED.
TEST_P(AsaFetchTest, NextOnAClosedCursorRaises) {
  auto& Q = NewSQL();
  try {
    Q.Next();
    FAIL();
  } catch (const vdb::EAsaException& E) {
    EXPECT_STREQ(vdb::VDB_ERR_CURS_NOT_OPENED, E.Message().c_str());
  }
}

// A serializable cursor reads inside a transaction that holds the database;
// with the isolation left unchanged a read-only cursor holds nothing.
TEST_P(AsaFetchTest, TransIsolationOpensWithItsLevel) {
  SKIP_ON_POSTGRESQL("embedded-only: the whole database locked");
  auto Other = NewSession();
  Other->Open();
  // With blocking off, the other session's conflicting update fails at once with a negative code
  // instead of waiting for the lock.
  ASSERT_TRUE(Other->SetOption("blocking", "OFF"));
  for (vdb::TAsaTransIsolation Level : {vdb::atUnchanged, vdb::atSerializable}) {
    SCOPED_TRACE(static_cast<int>(Level));
    auto& Q = NewSQL();
    Q.SetTransIsolation(Level);
    ASSERT_TRUE(Q.OpenRead("select id from t", {}));
    const int32_t Code = Exec(*Other, "update t set name = 'x' where id = 1");
    if (Level == vdb::atUnchanged)
      EXPECT_EQ(0, Code);
    else
      EXPECT_GT(0, Code);
    Q.Close();
    // Both rollbacks release whatever the level held before the next level is tried.
    Session->Rollback();
    Other->Rollback();
  }
}

// What the cursor kind, the access and the isolation level make of the
// declare and open: the isolation goes to the server only when it is set.
TEST_P(AsaFetchTest, CursorTypeAndIsolationChooseTheOpenFlags) {
  // Flags must match in both the declare and the open. Isolation is the level passed with the
  // open: read uncommitted sets CUR_ISOLATION with level 0, read committed 1, atReapeatableRead 2,
  // serializable 3. Dynamic scroll adds no flag.
  struct {
    vdb::TAsaCursorType Type;
    vdb::TAsaTransIsolation Level;
    bool Write;
    uint32_t Flags;
    int32_t Isolation;
  } const Cases[] = {
      {vdb::actDefault, vdb::atUnchanged, false, CUR_READONLY, 0},
      {vdb::actDefault, vdb::atUnchanged, true, CUR_UPDATE, 0},
      {vdb::actDynamicScroll, vdb::atUnchanged, false, CUR_READONLY, 0},
      {vdb::actFixedScroll, vdb::atUnchanged, false, CUR_READONLY | CUR_FIXEDSCROLL, 0},
      {vdb::actInsensitive, vdb::atUnchanged, true, CUR_UPDATE | CUR_INSENSITIVE, 0},
      {vdb::actNoScroll, vdb::atUnchanged, false, CUR_READONLY | CUR_NOSCROLL, 0},
      {vdb::actUnique, vdb::atUnchanged, false, CUR_READONLY | CUR_UNIQUE, 0},
      {vdb::actDefault, vdb::atReadUncommitted, false, CUR_READONLY | CUR_ISOLATION, 0},
      {vdb::actDefault, vdb::atReadCommitted, true, CUR_UPDATE | CUR_ISOLATION, 1},
      {vdb::actDefault, vdb::atReapeatableRead, false, CUR_READONLY | CUR_ISOLATION, 2},
      {vdb::actNoScroll, vdb::atSerializable, false, CUR_READONLY | CUR_NOSCROLL | CUR_ISOLATION, 3},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Type) + " / " + std::to_string(C.Level) + (C.Write ? " for update" : ""));
    // The logging statement records library calls, and Reset right before the open limits the log
    // to the calls of this open.
    auto& Q = NewLoggingSQL();
    Q.SetCursorType(C.Type);
    Q.SetTransIsolation(C.Level);
    Log().Reset();
    ASSERT_TRUE(C.Write ? Q.OpenWrite("select id from t", {}) : Q.OpenRead("select id from t", {}));
    EXPECT_EQ(std::vector<uint32_t>{C.Flags}, Log().DeclareFlags);
    ASSERT_EQ(1u, Log().Opens.size());
    EXPECT_EQ(C.Flags, Log().Opens[0].first);
    EXPECT_EQ(C.Isolation, Log().Opens[0].second);
    Q.Close();
    Session->Rollback();
  }
}

// A prepared cursor opened again with the same flags keeps its server
// declaration; other flags or another prepare declare anew, and every open
// reads the rows of its own values.
TEST_P(AsaFetchTest, APreparedCursorIsDeclaredOnceForTheSameFlags) {
  // The log is reset after PrepareOpen, so only the three opens are counted, and they share one
  // declare.
  auto& Q = NewLoggingSQL();
  ASSERT_TRUE(Q.PrepareOpen("select id, name from t where id = ?"));
  Log().Reset();
  for (int Id : {3, 7, 60}) {
    ASSERT_TRUE(Q.OpenReadPrepared({vcl::Variant(Id)}));
    EXPECT_EQ(Id, Q.GetFieldValue(0).AsInteger());
    Q.Close();
  }
  EXPECT_EQ(1, Log().Count("dbpp_declare"));
  EXPECT_EQ(3, Log().Count("dbpp_open"));

  // Other flags: for update, then another cursor kind.
  ASSERT_TRUE(Q.OpenWritePrepared({vcl::Variant(4)}));
  EXPECT_EQ(4, Q.GetFieldValue(0).AsInteger());
  Q.Close();
  Q.SetCursorType(vdb::actNoScroll);
  ASSERT_TRUE(Q.OpenReadPrepared({vcl::Variant(5)}));
  Q.Close();
  ASSERT_TRUE(Q.OpenReadPrepared({vcl::Variant(6)}));
  EXPECT_EQ(6, Q.GetFieldValue(0).AsInteger());
  Q.Close();
  EXPECT_EQ((std::vector<uint32_t>{CUR_READONLY, CUR_UPDATE, CUR_READONLY | CUR_NOSCROLL}), Log().DeclareFlags);

  // A new prepare declares its cursor again.
  Q.UnprepareOpen();
  ASSERT_TRUE(Q.PrepareOpen("select id from t where id = ?"));
  Log().Reset();
  ASSERT_TRUE(Q.OpenReadPrepared({vcl::Variant(9)}));
  EXPECT_EQ(9, Q.GetFieldValue(0).AsInteger());
  Q.Close();
  EXPECT_EQ(1, Log().Count("dbpp_declare"));
}

}  // namespace
}  // namespace asatest

namespace asatest {
namespace {

// A TAsaSQL is read from form text and written back. Only properties changed from their defaults
// are written, so a default statement writes neither CursorType nor TransIsolation.
TEST(AsaSQLFormFile, PublishedPropertiesStream) {
  const std::string Text = "object SQL1: TAsaSQL\n"
                           "  WantExceptions = True\n"
                           "  CursorType = actNoScroll\n"
                           "  TransIsolation = atReadCommitted\n"
                           "end\n";
  std::unique_ptr<vcl::TComponent> C(vcl::ComponentFromText(Text));
  auto* Q = dynamic_cast<vdb::TAsaSQL*>(C.get());
  ASSERT_NE(nullptr, Q);
  EXPECT_TRUE(Q->WantExceptions());
  EXPECT_EQ(vdb::actNoScroll, Q->CursorType());
  EXPECT_EQ(vdb::atReadCommitted, Q->TransIsolation());
  EXPECT_TRUE(IsUniDirectional(*Q));
  const std::string Written = vcl::ComponentToText(Q);
  EXPECT_NE(std::string::npos, Written.find("CursorType = actNoScroll"));
  EXPECT_NE(std::string::npos, Written.find("TransIsolation = atReadCommitted"));

  vdb::TAsaSQL Defaults(nullptr);
  const std::string Plain = vcl::ComponentToText(&Defaults);
  EXPECT_EQ(std::string::npos, Plain.find("CursorType")) << "defaults are not written";
  EXPECT_EQ(std::string::npos, Plain.find("TransIsolation"));
}

}  // namespace
}  // namespace asatest

namespace asatest {
namespace {

// Values that fit into the BlobSize prefix come from the fetch buffer.
TEST_P(AsaSqlTest, ShortLongValuesAreServedFromTheFetchBuffer) {
  // A BlobSize of 100 covers both stored values, so neither is truncated and both are served with
  // the row. On the second row both columns are null.
  Run("create table l (id int, memo long varchar, data long binary)");
  Run("insert into l values (1, 'short memo', " + BytesLiteral("00010200ff") + "), (2, null, null)");
  auto& Q = NewSQL();
  Q.SetBlobSize(100);
  ASSERT_TRUE(Q.OpenRead("select memo, data from l order by id", {}));
  EXPECT_EQ(vdb::vtMemo, Q.GetFieldType(0));
  EXPECT_EQ(vdb::vtBlob, Q.GetFieldType(1));
  EXPECT_FALSE(Q.IsBlobTruncated(Q.BlobManager()->BlobByName("memo")));
  EXPECT_EQ("short memo", Q.GetFieldValue("memo").AsString());
  const uint8_t Expected[] = {0, 1, 2, 0, 0xFF};
  // The bytes, including the zero bytes, are compared as a variant byte array.
  EXPECT_TRUE(vcl::VarArrayFromBytes(Expected, sizeof Expected) == Q.GetFieldValue("data"));
  ASSERT_TRUE(Q.Next());
  EXPECT_TRUE(Q.IsFieldNull("memo"));
  EXPECT_TRUE(Q.IsFieldNull("data"));
  EXPECT_FALSE(Q.IsBlobTruncated(Q.BlobManager()->BlobByName("data")));
}

// A 200-character value exceeds both a 0 and a 100-byte prefix. It is therefore marked truncated
// in the blob manager and in the indicator of column 0.
TEST_P(AsaSqlTest, LongValuesPastThePrefixAreMarkedTruncated) {
  Run("create table l (memo long varchar)");
  Run("insert into l values ('" + std::string(200, 'm') + "')");
  for (int32_t BlobSize : {0, 100}) {
    SCOPED_TRACE(BlobSize);
    auto& Q = NewSQL();
    Q.SetBlobSize(BlobSize);
    ASSERT_TRUE(Q.OpenRead("select memo from l", {}));
    EXPECT_TRUE(Q.IsBlobTruncated(Q.BlobManager()->BlobByName("memo")));
    EXPECT_TRUE(Q.GetBlobTruncIndicator(Q.IndicatorBuffer(), 0));
  }
}

// FieldCount is 2 right after the open, with no describe call made before it.
TEST_P(AsaSqlTest, UniqueCursorIsDescribedAtOpen) {
  Run("create table u (id int primary key, name varchar(10))");
  Run("insert into u values (1, 'a'), (2, 'b')");
  auto& Q = NewSQL();
  Q.SetCursorType(vdb::actUnique);
  ASSERT_TRUE(Q.OpenRead("select id, name from u order by id", {}));
  EXPECT_EQ(2, Q.FieldCount());
  EXPECT_EQ("a", Q.GetFieldValue("name").AsString());
  ASSERT_TRUE(Q.Next());
  EXPECT_EQ(2, Q.GetFieldValue("id").AsInteger());
  EXPECT_FALSE(Q.Next());
}

// Every cursor type must walk all three rows, 1 + 2 + 3 = 6.
TEST_P(AsaSqlTest, CursorTypesOpenAndFetch) {
  Run("create table c (id int)");
  Run("insert into c values (1), (2), (3)");
  for (vdb::TAsaCursorType Type : {vdb::actDefault, vdb::actDynamicScroll, vdb::actFixedScroll,
                                   vdb::actInsensitive, vdb::actNoScroll, vdb::actUnique}) {
    SCOPED_TRACE(static_cast<int>(Type));
    auto& Q = NewSQL();
    Q.SetCursorType(Type);
    ASSERT_TRUE(Q.OpenRead("select id from c order by id", {}));
    int Sum = Q.GetFieldValue(0).AsInteger();
    while (Q.Next()) Sum += Q.GetFieldValue(0).AsInteger();
    EXPECT_EQ(6, Sum);
  }
}

// The engine goes away in the middle of a result: the fetch reports it and
// the statement is left closed and unprepared, never half-alive.
TEST_P(AsaSqlTest, LostConnectionDuringFetchLeavesTheStatementClosed) {
  SKIP_ON_POSTGRESQL("embedded-only: the engine stopped under its connections");
  Run("create table big (id int)");
  std::string Insert = "insert into big values (1)";
  for (int I = 2; I <= 40; ++I) Insert += ", (" + std::to_string(I) + ")";
  Run(Insert);
  auto& Q = NewSQL();
  Q.SetWantExceptions(false);
  ASSERT_TRUE(Q.OpenRead("select id from big", {}));
  // The engine stops after the first block of 25 rows is buffered. The Next calls serve those,
  // then the next fetch fails and closes and unprepares the statement, disconnecting the session.
  StopEngine();
  int Rows = 1;
  while (Q.Next()) ++Rows;
  EXPECT_EQ(25, Rows) << "the first block was already here";
  EXPECT_FALSE(Q.Active());
  EXPECT_FALSE(Q.CursorPrepared());
  EXPECT_FALSE(Session->Connected());
  EXPECT_GT(0, Q.LastErrorCode());
}

}  // namespace
}  // namespace asatest

namespace asatest {
namespace {

// A statement whose cursor declare names a statement number that was never
// prepared, so that the server itself refuses the declare.
class TBadDeclareSQL : public vdb::TAsaSQL {
 public:
  using vdb::TAsaSQL::TAsaSQL;
  // Shutdown runs here, before the base destructor, while the object is still a TBadDeclareSQL.
  ~TBadDeclareSQL() override { Shutdown(); }

 protected:
  // The base binds the library procedures first. Its dbpp_declare is then saved in Real and
  // replaced by Declare, for every instance, since Real is static.
  void InternalLoadLibraryProcs() override {
    vdb::TAsaSQL::InternalLoadLibraryProcs();
    Real = BoundProcs().dbpp_declare;
    BoundProcs().dbpp_declare = &Declare;
  }

 private:
  static inline dbpp_declare_fn Real = nullptr;
  // The statement number passed in is ignored and 32000 is declared instead, which the server
  // refuses.
  static int32_t Declare(SQLCA* Ca, const char* Cursor, const char* Reserved, const char* Program, int16_t*,
                         uint32_t Flags) {
    int16_t Never = 32000;
    return Real(Ca, Cursor, Reserved, Program, &Never, Flags);
  }
};

// The refusal must surface as -630, both thrown and with exceptions off as LastErrorCode, and the
// statement must not become active.
TEST_P(AsaFetchTest, AFailedCursorDeclareIsReportedAsItselfNotAsTheOpenAfterIt) {
  TBadDeclareSQL Q(nullptr);
  Q.SetSession(Session.get());
  Q.SetWantExceptions(true);
  try {
    Q.Open("select id from t", {}, true);
    FAIL() << "the open succeeded";
  } catch (const vdb::EAsaException& E) {
    EXPECT_EQ(-630, E.ErrorCode()) << E.Message();
  }
  EXPECT_FALSE(Q.Active());

  Q.SetWantExceptions(false);
  EXPECT_FALSE(Q.Open("select id from t", {}, true));
  EXPECT_EQ(-630, Q.LastErrorCode()) << Q.LastError();
}

}  // namespace
}  // namespace asatest
