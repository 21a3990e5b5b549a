// The server's GRANT and REVOKE statements: users, authorities and
// permissions on tables, views and procedures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dbsrv/DialectLexer.h"
#include "dbsrv/DialectTranslator.h"

namespace vdbsrv {

enum TGrantKind : uint8_t {
  gkConnect,   ///< grant connect to U [identified by P] / revoke connect from U
  gkDba,       ///< grant dba to U
  gkResource,  ///< grant resource to U
  gkTable,     ///< grant select, insert, ... on [owner.]T to U
  gkExecute,   ///< grant execute on [owner.]P to U
};

/// Permissions on a table or view, as bits.
enum TTablePrivilege : uint8_t {
  tpSelect = 1,
  tpInsert = 2,
  tpUpdate = 4,
  tpDelete = 8,
  tpAll = 15,
};

struct TGrantStmt {
  bool Revoke = false;
  TGrantKind Kind = gkConnect;
  uint8_t Privileges = 0;  ///< gkTable: TTablePrivilege bits
  std::string Owner;       ///< gkTable, gkExecute: empty when not named
  std::string Object;
  std::vector<std::string> Users;
  /// gkConnect with `identified by`: one password per user, in order.
  bool HasPasswords = false;
  std::vector<std::string> Passwords;
};

/// Parses tokens [B, E) of a GRANT or REVOKE statement. Throws TDialectFault
/// at the first token that does not fit.
TGrantStmt ParseGrant(const std::vector<TToken>& Tokens, size_t B, size_t E, TSqlTranslator& Tr);

}  // namespace vdbsrv
