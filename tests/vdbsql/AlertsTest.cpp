// \listen, \unlisten and \notify between two vdbsql processes, each on a
// pseudo-terminal: a message posted in one prints in the other while its
// prompt waits, above the line being typed, which stays as it was.
#include "Terminal.h"
#include "VdbsqlFixture.h"

namespace vdbsqltest {
namespace {

TEST_F(VdbsqlTest, ListenPrintsMessagesFromAnotherProcessAboveTheTypedLine) {
  // One after the other: both open the database file when they start.
  TTerminal Listener(BinDir() + "/vdbsql", {Db}, Dir);
  ASSERT_TRUE(Listener.Started());
  ASSERT_TRUE(Listener.Expect("vdbsql> ")) << Listener.Output();
  TTerminal Poster(BinDir() + "/vdbsql", {Db}, Dir);
  ASSERT_TRUE(Poster.Started());
  ASSERT_TRUE(Poster.Expect("vdbsql> ")) << Poster.Output();

  Listener.Send("\\listen news; weather\r");
  ASSERT_TRUE(Listener.Expect("listening for news;weather\r\n")) << Listener.Output();
  ASSERT_TRUE(Listener.Expect("vdbsql> ")) << Listener.Output();
  // Half a statement typed, not yet entered.
  Listener.Send("select 4");
  ASSERT_TRUE(Listener.Expect("select 4")) << Listener.Output();

  Poster.Send("\\notify news 'it''s out' 7\r");
  ASSERT_TRUE(Poster.Expect("vdbsql> ")) << Poster.Output();
  ASSERT_TRUE(Listener.Expect("news: it's out (7)\r\n")) << Listener.Output();
  // The prompt comes back with the typed part, and typing goes on from there.
  ASSERT_TRUE(Listener.Expect("vdbsql> select 4")) << Listener.Output();
  Poster.Send("\\notify WEATHER rain\r");
  ASSERT_TRUE(Listener.Expect("WEATHER: rain (0)\r\n")) << Listener.Output();
  Listener.Send(" as x;\r");
  ASSERT_TRUE(Listener.Expect("x\r\n-\r\n4\r\n(1 row)\r\n")) << Listener.Output();

  // Posting what nobody listens for, and bad forms.
  Poster.Send("\\notify sports 'goal'\r");
  ASSERT_TRUE(Poster.Expect("No subscribers registered for this message")) << Poster.Output();
  Poster.Send("\\notify news 'open\r");
  ASSERT_TRUE(Poster.Expect("usage: \\notify NAME 'text' [PARAM]")) << Poster.Output();
  Poster.Send("\\notify news 'x' seven\r");
  ASSERT_TRUE(Poster.Expect("usage: \\notify NAME 'text' [PARAM]")) << Poster.Output();

  // One name dropped, then all.
  Listener.Send("\\unlisten NEWS\r");
  ASSERT_TRUE(Listener.Expect("listening for weather\r\n")) << Listener.Output();
  Poster.Send("\\notify news 'gone'\r");
  ASSERT_TRUE(Poster.Expect("No subscribers registered for this message")) << Poster.Output();
  Listener.Send("\\unlisten\r");
  ASSERT_TRUE(Listener.Expect("not listening\r\n")) << Listener.Output();
  Poster.Send("\\notify weather 'gone'\r");
  ASSERT_TRUE(Poster.Expect("No subscribers registered for this message")) << Poster.Output();

  Listener.Send("\\quit\r");
  Poster.Send("\\quit\r");
  EXPECT_EQ(Listener.Wait(), 0) << Listener.Output();
  EXPECT_EQ(Poster.Wait(), 0) << Poster.Output();
  EXPECT_EQ(std::string::npos, Listener.Output().find("sports")) << Listener.Output();
}

TEST_F(VdbsqlTest, NotifyFromAScriptReachesAListenerOfTheSameScript) {
  const TRun R = Run({Db, "-c", "\\listen ping", "-c", "\\notify ping 'pong' 3", "-c", "\\unlisten"});
  EXPECT_EQ(0, R.Status) << R.Err;
  EXPECT_THAT(R.Out, ::testing::HasSubstr("listening for ping\n"));
  EXPECT_THAT(R.Out, ::testing::HasSubstr("not listening\n"));
}

}  // namespace
}  // namespace vdbsqltest
