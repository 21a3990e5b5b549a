// Online backup of a PostgreSQL database: the session's Backup writes the
// server's own dump of it, page by page with OnBackup's progress, and the
// dump restores with pg_restore into a new database with every committed
// row and none of another connection's uncommitted ones. The backup types
// that rename or restart the transaction log answer "not implemented", and
// the dump program's failures reach the caller with the server's code and
// the program's text.
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "AsaSqlFixture.h"
#include "PgServer.h"

namespace asatest {
namespace {

namespace fs = std::filesystem;

class NetworkBackupTest : public AsaSqlTest {
 protected:
  void SetUp() override {
    AsaSqlTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::string why;
    Server = pgtest::PgServer::Instance(why);
    ASSERT_NE(nullptr, Server) << why;
    Database = Session->LoginDatabase();
    Run("create table item (id integer primary key, name varchar(40), price numeric(10,2), note long varchar, "
        "picture long binary, placed timestamp)");
    // Enough rows for a dump of several pages, with the values a copy could
    // bend: NULLs, quotes, line breaks, non-ASCII text, every byte value.
    std::string Insert = "insert into item values (0, null, null, null, null, null)";
    for (int I = 1; I <= 400; ++I) {
      std::string Hex;
      for (int B = 0; B < 32; ++B) {
        static const char Digits[] = "0123456789abcdef";
        const int V = (I * 7 + B * 13) & 0xFF;
        Hex += Digits[V >> 4];
        Hex += Digits[V & 15];
      }
      Insert += ", (" + std::to_string(I) + ", 'item ''" + std::to_string(I) + "'' Größe', " + std::to_string(I) +
                ".25, 'line one\nline two " + std::string(I % 50, 'x') + "', " + BytesLiteral(Hex) +
                ", '2024-02-0" + std::to_string(1 + I % 9) + " 10:15:30')";
    }
    Run(Insert);
    Target = Dir + "backup";
    fs::create_directories(Target);
  }

  // A session on another database of the cluster, as user.
  std::unique_ptr<vdb::TAsaSession> SessionOn(const std::string& Name, const std::string& User = "dba",
                                              const std::string& Password = "sql") {
    auto S = NewSession();
    S->SetLoginDatabase(Name);
    S->SetLoginUser(User);
    S->SetLoginPassword(Password);
    return S;
  }

  // Every row of item as text, in key order.
  static std::vector<std::string> Rows(vdb::TAsaSession& S) {
    vdb::TAsaSQL Q(nullptr);
    Q.SetSession(&S);
    Q.SetWantExceptions(true);
    std::vector<std::string> Out;
    if (!Q.OpenRead("select id, name, price, note, picture, placed from item order by id", {})) return Out;
    do {
      std::string Row;
      for (int C = 0; C < 6; ++C) {
        const vcl::Variant V = Q.GetFieldValue(C);
        if (Q.IsFieldNull(C)) {
          Row += "<null>";
        } else if (vcl::VarIsArray(V)) {
          for (uint8_t B : vcl::VarArrayBytes(V)) Row += std::to_string(B) + " ";
        } else {
          Row += vcl::VarToStr(V);
        }
        Row += "|";
      }
      Out.push_back(Row);
    } while (Q.Next());
    return Out;
  }

  // The code and message of the exception the session's backup raises
  // (0 and "" when it raises none).
  static std::pair<int32_t, std::string> Failure(vdb::TAsaSession& S, const std::string& Dir,
                                                 vdb::TBackupType Type = vdb::btFull) {
    try {
      S.Backup(Dir, Type);
    } catch (const vdb::EVantorException& E) {
      return {E.ErrorCode(), E.Message()};
    }
    return {0, ""};
  }

