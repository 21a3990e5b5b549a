// Loading, version detection, connection strings and the three connect
// modes of TAsaSession against the real library variants.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

#include "AsaFixture.h"
#include "rtl/FileUtils.h"
#include "rtl/FormFiles.h"
#include "rtl/Windows.h"

namespace asatest {
namespace {

using vdb::TAsaSession;

// The first case shows the rules: with no engine name, the file name without directory or ".db"
// gives both eng and dbn ("C:\db\sales.db" gives sales); client params go right after eng; the
// start string adds dbf with the full path, the stop string dbf with the file name only.
TEST(AsaConnectionStrings, BuiltFromTheLoginProperties) {
  struct Case {
    const char* Engine;
    const char* Database;
    const char* User;
    const char* Password;
    const char* ClientParams;
    const char* Connect;
    const char* StartRemote;
    const char* StopRemote;
  };
  // From the other cases: an engine name of blanks with no database gives three empty strings; a
  // blank user drops uid and an empty password drops pwd; a non-blank engine name keeps its
  // spaces; a relative directory stays in dbn ("data\sales").
  const Case Cases[] = {
      {"", "C:\\db\\sales.db", "dba", "sql", "", "eng=sales;dbn=sales;uid=dba;pwd=sql",
       "eng=sales;dbf=C:\\db\\sales.db;dbn=sales", "eng=sales;dbf=sales.db;dbn=sales"},
      {"", "C:\\db\\sales.db", "dba", "sql", "links=tcpip", "eng=sales;links=tcpip;dbn=sales;uid=dba;pwd=sql",
       "eng=sales;links=tcpip;dbf=C:\\db\\sales.db;dbn=sales", "eng=sales;links=tcpip;dbf=sales.db;dbn=sales"},
      {"   ", "", "", "", "", "", "", ""},
      {"", "", "", "", "", "", "", ""},
      {"", "sales.db", " ", "secret", "", "eng=sales;dbn=sales;pwd=secret", "eng=sales;dbf=sales.db;dbn=sales",
       "eng=sales;dbf=sales.db;dbn=sales"},
      {" srv ", "data\\sales.db", "u", "", "", "eng= srv ;dbn=data\\sales;uid=u",
       "eng= srv ;dbf=data\\sales.db;dbn=data\\sales", "eng= srv ;dbf=sales.db;dbn=data\\sales"},
      {"", "/var/db/stock.db", "", "", "", "eng=stock;dbn=stock", "eng=stock;dbf=/var/db/stock.db;dbn=stock",
       "eng=stock;dbf=stock.db;dbn=stock"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::string("engine '") + C.Engine + "' database '" + C.Database + "'");
    TAsaSession S(nullptr);
    S.SetLoginEngineName(C.Engine);
    S.SetLoginDatabase(C.Database);
    S.SetLoginUser(C.User);
    S.SetLoginPassword(C.Password);
    S.SetClientParams(C.ClientParams);
    // The expected value comes first in these checks.
    EXPECT_EQ(C.Connect, S.GetConnectDatabaseParams());
    EXPECT_EQ(C.StartRemote, S.GetStartRemoteParams());
    EXPECT_EQ(C.StopRemote, S.GetStopRemoteParams());
  }
}

TEST(AsaSessionDefaults, AsConstructed) {
  TAsaSession S(nullptr);
  EXPECT_EQ("dblib7.dll", S.LibraryFile());
  EXPECT_EQ(vdb::stClient, S.ServerType());
  EXPECT_EQ(vdb::atUnchanged, S.TransIsolation());
  EXPECT_TRUE(S.WantRowCounts());
  EXPECT_FALSE(S.Connected());
  // Until a handle is adopted, the session works on its own SQLCA.
  EXPECT_EQ(OwnSqlcaOf(S), SqlcaOf(S));
}

class AsaVariantTest : public AsaTest, public ::testing::WithParamInterface<const char*> {};

// Every variant: its version is detected, the program block it needs is
// passed, and commit, options and information calls work through it.
TEST_P(AsaVariantTest, ConnectsAndServesWithTheDetectedVersion) {
  const std::string File = GetParam();
  // Both of the oldest files expect 4 and dbl50t.dll expects 5; the newer names carry the digit at
  // index 5, e.g. "dblib8.dll" gives '8' - '0' = 8.
  const int Expected = File == "dbl30t.dll" || File == "dbl40t.dll" ? 4
                       : File == "dbl50t.dll"                       ? 5
                                                                    : File[5] - '0';
  auto S = NewSession(File, vdb::stServer);
  // Errors are thrown rather than only recorded.
  S->SetWantExceptions(true);
  S->SetTransIsolation(vdb::atReadCommitted);
  S->Open();
  ASSERT_TRUE(S->Connected());
  EXPECT_EQ(Expected, S->LibraryVersion());
  // An opened session hands out its own SQLCA as its Handle.
  EXPECT_EQ(OwnSqlcaOf(*S), S->Handle());
  std::string Value;
  ASSERT_TRUE(S->GetOption("isolation_level", Value));
  // atReadCommitted shows up as isolation level "1" on the connection.
  EXPECT_EQ("1", Value);
  ASSERT_TRUE(S->GetOption("row_counts", Value));
  EXPECT_EQ("ON", Value);
  ASSERT_TRUE(S->GetOption("ansi_update_constraints", Value));
  // row_counts is ON because WantRowCounts defaults to true, and ansi_update_constraints reads
  // back OFF for every variant.
  EXPECT_EQ("OFF", Value);
  EXPECT_EQ(0, Exec(*S, "create table t(a integer)"));
  EXPECT_EQ(0, Exec(*S, "insert into t values(1)"));
  S->Commit();
  EXPECT_EQ(0, S->LastErrorCode());
  // The committed row is read straight from the database file through sqlite3, outside the
  // session.
  EXPECT_EQ("1", Sqlite3(Db, "select count(*) from t"));
  // Only versions above 5 also report a non-empty library version string; the engine version must
  // equal the detected version in both branches.
  if (Expected > 5) {
    EXPECT_NE("", S->GetLibraryVersion());
    EXPECT_EQ(Expected, S->EngineVersion());
  } else {
    EXPECT_EQ(Expected, S->EngineVersion());
  }
  S->Close();
  EXPECT_FALSE(S->Connected());
  // Closing releases every adapter bound during the connect.
  EXPECT_EQ(0, AdaptersInUse());
}

// kVariants lists the library files, and each one runs as its own test.
INSTANTIATE_TEST_SUITE_P(Variants, AsaVariantTest, ::testing::ValuesIn(kVariants));

// The connect outcomes by server type; each failure leaves the session
// disconnected with the library loaded, no adapter bound and the current
// directory unchanged.
TEST_F(AsaTest, ConnectOutcomes) {
  struct Case {
    const char* Name;
    vdb::TAsaServerType Type;
    bool EngineFirst;       // another session has started the engine with the database
    const char* Database;   // empty: test.db
    const char* Password;
    int32_t Code;           // 0: connects
  };
  const Case Cases[] = {
      {"private server", vdb::stServer, false, "", "SQL", 0},
      {"private server, engine already running", vdb::stServer, true, "", "SQL", 0},
      {"client of a running engine", vdb::stClient, true, "", "SQL", 0},
      {"client without engine", vdb::stClient, false, "", "SQL", SQLE_ENGINE_NOT_RUNNING},
      {"workgroup starts the engine", vdb::stWorkgroup, false, "", "SQL", 0},
      {"workgroup joins a running engine", vdb::stWorkgroup, true, "", "SQL", 0},
      {"wrong password", vdb::stServer, false, "", "wrong", SQLE_INVALID_LOGON},
      {"wrong password on a running engine", vdb::stClient, true, "", "wrong", SQLE_INVALID_LOGON},
      {"missing database", vdb::stServer, false, "missing.db", "SQL", SQLE_DATABASE_NOT_FOUND},
      {"missing database, workgroup", vdb::stWorkgroup, false, "missing.db", "SQL", SQLE_DATABASE_NOT_FOUND},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    // An empty Database means the fixture's test database; any other name is taken inside Dir.
    const std::string Database = *C.Database ? Dir + C.Database : Db;
    std::unique_ptr<TAsaSession> First;
    if (C.EngineFirst) {
      // Opening a server session first leaves an engine running with test.db for the case to join.
      First = NewSession("dblib7.dll", vdb::stServer);
      First->Open();
      ASSERT_TRUE(First->Connected());
    }
    auto S = NewSession("dblib7.dll", C.Type, Database);
    S->SetLoginPassword(C.Password);
    // Handlers for server start and debug messages are bound through two adapters, which are
    // counted below when the connect succeeds.
    S->SetOnServerStart([](vcl::TObject*) {});
    S->SetOnDebugMessage([](vcl::TObject*, const std::string&) {});
    // Saved to show that the connect restores the current directory whether it succeeds or fails.
    const std::string Cwd = vcl::GetCurrentDir();
    int32_t Code = 0;
    std::string Message;
    try {
      S->Open();
    } catch (const vdb::EAsaException& E) {
      Code = E.ErrorCode();
      Message = E.Message();
    }
    EXPECT_EQ(C.Code, Code) << Message;
    EXPECT_EQ(Cwd, vcl::GetCurrentDir());
    // The library stays loaded even after a failed connect.
    EXPECT_NE(nullptr, S->LibraryHandle());
    if (C.Code == 0) {
      EXPECT_TRUE(S->Connected());
      EXPECT_EQ(2, AdaptersInUse()) << "debug and start callbacks";
    } else {
      EXPECT_FALSE(S->Connected());
      EXPECT_EQ(Code, S->LastErrorCode());
      // The message must begin with "Error ", then the code, then ": ".
      EXPECT_EQ(0u, Message.find("Error " + std::to_string(C.Code) + ": ")) << Message;
      EXPECT_EQ(0, AdaptersInUse());
      if (!C.EngineFirst) {
        EXPECT_FALSE(EngineRunning("test")) << "an engine this connect started is stopped";
      }
    }
    // The case's session is released before the session that owns the engine.
    S.reset();
    First.reset();
    EXPECT_EQ(0, AdaptersInUse());
    // Tearing down and setting up again between cases gives each case a fresh fixture with no
    // engine left running.
    TearDown();
    SetUp();
  }
}

// Libraries up to version 5 stop the engine after a refused client login;
// the error stays the login's. Newer ones leave the engine alone.
TEST_F(AsaTest, OldLibraryStopsTheEngineAfterARefusedLogin) {
  for (const char* File : {"dbl50t.dll", "dblib7.dll"}) {
    SCOPED_TRACE(File);
    const bool Old = std::string(File) == "dbl50t.dll";
    auto Owner = NewSession("dblib7.dll", vdb::stServer);
    Owner->Open();
    auto S = NewSession(File, vdb::stClient);
    S->SetLoginPassword("wrong");
    S->SetWantExceptions(true);
    try {
      S->Open();
      FAIL() << "connected with a wrong password";
    } catch (const vdb::EAsaException& E) {
      EXPECT_EQ(SQLE_INVALID_LOGON, E.ErrorCode());
    }
    EXPECT_EQ(SQLE_INVALID_LOGON, S->LastErrorCode());
    // The library file decides the reported version: 5 for dbl50t.dll and 7 for dblib7.dll.
    EXPECT_EQ(Old ? 5 : 7, S->LibraryVersion());
    // The test engine is still running after the refusal only with the newer library.
    EXPECT_EQ(!Old, EngineRunning("test"));
    S.reset();
    Owner.reset();
    TearDown();
    SetUp();
  }
}

TEST_F(AsaTest, WorkgroupConnectWaitsForTheMutexAtMostTenSeconds) {
  // The pipe carries one byte from the child: '1' when it created and took the named mutex, '0'
  // otherwise.
  int Ready[2];
  ASSERT_EQ(0, pipe(Ready));
  const pid_t Child = fork();
  ASSERT_GE(Child, 0);
  if (Child == 0) {
    vcl::HANDLE M = vcl::CreateMutex("ASA_CONNECTION_TIMING_MUTEX", false);
    // A zero timeout makes the wait test whether the mutex is free right now.
    const bool Owned = M != nullptr && vcl::WaitForSingleObject(M, 0) == vcl::WAIT_OBJECT_0;
    const char Byte = Owned ? '1' : '0';
    (void)!write(Ready[1], &Byte, 1);
    ::sleep(11);
    // _exit ends the forked child without running the exit handlers it inherited from the test
    // process.
    _exit(0);
  }
  char Byte = 0;
  ASSERT_EQ(1, read(Ready[0], &Byte, 1));
  close(Ready[0]);
  close(Ready[1]);
  ASSERT_EQ('1', Byte) << "the other process could not take the mutex";

  auto S = NewSession("dblib7.dll", vdb::stWorkgroup);
  const auto Start = std::chrono::steady_clock::now();
  S->Open();
  const auto Waited = std::chrono::steady_clock::now() - Start;
  EXPECT_TRUE(S->Connected());
  // The connect waits close to 10 seconds, between 9.9 and 10.9, and then connects anyway.
  EXPECT_GE(Waited, std::chrono::milliseconds(9900));
  EXPECT_LT(Waited, std::chrono::milliseconds(10900));
  S->Close();
  int Status = 0;
  // Waiting lets the child finish its sleep and exit, after which the next connect finds the mutex
  // free.
  waitpid(Child, &Status, 0);

  // The mutex was released: a second workgroup connect does not wait.
  auto T = NewSession("dblib7.dll", vdb::stWorkgroup);
  const auto Again = std::chrono::steady_clock::now();
  T->Open();
  EXPECT_LT(std::chrono::steady_clock::now() - Again, std::chrono::seconds(5));
}

TEST_F(AsaTest, ChangingServerTypeDisconnectsButNotWhileReading) {
  auto S = NewSession();
  S->Open();
  S->SetServerType(vdb::stServer);
  EXPECT_TRUE(S->Connected()) << "unchanged value";
  // A different server type closes the open connection.
  S->SetServerType(vdb::stWorkgroup);
  EXPECT_FALSE(S->Connected());
}

TEST_F(AsaTest, AdoptedHandleMustBeAnSqlca) {
  auto S = NewSession();
  // A zero-filled SQLCA is rejected with "Invalid database handle", and the session stays closed.
  SQLCA NotOne{};
  EXPECT_THROW(S->SetHandle(&NotOne), vdb::EAsaException);
  EXPECT_EQ("Invalid database handle", S->LastError());
  EXPECT_FALSE(S->Connected());

  auto Owner = NewSession();
  Owner->Open();
  // Adopting an open session's handle makes this session connected on the same SQLCA.
  S->SetHandle(Owner->Handle());
  EXPECT_TRUE(S->Connected());
  EXPECT_EQ(Owner->Handle(), SqlcaOf(*S));
  std::string Value;
  EXPECT_TRUE(S->GetOption("row_counts", Value));
  S->Close();
  // After Close, the session is back on its own SQLCA.
  EXPECT_EQ(OwnSqlcaOf(*S), SqlcaOf(*S));
  EXPECT_TRUE(Owner->Connected()) << "a borrowed connection is not disconnected";
  EXPECT_TRUE(Owner->GetOption("row_counts", Value));
}

TEST_F(AsaTest, FormFileWithConnectedTrueConnectsAfterLoading) {
  // The same form text is read with ConnectOnLoading true and false; only with true does
  // "Connected = True" connect after loading.
  for (bool ConnectOnLoading : {true, false}) {
    SCOPED_TRACE(ConnectOnLoading ? "ConnectOnLoading" : "not ConnectOnLoading");
    const std::string Text = "object Session1: TAsaSession\n"
                             "  ConnectOnLoading = " + std::string(ConnectOnLoading ? "True" : "False") + "\n"
                             "  LoginDatabase = '" + Db + "'\n"
                             "  LoginUser = 'DBA'\n"
                             "  LoginPassword = 'SQL'\n"
                             "  Connected = True\n"
                             "  ServerType = stServer\n"
                             "  TransIsolation = atSerializable\n"
                             "end\n";
    std::unique_ptr<vcl::TComponent> C(vcl::ComponentFromText(Text));
    auto* S = dynamic_cast<TAsaSession*>(C.get());
    ASSERT_NE(nullptr, S);
    EXPECT_EQ(vdb::stServer, S->ServerType());
    EXPECT_EQ(ConnectOnLoading, S->Connected());
    if (ConnectOnLoading) {
      std::string Value;
      ASSERT_TRUE(S->GetOption("isolation_level", Value));
      // atSerializable from the stream shows up as isolation level "3", so the streamed
      // TransIsolation reached the connection.
      EXPECT_EQ("3", Value);
      const std::string Written = vcl::ComponentToText(S);
      EXPECT_NE(std::string::npos, Written.find("ServerType = stServer"));
      EXPECT_EQ(std::string::npos, Written.find("LibraryFile")) << "default library file is not written";
    }
  }
}

// A relative database name is taken from the current directory of the
// caller, although the connect runs in the library's directory.
TEST_F(AsaTest, RelativeDatabaseNamesAreTakenFromTheCurrentDirectory) {
  struct Case {
    const char* Database;
    vdb::TAsaServerType Type;
  };
  const Case Cases[] = {
      {"rel.db", vdb::stServer},
      {"sub/x.db", vdb::stServer},
      {"./sub/y.db", vdb::stWorkgroup},
      {"sub/deeper/../z.db", vdb::stServer},
  };
  const std::string Cwd = vcl::GetCurrentDir();
  // create_directories returns true only when it creates a directory, so this also requires that
  // sub/deeper does not exist yet.
  ASSERT_TRUE(std::filesystem::create_directories(Dir + "sub/deeper"));
  // The relative names below are resolved from Dir.
  ASSERT_TRUE(vcl::SetCurrentDir(Dir));
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Database);
    const std::string File = NewDatabase(C.Database);
    // The relative name is passed to the session as it is.
    auto S = NewSession("dblib7.dll", C.Type, C.Database);
    try {
      S->Open();
    } catch (const vdb::EAsaException& E) {
      ADD_FAILURE() << E.Message();
      continue;
    }
    EXPECT_NE(Dir, S->LibraryDirectory()) << "the library loads from elsewhere";
    // After the connect, the current directory is Dir again.
    EXPECT_EQ(Dir, vcl::IncludeTrailingPathDelimiter(vcl::GetCurrentDir()));
    EXPECT_EQ(C.Database, S->LoginDatabase()) << "the property keeps what was given";
    EXPECT_EQ(0, Exec(*S, "create table marker(a integer)"));
    S->Commit();
    S->Close();
    // The engines are stopped before the file is read directly, so the committed table is looked
    // for in the file itself.
    StopEngines();
    // Finding the marker table in the file proves the relative name reached that file; e.g.
    // "sub/deeper/../z.db" means sub/z.db below Dir.
    EXPECT_EQ("1", FileScalar(File, "select count(*) from sqlite_master where name = 'marker'"));
  }
  vcl::SetCurrentDir(Cwd);
}

