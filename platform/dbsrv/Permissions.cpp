/*
 * Loads the engine's users, object creators, triggers, view texts and table and procedure grants
 * from the SQLite catalog into a snapshot, and answers permission questions from it. Load fills a
 * fresh snapshot and replaces this one only after all its queries have run. Object names are
 * stored lower-cased so that lookups ignore case. SYS and DBA users pass every check. Others must
 * have created the object, or hold a grant made to themselves or to PUBLIC.
 */
#include "dbsrv/Permissions.h"

#include "dbsrv/Catalog.h"
#include "dbsrv/DialectGrant.h"
#include "dbsrv/DialectLexer.h"
#include "dbsrv/Errors.h"
#include "dbsrv/Stmt.h"

#include <sqlite3.h>

#include <cctype>
#include <memory>

namespace vdbsrv {

namespace {

// Runs a query and hands every row to each.
template <typename F>
void ForRows(sqlite3* db, const char* sql, F each) {
  StmtPtr st = PrepareStmt(db, sql);
  while (StepStmt(db, st.get()) == SQLITE_ROW) each(st.get());
}

std::string Text(sqlite3_stmt* st, int i) {
  const unsigned char* t = sqlite3_column_text(st, i);
  // A NULL column gives an empty string.
  return t ? reinterpret_cast<const char*>(t) : "";
}

}  // namespace

std::string LowerText(std::string_view s) {
  std::string r(s);
  // The cast to unsigned char keeps bytes above 127 valid arguments for tolower.
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

void PermissionSnapshot::Load(sqlite3* db) {
  PermissionSnapshot s;
  ForRows(db, "SELECT user_id, user_name, dbaauth, resourceauth FROM main.vdbsys_user", [&](sqlite3_stmt* st) {
    s.users_.push_back(
        {sqlite3_column_int(st, 0), Text(st, 1), sqlite3_column_int(st, 2) != 0, sqlite3_column_int(st, 3) != 0});
  });
  // Objects made before creators were recorded belong to DBA; the server's own to SYS.
  ForRows(db,
          "SELECT s.type, s.name, s.tbl_name,"
          " CASE WHEN s.name LIKE 'vdbsys\\_%' ESCAPE '\\' OR s.name LIKE 'sys\\_%' ESCAPE '\\' THEN 0"
          " ELSE coalesce(o.creator, 1) END, s.sql"
          " FROM main.sqlite_schema s LEFT JOIN main.vdbsys_object o ON o.name = s.name",
          [&](sqlite3_stmt* st) {
            // Triggers map to the lower-cased name of their table; every other schema entry
            // records its creator.
            std::string name = LowerText(Text(st, 1));
            std::string type = Text(st, 0);
            if (type == "trigger")
              s.triggers_[name] = LowerText(Text(st, 2));
            else
              s.creators_[name] = sqlite3_column_int(st, 3);
            // Only views keep their SQL text, which ViewReads lexes later.
            if (type == "view") s.viewTexts_[name] = Text(st, 4);
          });
  ForRows(db, "SELECT table_name, grantee, selectauth, insertauth, updateauth, deleteauth FROM main.vdbsys_tableperm",
          [&](sqlite3_stmt* st) {
            // Each non-zero flag adds its bit: selectauth and deleteauth set give
            // tpSelect|tpDelete.
            uint8_t bits = (sqlite3_column_int(st, 2) ? tpSelect : 0) | (sqlite3_column_int(st, 3) ? tpInsert : 0) |
                           (sqlite3_column_int(st, 4) ? tpUpdate : 0) | (sqlite3_column_int(st, 5) ? tpDelete : 0);
            // Keyed by table name and grantee id; a later row for the same pair replaces the
            // earlier one.
            s.tableGrants_[{LowerText(Text(st, 0)), sqlite3_column_int(st, 1)}] = bits;
          });
  ForRows(db, "SELECT proc_id, grantee FROM main.vdbsys_procperm", [&](sqlite3_stmt* st) {
    s.procGrants_.insert({sqlite3_column_int64(st, 0), sqlite3_column_int(st, 1)});
  });
  *this = std::move(s);
}

const UserInfo* PermissionSnapshot::User(int32_t id) const {
  for (const UserInfo& u : users_)
    if (u.id == id) return &u;
  return nullptr;
}

const UserInfo* PermissionSnapshot::UserNamed(std::string_view name) const {
  std::string wanted = LowerText(name);
  for (const UserInfo& u : users_)
    if (LowerText(u.name) == wanted) return &u;
  return nullptr;
}

bool PermissionSnapshot::IsDba(int32_t user) const {
  // SYS passes without an entry in users_.
  if (user == kSysUserId) return true;
  const UserInfo* u = User(user);
  return u && u->dba;
}

bool PermissionSnapshot::HasResource(int32_t user) const {
  const UserInfo* u = User(user);
  // DBA authority implies RESOURCE.
  return IsDba(user) || (u && u->resource);
}

int32_t PermissionSnapshot::CreatorOf(std::string_view object) const {
  std::string name = LowerText(object);
  auto it = creators_.find(name);
  if (it != creators_.end()) return it->second;
  auto trigger = triggers_.find(name);
  // A trigger counts as created by whoever created its table.
  if (trigger != triggers_.end()) return CreatorOf(trigger->second);
  // -1 when the name is neither an object nor a trigger.
  return -1;
}

std::string PermissionSnapshot::TriggerTable(std::string_view trigger) const {
  auto it = triggers_.find(LowerText(trigger));
  return it == triggers_.end() ? std::string() : it->second;
}

bool PermissionSnapshot::TablePermitted(int32_t user, std::string_view table, uint8_t privileges) const {
  std::string name = LowerText(table);
  auto creator = creators_.find(name);
  // The creator and DBA users pass without looking at grants.
  if ((creator != creators_.end() && creator->second == user) || IsDba(user)) return true;
  uint8_t granted = 0;
  for (int32_t grantee : {user, kPublicUserId}) {
    auto it = tableGrants_.find({name, grantee});
    if (it != tableGrants_.end()) granted |= it->second;
  }
  // Own and PUBLIC grants are combined, and every requested bit must be in them. Asking
  // SELECT|UPDATE with SELECT granted to the user and UPDATE to PUBLIC passes; asking nothing
  // always passes.
  return (granted & privileges) == privileges;
}

bool PermissionSnapshot::ViewReads(std::string_view view, std::string_view object) const {
  const std::string name = LowerText(view);
  auto it = viewReads_.find(name);
  if (it == viewReads_.end()) {
    const auto text = viewTexts_.find(name);
    if (text == viewTexts_.end()) return false;
    // The names the view's text mentions; those that are objects are what it reads.
    std::set<std::string> reads;
    // Computed once per view and cached in viewReads_; a text that fails to lex gives an empty
    // set, so the view then reads nothing.
    LexResult lex = LexSql(text->second);
    if (lex.ok) {
      for (const Token& t : lex.tokens) {
        if (t.kind != tkWord && t.kind != tkQuotedName) continue;
        std::string word = LowerText(t.kind == tkQuotedName ? std::string_view(t.value) : t.text);
        // Plain or quoted words that name a known non-trigger object count, except the view's own
        // name. For the text SELECT a FROM t JOIN u, this gives t and u when those are objects.
        if (word != name && creators_.count(word)) reads.insert(std::move(word));
      }
    }
    it = viewReads_.emplace(name, std::move(reads)).first;
  }
  return it->second.count(LowerText(object)) > 0;
}

bool PermissionSnapshot::ExecutePermitted(int32_t user, int64_t procId, int32_t procCreator) const {
  // Passes for the creator, DBA users, and a grant on procId to the user or to PUBLIC.
  return procCreator == user || IsDba(user) || procGrants_.count({procId, user}) ||
         procGrants_.count({procId, kPublicUserId});
}

}  // namespace vdbsrv
