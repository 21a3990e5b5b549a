// \dump and --dump: the schema and the data as statements that vdbsql
// loads back into an equal database.
#include "InsertWriter.h"
#include "MetaText.h"
#include "Query.h"
#include "SchemaText.h"
#include "Shell.h"

namespace vdbsql {

namespace {

using TRows = std::vector<std::vector<vcl::Variant>>;

// The users a new database does not have already.
constexpr const char* kUsersSQL =
    "select user_name, dbaauth, resourceauth from sys.sysuserperms "
    "where user_name not in ('SYS', 'DBA', 'PUBLIC') order by user_id";
// The server's alert procedures come with every new database.
constexpr const char* kProcsSQL =
    "select proc_defn from sys.sysprocedure where lower(proc_name) not in ('vp_alert_subscribe', "
    "'vp_alert_receive', 'vp_alert_unsubscribe', 'vp_alert_send', 'vp_alert_clear', 'vp_alert_stop') "
    "order by proc_id";
// Each row gives owner, table and grantee, then the select, insert, update and delete flags, which
// are read as columns 3 to 6 below.
constexpr const char* kTableGrantsSQL =
    "select vdb_o.user_name, vdb_t.table_name, vdb_g.user_name, "
    "vdb_p.selectauth, vdb_p.insertauth, vdb_p.updateauth, vdb_p.deleteauth "
    "from sys.systableperm vdb_p join sys.systable vdb_t on vdb_t.table_id = vdb_p.stable_id "
    "join sys.sysuserperms vdb_o on vdb_o.user_id = vdb_t.creator "
    "join sys.sysuserperms vdb_g on vdb_g.user_id = vdb_p.grantee order by 1, 2, 3";
// Each procedure permission gives owner, procedure and grantee, written as a grant execute.
constexpr const char* kProcGrantsSQL =
    "select vdb_o.user_name, vdb_r.proc_name, vdb_g.user_name "
    "from sys.sysprocperm vdb_p join sys.sysprocedure vdb_r on vdb_r.proc_id = vdb_p.proc_id "
    "join sys.sysuserperms vdb_o on vdb_o.user_id = vdb_r.creator "
    "join sys.sysuserperms vdb_g on vdb_g.user_id = vdb_p.grantee order by 1, 2, 3";

std::string Str(const vcl::Variant& V) { return vcl::VarToStr(V); }

// owner.name, each part passed through TSchemaText::Identifier.
std::string Qualified(const TObjectName& Name) {
  return TSchemaText::Identifier(Name.first) + "." + TSchemaText::Identifier(Name.second);
}

}  // namespace

// Writes to the output file when one is set, else to stdout, in an order a load can replay: users,
// then each table's DDL, rows and indexes, then views, procedures and grants, all in one
// transaction closed by \commit. Named objects get only their tables and views, without users,
// procedures or grants. The first failed query ends the dump with false, and what was already
// written stays written.
bool TShell::MetaDump(const std::string& Args) {
  TSchemaText Schema(*FRunner);
  std::vector<TObjectName> Tables, Views;
  const bool Whole = Args.empty();
  if (Whole) {
    if (!Schema.Tables(false, Tables) || !Schema.Views(Views)) return false;
  } else {
    std::string Rest = Args;
    while (!Rest.empty()) {
      std::string Name;
      SplitWord(Rest, Name, Rest);
      TObjectName Object;
      bool IsView = false;
      std::string Error;
      // A name that is not found stops the dump before anything is written; an error is reported
      // only when Find set one.
      if (!Schema.Find(Name, Object, IsView, Error)) {
        if (!Error.empty()) ReportError(Error);
        return false;
      }
      (IsView ? Views : Tables).push_back(Object);
    }
  }
  std::FILE* Out = FOutputFile != nullptr ? FOutputFile : stdout;
  // With autocommit off, the whole load is one transaction, ended by the \commit written last.
  std::string Text = "-- vdbsql dump; load it with vdbsql --create NEW.db -f FILE\n\\autocommit off\n";
  if (Whole) {
    TRows Users;
    if (!FRunner->Fetch(kUsersSQL, {}, Users)) return false;
    if (!Users.empty())
      Text +=
          "-- The users come without their passwords: the database keeps only their hashes.\n"
          "-- Give each one with grant connect to NAME identified by PASSWORD (\\backup\n"
          "-- makes the full copy).\n";
    for (const auto& U : Users) {
      const std::string Name = TSchemaText::Identifier(Str(U[0]));
      Text += "grant connect to " + Name + ";\n";
      // dbaauth Y gives only dba; resourceauth is looked at only when dbaauth is not Y.
      if (Str(U[1]) == "Y") Text += "grant dba to " + Name + ";\n";
      else if (Str(U[2]) == "Y") Text += "grant resource to " + Name + ";\n";
    }
  }
  WriteOutput(Text);
  for (const TObjectName& T : Tables) {
    Text.clear();
    // The indexes after the rows: building them once is faster than
    // keeping them up to date row by row.
    std::string Indexes;
    if (!Schema.TableDDL(T, Text, false) || !Schema.IndexDDL(T, Indexes)) return false;
    WriteOutput(Text);
    // The table's rows pass through Inserts, which is bound to Out and to the table's qualified
    // name.
    TInsertWriter Inserts(Out, Qualified(T));
    if (!FRunner->RunQuery("select * from " + Qualified(T), {}, Inserts)) return false;
    WriteOutput(Indexes);
  }
  Text.clear();
  // Views come after every table, so the tables they select from already exist when they load.
  for (const TObjectName& V : Views)
    if (!Schema.ViewDDL(V, Text)) return false;
  if (Whole) {
    TRows Rows;
    if (!FRunner->Fetch(kProcsSQL, {}, Rows)) return false;
    // Each procedure's definition is written as stored, with a semicolon appended.
    for (const auto& R : Rows) Text += Str(R[0]) + ";\n";
    if (!FRunner->Fetch(kTableGrantsSQL, {}, Rows)) return false;
    static const char* const kPrivileges[] = {"select", "insert", "update", "delete"};
    for (const auto& R : Rows) {
      std::string Privileges;
      // Collects the flags that are Y: select and update give "select, update".
      for (size_t I = 0; I < 4; ++I)
        if (Str(R[3 + I]) == "Y") Privileges += (Privileges.empty() ? "" : ", ") + std::string(kPrivileges[I]);
      // A permission row whose flags are all other than Y writes no grant.
      if (!Privileges.empty())
        Text += "grant " + Privileges + " on " + Qualified({Str(R[0]), Str(R[1])}) + " to " +
                TSchemaText::Identifier(Str(R[2])) + ";\n";
    }
    if (!FRunner->Fetch(kProcGrantsSQL, {}, Rows)) return false;
    for (const auto& R : Rows)
      Text += "grant execute on " + Qualified({Str(R[0]), Str(R[1])}) + " to " + TSchemaText::Identifier(Str(R[2])) +
              ";\n";
  }
  // Closes the transaction opened by the \autocommit off at the top.
  Text += "\\commit\n";
  WriteOutput(Text);
  return true;
}

}  // namespace vdbsql
