// The driver library loaded by file name, used only through the interfaces
// and the consumer library: connect, transactions and their traces,
// options, error lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DriverFixture.h"
#include "dbx/ErrorText.h"
#include "dbx/ISQLCursor.h"
#include "dbx/ISQLMetaData.h"
#include "dbx/TraceSink.h"
#include "vdb_esql.h"

namespace drivertest {
namespace {

class ConnectionTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    // Loads the driver file with the default client library; the connection keeps its own shared
    // reference to Library.
    Library = LoadDriver();
    Conn = std::make_unique<dbx::TConnection>(Library);
  }
  void TearDown() override {
    // The connection goes before the library that its interface comes from.
    Conn.reset();
    Library.reset();
    DriverTest::TearDown();
  }
  dbx::ISQLConnection* I() { return Conn->Interface(); }
  // Installs the test's trace callback with ClientData.
  void TraceInto(TTraceLog& Log, int32_t ClientData) {
    // Set first, because Callback drops every record while Current is null. Both options are set
    // before any connect, so even the Connect record carries ClientData.
    TTraceLog::Current = &Log;
    ASSERT_EQ(I()->SetOption(dbx::coCallBackInfo, ClientData), dbx::dbxSuccess);
    ASSERT_EQ(I()->SetOption(dbx::coCallBack, reinterpret_cast<intptr_t>(&TTraceLog::Callback)), dbx::dbxSuccess);
  }
  // Reading the text also clears it: the second call in the measuring test returns an empty
  // string.
  std::string Errors() { return dbx::ReadErrorMessage(I()); }

  std::shared_ptr<dbx::TDriverLibrary> Library;
  std::unique_ptr<dbx::TConnection> Conn;
};

TEST_F(ConnectionTest, ConnectTransactionsAndDisconnectTraceInOrderWithTheClientData) {
  TTraceLog Log;
  TraceInto(Log, 4711);
  Conn->Connect(ConnectString() + ";TrimBlanks=on", "DBA", "SQL");
  // The native handle is the client communication area; ExecOnHandle runs SQL on it directly, so
  // those statements add nothing to the trace and only the driver's own calls appear in Expected.
  void* Handle = Conn->GetPointerOption(dbx::coNativeHandle);
  ASSERT_NE(Handle, nullptr);
  ASSERT_EQ(ExecOnHandle(Handle, "create table t (id integer primary key)"), 0);
  Conn->Commit();

  Conn->StartTransaction();
  ASSERT_EQ(ExecOnHandle(Handle, "insert into t values (1)"), 0);
  Conn->Rollback();
  // Counted outside the connection, on the database file, after the rollback: the insert of 1 is
  // gone.
  EXPECT_EQ(FileScalar(Db, "select count(*) from t"), "0");

  Conn->StartTransaction();
  ASSERT_EQ(ExecOnHandle(Handle, "insert into t values (2)"), 0);
  Conn->Commit();
  EXPECT_EQ(FileScalar(Db, "select count(*) from t"), "1");
  Conn->Disconnect();

  const std::vector<std::string> Expected = {"VDB - Connect",          "VDB - Commit",
                                             "VDB - StartTransaction", "VDB - Rollback",
                                             "VDB - StartTransaction", "VDB - Commit",
                                             "VDB - Disconnect"};
  EXPECT_EQ(Log.Messages, Expected);
  // One client value per record, each the 4711 given to TraceInto.
  EXPECT_EQ(Log.ClientData, std::vector<int32_t>(Expected.size(), 4711));
}

TEST_F(ConnectionTest, TracingStopsWhenTheCallbackIsCleared) {
  TTraceLog Log;
  TraceInto(Log, 1);
  Conn->Connect(ConnectString(), "DBA", "SQL");
  // Passing 0 removes the callback, so Commit and Disconnect leave no record and only the Connect
  // remains.
  Conn->SetOption(dbx::coCallBack, 0);
  Conn->Commit();
  Conn->Disconnect();
  EXPECT_EQ(Log.Messages, std::vector<std::string>{"VDB - Connect"});
}

