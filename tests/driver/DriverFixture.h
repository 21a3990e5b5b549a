// The session tests' fixture (a temporary directory with a database, every
// engine stopped afterwards) with the driver library loaded by file name
// through the consumer's loader.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../asa/AsaFixture.h"
#include "dbx/Connection.h"
#include "dbx/DriverLibrary.h"

namespace drivertest {

inline constexpr char kDriverFile[] = "libdbexpvdb.so";
inline constexpr char kExportName[] = "getSQLDriverVDB";

// Collects what the trace callback receives: the texts and the client
// values of the records, in order.
struct TTraceLog {
  std::vector<std::string> Messages;
  std::vector<int32_t> ClientData;
  // Installs Callback below with Log's address handed over through a
  // process-wide slot (the record carries only 32 bits).
  static int32_t Callback(int32_t CallType, void* CBInfo);
  static TTraceLog* Current;
};

class DriverTest : public asatest::AsaTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The driver, loaded from the build directory (or the registry).
  std::shared_ptr<dbx::TDriverLibrary> LoadDriver(const std::string& VendorLib = "dblib7.dll",
                                                  const std::string& DriverFile = kDriverFile);
  // The connection string of the test database.
  std::string ConnectString() const { return "DBF=" + Db; }
  // Runs SQL on the connection behind Handle (the client handle option)
  // through the client library's own entry point; answers the sqlcode.
  static int32_t ExecOnHandle(void* Handle, const std::string& SQL);
};

}  // namespace drivertest
