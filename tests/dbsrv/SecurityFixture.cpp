/*
 * Sets up a database file in a fresh temporary directory with its own engine name, logs users in
 * through the Server singleton, and runs one statement at a time on their connections. Run and
 * Value both prepare on the connection's SqlSession, execute, drop the statement and commit. On a
 * ServerError they roll back and report the code or message instead of throwing. The destructor
 * closes any raw SQLite handle, stops the engine and deletes the directory.
 */
#include "SecurityFixture.h"

#include <unistd.h>

#include <atomic>

#include "dbsrv/Catalog.h"
#include "dbsrv/ConnectString.h"
#include "dbsrv/Errors.h"
#include "dbsrv/Server.h"
#include "dbsrv/SqlSession.h"

namespace fs = std::filesystem;
using namespace vdbsrv;

namespace vdbsrv_test {

namespace {

// Numbers the fixtures within one process; together with the process id it keeps directories and
// engine names apart.
std::atomic<int> gSerial{0};

// Keeps the single row a statement yields.
class TFirstValue : public OutputSink {
 public:
  // Each row overwrites Text, so with several rows the last stays; with no row or no column Text
  // stays empty.
  void Row(const SqlValue* Values, int Columns) override {
    if (Columns < 1) return;
    const SqlValue& V = Values[0];
    switch (V.kind) {
      case svNull: Text = "NULL"; break;
      case svInteger: Text = std::to_string(V.i); break;
      case svDouble: Text = std::to_string(V.d); break;
      default: Text = std::string(V.Bytes()); break;
    }
  }
  std::string Text;
};

}  // namespace

TSecuritySession::~TSecuritySession() { Server::Instance().Disconnect(FConn); }

int32_t TSecuritySession::Run(const std::string& Text) {
  Connection::Request R(*FConn);
  SqlSession& Sql = FConn->Sql();
  // Cleared first, so after a success LastMessage is empty.
  FMessage.clear();
  try {
    int16_t N = Sql.Prepare(0, Text);
    // The prepared statement is dropped on any exception before rethrowing, but only a ServerError
    // is then turned into a code.
    try {
      Sql.Execute(Sql.Statement(N), nullptr, nullptr);
    } catch (...) {
      Sql.Drop(N);
      throw;
    }
    Sql.Drop(N);
    FConn->Commit();
    return 0;
  } catch (const ServerError& E) {
    FMessage = E.Detail().message;
    FConn->Rollback();
    return E.Code();
  }
}

std::string TSecuritySession::Value(const std::string& Text) {
  Connection::Request R(*FConn);
  SqlSession& Sql = FConn->Sql();
  try {
    int16_t N = Sql.Prepare(0, Text);
    TFirstValue Out;
    // With no row the result is an empty string.
    Sql.Execute(Sql.Statement(N), nullptr, &Out);
    Sql.Drop(N);
    FConn->Commit();
    return Out.Text;
  } catch (const ServerError& E) {
    FConn->Rollback();
    // A failure comes back as text, so a test comparing values shows it in the mismatch.
    return "error " + std::to_string(E.Code()) + ": " + E.Detail().message;
  }
}

TSecurityFixture::TSecurityFixture() {
  int Serial = gSerial++;
  FDir = fs::temp_directory_path() / ("vdb_security_" + std::to_string(getpid()) + "_" + std::to_string(Serial));
  // Clears anything left under this name by an earlier process with the same id.
  fs::remove_all(FDir);
  fs::create_directories(FDir);
  FFile = (FDir / "sec.db").string();
  FEngine = "sec" + std::to_string(getpid()) + "_" + std::to_string(Serial);
  // The DBA user with password SQL is the one Dba() logs in as.
  CreateDatabase(FFile, "DBA", "SQL", hcMin);
}

TSecurityFixture::~TSecurityFixture() {
  if (FRaw) sqlite3_close_v2(FRaw);
  try {
    // A stop failure is swallowed so the destructor never throws; the error_code form of
    // remove_all does not throw either.
    Server::Instance().StopEngine(ParseConnectString("eng=" + FEngine), nullptr);
  } catch (const ServerError&) {
  }
  std::error_code Ec;
  fs::remove_all(FDir, Ec);
}

std::unique_ptr<TSecuritySession> TSecurityFixture::Login(const std::string& User, const std::string& Password,
                                                          int32_t* Code) {
  // Reset first, so a caller sees 0 after a success.
  if (Code) *Code = 0;
  try {
    // Every login names the fixture's engine and file, so all its sessions share one engine.
    auto C = Server::Instance().Connect(
        ParseConnectString("uid=" + User + ";pwd=" + Password + ";eng=" + FEngine + ";dbf=" + FFile + ";astop=no"),
        "7.0.0");
    return std::make_unique<TSecuritySession>(std::move(C));
  } catch (const ServerError& E) {
    if (Code) *Code = E.Code();
    return nullptr;
  }
}

sqlite3* TSecurityFixture::Raw() {
  // Opens on first use and reuses the handle afterwards; without SQLITE_OPEN_CREATE a missing file
  // makes the call fail.
  if (!FRaw && sqlite3_open_v2(FFile.c_str(), &FRaw, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return nullptr;
  return FRaw;
}

}  // namespace vdbsrv_test