TEST_F(ConnectionTest, ATraceSinkReceivesItsConnectionsMessages) {
  std::vector<std::string> Seen;
  dbx::TTraceSink Sink([&](const std::string& Message) { Seen.push_back(Message); });
  // The sink is attached through the interface instead of TraceInto and receives the same message
  // texts as the callback.
  ASSERT_EQ(Sink.Attach(I()), dbx::dbxSuccess);
  Conn->Connect(ConnectString(), "DBA", "SQL");
  Conn->Disconnect();
  EXPECT_EQ(Seen, (std::vector<std::string>{"VDB - Connect", "VDB - Disconnect"}));
}

TEST_F(ConnectionTest, OptionsReadBackAsSet) {
  // Defaults before any set: auto-commit on, blocking mode off.
  EXPECT_TRUE(Conn->GetBoolOption(dbx::coAutoCommit));
  EXPECT_FALSE(Conn->GetBoolOption(dbx::coBlockingMode));
  Conn->SetOption(dbx::coAutoCommit, 0);
  EXPECT_FALSE(Conn->GetBoolOption(dbx::coAutoCommit));

  // A negative blob size is stored and read back unchanged.
  Conn->SetOption(dbx::coBlobSize, -1);
  EXPECT_EQ(Conn->GetIntOption(dbx::coBlobSize), -1);

  // Each level is read back as a number: read committed 0, repeatable read 1, dirty read 2, and
  // any other value, here 7 and -1, becomes 3.
  struct Case {
    intptr_t Set;
    int32_t Read;
  } Levels[] = {{dbx::xilReadCommitted, 0}, {dbx::xilRepeatableRead, 1}, {dbx::xilDirtyRead, 2}, {7, 3}, {-1, 3}};
  for (const Case& C : Levels) {
    Conn->SetOption(dbx::coTxnIsoLevel, C.Set);
    EXPECT_EQ(Conn->GetIntOption(dbx::coTxnIsoLevel), C.Read) << C.Set;
  }

  const char Name[] = "dba.customer";
  // The option takes the address of a C string. All three name options read it back, with Length
  // 12, the length of "dba.customer" without its terminator.
  Conn->SetOption(dbx::coQualifiedName, reinterpret_cast<intptr_t>(Name));
  for (auto Option : {dbx::coQualifiedName, dbx::coObjectName, dbx::coQuotedObjectName}) {
    char Buffer[32];
    int16_t Length = -1;
    ASSERT_EQ(I()->GetOption(Option, Buffer, sizeof Buffer, Length), dbx::dbxSuccess);
    EXPECT_STREQ(Buffer, Name);
    EXPECT_EQ(Length, 12);
  }
  for (auto Option : {dbx::coCatalogName, dbx::coSchemaName}) {
    // Catalog and schema names are accepted but always read back empty.
    EXPECT_EQ(I()->SetOption(Option, reinterpret_cast<intptr_t>("x")), dbx::dbxSuccess);
    EXPECT_EQ(Conn->GetTextOption(Option), "");
  }
  // No address means no name.
  Conn->SetOption(dbx::coQualifiedName, 0);
  EXPECT_EQ(Conn->GetTextOption(dbx::coQualifiedName), "");

  // Not connected: no handle, but the full pointer size.
  void* Handle = reinterpret_cast<void*>(1);
  int16_t Length = 0;
  ASSERT_EQ(I()->GetOption(dbx::coNativeHandle, &Handle, sizeof Handle, Length), dbx::dbxSuccess);
  EXPECT_EQ(Handle, nullptr);
  EXPECT_EQ(Length, static_cast<int16_t>(sizeof(void*)));
}

