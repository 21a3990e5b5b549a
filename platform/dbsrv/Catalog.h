// The server's own tables inside every database file. SQLite keeps the
// schema; these hold what it does not: the database's identity and the users.
//
//   vdbsys_info (name TEXT PRIMARY KEY, value TEXT)
//       "format" = "1" marks a file made by this server; "page_size".
//       "password_hash_cost" = the cost of new password hashes (PasswordHash.h).
//   vdbsys_user: see Users.h. SYS 0 and PUBLIC 2 cannot log in (NULL
//       password); DBA is 1.
#pragma once

#include "dbsrv/PasswordHash.h"

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;

namespace vdbsrv {

inline constexpr int32_t kSysUserId = 0;
inline constexpr int32_t kDbaUserId = 1;
inline constexpr int32_t kPublicUserId = 2;

// Creates a new database file with the catalog and the DBA user, whose
// password is hashed at cost, the database's setting from then on. Throws
// ServerError: errItemExists when the file exists, errIoError when it cannot
// be written.
void CreateDatabase(const std::string& path, std::string_view dbaUser = "DBA", std::string_view dbaPassword = "SQL",
                    HashCost cost = hcInteractive);

// Throws ServerError(errUnableToStartDatabase) unless db is a database of
// this server.
void CheckCatalog(sqlite3* db);

}  // namespace vdbsrv
