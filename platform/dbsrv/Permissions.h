// What the security catalog says at one moment: the users with their
// authorities, the creator of every schema object and the permissions
// granted on tables, views and procedures. Loaded in one go, so that the
// authorizer (which must not run SQL) decides from memory.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;

namespace vdbsrv {

struct UserInfo {
  int32_t id = -1;
  std::string name;
  bool dba = false;
  bool resource = false;
};

class PermissionSnapshot {
 public:
  // Reads the catalog through db. Throws ServerError.
  void Load(sqlite3* db);

  const UserInfo* User(int32_t id) const;
  const UserInfo* UserNamed(std::string_view name) const;
  bool IsDba(int32_t user) const;
  // May create tables, views and procedures.
  bool HasResource(int32_t user) const;

  // The creator of a table, view, index or trigger of the main schema (a
  // trigger belongs to its table's creator), -1 when there is no such object.
  int32_t CreatorOf(std::string_view object) const;
  // The table a trigger is on; empty for another name.
  std::string TriggerTable(std::string_view trigger) const;
  // The owner, a DBA, or a grant to the user or to PUBLIC.
  bool TablePermitted(int32_t user, std::string_view table, uint8_t privileges) const;
  bool ExecutePermitted(int32_t user, int64_t procId, int32_t procCreator) const;
  // Whether the definition of view names object.
  bool ViewReads(std::string_view view, std::string_view object) const;

 private:
  std::vector<UserInfo> users_;
  std::map<std::string, int32_t> creators_;                         // lower-case object name
  std::map<std::string, std::string> triggers_;                     // lower-case trigger -> table
  std::map<std::string, std::string> viewTexts_;                    // lower-case view -> its definition
  // lower-case view -> the objects its definition names: worked out when a
  // check first asks (most connections never do), from memory only.
  mutable std::map<std::string, std::set<std::string>> viewReads_;
  std::map<std::pair<std::string, int32_t>, uint8_t> tableGrants_;  // (lower table, grantee)
  std::set<std::pair<int64_t, int32_t>> procGrants_;                // (proc_id, grantee)
};

std::string LowerText(std::string_view s);

}  // namespace vdbsrv
