/*
 * Keeps the process-wide registry of in-process engines, the databases each one runs, and the
 * databases on network servers that connections reach, all guarded by one mutex, mu_. Most public
 * methods take mu_ and then call the helpers ending in Locked, which expect it to be held. Connect
 * is different: it runs ConnectUnchecked under the lock, checks the password outside it, and
 * undoes what it started if the login is refused. Engines are matched by name through SameText,
 * and databases by name or by normalised file path. Disconnect and the stop methods drop
 * connections, then remove the databases and engines that are set to stop with their last
 * connection.
 */
#include "dbsrv/Server.h"

#include "dbsrv/Catalog.h"
#include "dbsrv/Connection.h"
#include "dbsrv/Database.h"
#include "dbsrv/Engine.h"
#include "dbsrv/Errors.h"
#include "dbsrv/NetworkBackend.h"
#include "dbsrv/SharedOptions.h"
#include "dbsrv/StartLine.h"
#include "dbsrv/Text.h"
#include "dbsrv/Users.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>

namespace vdbsrv {

namespace fs = std::filesystem;

namespace {

// Database files are named the Windows way or the POSIX way; both
// separators work, and the registry compares absolute, normalised paths.
std::string NormaliseFile(std::string_view file) {
  // Trimming and turning backslashes into slashes first makes "C:\db\x.db" and "C:/db/x.db" the
  // same text. An empty name is returned empty, so callers can test it for "no file".
  std::string f(Trim(file));
  std::replace(f.begin(), f.end(), '\\', '/');
  if (f.empty()) return f;
  std::error_code ec;
  // The path is made absolute against the current directory. If that fails, the trimmed text is
  // returned as it is.
  fs::path p = fs::absolute(fs::path(f), ec);
  if (ec) return f;
  // weakly_canonical resolves the part of the path that exists, so a file not yet created still
  // normalises. If it fails, the lexically normalised absolute path is used instead.
  fs::path canonical = fs::weakly_canonical(p, ec);
  return (ec ? p.lexically_normal() : canonical).string();
}

// This is an exact string comparison, so two spellings of one file match only when both have been
// through NormaliseFile.
bool SameFile(const std::string& a, const std::string& b) { return a == b; }

}  // namespace

Server& Server::Instance() {
  // Never destroyed: connections may still be closed by static destructors
  // of the client library after this module's statics would have gone.
  static Server* server = new Server();
  return *server;
}

// Linear search under the caller's lock. The wanted name is trimmed, so " eng " finds "eng".
std::shared_ptr<Engine> Server::FindEngineLocked(std::string_view name) const {
  for (const auto& e : engines_)
    if (SameText(e->name, Trim(name))) return e;
  return nullptr;
}

// The engine is chosen in this order: the explicit engine name, which gives null if that engine is
// not running and does not fall back; else the current connection's engine unless it was dropped;
// else the engine named after the database file's prefix; else the first engine started. Callers
// turn null into errEngineNotRunning.
std::shared_ptr<Engine> Server::EngineForLocked(const ConnectParams& params, const Connection* current) const {
  if (!params.engineName.empty()) return FindEngineLocked(params.engineName);
  if (current && !current->Dropped()) {
    if (auto e = FindEngineLocked(current->EngineName())) return e;
  }
  if (!params.databaseFile.empty()) {
    if (auto e = FindEngineLocked(FilePrefix(NormaliseFile(params.databaseFile)))) return e;
  }
  // The default engine: the first one started.
  return engines_.empty() ? nullptr : engines_.front();
}

// A file already running on any other engine is refused. On this engine, the same name with the
// same file, or the same file under another name, returns the existing database. The same name
// with a different file is refused. Only when none of these match is a new Database made and
// appended.
std::shared_ptr<Database> Server::StartDatabaseLocked(Engine& engine, const std::string& file, std::string name,
                                                      bool autoStop) {
  for (const auto& other : engines_) {
    if (other.get() == &engine) continue;
    for (const auto& db : other->databases)
      if (SameFile(db->File(), file)) throw ServerError(errFileInUse, file);
  }
  for (const auto& db : engine.databases) {
    if (SameText(db->Name(), name)) {
      if (SameFile(db->File(), file)) return db;
      throw ServerError(errDatabaseNameNotUnique, name);
    }
    if (SameFile(db->File(), file)) return db;
  }
  // The database takes the engine's name and version at the moment it is created.
  auto db = std::make_shared<Database>(file, std::move(name), engine.name, engine.version, autoStop);
  engine.databases.push_back(db);
  return db;
}

void Server::StartEngine(const ConnectParams& params, std::string_view defaultVersion) {
  StartLine line = ParseStartLine(params.startLine);
  // The file comes from dbf=, else from the first database file on the start line, else there is
  // none.
  std::string file = NormaliseFile(!params.databaseFile.empty() ? params.databaseFile
                                   : line.databaseFiles.empty() ? std::string()
                                                                : line.databaseFiles.front());
  std::string name = !params.engineName.empty() ? std::string(Trim(params.engineName))
                     : !line.engineName.empty() ? line.engineName
                                                : FilePrefix(file);
  // Without a name the engine could never be found again, so the call is refused before anything
  // is registered.
  if (name.empty()) throw ServerError(errUnableToStartEngine, "no engine name");
  std::lock_guard lock(mu_);
  if (FindEngineLocked(name)) throw ServerError(errEngineAlreadyRunning, name);
  auto engine = std::make_shared<Engine>();
  engine->name = name;
  engine->version = line.version.empty() ? std::string(defaultVersion) : line.version;
  // An explicitly started engine stays after its last connection unless autoStop is given.
  // ConnectUnchecked defaults the other way.
  engine->autoStop = params.autoStop.value_or(false);
  if (!file.empty()) {
    std::string dbName = params.databaseName.empty() ? FilePrefix(file) : params.databaseName;
    // The first database starts before the engine is appended to engines_. A name clash or a file
    // in use elsewhere therefore throws with no engine registered.
    StartDatabaseLocked(*engine, file, dbName, false)->CloseStartHandle();
  }
  engines_.push_back(engine);
}

// Calls Drop on every connection of each of the engine's databases, then removes the engine from
// engines_. The Engine object lives on while other shared_ptrs hold it.
void Server::StopEngineLocked(const std::shared_ptr<Engine>& engine) {
  for (const auto& db : engine->databases)
    for (Connection* c : db->Connections()) c->Drop();
  engines_.erase(std::remove(engines_.begin(), engines_.end(), engine), engines_.end());
}

void Server::StopEngine(const ConnectParams& params, const Connection* current) {
  std::lock_guard lock(mu_);
  std::shared_ptr<Engine> engine = EngineForLocked(params, current);
  if (!engine) throw ServerError(errEngineNotRunning, params.engineName);
  StopEngineLocked(engine);
}

void Server::StartDatabase(const ConnectParams& params, const Connection* current) {
  std::lock_guard lock(mu_);
  std::shared_ptr<Engine> engine = EngineForLocked(params, current);
  if (!engine) throw ServerError(errEngineNotRunning, params.engineName);
  std::string file = NormaliseFile(params.databaseFile);
  // With no file, the call succeeds only if a database of the given name already runs on the
  // engine. An empty name never matches and gives errDatabaseNotFound.
  if (file.empty()) {
    for (const auto& db : engine->databases)
      if (!params.databaseName.empty() && SameText(db->Name(), params.databaseName)) return;
    throw ServerError(errDatabaseNotFound, params.databaseName);
  }
  // The name defaults to the file's prefix. A database already running for the same file is
  // returned rather than started again.
  StartDatabaseLocked(*engine, file, params.databaseName.empty() ? FilePrefix(file) : params.databaseName, false)
      ->CloseStartHandle();
}

void Server::StopDatabase(const ConnectParams& params, const Connection* current) {
  std::lock_guard lock(mu_);
  std::shared_ptr<Engine> engine = EngineForLocked(params, current);
  if (!engine) throw ServerError(errEngineNotRunning, params.engineName);
  std::shared_ptr<Database> target;
  std::string wantedFile = params.databaseFile;
  std::replace(wantedFile.begin(), wantedFile.end(), '\\', '/');
  // The target is chosen by name, else by file, else as the current connection's database. When
  // several databases match, the last one in the list wins.
  for (const auto& db : engine->databases) {
    if (!params.databaseName.empty()) {
      if (SameText(db->Name(), params.databaseName)) target = db;
    } else if (!wantedFile.empty()) {
      // A bare file name (directory removed) matches the running file's name.
      if (SameFile(db->File(), NormaliseFile(wantedFile)) ||
          (wantedFile.find('/') == std::string::npos && FileNamePart(db->File()) == wantedFile))
        target = db;
    } else if (current && &current->Db() == db.get()) {
      target = db;
    }
  }
  if (!target)
    throw ServerError(errDatabaseNotFound, params.databaseName.empty() ? params.databaseFile : params.databaseName);
  std::vector<Connection*> connections = target->Connections();
  // Only connections other than current that are not already dropped block the stop. The caller's
  // own connection never does.
  bool others =
      std::any_of(connections.begin(), connections.end(), [&](Connection* c) { return c != current && !c->Dropped(); });
  if (others && !params.unconditional.value_or(false))
    throw ServerError(errStartStopDenied, "the database has connections");
  // Every connection, current included, is dropped before the database leaves the engine's list.
  for (Connection* c : connections) c->Drop();
  auto& dbs = engine->databases;
  dbs.erase(std::remove(dbs.begin(), dbs.end(), target), dbs.end());
}

std::shared_ptr<Connection> Server::Connect(const ConnectParams& params, std::string_view defaultVersion) {
  // When a network address is found, the whole connect goes to that server and bypasses the
  // in-process registry and the local login check.
  if (NetworkAddress address; FindNetworkAddress(params, address)) return ConnectRemote(params, address, defaultVersion);
  LoginRecord login;
  bool startedEngine = false;
  // The connection is already attached when this returns. startedEngine tells undo whether it may
  // stop the engine again.
  std::shared_ptr<Connection> connection = ConnectUnchecked(params, defaultVersion, login, startedEngine);
  // A refused connect leaves nothing running that it started.
  auto undo = [&] {
    Disconnect(connection);
    // An engine this connect did not start is never stopped here. One it did start is stopped only
    // if none of its databases still has a connection after the Disconnect.
    if (!startedEngine) return;
    std::lock_guard lock(mu_);
    std::shared_ptr<Engine> engine = FindEngineLocked(connection->EngineName());
    if (engine && std::all_of(engine->databases.begin(), engine->databases.end(),
                              [](const auto& d) { return d->ConnectionCount() == 0; }))
      StopEngineLocked(engine);
  };
  // The password is checked outside the registry's lock: a hash costs a
  // tenth of a second by design, and other connects must not wait for it.
  bool opened = false;
  try {
    // An empty user id never logs in. The password is upgraded only after a successful check
    // against a login that is not yet hashed, and only while a Request on the connection is held.
    opened = !params.userId.empty() && CheckLogin(login, params.password);
    if (opened && !login.hashed) {
      Connection::Request request(*connection);
      UpgradePassword(connection->Handle(), login, params.password);
    }
  } catch (...) {
    undo();
    throw;
  }
  // A connection dropped while the password was being checked, for example by a stop from another
  // thread, is refused with errConnectionTerminated rather than returned.
  if (!opened || connection->Dropped()) {
    undo();
    throw ServerError(opened ? errConnectionTerminated : errInvalidLogon);
  }
  return connection;
}

std::shared_ptr<Connection> Server::ConnectRemote(const ConnectParams& params, const NetworkAddress& address,
                                                  std::string_view defaultVersion) {
  // The server checks the user and password itself, outside our lock.
  auto store = OpenNetworkStore(address.host, address.port, params.databaseName, params.userId, params.password);
  // The engine name defaults to the host and the database name to the user id. "where" is
  // "host:port", with 5432 filling an empty port.
  const std::string engineName = params.engineName.empty() ? address.host : std::string(Trim(params.engineName));
  const std::string databaseName = params.databaseName.empty() ? params.userId : params.databaseName;
  const std::string where = address.host + ":" + (address.port.empty() ? std::string("5432") : address.port);
  auto db =
      std::make_shared<Database>(Database::Remote{}, databaseName, engineName, std::string(defaultVersion), where);
  // The database's PUBLIC settings, as every connection to it shares them.
  LoadSharedOptions(*store, *db->Options());
  uint32_t id;
  {
    // Only the id and the registration in remotes_ happen under the lock. Opening the store and
    // loading options happen before it without holding mu_.
    std::lock_guard lock(mu_);
    id = nextConnectionId_++;
    remotes_.push_back(db);
  }
  // A connection with no name is called "SQL_DBC_" plus its id, for example "SQL_DBC_7" for id 7.
  std::string name = params.connectionName.empty() ? "SQL_DBC_" + std::to_string(id) : params.connectionName;
  // The user-id argument is -1 here, where an in-process connect passes the login's user id.
  auto connection = std::make_shared<Connection>(db, std::move(store), id, -1, params.userId, name);
  db->Attach(connection.get());
  return connection;
}

std::shared_ptr<Connection> Server::ConnectUnchecked(const ConnectParams& params, std::string_view defaultVersion,
                                                     LoginRecord& login, bool& startedEngine) {
  std::lock_guard lock(mu_);
  std::string file = NormaliseFile(params.databaseFile);
  std::shared_ptr<Engine> engine;
  // Unlike EngineForLocked, this ignores the current connection: explicit name, else file prefix,
  // else the first engine.
  if (!params.engineName.empty())
    engine = FindEngineLocked(params.engineName);
  else if (!file.empty())
    engine = FindEngineLocked(FilePrefix(file));
  else if (!engines_.empty())
    engine = engines_.front();

  startedEngine = false;
  // An engine is made only when a file is given. It is not added to engines_ until everything
  // below succeeds, so a throw leaves no engine behind. It stops with its last connection unless
  // autoStop says otherwise.
  if (!engine) {
    if (file.empty()) throw ServerError(errEngineNotRunning, params.engineName);
    engine = std::make_shared<Engine>();
    engine->name = params.engineName.empty() ? FilePrefix(file) : std::string(Trim(params.engineName));
    engine->version = std::string(defaultVersion);
    engine->autoStop = params.autoStop.value_or(true);
    StartLine line = ParseStartLine(params.startLine);
    if (!line.version.empty()) engine->version = line.version;
    startedEngine = true;
  }

  std::shared_ptr<Database> db;
  std::shared_ptr<Connection> connection;
  try {
    // The database is chosen by name first, then by file, starting it if needed. With neither name
    // nor file, the engine's first database is used. A name that matches nothing, with no file
    // given, ends in errDatabaseNotFound.
    if (!params.databaseName.empty()) {
      for (const auto& d : engine->databases)
        if (SameText(d->Name(), params.databaseName)) db = d;
    }
    if (!db && !file.empty()) {
      for (const auto& d : engine->databases)
        if (SameFile(d->File(), file)) db = d;
      if (!db)
        db = StartDatabaseLocked(*engine, file, params.databaseName.empty() ? FilePrefix(file) : params.databaseName,
                                 params.autoStop.value_or(true));
    }
    if (!db && params.databaseName.empty() && file.empty() && !engine->databases.empty())
      db = engine->databases.front();
    if (!db) throw ServerError(errDatabaseNotFound, params.databaseName);

    sqlite3* handle = db->ConnectionHandle();
    try {
      // Connects and disconnects beside it may hold the file for a moment; the
      // connection's own busy handler replaces this one.
      sqlite3_busy_timeout(handle, 5000);
      login = FindLogin(handle, params.userId);
    } catch (...) {
      // The handle is closed if setting the timeout or finding the login throws. Otherwise it is
      // passed on to the Connection.
      sqlite3_close_v2(handle);
      throw;
    }
    const int32_t userId = login.userId;
    // Ids come from one counter, shared with ConnectRemote, that starts at 1.
    uint32_t id = nextConnectionId_++;
    std::string name = params.connectionName.empty() ? "SQL_DBC_" + std::to_string(id) : params.connectionName;
    connection = std::make_shared<Connection>(db, handle, id, userId, params.userId, name);
  } catch (...) {
    // A database this connect started on an existing engine stops again.
    if (!startedEngine && db && db->AutoStop() && db->ConnectionCount() == 0) {
      auto& dbs = engine->databases;
      dbs.erase(std::remove(dbs.begin(), dbs.end(), db), dbs.end());
    }
    throw;
  }
  // Registering a new engine and attaching the connection come last, after every step that can
  // throw.
  if (startedEngine) engines_.push_back(engine);
  db->Attach(connection.get());
  return connection;
}

void Server::Disconnect(const std::shared_ptr<Connection>& connection) {
  if (!connection) return;
  // Close runs before mu_ is taken, so it does not hold up other registry calls.
  connection->Close();
  std::lock_guard lock(mu_);
  std::shared_ptr<Database> db = connection->DbPtr();
  db->Detach(connection.get());
  // ConnectRemote makes a new Database for each connect, so that database leaves remotes_ together
  // with its connection.
  if (db->IsRemote()) {
    remotes_.erase(std::remove(remotes_.begin(), remotes_.end(), db), remotes_.end());
    return;
  }
  for (const auto& engine : engines_) {
    auto& dbs = engine->databases;
    if (std::find(dbs.begin(), dbs.end(), db) == dbs.end()) continue;
    // An auto-stop database whose last connection leaves is removed. After that, an auto-stop
    // engine whose remaining databases all have no connections is stopped, and so is one left with
    // no databases at all.
    if (db->AutoStop() && db->ConnectionCount() == 0) dbs.erase(std::remove(dbs.begin(), dbs.end(), db), dbs.end());
    if (engine->autoStop) {
      bool idle = std::all_of(dbs.begin(), dbs.end(), [](const auto& d) { return d->ConnectionCount() == 0; });
      if (idle) StopEngineLocked(engine);
    }
    // Each Database object is appended to only one engine's list, so the search ends at the first
    // engine that holds it.
    break;
  }
}

bool Server::EngineRunning(std::string_view name) const {
  std::lock_guard lock(mu_);
  return FindEngineLocked(name) != nullptr;
}

std::vector<EngineInfo> Server::Engines() const {
  std::lock_guard lock(mu_);
  std::vector<EngineInfo> out;
  // Every in-process engine reports the same address text, Address().
  for (const auto& e : engines_) out.push_back({e->name, e->version, Address()});
  return out;
}

std::vector<EngineInfo> Server::RemoteEngines() const {
  std::lock_guard lock(mu_);
  std::vector<EngineInfo> out;
  for (const auto& d : remotes_) {
    // Several connections to one server give one entry. Entries merge when the engine names match
    // by SameText and the addresses are equal, and the first database seen supplies the version.
    bool known = std::any_of(out.begin(), out.end(),
                             [&](const EngineInfo& e) { return SameText(e.name, d->EngineName()) && e.address == d->Address(); });
    if (!known) out.push_back({d->EngineName(), d->EngineVersion(), d->Address()});
  }
  return out;
}

bool Server::NetworkServerAnswers(const NetworkAddress& address) {
  return vdbsrv::NetworkServerAnswers(address.host, address.port);
}

void Server::NoteRenamedLog(const std::string& path) {
  std::lock_guard lock(mu_);
  renamedLogs_.insert(path);
}

void Server::DeleteRenamedLog(std::string_view name) {
  std::string wanted(Trim(name));
  std::replace(wanted.begin(), wanted.end(), '\\', '/');
  std::lock_guard lock(mu_);
  for (auto it = renamedLogs_.begin(); it != renamedLogs_.end(); ++it) {
    // A full path or a bare file name is accepted. The first match in set order is removed from
    // disk and from the set, and the entry is erased even when the removal fails.
    if (*it == wanted || FileNamePart(*it) == wanted) {
      std::error_code ec;
      fs::remove(*it, ec);
      renamedLogs_.erase(it);
      if (ec) throw ServerError(errIoError, wanted);
      return;
    }
  }
  // The name is cut to 200 characters in the error text.
  throw ServerError(errInvalidParameter, "not a renamed transaction log: " + wanted.substr(0, 200));
}

}  // namespace vdbsrv
