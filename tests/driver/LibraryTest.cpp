// The library as a file: what it exports, what the loader says when it
// cannot be used, and two copies of it loaded side by side.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "DriverFixture.h"
#include "dbx/ErrorText.h"
#include "dbx/TraceSink.h"
#include "rtl/Windows.h"

namespace drivertest {
namespace {

namespace fs = std::filesystem;

// The tests treat an empty path as the driver file not being found.
std::string DriverPath() { return vcl::SearchPath(kDriverFile); }

// Lines of a command's standard output.
std::vector<std::string> RunCommand(const std::string& Command) {
  std::vector<std::string> Lines;
  // If the command cannot be started, the list stays empty; for "command -v nm" that is taken to
  // mean nm is missing.
  if (FILE* P = ::popen(Command.c_str(), "r")) {
    char Buf[512];
    while (std::fgets(Buf, sizeof Buf, P) != nullptr) {
      std::string Line = Buf;
      while (!Line.empty() && (Line.back() == '\n' || Line.back() == '\r')) Line.pop_back();
      Lines.push_back(Line);
    }
    ::pclose(P);
  }
  return Lines;
}

TEST(LibraryFileTest, ExportsOnlyItsEntryPoint) {
  const std::string Path = DriverPath();
  ASSERT_FALSE(Path.empty());
  if (RunCommand("command -v nm").empty()) GTEST_SKIP() << "nm is not installed";
  std::vector<std::string> Names;
  // -D reads the dynamic symbol table and --defined-only drops symbols the library only imports;
  // the path is quoted in case it holds spaces.
  for (const std::string& Line : RunCommand("nm -D --defined-only '" + Path + "'")) {
    // "<address> <type> <name>"
    const size_t Space = Line.rfind(' ');
    if (Space != std::string::npos) Names.push_back(Line.substr(Space + 1));
  }
  // Compared as a whole list, so any second export fails the test.
  EXPECT_EQ(Names, std::vector<std::string>{"getSQLDriverVDB"});
}

class LibraryTest : public DriverTest {};

TEST_F(LibraryTest, TheLoaderExplainsWhatIsWrongWithAFile) {
  struct Case {
    std::string File;
    std::string Export;
    std::string Expected;
  } Cases[] = {
      {Dir + "nosuch.so", kExportName, "Unable to load the driver library " + Dir + "nosuch.so"},
      {Db, kExportName, "Unable to load the driver library " + Db},
      // A real library without the entry point: the client library itself.
      {"dblib7.dll", kExportName, "has no entry point getSQLDriverVDB"},
      {kDriverFile, "getSQLDriverXYZ", "has no entry point getSQLDriverXYZ"},
  };
  for (const Case& C : Cases) {
    try {
      dbx::TDriverLibrary::Load(C.File, C.Export, "dblib7.dll");
      ADD_FAILURE() << C.File << " loaded";
    } catch (const dbx::EDbxError& E) {
      EXPECT_NE(std::string(E.what()).find(C.Expected), std::string::npos) << E.what();
      EXPECT_EQ(E.Code(), 0);
    }
  }
}

TEST_F(LibraryTest, TwoCopiesWorkSideBySideWithoutCrosstalk) {
  fs::create_directories(Dir + "copy");
  const std::string CopyPath = Dir + "copy/" + kDriverFile;
  // A copy in another directory is loaded as a separate module; FileName reports the canonical
  // path of each copy.
  fs::copy_file(DriverPath(), CopyPath);
  auto First = LoadDriver();
  auto Second = LoadDriver("dblib7.dll", CopyPath);
  ASSERT_FALSE(First->Static());
  EXPECT_NE(First->FileName(), Second->FileName());
  EXPECT_EQ(Second->FileName(), fs::canonical(CopyPath).string());

  std::vector<std::string> TraceA, TraceB;
  dbx::TTraceSink SinkA([&](const std::string& M) { TraceA.push_back(M); });
  dbx::TTraceSink SinkB([&](const std::string& M) { TraceB.push_back(M); });
  auto A = std::make_unique<dbx::TConnection>(First);
  auto B = std::make_unique<dbx::TConnection>(Second);
  ASSERT_EQ(SinkA.Attach(A->Interface()), dbx::dbxSuccess);
  ASSERT_EQ(SinkB.Attach(B->Interface()), dbx::dbxSuccess);

  const std::string OtherDb = NewDatabase("other.db");
  A->Connect(ConnectString(), "DBA", "SQL");
  B->Connect("DBF=" + OtherDb, "DBA", "SQL");
  EXPECT_NE(A->GetPointerOption(dbx::coNativeHandle), B->GetPointerOption(dbx::coNativeHandle));
  ASSERT_EQ(ExecOnHandle(A->GetPointerOption(dbx::coNativeHandle), "create table a (x integer)"), 0);
  ASSERT_EQ(ExecOnHandle(B->GetPointerOption(dbx::coNativeHandle), "create table b (x integer)"), 0);
  A->StartTransaction();
  // B commits while A has its transaction open, to show that the two copies' calls do not
  // interfere.
  B->Commit();

  // An error of one copy stays with its connection.
  EXPECT_EQ(A->Interface()->SetOption(dbx::coBlobSize, intptr_t{1} << 40), dbx::dbxDriverError);
  EXPECT_EQ(dbx::ReadErrorMessage(B->Interface()), "");
  EXPECT_NE(dbx::ReadErrorMessage(A->Interface()), "");

  // The first copy goes away entirely; the second goes on.
  A->Rollback();
  A->Disconnect();
  // With the connection and the last reference gone, the first copy's library is released; B keeps
  // working on the second copy.
  A.reset();
  First.reset();
  B->StartTransaction();
  ASSERT_EQ(ExecOnHandle(B->GetPointerOption(dbx::coNativeHandle), "insert into b values (1)"), 0);
  B->Commit();
  B->Disconnect();
  EXPECT_EQ(FileScalar(OtherDb, "select count(*) from b"), "1");
  // A's transaction was rolled back with nothing inserted, so table a stays empty, while B's
  // committed insert shows up in its own file.
  EXPECT_EQ(FileScalar(Db, "select count(*) from a"), "0");

  EXPECT_EQ(TraceA, (std::vector<std::string>{"VDB - Connect", "VDB - StartTransaction", "VDB - Error",
                                              "VDB - Rollback", "VDB - Disconnect"}));
  EXPECT_EQ(TraceB, (std::vector<std::string>{"VDB - Connect", "VDB - Commit", "VDB - Error",
                                              "VDB - StartTransaction", "VDB - Commit", "VDB - Disconnect"}));
}

TEST_F(LibraryTest, AConnectionKeepsItsLibraryLoaded) {
  auto Library = LoadDriver();
  dbx::TConnection Conn(Library);
  // The connection's shared reference keeps the library loaded after the test's own reference is
  // dropped.
  Library.reset();
  Conn.Connect(ConnectString(), "DBA", "SQL");
  Conn.Disconnect();
}

}  // namespace
}  // namespace drivertest