TEST_F(ConnectionTest, TheClientHandleIsTheConnectionsCommunicationArea) {
  Conn->Connect(ConnectString(), "DBA", "SQL");
  auto* Ca = static_cast<SQLCA*>(Conn->GetPointerOption(dbx::coNativeHandle));
  ASSERT_NE(Ca, nullptr);
  // The first five bytes of a communication area spell "SQLCA".
  EXPECT_EQ(std::memcmp(Ca->sqlcaid, "SQLCA", 5), 0);
  EXPECT_EQ(ExecOnHandle(Ca, "select 1"), 0);
  // The server version, whole and cut to a small buffer.
  const std::string Version = Conn->GetTextOption(dbx::coServerVersion);
  ASSERT_GT(Version.size(), 3u);
  // A four-byte buffer takes three characters and the terminator; Length reports the 3 written,
  // not the full version's size.
  char Small[4] = {'x', 'x', 'x', 'x'};
  int16_t Length = -1;
  ASSERT_EQ(I()->GetOption(dbx::coServerVersion, Small, sizeof Small, Length), dbx::dbxSuccess);
  EXPECT_EQ(std::string(Small), Version.substr(0, 3));
  EXPECT_EQ(Length, 3);
}

TEST_F(ConnectionTest, UnsupportedOptionsAnswerNotSupportedWithTheInterfacesText) {
  char Buffer[8];
  int16_t Length = 0;
  // 99 names no option. coCallBack can be set but not read, so reading it also answers not
  // supported.
  EXPECT_EQ(I()->SetOption(static_cast<dbx::TSQLConnectionOption>(99), 1), dbx::dbxNotSupported);
  EXPECT_EQ(I()->GetOption(static_cast<dbx::TSQLConnectionOption>(99), Buffer, sizeof Buffer, Length),
            dbx::dbxNotSupported);
  EXPECT_EQ(I()->GetOption(dbx::coCallBack, Buffer, sizeof Buffer, Length), dbx::dbxNotSupported);
  try {
    Conn->SetOption(static_cast<dbx::TSQLConnectionOption>(99), 1);
    FAIL() << "no exception";
  } catch (const dbx::EDbxError& E) {
    EXPECT_EQ(E.Code(), dbx::dbxNotSupported);
    // The message is the interface's generic text for the code, not a driver line, which is why
    // Errors() stays empty afterwards.
    EXPECT_STREQ(E.what(), "dbExpress Error: Operation Not Supported");
  }
  // Nothing of this is a driver error line.
  EXPECT_EQ(Errors(), "");
  // The metadata object's own unsupported request.
  dbx::TRef<dbx::ISQLMetaData> MetaData;
  ASSERT_EQ(I()->getSQLMetaData(MetaData.Out()), dbx::dbxSuccess);
  // Preset to a non-null value so the test sees the call clear it.
  dbx::ISQLCursor* Cursor = reinterpret_cast<dbx::ISQLCursor*>(1);
  EXPECT_EQ(MetaData->getObjectList(dbx::otTable, Cursor), dbx::dbxNotSupported);
  EXPECT_EQ(Cursor, nullptr);
}

TEST_F(ConnectionTest, WritesStayWithinTheCallersBuffer) {
  const std::string Long(40, 'n');
  Conn->SetOption(dbx::coQualifiedName, reinterpret_cast<intptr_t>(Long.c_str()));
  struct Case {
    dbx::TSQLConnectionOption Option;
    int16_t MaxLength;
  } Cases[] = {{dbx::coQualifiedName, 40}, {dbx::coAutoCommit, 0}, {dbx::coBlobSize, 3},
               {dbx::coNativeHandle, 7},   {dbx::coCatalogName, 0}, {dbx::coServerVersion, 0}};
  for (const Case& C : Cases) {
    char Buffer[64];
    std::memset(Buffer, '#', sizeof Buffer);
    int16_t Length = -1;
    EXPECT_EQ(I()->GetOption(C.Option, Buffer, C.MaxLength, Length), dbx::dbxDriverError) << C.Option;
    EXPECT_EQ(Buffer[0], '#') << C.Option;
    EXPECT_NE(Errors().find("needs a buffer of"), std::string::npos) << C.Option;
  }
  int16_t Length = 0;
  // A null buffer is refused in the same way, even with a nonzero length.
  EXPECT_EQ(I()->GetOption(dbx::coAutoCommit, nullptr, 1, Length), dbx::dbxDriverError);
  EXPECT_NE(Errors().find("needs a buffer of"), std::string::npos);

  // Values that do not fit the 32 bits an option keeps are refused, not cut.
  EXPECT_EQ(I()->SetOption(dbx::coBlobSize, intptr_t{1} << 40), dbx::dbxDriverError);
  EXPECT_EQ(I()->SetOption(dbx::coCallBackInfo, -(intptr_t{1} << 33)), dbx::dbxDriverError);
  EXPECT_EQ(Conn->GetIntOption(dbx::coBlobSize), 0);
  EXPECT_NE(Errors().find("does not fit 32 bits"), std::string::npos);
}

