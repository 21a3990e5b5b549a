// Exit statuses and messages of the command line itself: usage errors,
// missing and created databases, failed logins, stopping at errors.
#include <filesystem>

#include "VdbsqlFixture.h"

namespace vdbsqltest {
namespace {

using ::testing::HasSubstr;

// Each case is a malformed command line. Every one must exit with status 2, print a message
// starting with "vdbsql: " on stderr and write nothing to stdout.
TEST_F(VdbsqlTest, UsageErrorsExitWithTwo) {
  const std::vector<std::vector<std::string>> Cases = {
      {},                                  // no database
      {Db, "--no-such-option"},            // unknown option
      {Db, "--format", "xml"},             // unknown format
      {Db, "-c"},                          // value missing
      {Db, Dir + "second.db"},             // two databases
  };
  // The arguments are printed with each failed expectation, so the message names the case that
  // broke.
  for (const auto& Args : Cases) {
    TRun R = Run(Args);
    EXPECT_EQ(R.Status, 2) << ::testing::PrintToString(Args);
    EXPECT_THAT(R.Err, HasSubstr("vdbsql: ")) << ::testing::PrintToString(Args);
    EXPECT_EQ(R.Out, "");
  }
}

// Neither --help nor --version is given a database, and both exit with 0.
TEST_F(VdbsqlTest, HelpAndVersion) {
  TRun Help = Run({"--help"});
  EXPECT_EQ(Help.Status, 0);
  EXPECT_THAT(Help.Out, HasSubstr("usage: vdbsql [options] [DATABASE-FILE]"));
  EXPECT_THAT(Help.Out, HasSubstr("--format FORMAT"));
  TRun Version = Run({"--version"});
  EXPECT_EQ(Version.Status, 0);
  EXPECT_THAT(Version.Out, HasSubstr("vdbsql "));
}

// With no terminal the login dialog cannot run. An explicit --login and a bare \connect both end
// with status 1 and the same message.
TEST_F(VdbsqlTest, LoginDialogNeedsATerminal) {
  EXPECT_THAT(Run({"--help"}).Out, HasSubstr("--login"));
  TRun R = Run({"--login", Db, "-c", "\\info"});
  EXPECT_EQ(R.Status, 1);
  EXPECT_THAT(R.Err, HasSubstr("the login dialog needs a terminal"));
  TRun Connect = Run({Db, "-c", "\\connect"});
  EXPECT_EQ(Connect.Status, 1);
  EXPECT_THAT(Connect.Err, HasSubstr("the login dialog needs a terminal"));
}

// A failed open must leave no file behind, so the --create below makes the database from nothing.
TEST_F(VdbsqlTest, MissingDatabaseIsAnErrorUnlessCreated) {
  const std::string File = Dir + "new.db";
  TRun Missing = Run({File, "-c", "\\info"});
  EXPECT_EQ(Missing.Status, 1);
  EXPECT_THAT(Missing.Err, HasSubstr("does not exist"));
  EXPECT_FALSE(std::filesystem::exists(File)) << "a failed connect left a file behind";

  TRun Created = Run({"--create", File, "--format", "csv", "-c", "\\info"});
  EXPECT_EQ(Created.Status, 0) << Created.Err;
  // CSV rows end in \r\n. The name shown is the file's name without its suffix: new.db gives
  // "new".
  EXPECT_THAT(Created.Out, HasSubstr("database name,new\r\n"));
  EXPECT_TRUE(std::filesystem::exists(File));

  // --create on an existing database just opens it.
  TRun Again = Run({"--create", File, "-c", "\\info"});
  EXPECT_EQ(Again.Status, 0) << Again.Err;
}

// A wrong password is refused with the server's error code, and nothing reaches stdout.
TEST_F(VdbsqlTest, LoginFailurePrintsTheServerError) {
  TRun R = Run({Db, "-u", "DBA", "-p", "wrong", "-c", "\\info"});
  EXPECT_EQ(R.Status, 1);
  EXPECT_THAT(R.Err, HasSubstr("Error -103"));
  EXPECT_EQ(R.Out, "");

  // Another user and password, made at creation.
  const std::string File = Dir + "own.db";
  // The user given with --create is the one that can log in afterwards. With no -u the connect
  // fails with 1, and with boss/secret it succeeds with 0.
  TRun Created = Run({"--create", File, "-u", "boss", "-p", "secret", "-c", "\\info"});
  EXPECT_EQ(Created.Status, 0) << Created.Err;
  EXPECT_EQ(Run({File, "-c", "\\info"}).Status, 1);
  EXPECT_EQ(Run({File, "-u", "boss", "-p", "secret", "-c", "\\info"}).Status, 0);
}

TEST_F(VdbsqlTest, StopsAtTheFirstErrorUnlessToldToContinue) {
  // The first -c fails, so the second never runs and stdout stays empty.
  TRun Stop = Run({Db, "--format", "csv", "-c", "\\nosuch", "-c", "\\options blocking"});
  EXPECT_EQ(Stop.Status, 1);
  EXPECT_EQ(Stop.Err, "unknown command \\nosuch (\\help lists the commands)\n");
  EXPECT_EQ(Stop.Out, "");

  // --continue runs the later commands, but the exit status still reports the earlier error.
  TRun Go = Run({Db, "--format", "csv", "--continue", "-c", "\\nosuch", "-c", "\\options blocking"});
  EXPECT_EQ(Go.Status, 1) << "an error must not turn into success";
  EXPECT_EQ(Go.Out, "option,value\r\nblocking,ON\r\n");

  // In a file the error says where it happened.
  const std::string Script = WriteFile("bad.sql", "\\options blocking\n\n\\nosuch\n\\info\n");
  TRun File = Run({Db, "--format", "csv", "-f", Script});
  EXPECT_EQ(File.Status, 1);
  EXPECT_EQ(File.Err, Script + ":3: unknown command \\nosuch (\\help lists the commands)\n");
  EXPECT_EQ(File.Out, "option,value\r\nblocking,ON\r\n");

  // A -f file that cannot be opened ends with status 1.
  TRun NoFile = Run({Db, "-f", Dir + "absent.sql"});
  EXPECT_EQ(NoFile.Status, 1);
  EXPECT_THAT(NoFile.Err, HasSubstr("cannot open"));
}

}  // namespace
}  // namespace vdbsqltest
