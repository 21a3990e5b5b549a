/*
 * Builds DDL text for catalog objects by running fixed catalog queries through TQueryRunner::Fetch
 * and formatting the rows it returns. Tables and Views list objects by owner and name. Find
 * resolves a possibly owner-qualified name to exactly one object. TableDDL combines the column
 * rows with the index rows from ReadIndexes and leaves ordinary indexes to WriteIndexes. Every
 * name written into a statement passes through Identifier.
 */
#include "SchemaText.h"

#include <cctype>

#include "MetaText.h"
#include "Query.h"

namespace vdbsql {

namespace {

using TRows = std::vector<std::vector<vcl::Variant>>;

// The engine's own tables belong to SYS (user 0).
constexpr const char* kTablesSQL =
    "select user_name, table_name from sys.systable, sys.sysuserperms "
    "where creator=user_id and table_type=? and (creator=0) = ? order by 1,2";
// Three markers: the name, then the owner twice, so that an empty owner makes the last test true
// and any owner matches.
constexpr const char* kFindSQL =
    "select user_name, table_name, table_type from sys.systable, sys.sysuserperms "
    "where creator=user_id and lower(table_name)=lower(?) and (lower(user_name)=lower(?) or ?='') order by creator";
// Columns come in column_id order; TableDDL reads the fields by position in this select list.
constexpr const char* kColumnsSQL =
    "select column_name, domain_name, width, scale, nulls, pkey, sc.\"default\" "
    "from sys.systable st, sys.syscolumn sc, sys.sysdomain sd, sys.sysuserperms up "
    "where st.table_id=sc.table_id and sc.domain_id=sd.domain_id and creator=user_id "
    "and user_name=? and table_name=? order by column_id";
// Rows come grouped by index name and, within an index, in key sequence; ReadIndexes relies on
// this to merge consecutive rows into one TIndex.
constexpr const char* kIndexesSQL =
    "select i.index_name, i.\"unique\", c.column_name, x.\"order\" "
    "from sys.sysindex i join sys.systable t on t.table_id=i.table_id "
    "join sys.sysuserperms u on u.user_id=t.creator "
    "join sys.sysixcol x on x.table_id=i.table_id and x.index_id=i.index_id "
    "join sys.syscolumn c on c.table_id=x.table_id and c.column_id=x.column_id "
    "where u.user_name=? and t.table_name=? order by i.index_name, x.sequence";

// The catalog views keep no view's text; the engine's schema table keeps
// it as it was given.
constexpr const char* kViewSQL = "select sql from sqlite_schema where type='view' and name=?";

// Types written with their width, or with width and scale.
bool HasWidth(const std::string& Domain) {
  return Domain == "char" || Domain == "varchar" || Domain == "char varying" || Domain == "binary" ||
         Domain == "varbinary";
}
bool HasScale(const std::string& Domain) { return Domain == "numeric" || Domain == "decimal"; }

std::string Text(const vcl::Variant& V) { return vcl::VarToStr(V); }

}  // namespace

std::string TSchemaText::Identifier(const std::string& Name) {
  // A plain word is nonempty, does not start with a digit, and holds only letters, digits and
  // underscores; reserved words are not checked. Anything else is quoted with inner double quotes
  // doubled, e.g. a-b becomes "a-b" and 1x becomes "1x".
  bool Plain = !Name.empty() && !std::isdigit(static_cast<unsigned char>(Name[0]));
  for (char C : Name)
    if (!std::isalnum(static_cast<unsigned char>(C)) && C != '_') Plain = false;
  if (Plain) return Name;
  std::string Out = "\"";
  for (char C : Name) {
    if (C == '"') Out += '"';
    Out += C;
  }
  return Out + "\"";
}

bool TSchemaText::Tables(bool System, std::vector<TObjectName>& Out) {
  TRows Rows;
  // Binding 1 keeps only tables whose creator is 0, because the comparison yields 1 or 0.
  if (!FRunner.Fetch(kTablesSQL, {vcl::Variant("BASE"), vcl::Variant(System ? 1 : 0)}, Rows)) return false;
  Out.clear();
  for (const auto& R : Rows) Out.emplace_back(Text(R[0]), Text(R[1]));
  return true;
}

bool TSchemaText::Views(std::vector<TObjectName>& Out) {
  TRows Rows;
  if (!FRunner.Fetch(kTablesSQL, {vcl::Variant("VIEW"), vcl::Variant(0)}, Rows)) return false;
  Out.clear();
  for (const auto& R : Rows) Out.emplace_back(Text(R[0]), Text(R[1]));
  return true;
}

bool TSchemaText::Find(const std::string& Name, TObjectName& Object, bool& IsView, std::string& Error) {
  std::string Owner, Table = Name;
  // Only the first dot splits: "a.b.c" gives owner a and name b.c.
  if (size_t Dot = Name.find('.'); Dot != std::string::npos) {
    Owner = Name.substr(0, Dot);
    Table = Name.substr(Dot + 1);
  }
  TRows Rows;
  if (!FRunner.Fetch(kFindSQL, {vcl::Variant(Table), vcl::Variant(Owner), vcl::Variant(Owner)}, Rows)) return false;
  if (Rows.empty()) {
    Error = "no table or view " + Name;
    return false;
  }
  if (Rows.size() > 1) {
    Error = Name + " names more than one table or view (give OWNER.NAME)";
    return false;
  }
  Object = {Text(Rows[0][0]), Text(Rows[0][1])};
  IsView = Text(Rows[0][2]) == "VIEW";
  return true;
}

bool TSchemaText::ReadIndexes(const TObjectName& Table, std::vector<TIndex>& Out) {
  TRows Rows;
  if (!FRunner.Fetch(kIndexesSQL, {vcl::Variant(Table.first), vcl::Variant(Table.second)}, Rows)) return false;
  Out.clear();
  for (const auto& R : Rows) {
    // A new TIndex starts whenever the name differs from the previous row's; e.g. rows (ix,N,a,A)
    // and (ix,N,b,D) give one index ix with Columns "a, b desc".
    if (Out.empty() || Out.back().Name != Text(R[0])) Out.push_back({Text(R[0]), Text(R[1]), ""});
    TIndex& I = Out.back();
    I.Columns += (I.Columns.empty() ? "" : ", ") + Identifier(Text(R[2])) + (Text(R[3]) == "D" ? " desc" : "");
  }
  return true;
}

bool TSchemaText::TableDDL(const TObjectName& Table, std::string& Out, bool WithIndexes) {
  TRows Rows;
  std::vector<TIndex> Indexes;
  if (!FRunner.Fetch(kColumnsSQL, {vcl::Variant(Table.first), vcl::Variant(Table.second)}, Rows) ||
      !ReadIndexes(Table, Indexes))
    return false;
  // The lines after the columns: the primary key and unique constraints
  // (the names the engine gave those are its own and cannot be given back).
  std::vector<std::string> Constraints;
  std::string Key;
  std::vector<std::string> Columns;
  for (const auto& R : Rows) {
    // R holds column_name, domain_name, width, scale, nulls, pkey and default, in that order.
    const std::string Column = Identifier(Text(R[0])), Domain = Lower(Text(R[1]));
    std::string Line = "  " + Column + " " + Domain;
    // E.g. varchar with width 30 gives varchar(30), and numeric with width 10 and scale 2 gives
    // numeric(10,2); other types get no size.
    if (HasWidth(Domain)) Line += "(" + Text(R[2]) + ")";
    else if (HasScale(Domain)) Line += "(" + Text(R[2]) + "," + Text(R[3]) + ")";
    if (!vcl::VarIsNull(R[6])) Line += " default " + Text(R[6]);
    // Key columns get no "not null" of their own, since the primary key line implies it; key
    // columns are listed in column order.
    const bool InKey = Text(R[5]) == "Y";
    if (Text(R[4]) == "N" && !InKey) Line += " not null";
    if (InKey) Key += (Key.empty() ? "" : ", ") + Column;
    Columns.push_back(Line);
  }
  if (!Key.empty()) Columns.push_back("  primary key (" + Key + ")");
  // Unique constraints become lines inside the table; WriteIndexes skips them, so they are not
  // written twice.
  for (const TIndex& I : Indexes)
    if (I.Kind == "U") Columns.push_back("  unique (" + I.Columns + ")");
  Out += "create table " + Identifier(Table.first) + "." + Identifier(Table.second) + " (\n";
  // Every column line but the last ends with a comma.
  for (size_t I = 0; I < Columns.size(); ++I) Out += Columns[I] + (I + 1 < Columns.size() ? ",\n" : "\n");
  Out += ");\n";
  if (WithIndexes) WriteIndexes(Table, Indexes, Out);
  return true;
}

bool TSchemaText::IndexDDL(const TObjectName& Table, std::string& Out) {
  std::vector<TIndex> Indexes;
  if (!ReadIndexes(Table, Indexes)) return false;
  WriteIndexes(Table, Indexes, Out);
  return true;
}

void TSchemaText::WriteIndexes(const TObjectName& Table, const std::vector<TIndex>& Indexes, std::string& Out) {
  for (const TIndex& I : Indexes) {
    if (I.Kind == "U") continue;
    Out += std::string("create ") + (I.Kind == "Y" ? "unique " : "") + "index " + Identifier(I.Name) + " on " +
           Identifier(Table.first) + "." + Identifier(Table.second) + " (" + I.Columns + ");\n";
  }
}

bool TSchemaText::ViewDDL(const TObjectName& View, std::string& Out) {
  TRows Rows;
  // The lookup goes by name alone, and every matching row is appended, each ended with ";".
  if (!FRunner.Fetch(kViewSQL, {vcl::Variant(View.second)}, Rows)) return false;
  for (const auto& R : Rows) Out += Text(R[0]) + ";\n";
  return true;
}

}  // namespace vdbsql
