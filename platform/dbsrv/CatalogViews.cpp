#include "dbsrv/CatalogViews.h"

#include "dbsrv/Errors.h"
#include "dbsrv/ProcCatalog.h"
#include "dbsrv/Stmt.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace vdbsrv {

namespace {

// Lowercases each byte with std::tolower; the lambda takes unsigned char so bytes above 127 are
// valid arguments.
std::string Lower(std::string_view s) {
  std::string r(s);
  std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return std::tolower(c); });
  return r;
}

// Words of the type without its parenthesised part, single-blank separated,
// and the numbers inside the parentheses.
void SplitType(std::string_view text, std::string& words, std::vector<int32_t>& args) {
  // For "Character Varying (20)", words becomes "character varying" and args [20]; for
  // "numeric(10, 2)", args becomes [10, 2], with blanks inside the parentheses skipped.
  std::string t = Lower(text);
  size_t open = t.find('(');
  std::string head = t.substr(0, open);
  if (open != std::string::npos) {
    size_t close = t.find(')', open);
    // Without a closing parenthesis, the rest of the text counts as the inner part.
    std::string inner = t.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
    int64_t value = -1;
    // The appended comma flushes the last number; an empty entry, as in "()" or "(,5)", is pushed
    // as 0.
    for (char c : inner + ",") {
      if (std::isdigit(static_cast<unsigned char>(c))) {
        value = (value < 0 ? 0 : value) * 10 + (c - '0');
        // Clamping at 10^9 keeps the later cast to int32_t in range, however many digits follow.
        if (value > 1000000000) value = 1000000000;
      } else if (c == ',') {
        args.push_back(value < 0 ? 0 : static_cast<int32_t>(value));
        value = -1;
      }
    }
  }
  std::string cur;
  // The appended blank flushes the last word, and runs of whitespace collapse to single blanks.
  for (char c : head + " ") {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!cur.empty()) words += (words.empty() ? "" : " ") + cur;
      cur.clear();
    } else {
      cur += c;
    }
  }
}

// One exact type spelling, with the domain and width it gets when the type carries no size of its
// own.
struct DomainRule {
  const char* words;
  int32_t domainId;
  int32_t defaultWidth;
};

// Exact declared types; everything else falls back on SQLite's affinity.
constexpr DomainRule kRules[] = {
    {"smallint", 1, 2},
    {"integer", 2, 4},
    {"int", 2, 4},
    {"numeric", 3, 30},
    {"float", 4, 4},
    {"real", 4, 4},
    {"double", 5, 8},
    {"double precision", 5, 8},
    {"date", 6, 4},
    {"char", 7, 1},
    {"character", 7, 1},
    {"varchar", 9, 1},
    {"character varying", 9, 1},
    {"char varying", 9, 1},
    {"long varchar", 10, 32767},
    {"text", 10, 32767},
    {"clob", 10, 32767},
    {"binary", 11, 1},
    {"long binary", 12, 32767},
    {"blob", 12, 32767},
    {"image", 12, 32767},
    {"timestamp", 13, 8},
    {"datetime", 13, 8},
    {"time", 14, 8},
    {"tinyint", 19, 1},
    {"bigint", 20, 8},
    {"unsigned int", 21, 4},
    {"unsigned integer", 21, 4},
    {"unsigned smallint", 22, 2},
    {"unsigned bigint", 23, 8},
    {"bit", 24, 1},
    {"decimal", 27, 30},
    {"varbinary", 28, 1},
};

}  // namespace

// The rows of sysdomain; numbers left out are reserved.
const char* const kDomainRows =
    "(1,'smallint'),(2,'integer'),(3,'numeric'),(4,'float'),(5,'double'),(6,'date'),(7,'char'),"
    "(8,'char varying'),(9,'varchar'),(10,'long varchar'),(11,'binary'),(12,'long binary'),"
    "(13,'timestamp'),(14,'time'),(19,'tinyint'),(20,'bigint'),(21,'unsigned int'),"
    "(22,'unsigned smallint'),(23,'unsigned bigint'),(24,'bit'),(27,'decimal'),(28,'varbinary')";

namespace {

// The user data registered with the function (0, 1 or 2) selects id, width or scale. A NULL type
// reads as empty text, which DomainOf maps to domain 12, width 32767.
void DomainFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const unsigned char* text = sqlite3_value_text(argv[0]);
  std::string_view type = text ? reinterpret_cast<const char*>(text) : "";
  DomainInfo d = DomainOf(type);
  auto which = reinterpret_cast<intptr_t>(sqlite3_user_data(ctx));
  sqlite3_result_int(ctx, which == 0 ? d.domainId : which == 1 ? d.width : d.scale);
}

