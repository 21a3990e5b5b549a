// The driver linked into the program: its entry point is registered at
// start-up and the loader takes it from the registry without any file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../DriverFixture.h"
#include "dbx/DriverRegistry.h"
#include "dbx/TraceSink.h"
#include "driver/dbxvdb.Entry.h"

namespace drivertest {
namespace {

class StaticRegistryTest : public DriverTest {};

TEST_F(StaticRegistryTest, TheLinkedDriverIsRegisteredUnderItsExportName) {
  EXPECT_EQ(dbx::FindStaticDriver(kExportName), &getSQLDriverVDB);
  EXPECT_EQ(dbx::FindStaticDriver("getSQLDriverXYZ"), nullptr);
}

TEST_F(StaticRegistryTest, TheSameConsumerWorksWithoutLoadingAFile) {
  // No such file: only the registry can answer.
  auto Library = LoadDriver("dblib7.dll", Dir + "nosuch/libdbexpvdb.so");
  EXPECT_TRUE(Library->Static());
  EXPECT_EQ(Library->FileName(), "");

  std::vector<std::string> Trace;
  dbx::TTraceSink Sink([&](const std::string& M) { Trace.push_back(M); });
  dbx::TConnection Conn(Library);
  ASSERT_EQ(Sink.Attach(Conn.Interface()), dbx::dbxSuccess);
  Conn.Connect(ConnectString(), "DBA", "SQL");
  ASSERT_EQ(ExecOnHandle(Conn.GetPointerOption(dbx::coNativeHandle), "create table t (x integer)"), 0);
  Conn.StartTransaction();
  ASSERT_EQ(ExecOnHandle(Conn.GetPointerOption(dbx::coNativeHandle), "insert into t values (1)"), 0);
  Conn.Commit();
  Conn.Disconnect();
  EXPECT_EQ(FileScalar(Db, "select count(*) from t"), "1");
  EXPECT_EQ(Trace, (std::vector<std::string>{"VDB - Connect", "VDB - StartTransaction", "VDB - Commit",
                                             "VDB - Disconnect"}));
}

}  // namespace
}  // namespace drivertest
