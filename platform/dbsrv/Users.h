// The users of a database: the security catalog's tables, logins checked
// against salted hashes, and plain passwords of older files upgraded.
//
//   vdbsys_user (user_id, user_name, password, hashed, dbaauth, resourceauth)
//       password is a hash when hashed is 1, an older file's plain text when
//       0, NULL for a user that cannot log in (SYS, PUBLIC, groups).
//   vdbsys_tableperm (table_name, grantee, grantor, selectauth, insertauth,
//                     updateauth, deleteauth)
//   vdbsys_procperm (proc_id, grantee, grantor)
#pragma once

#include "dbsrv/PasswordHash.h"

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;

namespace vdbsrv {

// Adds what an older file lacks: the authority and hash columns (DBA and
// SYS keep DBA authority) and the permission tables. Throws ServerError.
void EnsureSecurityCatalog(sqlite3* db);

// The database's cost for new password hashes (interactive when unset).
HashCost DatabaseHashCost(sqlite3* db);

// What a login needs of a user row; read quickly, checked later without locks.
struct LoginRecord {
  int32_t userId = -1;  // -1: no such user
  bool hasPassword = false;
  bool hashed = false;
  std::string stored;
  HashCost cost = hcInteractive;  // of the database, for names without user
};

LoginRecord FindLogin(sqlite3* db, std::string_view user);

// True when password opens the record; a record without user or password
// still spends a hash's time.
bool CheckLogin(const LoginRecord& login, std::string_view password);

// Replaces a plain password that just matched with its hash. Best effort:
// a locked database leaves it for the next login.
void UpgradePassword(sqlite3* db, const LoginRecord& login, std::string_view password);

}  // namespace vdbsrv
