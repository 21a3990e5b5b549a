// The alert procedures over a PostgreSQL server: subscribers and waiting
// messages live in two tables of the database's vdbsys schema, so that every
// process on every machine connected to it sees them:
//
//   vdbsys_alert_subscriber (handle serial, names bytea[], owner, server_start,
//       connection, stopped)
//   vdbsys_alert_message (msg_id bigserial, handle, msg_key, msg_name, msg, msg_param)
//
// Names and texts are kept as bytes (bytea): the engine's texts are bytes in
// any encoding; names compare by their ASCII lower case (msg_key, names).
// A subscriber belongs to the server session of its process's service
// (owner, server_start): when that session is gone, so is the process, and
// the next subscribe removes its subscribers.
//
// Each process has one service per server, database and user, shared by its
// connections and made at the first alert call. It talks to the server over
// two connections of its own, never the caller's: one runs the statements,
// each a transaction of its own (a message is there for its receivers once
// the send returns, whatever the sender's transaction does later, and no
// caller's uncommitted work holds up an alert call); the other LISTENs on the
// channel vdbsys_alert, on a thread of its own. Every statement that gives a
// receiver something to look at (send, stop, unsubscribe) NOTIFYs the
// channel in its own transaction, so the notice arrives when its rows are
// committed. The notice carries nothing: messages of any length go through
// the table, and the NOTIFY payload's limit never applies. A waiting
// receive looks at the tables again when a notice arrives (or while the
// listener is reconnecting, every kPollInterval), so a waiting receive costs
// the server nothing and the caller's connection stays free.
#pragma once

#include "dbsrv/AlertService.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct pg_conn;

namespace vdbsrv {

class PgAlertService final : public AlertService {
 public:
  // How often a waiting receive looks for a cancel, and at the tables while
  // the listener is not connected.
  static constexpr std::chrono::milliseconds kPollInterval{50};

  // The service for the server, database and user of conn (whose options it
  // connects with), made on first use. Throws ServerError when it cannot
  // connect or the tables cannot be had.
  static std::shared_ptr<PgAlertService> For(pg_conn* conn);

  ~PgAlertService() override;
  PgAlertService(const PgAlertService&) = delete;
  PgAlertService& operator=(const PgAlertService&) = delete;

  int32_t Subscribe(const Connection& conn, std::string_view subscription) override;
  int32_t Unsubscribe(int32_t handle) override;
  int32_t Send(std::string_view name, std::string_view text, int32_t param) override;
  int32_t Clear(std::string_view name) override;
  int32_t Stop(int32_t handle) override;
  int32_t Receive(Connection& conn, int32_t handle, std::chrono::milliseconds timeout,
                  AlertMessage& message) override;
  void ReleaseConnection(uint32_t connectionId) override;

 private:
  struct Result;
  explicit PgAlertService(std::vector<std::string> keys, std::vector<std::string> values);

  // A new connection with the caller's options; throws ServerError.
  pg_conn* Open() const;
  // Makes the tables when they are missing (one connection at a time).
  void EnsureTables();
  // Runs one statement on the statement connection; throws ServerError.
  Result Run(const char* sql, const std::vector<std::string>& params);
  // Connects the listener again after a failure; true when it listens.
  bool Listen();
  void ListenLoop();
  // One look for the handle's next message: alOk, alInvalidHandle,
  // alCancelled, or 1 when none waits.
  int32_t Take(int32_t handle, AlertMessage& message);
  void Wake();

  std::vector<std::string> keys_, values_;  // the connection options
  std::vector<const char*> keyPtrs_, valuePtrs_;

  std::mutex mu_;             // guards work_
  pg_conn* work_ = nullptr;   // runs the statements
  int workPid_ = 0;           // its server session, the subscribers' owner

  pg_conn* listen_ = nullptr;  // only the listener thread uses it
  int stopFd_ = -1;            // an eventfd that ends the listener thread
  std::thread listener_;

  std::mutex signalMu_;  // guards generation_ and listening_
  std::condition_variable signal_;
  uint64_t generation_ = 0;  // one more at every notice
  bool listening_ = false;
};

}  // namespace vdbsrv
