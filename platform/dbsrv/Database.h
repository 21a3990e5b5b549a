// A database running on an engine: one SQLite file, its transaction log,
// its PUBLIC options and the connections to it.
#pragma once

#include "dbsrv/Options.h"
#include "dbsrv/TransactionLog.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct sqlite3;

namespace vdbsrv {

class Connection;
class AlertStore;

class Database {
 public:
  // Opens and checks the file (ServerError -83 missing, -82 not a database
  // of this server or damaged) and opens its transaction log.
  Database(std::string file, std::string name, std::string engineName, std::string engineVersion,
           bool autoStop);
  // A database of a network server: no file, no transaction log of ours;
  // its connections reach it through their own store.
  struct Remote {};
  Database(Remote, std::string name, std::string engineName, std::string engineVersion, std::string address);
  ~Database();

  // True for a database of a network server (see the Remote constructor).
  bool IsRemote() const { return !log_; }
  // Where a remote database's server listens ("host:port"); empty otherwise.
  const std::string& Address() const { return address_; }

  const std::string& File() const { return file_; }  // absolute, normalised
  const std::string& Name() const { return name_; }
  const std::string& EngineName() const { return engineName_; }
  const std::string& EngineVersion() const { return engineVersion_; }
  // Stops when its last connection leaves (started by a connect).
  bool AutoStop() const { return autoStop_; }
  int PageSize() const { return pageSize_; }
  TransactionLog& Log() { return *log_; }
  const std::shared_ptr<PublicOptions>& Options() const { return options_; }

  // A new SQLite handle on the file with the server's settings; throws.
  sqlite3* OpenHandle(bool readOnly) const;
  // A read-write handle for a new connection, which owns it: the handle the
  // start checked the file with while it is unused (its schema is read
  // already), else OpenHandle(false).
  sqlite3* ConnectionHandle();
  // Closes the start's handle when no connection took it (a database started
  // without a connect does not keep it).
  void CloseStartHandle();

  // The store of the alert procedures, made on first use. Throws ServerError
  // when its tables cannot be made.
  AlertStore& Alerts();

  // The registry attaches and detaches connections.
  void Attach(Connection* c);
  void Detach(Connection* c);
  std::vector<Connection*> Connections() const;
  size_t ConnectionCount() const;
  // True when a connection other than except has uncommitted changes.
  bool OtherTransactionsOpen(const Connection* except) const;

 private:
  std::string file_, name_, engineName_, engineVersion_, address_;
  bool autoStop_;
  int pageSize_ = 4096;
  int64_t committedRecord_ = -1;  // the file's mark of its last logged transaction, read at start
  struct HandleCloser {
    void operator()(sqlite3* db) const;
  };
  std::mutex startHandleMu_;                            // guards startHandle_
  std::unique_ptr<sqlite3, HandleCloser> startHandle_;  // set by the start until a connection takes it
  std::unique_ptr<TransactionLog> log_;  // null for a remote database
  std::shared_ptr<PublicOptions> options_ = std::make_shared<PublicOptions>();
  mutable std::mutex mu_;                // guards connections_
  std::vector<Connection*> connections_; // not owned; each detaches before it dies
  std::mutex alertsMu_;                  // guards alerts_
  std::unique_ptr<AlertStore> alerts_;
};

}  // namespace vdbsrv
