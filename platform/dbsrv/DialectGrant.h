// The server's GRANT and REVOKE statements: users, authorities and
// permissions on tables, views and procedures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dbsrv/DialectLexer.h"
#include "dbsrv/DialectTranslator.h"

namespace vdbsrv {

enum GrantKind : uint8_t {
  gkConnect,   ///< grant connect to U [identified by P] / revoke connect from U
  gkDba,       ///< grant dba to U
  gkResource,  ///< grant resource to U
  gkTable,     ///< grant select, insert, ... on [owner.]T to U
  gkExecute,   ///< grant execute on [owner.]P to U
};

/// Permissions on a table or view, as bits.
enum TablePrivilege : uint8_t {
  tpSelect = 1,
  tpInsert = 2,
  tpUpdate = 4,
  tpDelete = 8,
  tpAll = 15,
};

struct GrantStmt {
  bool revoke = false;
  GrantKind kind = gkConnect;
  uint8_t privileges = 0;  ///< gkTable: TablePrivilege bits
  std::string owner;       ///< gkTable, gkExecute: empty when not named
  std::string object;
  std::vector<std::string> users;
  /// gkConnect with `identified by`: one password per user, in order.
  bool hasPasswords = false;
  std::vector<std::string> passwords;
};

/// Parses tokens [B, E) of a GRANT or REVOKE statement. Throws DialectFault
/// at the first token that does not fit.
GrantStmt ParseGrant(const std::vector<Token>& tokens, size_t b, size_t e, SqlTranslator& tr);

}  // namespace vdbsrv
