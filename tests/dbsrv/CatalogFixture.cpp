/*
 * Gives each test a throwaway catalog database in its own temporary directory, with one SQLite
 * handle on it. Exec runs a script statement by statement through the dialect parser: it stores
 * procedure definitions with StoreProcedure and runs everything else as translated SQL. Rows runs
 * one query, binds host variables from a name-keyed map and returns each row as a pipe-joined
 * string. The destructor closes the handle, then releases the Database and deletes the directory.
 */
#include "CatalogFixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>

#include "dbsrv/Catalog.h"
#include "dbsrv/DialectStatement.h"
#include "dbsrv/Errors.h"
#include "dbsrv/ProcCatalog.h"

namespace fs = std::filesystem;
using namespace vdbsrv;

namespace vdbsrv_test {

namespace {
// Counts fixtures made in this process, so two fixtures never share a directory. The pid in the
// name keeps separate test processes apart. Example: pid 4242 and a third fixture give
// vdb_catalog_4242_2.
std::atomic<int> gSerial{0};
}

TCatalogFixture::TCatalogFixture() {
  FDir = fs::temp_directory_path() / ("vdb_catalog_" + std::to_string(getpid()) + "_" + std::to_string(gSerial++));
  // Clears anything left under the same name, so CreateDatabase always starts in an empty
  // directory.
  fs::remove_all(FDir);
  fs::create_directories(FDir);
  FFile = (FDir / "cat.db").string();
  CreateDatabase(FFile, "DBA", "SQL", vdbsrv::hcMin);
  FDatabase = std::make_unique<Database>(FFile, "cat", "eng", "7.0", false);
  FDb = FDatabase->OpenHandle(false);
}

TCatalogFixture::~TCatalogFixture() {
  sqlite3_close_v2(FDb);
  FDatabase.reset();
  // The error_code overload cannot throw, so a failed delete never escapes the destructor.
  std::error_code ec;
  fs::remove_all(FDir, ec);
}

void TCatalogFixture::Exec(const std::string& Script) {
  // SplitStatements yields begin and end offsets into Script. Each ASSERT returns from Exec, so
  // the first failing statement stops the rest of the script.
  for (auto [B, E] : SplitStatements(Script)) {
    std::string Text = Script.substr(B, E - B);
    DialectResult R = ParseStatement(Text);
    ASSERT_TRUE(R.ok) << Text << ": " << R.error.message;
    // Procedures go into the catalog tables as the DBA user rather than to SQLite.
    if (R.statement.kind == dsCreateProcedure) {
      StoreProcedure(FDb, *R.statement.procedure, kDbaUserId);
      continue;
    }
    ASSERT_EQ(R.statement.kind, dsSql) << Text;
    char* Err = nullptr;
    int Rc = sqlite3_exec(FDb, R.statement.sql.sql.c_str(), nullptr, nullptr, &Err);
    // Err stays null on success; the message is copied before sqlite3_free releases it.
    std::string Msg = Err ? Err : "";
    sqlite3_free(Err);
    ASSERT_EQ(Rc, SQLITE_OK) << Text << ": " << Msg;
  }
}

std::vector<std::string> TCatalogFixture::Rows(const std::string& Text,
                                               const std::map<std::string, std::string>& Hosts) {
  std::vector<std::string> Out;
  DialectResult R = ParseStatement(Text);
  // EXPECT is used here, not ASSERT, because gtest's ASSERT needs a void function. A parse or
  // prepare failure is recorded and yields an empty result.
  EXPECT_TRUE(R.ok) << Text << ": " << R.error.message;
  if (!R.ok) return Out;
  sqlite3_stmt* St = nullptr;
  int Rc = sqlite3_prepare_v2(FDb, R.statement.sql.sql.c_str(), -1, &St, nullptr);
  EXPECT_EQ(Rc, SQLITE_OK) << Text << "\n=> " << R.statement.sql.sql << ": " << sqlite3_errmsg(FDb);
  if (Rc != SQLITE_OK) return Out;
  const auto& Slots = R.statement.sql.slots;
  for (size_t I = 0; I < Slots.size(); ++I) {
    const HostVar& H = R.statement.hostVars[static_cast<size_t>(Slots[I].host)];
    std::string Key = H.name.empty() ? std::to_string(Slots[I].host + 1) : H.name;
    auto It = Hosts.find(Key);
    if (It == Hosts.end()) {
      ADD_FAILURE() << "no value for host variable " << Key;
    } else {
      sqlite3_bind_text(St, static_cast<int>(I + 1), It->second.c_str(), -1, SQLITE_TRANSIENT);
    }
  }
  while ((Rc = sqlite3_step(St)) == SQLITE_ROW) {
    std::string Row;
    for (int C = 0; C < sqlite3_column_count(St); ++C) {
      if (C) Row += "|";
      const unsigned char* V = sqlite3_column_text(St, C);
      // SQL NULL is written as the text NULL, so it reads the same as the string 'NULL'. Rows come
      // out like "DBA|customer".
      Row += V ? reinterpret_cast<const char*>(V) : "NULL";
    }
    Out.push_back(Row);
  }
  EXPECT_EQ(Rc, SQLITE_DONE) << Text << ": " << sqlite3_errmsg(FDb);
  sqlite3_finalize(St);
  return Out;
}

}  // namespace vdbsrv_test
