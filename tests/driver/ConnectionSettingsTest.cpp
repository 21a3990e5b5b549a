// What connect makes of the server name: the session's settings after the
// call, whether the connect itself succeeds or not. The connection object is
// used directly here; the other tests go through the loaded library.
#include <gtest/gtest.h>

#include "DriverFixture.h"
#include "driver/dbxvdb.h"

namespace drivertest {
namespace {

using vdb::TSQLConnectionVDB;
using vdb::TSQLDriverVDB;

class ConnectionSettingsTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    // The client library is named without a directory, so the session's LibraryFile reads
    // "dblib7.dll" and its LibraryPath stays empty in the tests below.
    Driver = dbx::TRef<TSQLDriverVDB>(new TSQLDriverVDB("dblib7.dll"));
    Conn = dbx::TRef<TSQLConnectionVDB>(new TSQLConnectionVDB(Driver.Get()));
  }
  void TearDown() override {
    // The connection is dropped before the driver, since it was built from Driver.Get() and holds
    // its own reference to it.
    Conn.Reset();
    Driver.Reset();
    DriverTest::TearDown();
  }
  // Dereferences the session without a check; a session exists from construction on, since the
  // test of the defaults reads it without any connect.
  vdb::TAsaSession& Session() { return *Conn->Session(); }

  dbx::TRef<TSQLDriverVDB> Driver;
  dbx::TRef<TSQLConnectionVDB> Conn;
};

// A name with no '=' fills both the engine and the database login fields, leaves the client
// parameters empty and keeps the client server type.
TEST_F(ConnectionSettingsTest, ANameWithoutEqualsIsEngineAndDatabase) {
  Conn->connect("srv1", "DBA", "SQL");
  EXPECT_EQ(Session().LoginEngineName(), "srv1");
  EXPECT_EQ(Session().LoginDatabase(), "srv1");
  EXPECT_EQ(Session().ClientParams(), "");
  EXPECT_EQ(Session().ServerType(), vdb::stClient);
  EXPECT_EQ(Session().LoginUser(), "DBA");
  EXPECT_EQ(Session().LoginPassword(), "SQL");
  EXPECT_EQ(Session().LibraryFile(), "dblib7.dll");
  EXPECT_EQ(Session().LibraryPath(), "");
}

TEST_F(ConnectionSettingsTest, AServerConnectBecomesAWorkgroupConnectThatConnectsWithItsParameters) {
  // TrimBlanks and servertype are taken out as settings; the remaining pairs keep their order and
  // go to both ServerParams and ClientParams, while the engine and database login fields stay
  // empty.
  Conn->connect("ENG=srv1;DBN=sales;TrimBlanks=On;servertype=server;START=dbsrv8", "DBA", "SQL");
  EXPECT_TRUE(Session().TrimBlanks());
  EXPECT_EQ(Session().ServerType(), vdb::stWorkgroup);
  EXPECT_EQ(Session().ServerParams(), "ENG=srv1;DBN=sales;START=dbsrv8");
  // Also handed to the connect, so that the member reaches the database it names.
  EXPECT_EQ(Session().ClientParams(), "ENG=srv1;DBN=sales;START=dbsrv8");
  EXPECT_EQ(Session().LoginEngineName(), "");
  EXPECT_EQ(Session().LoginDatabase(), "");
}

// The first connect turns every flag away from its default; the second, given only DBF, shows each
// one back at its default and DBF moving from ServerParams to ClientParams once no server type is
// named.
TEST_F(ConnectionSettingsTest, EveryConnectStartsFromTheDefaults) {
  Conn->connect("DBF=/nonexistent/x.db;TrimBlanks=on;OEMConvert=on;WantRowCounts=1;CommitOnDisconnect=off;"
                "ServerType=workgroup",
                "DBA", "SQL");
  EXPECT_TRUE(Session().TrimBlanks());
  EXPECT_TRUE(Session().OEMConvert());
  EXPECT_TRUE(Session().WantRowCounts());
  EXPECT_FALSE(Session().CommitOnDisconnect());
  EXPECT_EQ(Session().ServerParams(), "DBF=/nonexistent/x.db");

  Conn->connect("DBF=/nonexistent/x.db", "DBA", "SQL");
  EXPECT_FALSE(Session().TrimBlanks());
  EXPECT_FALSE(Session().OEMConvert());
  EXPECT_FALSE(Session().WantRowCounts());
  EXPECT_TRUE(Session().CommitOnDisconnect());
  EXPECT_EQ(Session().ServerType(), vdb::stClient);
  EXPECT_EQ(Session().ServerParams(), "");
  EXPECT_EQ(Session().ClientParams(), "DBF=/nonexistent/x.db");
}

TEST_F(ConnectionSettingsTest, TheVendorLibraryNamesFileAndDirectory) {
  // The path is split at its last '/': file "dblib9.dll" and directory "/opt/client/lib/" with the
  // slash kept. The connect fails, yet both are already stored.
  Driver = dbx::TRef<TSQLDriverVDB>(new TSQLDriverVDB("/opt/client/lib/dblib9.dll"));
  Conn = dbx::TRef<TSQLConnectionVDB>(new TSQLConnectionVDB(Driver.Get()));
  EXPECT_EQ(Conn->connect("srv1", "DBA", "SQL"), dbx::dbxDriverError);
  EXPECT_EQ(Session().LibraryFile(), "dblib9.dll");
  EXPECT_EQ(Session().LibraryPath(), "/opt/client/lib/");
}

TEST_F(ConnectionSettingsTest, TheSessionRaisesAndCommitsAutomaticallyFromTheStart) {
  EXPECT_TRUE(Session().WantExceptions());
  EXPECT_TRUE(Session().AutoCommit());
  EXPECT_EQ(Session().TransIsolation(), vdb::atUnchanged);
}

TEST_F(ConnectionSettingsTest, AConnectionKeepsItsDriverAlive) {
  // The test's reference is the last one: the connection's must hold it.
  TSQLDriverVDB* Raw = Driver.Get();
  // After this Reset the connection's reference is the only one; Raw is compared by address only,
  // and the failing connect still reads the driver's library name.
  Driver.Reset();
  EXPECT_EQ(Conn->Driver(), Raw);
  EXPECT_EQ(Conn->connect("srv1", "DBA", "SQL"), dbx::dbxDriverError);
  EXPECT_EQ(Session().LibraryFile(), "dblib7.dll");
}

}  // namespace
}  // namespace drivertest