void Exec(sqlite3* db, const char* sql) {
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) ThrowSqlite(db, rc);
}

// SQLITE_STATIC does not copy name, so name must stay valid until the statement is stepped, which
// happens within this call.
bool TableExists(sqlite3* db, const char* name) {
  StmtPtr st = PrepareStmt(db, "SELECT 1 FROM main.sqlite_schema WHERE type='table' AND name=?");
  sqlite3_bind_text(st.get(), 1, name, -1, SQLITE_STATIC);
  return StepStmt(db, st.get()) == SQLITE_ROW;
}

// The views over pragma functions end in LIMIT -1 so that SQLite never
// flattens them into a bigger join: flattened, an ORDER BY over a join of
// several of them answered no rows at all. The views are stored in the file
// (CREATE VIEW goes to main) or made per handle (TEMP inserted); systable
// leaves them out either way, so both answer the same rows.
//
// SQLite gives a computed column no declared type, and the last part of a
// UNION ALL decides the declared types of a view's columns. So each view ends
// in a part that reads the always empty vdbsys_view_types, whose columns carry
// the catalog's types: names varchar(128), ids and positions integer, flags
// char(1). %TYPES% is the schema that holds it (main or temp).
constexpr const char* kViews = R"(
CREATE TABLE IF NOT EXISTS %TYPES%.vdbsys_view_types(
  id integer, small smallint, name varchar(128), flag char(1), kind char(10), text long varchar);
CREATE VIEW sys_sysuserperms AS
  SELECT user_id, user_name,
         CASE WHEN resourceauth OR dbaauth THEN 'Y' ELSE 'N' END AS resourceauth,
         CASE WHEN dbaauth THEN 'Y' ELSE 'N' END AS dbaauth,
         'N' AS scheduleauth, 'N' AS user_group, NULL AS remarks
    FROM main.vdbsys_user
  UNION ALL SELECT id, name, flag, flag, flag, flag, text FROM %TYPES%.vdbsys_view_types;
CREATE VIEW sys_sysdomain AS
  SELECT column1 AS domain_id, column2 AS domain_name FROM (VALUES %DOMAINS%)
  UNION ALL SELECT id, name FROM %TYPES%.vdbsys_view_types;
CREATE VIEW sys_systable AS
  SELECT s.rowid AS table_id, s.name AS table_name,
         CASE s.type WHEN 'view' THEN 'VIEW' ELSE 'BASE' END AS table_type,
         CASE WHEN s.name LIKE 'vdbsys\_%' ESCAPE '\' THEN 0 ELSE coalesce(o.creator, 1) END AS creator
    FROM main.sqlite_schema s LEFT JOIN main.vdbsys_object o ON o.name = s.name
   WHERE s.type IN ('table', 'view') AND s.name NOT LIKE 'sqlite\_%' ESCAPE '\'
     AND s.name <> 'vdbsys_view_types' AND NOT (s.type = 'view' AND s.name IN (%VIEWNAMES%))
  UNION ALL SELECT id, name, kind, id FROM %TYPES%.vdbsys_view_types;
CREATE VIEW sys_syscolumn AS
  SELECT t.table_id, c.cid + 1 AS column_id, c.name AS column_name,
         vdb_domain_id(c.type) AS domain_id, vdb_domain_width(c.type) AS width,
         vdb_domain_scale(c.type) AS scale,
         CASE WHEN c."notnull" OR c.pk > 0 THEN 'N' ELSE 'Y' END AS nulls,
         CASE WHEN c.pk > 0 THEN 'Y' ELSE 'N' END AS pkey,
         c.dflt_value AS "default"
    FROM sys_systable t, pragma_table_info(t.table_name, 'main') c
  UNION ALL SELECT id, id, name, id, id, small, flag, flag, text FROM %TYPES%.vdbsys_view_types LIMIT -1;