TEST_F(ConnectionTest, ErrorLinesAccumulateUntilReadAndEndWithCrLf) {
  int16_t Length = -1;
  // No failure yet, so the measured length is 0.
  ASSERT_EQ(I()->getErrorMessageLen(Length), dbx::dbxSuccess);
  EXPECT_EQ(Length, 0);

  // The file does not exist, so connect fails; the commit on the unconnected interface then fails
  // too, giving two lines.
  const std::string Missing = "DBF=" + Dir + "missing.db";
  EXPECT_EQ(I()->connect(Missing.c_str(), "DBA", "SQL"), dbx::dbxDriverError);
  EXPECT_EQ(I()->commit(0), dbx::dbxDriverError);
  ASSERT_EQ(I()->getErrorMessageLen(Length), dbx::dbxSuccess);

  // Eight spare bytes filled with '#' show any write past the terminator.
  std::vector<char> Buffer(static_cast<size_t>(Length) + 8, '#');
  ASSERT_EQ(I()->getErrorMessage(Buffer.data()), dbx::dbxSuccess);
  const std::string Text(Buffer.data());
  EXPECT_EQ(Text.size(), static_cast<size_t>(Length));
  // The terminator is the last byte written.
  EXPECT_EQ(Buffer[static_cast<size_t>(Length) + 1], '#');
  // Two lines, each ended by CR LF.
  const size_t First = Text.find("\r\n");
  ASSERT_NE(First, std::string::npos);
  // The next CR LF after the first one ends the text, so there are exactly two lines.
  EXPECT_EQ(Text.find("\r\n", First + 2), Text.size() - 2);

  // Read means gone.
  ASSERT_EQ(I()->getErrorMessageLen(Length), dbx::dbxSuccess);
  EXPECT_EQ(Length, 0);
}

TEST_F(ConnectionTest, AMessageIsDeliveredOnlyAsFarAsItWasMeasured) {
  EXPECT_EQ(I()->commit(0), dbx::dbxDriverError);
  int16_t Length = -1;
  ASSERT_EQ(I()->getErrorMessageLen(Length), dbx::dbxSuccess);
  ASSERT_GT(Length, 0);
  // A failure between the two calls does not lengthen the text.
  EXPECT_EQ(I()->rollback(0), dbx::dbxDriverError);
  std::vector<char> Buffer(static_cast<size_t>(Length) + 8, '#');
  ASSERT_EQ(I()->getErrorMessage(Buffer.data()), dbx::dbxSuccess);
  EXPECT_EQ(std::strlen(Buffer.data()), static_cast<size_t>(Length));
  EXPECT_EQ(Buffer[static_cast<size_t>(Length) + 1], '#');
  // The later line waits for its own measure; without one only the terminator comes.
  char One[2] = {'#', '#'};
  // No new measure since the last read, so only the terminator is written, into One[0]; the
  // rollback's line stays queued until Errors() measures and reads it, and a second read then
  // finds nothing.
  ASSERT_EQ(I()->getErrorMessage(One), dbx::dbxSuccess);
  EXPECT_EQ(One[0], '\0');
  EXPECT_EQ(One[1], '#');
  EXPECT_NE(Errors(), "");
  EXPECT_EQ(Errors(), "");
}

