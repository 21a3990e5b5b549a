// The backslash commands: catalog listings, connection information,
// options, transactions, plans, backups and the tool's own switches.
#include <cctype>
#include <cstring>
#include <filesystem>

#include "MetaText.h"
#include "Query.h"
#include "SchemaText.h"
#include "Shell.h"
#include "ValueText.h"

namespace vdbsql {

namespace {

// The catalog queries the components use for their pick lists.
// The engine's own tables belong to SYS (user 0) and show only when asked for.
constexpr const char* kTablesSQL =
    "select user_name, table_name from sys.systable, sys.sysuserperms "
    "where creator=user_id and table_type=? and (creator=0)=? order by 1,2";
// Ends in an open where clause with a trailing blank. t.creator<>0 leaves out SYS's indexes.
// MetaIndexes appends either an order by alone or two more conditions. The kind column turns the
// unique flag 'U' into unique constraint and 'Y' into unique; any other flag gives an empty
// string.
constexpr const char* kIndexesSQL =
    "select u.user_name as owner, t.table_name as table_name, i.index_name, "
    "case i.\"unique\" when 'U' then 'unique constraint' when 'Y' then 'unique' else '' end as kind "
    "from sys.sysindex i join sys.systable t on t.table_id=i.table_id "
    "join sys.sysuserperms u on u.user_id=t.creator where t.creator<>0 ";
// No creator filter is applied, so SYS's procedures are listed too; rows sort by owner, then name.
constexpr const char* kProcsSQL =
    "select user_name, proc_name from sys.sysprocedure, sys.sysuserperms where creator=user_id order by 1,2";
// Like kIndexesSQL it ends open with a blank. MetaColumns binds the table name to its one
// placeholder, may append an owner condition, and then appends order by column_id, so columns come
// in table order.
constexpr const char* kColumnsSQL =
    "select column_name, domain_name, width, scale, nulls, pkey "
    "from sys.systable st, sys.syscolumn sc, sys.sysdomain sd, sys.sysuserperms up "
    "where st.table_id=sc.table_id and sc.domain_id=sd.domain_id and creator=user_id and table_name=? ";
// Users with their authorities, and the permissions granted on tables,
// views and procedures. The aliases are no likely user names: the dialect
// takes a qualifier that names a user for an owner.
constexpr const char* kUsersSQL =
    "select user_name, dbaauth as dba, resourceauth as resource from sys.sysuserperms order by user_id";
// Builds the permissions text by joining one word for each 'Y' flag, each followed by a blank
// except delete; trim then drops any trailing blank. For example, select='Y' and update='Y' give
// 'select update'. There is no where clause here, so MetaGrants appends either kProcGrantsSQL or a
// where on table and owner.
constexpr const char* kTableGrantsSQL =
    "select vdb_o.user_name as owner, vdb_t.table_name as object, vdb_g.user_name as grantee, "
    "trim(case when vdb_p.selectauth = 'Y' then 'select ' else '' end || "
    "case when vdb_p.insertauth = 'Y' then 'insert ' else '' end || "
    "case when vdb_p.updateauth = 'Y' then 'update ' else '' end || "
    "case when vdb_p.deleteauth = 'Y' then 'delete' else '' end) as permissions "
    "from sys.systableperm vdb_p join sys.systable vdb_t on vdb_t.table_id = vdb_p.stable_id "
    "join sys.sysuserperms vdb_o on vdb_o.user_id = vdb_t.creator "
    "join sys.sysuserperms vdb_g on vdb_g.user_id = vdb_p.grantee ";
// Begins with union all and has the same four columns as the table part, so it is appended
// directly after kTableGrantsSQL. MetaGrants does this only when no table is given.
constexpr const char* kProcGrantsSQL =
    "union all select vdb_o.user_name, vdb_r.proc_name, vdb_g.user_name, 'execute' "
    "from sys.sysprocperm vdb_p join sys.sysprocedure vdb_r on vdb_r.proc_id = vdb_p.proc_id "
    "join sys.sysuserperms vdb_o on vdb_o.user_id = vdb_r.creator "
    "join sys.sysuserperms vdb_g on vdb_g.user_id = vdb_p.grantee ";

// Options \options lists.
constexpr const char* kOptionNames[] = {
    "isolation_level", "row_counts",  "blocking",         "blocking_timeout", "ansi_update_constraints",
    "chained",         "ansinull",    "quoted_identifier", "date_format",      "time_format",
    "timestamp_format", "date_order", "precision",        "scale",
};

// Pairs a \backup type word with the session's backup type; MetaBackup compares the lowercased
// word against Name.
struct TBackupName {
  const char* Name;
  vdb::TBackupType Type;
};
// MetaBackup searches this table in a linear scan. The names are distinct lowercase words, so a
// lowercased argument matches at most one; a word not listed is reported as an unknown type.
constexpr TBackupName kBackupTypes[] = {
    {"full", vdb::btFull},
    {"fullrenamelog", vdb::btFullRenameLog},
    {"renamelog", vdb::btRenameLog},
    {"fullrenamelocallog", vdb::btFullRenameLocalLog},
    {"renamelocallog", vdb::btRenameLocalLog},
    {"fullrestartlog", vdb::btFullRestartLog},
    {"restartlog", vdb::btRestartLog},
};

// Reads "col=value col='some text' ... rest": the assignments, then the rest
// (the query) from the first word that is not an assignment.
bool ParseAssignments(const std::string& Text, std::vector<TAssignment>& Out, std::string& Rest) {
  size_t P = 0;
  const size_t N = Text.size();
  // Each pass reads one NAME=value pair. A name is letters, digits and underscores directly
  // followed by '=', with no blank between them.
  for (;;) {
    while (P < N && std::isspace(static_cast<unsigned char>(Text[P]))) ++P;
    size_t E = P;
    while (E < N && (std::isalnum(static_cast<unsigned char>(Text[E])) || Text[E] == '_')) ++E;
    // Stops at the first word that is not such a name: an empty name, a name that runs to the end
    // of the text, or any other character after it. P still points at that word, which begins
    // Rest. For "a=1 b='x y' select * from t" the loop stops at select.
    if (E == P || E >= N || Text[E] != '=') break;
    std::string Column = Text.substr(P, E - P);
    P = E + 1;
    std::string Value;
    // A quoted value runs to its closing quote and may hold blanks. An unquoted value runs to the
    // next blank, so it can hold none, and it is empty when '=' is followed by a blank.
    if (P < N && Text[P] == '\'') {
      ++P;
      for (;;) {
        if (P >= N) return false;  // unclosed quote
        if (Text[P] == '\'') {
          // Two quotes in a row stand for one quote in the value, as in SQL literals: 'it''s'
          // yields it's.
          if (P + 1 < N && Text[P + 1] == '\'') {
            Value += '\'';
            P += 2;
            continue;
          }
          ++P;
          break;
        }
        Value += Text[P++];
      }
    } else {
      while (P < N && !std::isspace(static_cast<unsigned char>(Text[P]))) Value += Text[P++];
    }
    // Values stay text, and column names are not checked here; ModifyRows receives them as parsed.
    Out.emplace_back(Column, Value);
  }
  // Trim also drops trailing semicolons, so a query typed with a final ';' arrives without it.
  Rest = Trim(Text.substr(P));
  // Both parts must be present: only a query, or only assignments, makes \modify print its usage
  // error.
  return !Out.empty() && !Rest.empty();
}

}  // namespace

// The table is built once, as a function-local static. RunMeta takes the first entry whose name
// equals the command, and PrintHelp walks the entries in the same order. Aliases such as ?, h, q
// and exit reuse another entry's handler.
const std::vector<TShell::TMetaCommand>& TShell::MetaCommands() {
  // Usage and help are what \help prints; a command without usage shares the
  // line of the one before it.
  static const std::vector<TMetaCommand> kCommands = {
      {"tables", "\\tables [SYS]", "base tables (owner, name); SYS: the engine's own", &TShell::MetaTables},
      {"views", "\\views", "views (owner, name)", &TShell::MetaViews},
      {"indexes", "\\indexes [TABLE]", "indexes (of one table)", &TShell::MetaIndexes},
      {"schema", "\\schema [TABLE]", "the DDL of a table or view (of all without TABLE)", &TShell::MetaSchema},
      {"dump", "\\dump [TABLE ...]",
       "the schema and the rows as SQL that vdbsql loads back (all:\n"
       "users, grants, procedures and views too)",
       &TShell::MetaDump},
      {"import", "\\import FILE TABLE [--csv|--tsv] [--header] [--create] [--continue]",
       "the rows of a CSV or TSV file into TABLE in one transaction;\n"
       "--create makes the table from the header (text columns),\n"
       "--continue skips bad rows instead of importing nothing",
       &TShell::MetaImport},
      {"procs", "\\procs", "stored procedures and functions", &TShell::MetaProcs},
      {"columns", "\\columns [OWNER.]TABLE", "columns of a table", &TShell::MetaColumns},
      {"users", "\\users", "users and their DBA and RESOURCE authority", &TShell::MetaUsers},
      {"grants", "\\grants [[OWNER.]TABLE]", "permissions granted (on one table or view)", &TShell::MetaGrants},
      {"info", "\\info", "engine version, engine name, database name", &TShell::MetaInfo},
      {"browse", "\\browse SELECT ... [;; DETAIL-SELECT]",
       "the result in a full-screen grid: arrows, PgUp/PgDn, Home/End,\n"
       "/ search, Enter edit, Ins add, Del delete, F5 refresh, q quit;\n"
       "a detail query names master fields as :parameters",
       &TShell::MetaBrowse},
      {"connect", "\\connect [DATABASE]", "log in again through the login dialog (on a terminal)",
       &TShell::MetaConnect},
      {"options", "\\options [NAME]", "server options of the connection", &TShell::MetaOptions},
      {"set", "\\set OPTION VALUE", "set a server option for the connection", &TShell::MetaSet},
      {"commit", "\\commit, \\rollback", "end the transaction", &TShell::MetaCommit},
      {"rollback", nullptr, nullptr, &TShell::MetaRollback},
      {"autocommit", "\\autocommit on|off", "commit after every statement (default on)", &TShell::MetaAutoCommit},
      {"explain", "\\explain QUERY", "the plan of a query", &TShell::MetaExplain},
      {"modify", "\\modify COL=VALUE ... QUERY",
       "write the values into every row of QUERY through its cursor", &TShell::MetaModify},
      {"backup", "\\backup DIR [TYPE]",
       "online backup into DIR; TYPE is full (default), fullrenamelog,\n"
       "renamelog, fullrenamelocallog, renamelocallog, fullrestartlog\n"
       "or restartlog",
       &TShell::MetaBackup},
      {"listen", "\\listen NAME[;NAME...]",
       "receive the alert messages posted under the names; they print\n"
       "as NAME: text (param) while the prompt waits",
       &TShell::MetaListen},
      {"unlisten", "\\unlisten [NAME[;NAME...]]", "stop receiving them (all names without NAME)", &TShell::MetaUnlisten},
      {"notify", "\\notify NAME 'text' [PARAM]", "post an alert message (PARAM: an integer, 0 if left out)",
       &TShell::MetaNotify},
      {"format", "\\format NAME", "print results as table, csv, tsv, json, markdown, box or line",
       &TShell::MetaFormat},
      {"headers", "\\headers on|off", "print the column names (default on)", &TShell::MetaHeaders},
      {"null", "\\null [TEXT]", "how NULL prints (the format's default without TEXT)", &TShell::MetaNull},
      {"o", "\\o [FILE]", "send results to FILE (back to the screen without FILE)", &TShell::MetaOutput},
      {"i", "\\i FILE", "run the statements and commands of FILE", &TShell::MetaInclude},
      {"pager", "\\pager on|off",
       "results taller or wider than the screen go through $PAGER\n"
       "(default less -FRX) on a terminal (default on)",
       &TShell::MetaPager},
      {"timing", "\\timing on|off", "print how long each statement took (to stderr)", &TShell::MetaTiming},
      {"help", "\\help", "this text", &TShell::MetaHelp},
      {"?", nullptr, nullptr, &TShell::MetaHelp},
      {"h", nullptr, nullptr, &TShell::MetaHelp},
      {"quit", "\\quit", "leave (Ctrl-D too)", &TShell::MetaQuit},
      {"q", nullptr, nullptr, &TShell::MetaQuit},
      {"exit", nullptr, nullptr, &TShell::MetaQuit},
  };
  return kCommands;
}

// Each command prints as two blanks, the usage padded to the usage column, then its help text.
// Continuation lines of a multi-line help get the same indent.
void TShell::PrintHelp() {
  // The usage column is this wide; a longer usage puts its text on the next line.
  constexpr size_t kUsageWidth = 25;
  // 27 blanks: the two leading blanks plus the 25-column usage field, so wrapped help lines line
  // up under the first help line.
  const std::string Indent(2 + kUsageWidth, ' ');
  std::string Text = "Statements end with ';' at the end of a line. Commands:\n";
  for (const TMetaCommand& C : MetaCommands()) {
    // Alias entries have a null usage and a null help. They print nothing, which also keeps the
    // help loop below from reading a null pointer.
    if (C.Usage == nullptr) continue;
    std::string Usage = C.Usage;
    Text += "  " + Usage;
    // A usage of 25 characters or more moves its help to the next line after 27 blanks. For
    // example, the \import usage is far longer than 25, so its help starts on a new line.
    if (Usage.size() < kUsageWidth) Text += std::string(kUsageWidth - Usage.size(), ' ');
    else Text += "\n" + Indent;
    // Writes the help one newline-separated piece at a time. The indent is added only when more
    // text follows, so the last piece leaves no trailing blanks.
    for (const char* Line = C.Help; *Line != '\0';) {
      const char* End = std::strchr(Line, '\n');
      if (End == nullptr) End = Line + std::strlen(Line);
      Text.append(Line, End);
      Text += '\n';
      // Steps past the newline, or stays on the terminator after the last piece; either way the
      // loop ends at the string's end.
      Line = *End == '\n' ? End + 1 : End;
      if (*Line != '\0') Text += Indent;
    }
  }
  Text += "Ctrl-C cancels the running statement; twice at the prompt it leaves.\n";
  std::fputs(Text.c_str(), stdout);
}

bool TShell::RunMeta(const std::string& Text) {
  std::string Command, Args;
  // Trim drops trailing semicolons, so "\tables;" finds tables. The rest after the first blank,
  // trimmed, becomes the handler's argument.
  SplitWord(Trim(Text), Command, Args);
  // The name is matched exactly after lowercasing: \TABLES works, but abbreviations such as \tab
  // do not.
  Command = Lower(Command);
  for (const TMetaCommand& C : MetaCommands()) {
    // Calls the handler through its member-function pointer, and its answer becomes RunMeta's
    // answer.
    if (Command == C.Name) return (this->*C.Handler)(Args);
  }
  ReportError("unknown command \\" + Command + " (\\help lists the commands)");
  return false;
}

bool TShell::MetaQuit(const std::string&) {
  // Only records the request in FQuit; this handler ends nothing itself.
  FQuit = true;
  return true;
}

bool TShell::MetaHelp(const std::string&) {
  PrintHelp();
  return true;
}

bool TShell::MetaTables(const std::string& Args) {
  // The only accepted argument is sys, in any case; anything else is a usage error.
  if (!Args.empty() && Lower(Args) != "sys") {
    ReportError("usage: \\tables [SYS]");
    return false;
  }
  // The second parameter is compared with (creator=0). So 0 lists the user's base tables, and 1
  // lists only the engine's own tables, not both.
  return FRunner->RunQuery(kTablesSQL, {vcl::Variant("BASE"), vcl::Variant(Args.empty() ? 0 : 1)});
}

bool TShell::MetaViews(const std::string&) {
  // Ignores its argument and lists non-SYS views only.
  return FRunner->RunQuery(kTablesSQL, {vcl::Variant("VIEW"), vcl::Variant(0)});
}

bool TShell::MetaIndexes(const std::string& Args) {
  // With no argument, lists every non-SYS index, sorted by owner, table and index name.
  if (Args.empty()) return FRunner->RunQuery(std::string(kIndexesSQL) + "order by 1,2,3", {});
  TSchemaText Schema(*FRunner);
  TObjectName Table;
  bool IsView = false;
  std::string Error;
  // Find may fail with an empty Error; then nothing more is reported here.
  if (!Schema.Find(Args, Table, IsView, Error)) {
    if (!Error.empty()) ReportError(Error);
    return false;
  }
  // The resolved owner and table fill the two conditions appended after the open where clause;
  // rows sort by index name.
  return FRunner->RunQuery(std::string(kIndexesSQL) + "and u.user_name=? and t.table_name=? order by 3",
                           {vcl::Variant(Table.first), vcl::Variant(Table.second)});
}

bool TShell::MetaSchema(const std::string& Args) {
  TSchemaText Schema(*FRunner);
  std::string Text;
  // The same Text is passed to every TableDDL and ViewDDL call and written once at the end. If any
  // call fails, nothing is printed.
  if (!Args.empty()) {
    TObjectName Object;
    bool IsView = false;
    std::string Error;
    if (!Schema.Find(Args, Object, IsView, Error)) {
      if (!Error.empty()) ReportError(Error);
      return false;
    }
    if (!(IsView ? Schema.ViewDDL(Object, Text) : Schema.TableDDL(Object, Text))) return false;
  } else {
    std::vector<TObjectName> Tables, Views;
    // All tables are handled before all views, so every view's DDL follows every table's.
    if (!Schema.Tables(false, Tables) || !Schema.Views(Views)) return false;
    for (const TObjectName& T : Tables)
      if (!Schema.TableDDL(T, Text)) return false;
    for (const TObjectName& V : Views)
      if (!Schema.ViewDDL(V, Text)) return false;
  }
  WriteOutput(Text);
  return true;
}

bool TShell::MetaProcs(const std::string&) { return FRunner->RunQuery(kProcsSQL, {}); }

bool TShell::MetaUsers(const std::string&) { return FRunner->RunQuery(kUsersSQL, {}); }

bool TShell::MetaGrants(const std::string& Args) {
  std::string SQL = kTableGrantsSQL;
  std::vector<vcl::Variant> Values;
  // Without an argument, procedure grants are listed as well. With one, only grants on tables and
  // views of that name are listed.
  if (Args.empty()) {
    SQL += kProcGrantsSQL;
  } else {
    std::string Owner, Table = Args;
    // Splits at the first dot: "dba.orders" gives owner dba and table orders. Without a dot, the
    // whole argument is the table and any owner matches.
    if (size_t Dot = Args.find('.'); Dot != std::string::npos) {
      Owner = Trim(Args.substr(0, Dot));
      Table = Trim(Args.substr(Dot + 1));
    }
    // A where can be appended directly because kTableGrantsSQL has none of its own. It must come
    // before the order by added below.
    SQL += "where vdb_t.table_name = ? ";
    Values.emplace_back(Table);
    if (!Owner.empty()) {
      SQL += "and vdb_o.user_name = ? ";
      Values.emplace_back(Owner);
    }
  }
  // With the union, this order by sorts the combined rows by owner, object and grantee.
  SQL += "order by 1, 2, 3";
  return FRunner->RunQuery(SQL, Values);
}

bool TShell::MetaColumns(const std::string& Args) {
  if (Args.empty()) {
    ReportError("usage: \\columns [OWNER.]TABLE");
    return false;
  }
  std::string Owner, Table = Args;
  // Same split as \grants: the part before the first dot is the owner.
  if (size_t Dot = Args.find('.'); Dot != std::string::npos) {
    Owner = Trim(Args.substr(0, Dot));
    Table = Trim(Args.substr(Dot + 1));
  }
  std::string SQL = kColumnsSQL;
  std::vector<vcl::Variant> Values = {vcl::Variant(Table)};
  // The owner condition is added only when a dot was given. A table name shared by several owners
  // therefore lists the columns of all of them.
  if (!Owner.empty()) {
    SQL += "and user_name=? ";
    Values.emplace_back(Owner);
  }
  SQL += "order by column_id";
  return FRunner->RunQuery(SQL, Values);
}

bool TShell::MetaInfo(const std::string&) {
  vdb::TAsaSession& S = *FSession;
  static const struct {
    const char* Name;
    vdb::TAsaConnectionInfo Info;
  } kInfo[] = {{"engine version", vdb::ciEngineVersion},
               {"engine name", vdb::ciEngineName},
               {"database name", vdb::ciDatabaseName}};
  std::vector<std::pair<std::string, std::string>> Rows;
  // Every value is fetched before anything prints, so a failing GetConnectionInfo reports the
  // error and leaves no partial result.
  for (const auto& I : kInfo) {
    std::string Value;
    if (!S.GetConnectionInfo(I.Info, Value)) {
      ReportError();
      return false;
    }
    Rows.emplace_back(I.Name, Value);
  }
  // The file name and the client library come from the session's own getters, not from
  // GetConnectionInfo.
  Rows.emplace_back("database file", S.LoginDatabase());
  Rows.emplace_back("client library", S.LibraryFile() + " (version " + std::to_string(S.LibraryVersion()) + ")");
  // Printed through Writer as a two-column string result, so the current output format applies
  // just as it does for query rows.
  Writer().BeginResult({{"property", vdb::vtString}, {"value", vdb::vtString}});
  for (const auto& [Name, Value] : Rows) Writer().Row({vcl::Variant(Name), vcl::Variant(Value)});
  Writer().EndResult();
  return true;
}

bool TShell::MetaOptions(const std::string& Args) {
  vdb::TAsaSession& S = *FSession;
  std::vector<std::string> Names;
  if (!Args.empty()) Names.push_back(Args);
  else Names.assign(std::begin(kOptionNames), std::end(kOptionNames));
  std::vector<std::pair<std::string, std::string>> Rows;
  for (const std::string& Name : Names) {
    std::string Value;
    // Without a name, options the session cannot read are left out, so the list may be shorter
    // than kOptionNames. With a name, a failed lookup is an error.
    if (S.GetOption(Name, Value)) {
      Rows.emplace_back(Name, Value);
    } else if (!Args.empty()) {
      ReportError();
      return false;
    }
  }
  Writer().BeginResult({{"option", vdb::vtString}, {"value", vdb::vtString}});
  for (const auto& [Name, Value] : Rows) Writer().Row({vcl::Variant(Name), vcl::Variant(Value)});
  Writer().EndResult();
  return true;
}

bool TShell::MetaSet(const std::string& Args) {
  vdb::TAsaSession& S = *FSession;
  std::string Name, Value;
  // Everything after the first blank stays in Value, so a value may contain blanks: \set
  // date_format 'YYYY MM' gives Value "'YYYY MM'".
  SplitWord(Args, Name, Value);
  if (Name.empty() || Value.empty()) {
    ReportError("usage: \\set OPTION VALUE");
    return false;
  }
  // Removes one pair of surrounding quotes only; inner quotes are passed on as they are.
  if (Value.size() >= 2 && Value.front() == '\'' && Value.back() == '\'') Value = Value.substr(1, Value.size() - 2);
  if (!S.SetOption(Name, Value)) {
    ReportError();
    return false;
  }
  return true;
}

bool TShell::MetaCommit(const std::string&) {
  FSession->Commit();
  return TransactionEnded();
}

bool TShell::MetaRollback(const std::string&) {
  FSession->Rollback();
  return TransactionEnded();
}

bool TShell::TransactionEnded() {
  // Commit and Rollback are not checked for a result, so success is read afterwards from the last
  // error code. Only a negative code counts as failure.
  if (FSession->LastErrorCode() < 0) {
    ReportError();
    return false;
  }
  return true;
}

bool TShell::MetaAutoCommit(const std::string& Args) {
  vdb::TAsaSession& S = *FSession;
  // With no argument, On keeps the current setting, so the command sets the same value again and
  // reports it.
  bool On = S.AutoCommit();
  if (!Args.empty() && !ParseOnOff(Args, On)) {
    ReportError("usage: \\autocommit on|off");
    return false;
  }
  S.SetAutoCommit(On);
  std::printf("autocommit is %s\n", On ? "on" : "off");
  return true;
}

bool TShell::MetaTiming(const std::string& Args) {
  // Unlike \autocommit, no argument toggles the switch, because On starts as the opposite of
  // FTiming.
  bool On = !FTiming;
  if (!Args.empty() && !ParseOnOff(Args, On)) {
    ReportError("usage: \\timing on|off");
    return false;
  }
  FTiming = On;
  std::printf("timing is %s\n", On ? "on" : "off");
  return true;
}

bool TShell::MetaExplain(const std::string& Args) {
  if (Args.empty()) {
    ReportError("usage: \\explain QUERY");
    return false;
  }
  std::string Plan;
  // On failure this handler prints nothing of its own and answers false.
  if (!FRunner->Explain(Args, Plan)) return false;
  std::printf("%s\n", Plan.c_str());
  return true;
}

bool TShell::MetaModify(const std::string& Args) {
  std::vector<TAssignment> Assignments;
  std::string SQL;
  if (!ParseAssignments(Args, Assignments, SQL)) {
    ReportError("usage: \\modify COLUMN=VALUE [COLUMN='VALUE' ...] QUERY");
    return false;
  }
  int64_t Count = 0;
  if (!FRunner->ModifyRows(SQL, Assignments, Count)) return false;
  // The singular is used for exactly one row; 0 prints "0 rows modified through the cursor".
  std::printf("%lld %s modified through the cursor\n", static_cast<long long>(Count), Count == 1 ? "row" : "rows");
  return true;
}

bool TShell::MetaBackup(const std::string& Args) {
  vdb::TAsaSession& S = *FSession;
  std::string Dir, TypeName;
  // DIR is the first word, so it cannot contain a blank. Everything after it is the type name, so
  // an extra word makes the type unknown.
  SplitWord(Args, Dir, TypeName);
  if (Dir.empty()) {
    ReportError("usage: \\backup DIR [full|fullrenamelog|renamelog|fullrenamelocallog|renamelocallog|"
                "fullrestartlog|restartlog]");
    return false;
  }
  vdb::TBackupType Type = vdb::btFull;
  if (!TypeName.empty()) {
    const std::string L = Lower(TypeName);
    const TBackupName* Found = nullptr;
    for (const auto& B : kBackupTypes)
      if (L == B.Name) Found = &B;
    if (!Found) {
      ReportError("unknown backup type " + TypeName);
      return false;
    }
    Type = Found->Type;
  }
  std::error_code Ec;
  // Creates DIR and any missing parents. A failure is kept in Ec and not checked, so the backup is
  // attempted anyway.
  std::filesystem::create_directories(Dir, Ec);
  // Renamelog, renamelocallog and restartlog are the log-only types. The full types must still
  // answer true.
  const bool LogOnly = Type == vdb::btRenameLog || Type == vdb::btRenameLocalLog || Type == vdb::btRestartLog;
  const bool Ok = S.Backup(Dir, Type);
  // A progress line left open on stderr during the backup is ended first, so the messages below
  // start on a fresh line.
  if (FBackupProgressOpen) {
    std::fputc('\n', stderr);
    FBackupProgressOpen = false;
  }
  // The log-only kinds copy no database file and answer false by design.
  if (S.LastErrorCode() < 0 || (!Ok && !LogOnly)) {
    // A negative error code fails every type, a log-only one included.
    ReportError();
    return false;
  }
  std::printf("backup to %s done\n", Dir.c_str());
  return true;
}

}  // namespace vdbsql