CREATE VIEW sys_sysindex AS
  SELECT t.table_id, s.rowid AS index_id, il.name AS index_name,
         CASE WHEN il.origin = 'u' THEN 'U' WHEN il."unique" THEN 'Y' ELSE 'N' END AS "unique",
         coalesce(o.creator, t.creator) AS creator
    FROM sys_systable t, pragma_index_list(t.table_name, 'main') il
         JOIN main.sqlite_schema s ON s.type = 'index' AND s.name = il.name
         LEFT JOIN main.vdbsys_object o ON o.name = il.name
   WHERE t.table_type = 'BASE' AND il.origin <> 'pk'
  UNION ALL SELECT id, id, name, flag, id FROM %TYPES%.vdbsys_view_types LIMIT -1;
CREATE VIEW sys_sysixcol AS
  SELECT i.table_id, i.index_id, x.cid + 1 AS column_id, x.seqno AS sequence,
         CASE WHEN x."desc" THEN 'D' ELSE 'A' END AS "order"
    FROM sys_sysindex i, pragma_index_xinfo(i.index_name, 'main') x
   WHERE x."key" = 1 AND x.cid >= 0
  UNION ALL SELECT id, id, id, id, flag FROM %TYPES%.vdbsys_view_types LIMIT -1;
CREATE VIEW sys_sysprocedure AS
  SELECT proc_id, proc_name, creator, proc_defn FROM main.vdbsys_procedure
  UNION ALL SELECT id, name, id, text FROM %TYPES%.vdbsys_view_types;
CREATE VIEW sys_sysprocparm AS
  SELECT proc_id, parm_id, parm_name, parm_type, parm_mode_in, parm_mode_out, domain_id, width, scale,
         "default"
    FROM main.vdbsys_procparm
  UNION ALL SELECT id, id, name, small, flag, flag, id, id, small, text FROM %TYPES%.vdbsys_view_types;
CREATE VIEW sys_systableperm AS
  SELECT t.table_id AS stable_id, p.grantee, p.grantor, t.table_id AS ttable_id,
         CASE WHEN p.selectauth THEN 'Y' ELSE 'N' END AS selectauth,
         CASE WHEN p.insertauth THEN 'Y' ELSE 'N' END AS insertauth,
         CASE WHEN p.deleteauth THEN 'Y' ELSE 'N' END AS deleteauth,
         CASE WHEN p.updateauth THEN 'Y' ELSE 'N' END AS updateauth,
         'N' AS alterauth, 'N' AS referenceauth
    FROM main.vdbsys_tableperm p JOIN sys_systable t ON t.table_name = p.table_name COLLATE NOCASE
  UNION ALL SELECT id, id, id, id, flag, flag, flag, flag, flag, flag FROM %TYPES%.vdbsys_view_types;
CREATE VIEW sys_sysprocperm AS
  SELECT proc_id, grantee FROM main.vdbsys_procperm
  UNION ALL SELECT id, id FROM %TYPES%.vdbsys_view_types;
)";

// Must name every view kViews creates: StoredViewsCurrent counts these names, StoreCatalogViews
// drops them, and sys_systable hides views so named.
constexpr const char* kViewNames[] = {"sys_sysuserperms", "sys_sysdomain",  "sys_systable",     "sys_syscolumn",
                                      "sys_sysindex",     "sys_sysixcol",   "sys_sysprocedure", "sys_sysprocparm",
                                      "sys_systableperm", "sys_sysprocperm"};
constexpr int kViewCount = sizeof kViewNames / sizeof kViewNames[0];

// Yields 'sys_sysuserperms', 'sys_sysdomain', ... quoted and comma-separated, ready for an SQL IN
// list.
std::string ViewNameList() {
  std::string list;
  for (const char* name : kViewNames) list += std::string(list.empty() ? "" : ", ") + "'" + name + "'";
  return list;
}

// The views with their lists filled in, vdbsys_view_types in Schema.
std::string ViewsSqlIn(const std::string& schema) {
  // %DOMAINS% and %VIEWNAMES% occur once each and are replaced once. %TYPES% is replaced wherever
  // it occurs, with the search continuing from the replacement, which holds no placeholder.
  std::string s = kViews;
  s.replace(s.find("%DOMAINS%"), 9, kDomainRows);
  s.replace(s.find("%VIEWNAMES%"), 11, ViewNameList());
  for (size_t at = s.find("%TYPES%"); at != std::string::npos; at = s.find("%TYPES%", at)) s.replace(at, 7, schema);
  return s;
}

// The views as stored in the file.
const std::string& StoredViewsSql() {
  // Built once on first use; later calls return the same string.
  static const std::string sql = ViewsSqlIn("main");
  return sql;
}