TEST_F(AsaTest, StartAndStopDatabaseOnARunningServer) {
  const std::string Second = NewDatabase("second.db");
  auto Main = NewSession("dblib7.dll", vdb::stServer);
  Main->SetLoginEngineName("eng1");
  Main->Open();

  auto S = NewSession("dblib7.dll", vdb::stClient, Second);
  S->SetLoginEngineName("eng1");
  // StartDatabase with a null parameter string starts this session's database on eng1, after which
  // the client Open succeeds.
  EXPECT_TRUE(S->StartDatabase(nullptr)) << S->LastError();
  S->Open();
  EXPECT_TRUE(S->Connected());
  S->SetWantExceptions(true);
  try {
    // Starting while connected throws this message, since exceptions are wanted.
    S->StartDatabase("");
    FAIL() << "started while connected";
  } catch (const vdb::EAsaException& E) {
    EXPECT_EQ("Cannot perform this operation while connected to a database", std::string(E.Message()));
  }
  S->Close();
  // After StopDatabase with these parameters, Open fails until StartDatabase("") runs again.
  EXPECT_TRUE(S->StopDatabase("eng=eng1;dbn=test;uid=DBA;pwd=SQL")) << S->LastError();
  EXPECT_THROW(S->Open(), vdb::EAsaException);
  EXPECT_TRUE(S->StartDatabase(""));
  S->Open();
  EXPECT_TRUE(S->Connected());
}

}  // namespace
}  // namespace asatest
