// The server's check of every access a connection makes: an SQLite
// authorizer deciding from the security catalog, as the connection's user
// or, inside a procedure, as the procedure's owner.
//
// Only statements prepared inside a Checked scope are checked: client SQL
// and the statements of procedure bodies. The server's own catalog
// statements run unchecked.
#pragma once

#include "dbsrv/Permissions.h"
#include "dbsrv/Stmt.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace vdbsrv {

class AccessControl {
 public:
  // Installs the authorizer on db for user; it lives as long as db.
  AccessControl(sqlite3* db, int32_t user);
  AccessControl(const AccessControl&) = delete;
  AccessControl& operator=(const AccessControl&) = delete;

  // Prepares in its lifetime are checked as the effective user. Sql, when
  // given, is the text about to be prepared: a common table expression in it
  // may not take the name of a table, view or trigger (SQLite reports reads
  // inside one under its name, as if a view of that name read them); throws
  // ServerError(errPermissionDenied) when one does.
  class Checked {
   public:
    explicit Checked(AccessControl& access, std::string_view sql = {});
    ~Checked() { --access_.checking_; }
    Checked(const Checked&) = delete;
    Checked& operator=(const Checked&) = delete;

   private:
    AccessControl& access_;
  };

  // The statements of a procedure body act as its owner.
  class RunAs {
   public:
    RunAs(AccessControl& access, int32_t owner) : access_(access), saved_(access.effective_) {
      access.effective_ = owner;
    }
    ~RunAs() { access_.effective_ = saved_; }
    RunAs(const RunAs&) = delete;
    RunAs& operator=(const RunAs&) = delete;

   private:
    AccessControl& access_;
    int32_t saved_;
  };

  // Lets go of its statement before the handle closes.
  void Release() { dataVersionStmt_.reset(); }

  int32_t User() const { return user_; }
  int32_t EffectiveUser() const { return effective_; }
  // The catalog as it is now (read again after changes by anyone).
  const PermissionSnapshot& Current();
  // This connection changed users, creators or permissions, or rolled back.
  void Changed() { ++generation_; }

  // Throw ServerError(errPermissionDenied) unless the effective user may.
  void RequireDba(std::string_view what);
  void RequireResource(std::string_view what);
  void RequireExecute(int64_t procId, int32_t creator, std::string_view name);

 private:
  static int Authorize(void* self, int action, const char* a, const char* b, const char* db, const char* inner);
  bool Permitted(int action, const char* a, const char* b, const char* db, const char* inner);
  bool Deny(std::string text);
  // Whether a view met in the statement reads object and its owner may.
  bool ReachedThroughView(const char* object);

  sqlite3* db_;
  const int32_t user_;
  int32_t effective_;
  int checking_ = 0;
  std::set<std::string> seenViews_;  // views the statement being checked goes through
  PermissionSnapshot snapshot_;
  bool loaded_ = false;
  int64_t DataVersion();
  StmtPtr dataVersionStmt_;
  int64_t dataVersion_ = -1;
  uint64_t generation_ = 0, loadedGeneration_ = 0;
};

// The text of the last refusal by an authorizer on this thread, emptied by
// the call; the error of the failed prepare carries it.
std::string TakeDenial();

}  // namespace vdbsrv