  pgtest::PgServer* Server = nullptr;
  std::string Database;
  std::string Target;
};
INSTANTIATE_TEST_SUITE_P(, NetworkBackupTest, ::testing::Values(pgtest::Backend::PostgreSQL), pgtest::BackendName);

TEST_P(NetworkBackupTest, TheDumpRestoresIntoANewDatabaseWithTheCommittedRowsAndReportsEveryPage) {
  // Another connection's uncommitted row is not in the copy.
  auto Other = SessionOn(Database);
  Other->Open();
  ASSERT_EQ(0, Exec(*Other, "insert into item (id, name) values (9999, 'pending')"));

  std::vector<int32_t> Pages;
  int32_t Total = 0;
  std::string File;
  Session->SetOnBackup([&](vcl::TObject*, const std::string& F, int32_t Curr, int32_t Num, bool&) {
    Pages.push_back(Curr);
    Total = Num;
    File = F;
  });
  Session->SetWantExceptions(true);
  ASSERT_TRUE(Session->Backup(Target, vdb::btFull)) << Session->LastError();
  EXPECT_EQ(0, Session->LastErrorCode());
  EXPECT_EQ("", Session->LastError());

  // Only the dump is written, under the database's name; a call per page
  // of it, in order, the last one reporting the whole.
  const std::string Dump = Target + "/" + Database + ".dump";
  EXPECT_EQ(Dump, File);
  std::vector<std::string> Written;
  for (const auto& E : fs::directory_iterator(Target)) Written.push_back(E.path().filename().string());
  EXPECT_EQ(std::vector<std::string>{Database + ".dump"}, Written);
  ASSERT_GT(Total, 1) << "a dump of several pages";
  std::vector<int32_t> Expected;
  for (int32_t P = 1; P <= Total; ++P) Expected.push_back(P);
  EXPECT_EQ(Expected, Pages);
  const auto Bytes = static_cast<int64_t>(fs::file_size(Dump));
  EXPECT_GT(Bytes, static_cast<int64_t>(Total - 1) * 4096);
  EXPECT_LE(Bytes, static_cast<int64_t>(Total) * 4096);

  // The connection goes on working after the backup.
  Run("insert into item (id, name) values (10000, 'after')");

  const std::string Restored = Server->NewDatabase();
  ASSERT_FALSE(Restored.empty());
  ASSERT_EQ("", Server->Restore(Restored, Dump));
  auto Copy = SessionOn(Restored);
  Copy->Open();
  std::vector<std::string> Original = Rows(*Session);
  ASSERT_EQ(402u, Original.size());  // 401 committed before, and the one after
  Original.pop_back();
  const std::vector<std::string> Copied = Rows(*Copy);
  EXPECT_EQ(401u, Copied.size());
  EXPECT_EQ(Original, Copied);
  EXPECT_EQ(0u, Copied[1].find("1|item '1' Größe|1.25|line one\nline two x|")) << Copied[1];
  EXPECT_EQ("0|<null>|<null>|<null>|<null>|<null>|", Copied[0]);
  // The copy keeps its key: a duplicate is refused there too.
  EXPECT_NE(0, Exec(*Copy, "insert into item (id) values (1)"));
  ASSERT_EQ(0, Exec(*Other, "rollback"));
}

// The types that rename, restart or rename locally the transaction log have
// no meaning on a network server, which keeps its write-ahead log to itself:
// each answers "not implemented", raised or as the session's last error,
// and never a success.
TEST_P(NetworkBackupTest, TypesThatRenameOrRestartTheLogAreNotImplemented) {
  for (const vdb::TBackupType Type : {vdb::btFullRenameLog, vdb::btRenameLog, vdb::btFullRenameLocalLog,
                                      vdb::btRenameLocalLog, vdb::btFullRestartLog, vdb::btRestartLog}) {
    SCOPED_TRACE("type " + std::to_string(Type));
    Session->SetWantExceptions(true);
    const auto [Code, Message] = Failure(*Session, Target, Type);
    EXPECT_EQ(-134, Code);
    EXPECT_NE(std::string::npos, Message.find("transaction log of a network server")) << Message;
    Session->SetWantExceptions(false);
    EXPECT_FALSE(Session->Backup(Target, Type));
    EXPECT_EQ(-134, Session->LastErrorCode());
  }
  // The backup ended each time: a full one runs.
  EXPECT_TRUE(Session->Backup(Target, vdb::btFull)) << Session->LastError();
}

// What stops the dump: each case raises with the server's code and the
// dump program's text (or the session's own message for the local
// directory), and the next backup on the same session runs.
TEST_P(NetworkBackupTest, FailuresCarryTheServersCodeAndTheDumpProgramsText) {
  // A role that logs in to the test database, made once per cluster.
  Server->Exec("create role backup_clerk login password 'first'");
  Server->Exec("alter role backup_clerk password 'first'");
  const std::string NoProgram = Dir + "empty-path";
  fs::create_directories(NoProgram);

  struct Case {
    const char* Name;
    bool AsClerk;
    std::function<void()> Arrange, Undo;
    std::string Dir;
    int32_t Code;
    const char* Text;
  };
  const std::string SavedPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  const Case Cases[] = {
      {"pg_dump not on the PATH", false, [&] { setenv("PATH", NoProgram.c_str(), 1); },
       [&] { setenv("PATH", SavedPath.c_str(), 1); }, Target, -300, "pg_dump is not installed"},
      // The clerk may not read item: PostgreSQL refuses the dump's read.
      {"a table the user may not read", true, [] {}, [] {}, Target, -121, "permission denied for table item"},
      // Its password changed since the session logged in: the dump's own
      // connection is refused.
      {"refused connection", true, [&] { Server->Exec("alter role backup_clerk password 'second'"); },
       [&] { Server->Exec("alter role backup_clerk password 'first'"); }, Target, -103,
       "password authentication failed for user \"backup_clerk\""},
      {"directory that does not exist", false, [] {}, [] {}, Dir + "nosuch", 0, "Not able to backup to the selected media."},
  };
  auto Clerk = SessionOn(Database, "backup_clerk", "first");
  Clerk->Open();
  Clerk->SetWantExceptions(true);
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    vdb::TAsaSession& S = C.AsClerk ? *Clerk : *Session;
    S.SetWantExceptions(true);
    C.Arrange();
    const auto [Code, Message] = Failure(S, C.Dir);
    C.Undo();
    EXPECT_EQ(C.Code, Code);
    EXPECT_NE(std::string::npos, Message.find(C.Text)) << Message;
  }
  // Granted the read, the clerk's backup runs: the permission check is
  // PostgreSQL's own, not the embedded engine's DBA rule.
  ASSERT_EQ(0, Server->Psql(Database, "grant select on item to backup_clerk"));
  EXPECT_TRUE(Clerk->Backup(Target, vdb::btFull)) << Clerk->LastError();
  EXPECT_TRUE(fs::exists(Target + "/" + Database + ".dump"));
}

// OnBackup aborts the copy; the server's backup ends and the next runs.
TEST_P(NetworkBackupTest, AnAbortEndsTheBackup) {
  Session->SetOnBackup([](vcl::TObject*, const std::string&, int32_t, int32_t, bool& Abort) { Abort = true; });
  const auto [Code, Message] = Failure(*Session, Target);
  EXPECT_EQ(0, Code);
  EXPECT_EQ("User aborted backup operation.", Message);
  Session->SetOnBackup(nullptr);
  EXPECT_TRUE(Session->Backup(Target, vdb::btFull)) << Session->LastError();
}

}  // namespace
}  // namespace asatest