// The same views in the handle's TEMP schema, which SQLite searches before main.
const std::string& TempViewsSql() {
  static const std::string sql = [] {
    std::string s = ViewsSqlIn("temp");
    // Only CREATE VIEW gains TEMP; the types table is already placed by its %TYPES% schema prefix.
    for (size_t at = s.find("CREATE VIEW "); at != std::string::npos; at = s.find("CREATE VIEW ", at))
      s.replace(at, 12, "CREATE TEMP VIEW ");
    return s;
  }();
  return sql;
}

// Identifies the definitions this build stores; a file holding other ones
// (made by an older build) gets them replaced when the database starts.
const std::string& ViewsVersion() {
  static const std::string version = [] {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    // Any change to the view text, the domain rows or the name list changes this 16-hex-digit
    // value.
    for (unsigned char c : StoredViewsSql()) h = (h ^ c) * 1099511628211ull;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return std::string(text);
  }();
  return version;
}

constexpr const char* kViewsVersionKey = "catalog_views";

// True when the file holds every catalog view in this build's definitions.
bool StoredViewsCurrent(sqlite3* db) {
  // The query answers 1 only when the recorded version equals this build's and all kViewCount
  // views exist. A missing version row compares as NULL and reads as 0.
  const std::string sql = "SELECT (SELECT value FROM main.vdbsys_info WHERE name = '" + std::string(kViewsVersionKey) +
                          "') = ?1 AND (SELECT count(*) FROM main.sqlite_schema WHERE type = 'view' AND name IN (" +
                          ViewNameList() + ")) = " + std::to_string(kViewCount);
  StmtPtr st;
  // A file without vdbsys_info fails to prepare and counts as not current.
  if (TryPrepareStmt(db, sql, st) != SQLITE_OK) return false;
  sqlite3_bind_text(st.get(), 1, ViewsVersion().c_str(), -1, SQLITE_STATIC);
  return sqlite3_step(st.get()) == SQLITE_ROW && sqlite3_column_int(st.get(), 0) == 1;
}

bool RegisterDomainFunctions(sqlite3* db) {
  static const char* kNames[] = {"vdb_domain_id", "vdb_domain_width", "vdb_domain_scale"};
  // Index i doubles as the user data that DomainFunction reads back; a failed registration stops
  // the loop and reports false.
  for (intptr_t i = 0; i < 3; ++i)
    if (sqlite3_create_function_v2(db, kNames[i], 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                   reinterpret_cast<void*>(i), DomainFunction, nullptr, nullptr, nullptr) != SQLITE_OK)
      return false;
  return true;
}

}  // namespace

// Traced: "varchar(40)" matches rule 9 and, being sized, gets width 40. "numeric(10,2)" gives 3,
// 10, 2. A bare "numeric" gives width 30 and scale 6, and "decimal(8)" gives width 8 and scale 0.
DomainInfo DomainOf(std::string_view typeText) {
  std::string words;
  std::vector<int32_t> args;
  SplitType(typeText, words, args);
  DomainInfo d;
  const DomainRule* rule = nullptr;
  // Matching is exact on the normalised words; the last matching rule would win, though each
  // spelling appears only once.
  for (const DomainRule& r : kRules)
    if (words == r.words) rule = &r;
  if (rule) {
    d.domainId = rule->domainId;
    d.width = rule->defaultWidth;
  } else if (words.find("int") != std::string::npos) {
    d = {2, 4, 0};
  } else if (words.find("char") != std::string::npos) {
    d = {9, 1, 0};
  } else if (words.find("clob") != std::string::npos || words.find("text") != std::string::npos) {
    d = {10, 32767, 0};
  } else if (words.empty() || words.find("blob") != std::string::npos) {
    d = {12, 32767, 0};
  } else if (words.find("real") != std::string::npos || words.find("floa") != std::string::npos ||
             words.find("doub") != std::string::npos) {
    d = {5, 8, 0};
  } else {
    d = {3, 30, 6};
  }
  // Only character, binary and numeric domains take their width from the first argument;
  // "integer(11)" keeps width 4.
  bool sized =
      d.domainId == 7 || d.domainId == 9 || d.domainId == 11 || d.domainId == 28 || d.domainId == 3 || d.domainId == 27;
  if (sized && !args.empty()) d.width = args[0];
  // Scale is the second argument when there is one, 0 with a single argument, and 6 with none.
  if (d.domainId == 3 || d.domainId == 27) d.scale = args.size() > 1 ? args[1] : args.empty() ? 6 : 0;
  return d;
}