TEST_F(ConnectionTest, ALongErrorListComesOutInWholeLinesWithinSixteenBits) {
  // Each refused value adds one line of about fifty characters.
  for (int I = 0; I < 1000; ++I)
    ASSERT_EQ(this->I()->SetOption(dbx::coBlobSize, intptr_t{1} << 40), dbx::dbxDriverError);
  size_t Lines = 0;
  // Stops once all 1000 lines are counted, or after ten rounds so that a stalled queue cannot loop
  // forever; every round must end on a whole line.
  for (int Read = 0; Read < 10 && Lines < 1000; ++Read) {
    int16_t Length = -1;
    ASSERT_EQ(I()->getErrorMessageLen(Length), dbx::dbxSuccess);
    ASSERT_GT(Length, 0);
    std::vector<char> Buffer(static_cast<size_t>(Length) + 1);
    ASSERT_EQ(I()->getErrorMessage(Buffer.data()), dbx::dbxSuccess);
    const std::string Text(Buffer.data());
    ASSERT_EQ(Text.size(), static_cast<size_t>(Length));
    ASSERT_EQ(Text.substr(Text.size() - 2), "\r\n");
    for (size_t P = Text.find("\r\n"); P != std::string::npos; P = Text.find("\r\n", P + 2)) ++Lines;
  }
  EXPECT_EQ(Lines, 1000u);
}

TEST_F(ConnectionTest, AMissingClientLibraryIsReportedWithItsName) {
  // The old connection goes before Library is replaced, so it never outlives the library it came
  // from.
  Conn.reset();
  // The driver itself loads; only the client library name is wrong, so the failure comes at
  // Connect and names the file.
  Library = LoadDriver("nosuchlib.dll");
  Conn = std::make_unique<dbx::TConnection>(Library);
  try {
    Conn->Connect(ConnectString(), "DBA", "SQL");
    FAIL() << "no exception";
  } catch (const dbx::EDbxError& E) {
    EXPECT_EQ(E.Code(), dbx::dbxDriverError);
    EXPECT_NE(std::string(E.what()).find("Could not load the Database Interface library (nosuchlib.dll"),
              std::string::npos)
        << E.what();
  }
}

TEST_F(ConnectionTest, ConnectingTwiceIsRefusedAndKeepsTheFirstConnection) {
  Conn->Connect(ConnectString(), "DBA", "SQL");
  void* Handle = Conn->GetPointerOption(dbx::coNativeHandle);
  const std::string Other = "DBF=" + NewDatabase("other.db");
  // The second connect is refused with a "while connected" line, and the handle stays the first
  // connection's; only after Disconnect does the other database connect.
  EXPECT_EQ(I()->connect(Other.c_str(), "DBA", "SQL"), dbx::dbxDriverError);
  EXPECT_NE(Errors().find("while connected"), std::string::npos);
  EXPECT_EQ(Conn->GetPointerOption(dbx::coNativeHandle), Handle);
  Conn->Disconnect();
  Conn->Connect(Other, "DBA", "SQL");
}

// A trace consumer that throws on every record it receives.
int32_t ThrowingCallback(int32_t, void*) { throw std::runtime_error("trace consumer failed"); }

TEST_F(ConnectionTest, NoExceptionLeavesTheLibrary) {
  ASSERT_EQ(I()->SetOption(dbx::coCallBack, reinterpret_cast<intptr_t>(&ThrowingCallback)), dbx::dbxSuccess);
  // The exception thrown on the Connect record is caught inside the library: the call answers
  // dbxDriverError and the exception's text becomes an error line. Disconnect does the same,
  // giving the two lines below.
  EXPECT_EQ(I()->connect(ConnectString().c_str(), "DBA", "SQL"), dbx::dbxDriverError);
  EXPECT_EQ(I()->disconnect(), dbx::dbxDriverError);
  I()->SetOption(dbx::coCallBack, 0);
  EXPECT_EQ(Errors(), "trace consumer failed\r\ntrace consumer failed\r\n");
}

}  // namespace
}  // namespace drivertest