void EnsureCatalogTables(sqlite3* db) {
  // Acts only on a server file (vdbsys_info present) that still lacks vdbsys_procparm; every other
  // file is left as it is.
  if (!TableExists(db, "vdbsys_info") || TableExists(db, "vdbsys_procparm")) return;
  // A savepoint nests inside any open transaction, so a failure rolls back just these tables and
  // procedures.
  Exec(db, "SAVEPOINT vdbsys_catalog");
  try {
    Exec(db,
         "CREATE TABLE IF NOT EXISTS vdbsys_object(name TEXT PRIMARY KEY COLLATE NOCASE, creator INTEGER NOT NULL);"
         "CREATE TABLE IF NOT EXISTS vdbsys_procedure(proc_id INTEGER PRIMARY KEY,"
         " proc_name TEXT NOT NULL COLLATE NOCASE, creator INTEGER NOT NULL, proc_defn TEXT,"
         " UNIQUE(creator, proc_name));"
         "CREATE TABLE IF NOT EXISTS vdbsys_procparm(proc_id INTEGER NOT NULL, parm_id INTEGER NOT NULL,"
         " parm_name TEXT NOT NULL, parm_type INTEGER NOT NULL, parm_mode_in TEXT NOT NULL,"
         " parm_mode_out TEXT NOT NULL, domain_id INTEGER NOT NULL, width INTEGER NOT NULL,"
         " scale INTEGER NOT NULL, \"default\" TEXT, PRIMARY KEY(proc_id, parm_id));");
    InstallBuiltinProcedures(db);
    Exec(db, "RELEASE vdbsys_catalog");
  } catch (...) {
    // Errors from the rollback itself are ignored, so the original exception is the one rethrown.
    sqlite3_exec(db, "ROLLBACK TO vdbsys_catalog; RELEASE vdbsys_catalog", nullptr, nullptr, nullptr);
    throw;
  }
}

bool StoreCatalogViews(sqlite3* db) {
  // Current views leave the file untouched, so opening a current file writes nothing.
  if (StoredViewsCurrent(db)) return true;
  std::string sql = "SAVEPOINT vdbsys_stored_views;";
  // Every view and the types table are dropped first, because the view statements have no IF NOT
  // EXISTS and a kept types table would keep its old column types.
  for (const char* name : kViewNames) sql += std::string("DROP VIEW IF EXISTS main.") + name + ";";
  sql += "DROP TABLE IF EXISTS main.vdbsys_view_types;";
  sql += StoredViewsSql();
  sql += "INSERT OR REPLACE INTO main.vdbsys_info(name, value) VALUES('" + std::string(kViewsVersionKey) + "', '" +
         ViewsVersion() + "');RELEASE vdbsys_stored_views;";
  // On failure, for example with a read-only file, the savepoint is rolled back and false is
  // answered; InstallCatalogViews can still give the handle TEMP views.
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  sqlite3_exec(db, "ROLLBACK TO vdbsys_stored_views; RELEASE vdbsys_stored_views", nullptr, nullptr, nullptr);
  return false;
}

bool InstallCatalogViews(sqlite3* db) {
  // The functions are registered first on every handle, even when the stored views are current,
  // because sys_syscolumn calls them.
  if (!RegisterDomainFunctions(db)) return false;
  if (StoredViewsCurrent(db)) return true;
  // TEMP views are searched before main, so they shadow any stale stored views of the same names.
  if (sqlite3_exec(db, ("SAVEPOINT vdbsys_views;" + TempViewsSql() + "RELEASE vdbsys_views;").c_str(), nullptr, nullptr,
                   nullptr) == SQLITE_OK)
    return true;
  sqlite3_exec(db, "ROLLBACK TO vdbsys_views; RELEASE vdbsys_views", nullptr, nullptr, nullptr);
  return false;
}

void RecordCreator(sqlite3* db, std::string_view name, int32_t userId) {
  // INSERT OR REPLACE on the NOCASE key means a second record for a name, in any letter case,
  // replaces the creator.
  StmtPtr st = PrepareStmt(db, "INSERT OR REPLACE INTO main.vdbsys_object(name, creator) VALUES(?, ?)");
  sqlite3_bind_text(st.get(), 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int(st.get(), 2, userId);
  StepStmt(db, st.get());
}

}  // namespace vdbsrv
