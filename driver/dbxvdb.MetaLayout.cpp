/*
 * Holds one fixed column table per metadata kind and the catalog query that feeds it, both picked
 * by kind. Each query selects its columns in its layout's order, so a layout column with source
 * msQuery reads the query column of the same number, counting from 1. Columns the cursor fills
 * itself, such as the row counter, the null text and unsupported ones, are nulls in the query that
 * keep the numbering aligned. BuildCatalogQuery adds owner and ordering clauses and lists the host
 * variable values in the order their "?" marks appear in the final text.
 */
#include "driver/dbxvdb.MetaLayout.h"

#include "dbx/Types.h"

namespace vdb {

namespace {

using dbx::ltInt32;
using dbx::ltZString;

// A FixedLength of 4 fixes a column's length; 0 leaves the length to the catalog cursor.
// TABLE_TYPE comes from the query's if-expression: 1 for 'BASE', 2 for 'VIEW', and 1 for anything
// else.
const std::vector<TSQLMetaColumnVDB> kTables = {
    {"RECNO", ltInt32, 4, msRowCounter},     {"CATALOG_NAME", ltZString, 0, msNullText},
    {"SCHEMA_NAME", ltZString, 0, msQuery},  {"TABLE_NAME", ltZString, 0, msQuery},
    {"TABLE_TYPE", ltInt32, 4, msQuery},
};

const std::vector<TSQLMetaColumnVDB> kProcedures = {
    {"RECNO", ltInt32, 4, msRowCounter},    {"CATALOG_NAME", ltZString, 0, msNullText},
    {"SCHEMA_NAME", ltZString, 0, msQuery}, {"PROC_NAME", ltZString, 0, msQuery},
    {"PROC_TYPE", ltInt32, 4, msQuery},     {"IN_PARAMS", ltInt32, 0, msQuery},
    {"OUT_PARAMS", ltInt32, 0, msQuery},
};

// COLUMN_DATATYPE turns the domain number in query column 8 (kMetaDomainColumn) into a logical
// type. COLUMN_PRECISION reads the same width the query also puts in COLUMN_LENGTH.
const std::vector<TSQLMetaColumnVDB> kColumns = {
    {"RECNO", ltInt32, 4, msRowCounter},         {"CATALOG_NAME", ltZString, 0, msNullText},
    {"SCHEMA_NAME", ltZString, 0, msQuery},      {"TABLE_NAME", ltZString, 0, msQuery},
    {"COLUMN_NAME", ltZString, 0, msQuery},      {"COLUMN_POSITION", ltInt32, 0, msQuery},
    {"COLUMN_TYPE", ltInt32, 0, msQuery},        {"COLUMN_DATATYPE", ltInt32, 0, msDomain},
    {"COLUMN_TYPENAME", ltZString, 0, msQuery},  {"COLUMN_SUBTYPE", ltInt32, 0, msQuery},
    {"COLUMN_LENGTH", ltInt32, 0, msQuery},      {"COLUMN_PRECISION", ltInt32, 0, msPrecision},
    {"COLUMN_SCALE", ltInt32, 0, msQuery},       {"COLUMN_NULLABLE", ltInt32, 0, msQuery},
};

// Unlike kColumns, SUBTYPE comes before TYPENAME here, and the parameter query selects sub_type
// before type_name to match.
const std::vector<TSQLMetaColumnVDB> kProcedureParams = {
    {"RECNO", ltInt32, 4, msRowCounter},        {"CATALOG_NAME", ltZString, 0, msNullText},
    {"SCHEMA_NAME", ltZString, 0, msQuery},     {"PROCEDURE_NAME", ltZString, 0, msQuery},
    {"PARAM_NAME", ltZString, 0, msQuery},      {"PARAM_POSITION", ltInt32, 0, msQuery},
    {"PARAM_TYPE", ltInt32, 0, msQuery},        {"PARAM_DATATYPE", ltInt32, 0, msDomain},
    {"PARAM_SUBTYPE", ltInt32, 0, msQuery},     {"PARAM_TYPENAME", ltZString, 0, msQuery},
    {"PARAM_LENGTH", ltInt32, 0, msQuery},      {"PARAM_PRECISION", ltInt32, 0, msPrecision},
    {"PARAM_SCALE", ltInt32, 0, msQuery},       {"PARAM_NULLABLE", ltInt32, 0, msQuery},
};

// PKEY_NAME and FILTER are msNone, and the query selects null in their places (columns 8 and 11).
const std::vector<TSQLMetaColumnVDB> kIndices = {
    {"RECNO", ltInt32, 4, msRowCounter},    {"CATALOG_NAME", ltZString, 0, msNullText},
    {"SCHEMA_NAME", ltZString, 0, msQuery}, {"TABLE_NAME", ltZString, 0, msQuery},
    {"INDEX_NAME", ltZString, 0, msQuery},  {"COLUMN_NAME", ltZString, 0, msQuery},
    {"COLUMN_POSITION", ltInt32, 0, msQuery}, {"PKEY_NAME", ltZString, 0, msNone},
    {"INDEX_TYPE", ltInt32, 0, msQuery},    {"SORT_ORDER", ltZString, 0, msQuery},
    {"FILTER", ltZString, 0, msNone},
};

// A layout with no columns, returned for any unknown kind.
const std::vector<TSQLMetaColumnVDB> kNoLayout;

// Logical types of the domains 0 to 29.
constexpr uint16_t kDomainTypes[30] = {0, 5, 6, 7, 7, 7, 2, 1, 1,  1, 3, 9, 3, 11, 10,
                                       0, 0, 0, 0, 5, 18, 13, 12, 19, 4, 0, 0, 7, 15, 0};

// The two host variables take the table-kind texts, and a kind not asked for binds an empty text.
// The text ends open because BuildCatalogQuery appends the creator filter and the ordering.
constexpr const char* kTablesQuery =
    "select null, null, user_name, user_name+'.'+table_name, (if table_type='BASE' then 1 else (if "
    "table_type='VIEW' then 2 else 1 endif) endif) as tab_type from sys.systable, sys.sysuserperms where "
    "creator=user_id and (table_type=? or table_type=?)";

constexpr const char* kProceduresQuery =
    "select null, null, user_name, user_name+'.'+proc_name, 1, 0, 0 from sys.sysprocedure, sys.sysuserperms "
    "where creator=user_id order by 3,4";

// The single "?" takes the table name. sub_type is 22 for domain 10, 23 for domain 12 and 0
// otherwise.
constexpr const char* kColumnsQuery =
    "select null, null, user_name, table_name, column_name, column_id, 8, sc.domain_id as data_type, "
    "sd.domain_name as type_name, (if sc.domain_id=10 then 22 else (if sc.domain_id=12 then 23 else 0 endif) "
    "endif) as sub_type, sc.width as data_length, sc.width as data_prec, sc.scale as data_scale, (if "
    "sc.nulls='Y' then 1 else 0 endif) as data_nullable from sys.systable st, sys.syscolumn sc, sysdomain sd, "
    "sys.sysuserperms sp where st.table_id=sc.table_id and sc.domain_id=sd.domain_id and st.creator=user_id "
    "and st.table_name=?";

constexpr const char* kProcedureParamsQuery =
    "select null, null, user_name, proc_name, parm_name, parm_id, (if (parm_mode_in='Y' and parm_mode_out='N' "
    "and parm_type=0) then 1 else (if (parm_mode_in='N' and parm_mode_out='Y' and parm_type=0) then 2 else (if "
    "(parm_mode_in='Y' and parm_mode_out='Y' and parm_type=0) then 3 else (if (parm_mode_in='N' and "
    "parm_mode_out='Y' and parm_type=4) then 4 else 0 endif) endif) endif) endif) as parm_type, pp.domain_id as "
    "data_type, (if pp.domain_id=10 then 22 else (if pp.domain_id=12 then 23 else 0 endif) endif) as sub_type, "
    "sd.domain_name as type_name, pp.width as data_length, pp.width as data_prec, pp.scale as data_scale, 1 as "
    "data_nullable from sys.sysprocedure sp, sys.sysprocparm pp, sysdomain sd, sys.sysuserperms up where "
    "sp.proc_id=pp.proc_id and pp.domain_id=sd.domain_id and sp.creator=user_id and proc_name=?";

// A "unique" of 'N' gives index type 1, and 'Y' or 'U' gives 2. An "order" of 'D' becomes 'd', and
// anything else becomes 'a'.
constexpr const char* kIndicesQuery =
    "select null, null, user_name, table_name, index_name, column_name, sequence, null, (if \"unique\"='N' then 1 "
    "else (if \"unique\"='Y' then 2 else (if \"unique\"='U' then 2 else 0 endif) endif) endif) as index_type, (if "
    "\"order\"='D' then 'd' else 'a' endif) as sort_order, null from sys.systable st, sys.sysindex si, "
    "sys.sysixcol sx, sys.syscolumn sc, sys.sysuserperms sp where st.table_id=si.table_id and "
    "si.table_id=sx.table_id and si.index_id=sx.index_id and sc.table_id=sx.table_id and "
    "sx.column_id=sc.column_id and si.creator=user_id and st.table_name=?";

}  // namespace

const std::vector<TSQLMetaColumnVDB>& MetaLayout(uint8_t Kind) {
  switch (Kind) {
    case mkTables: return kTables;
    case mkProcedures: return kProcedures;
    case mkColumns: return kColumns;
    case mkProcedureParams: return kProcedureParams;
    case mkIndices: return kIndices;
    default: return kNoLayout;
  }
}

// Counting from 1, column 4 is owner.name in the table and procedure layouts. Column 5 is the
// column, parameter or index name in the others, and unknown kinds also get 5.
uint16_t MetaFilterColumn(uint8_t Kind) { return Kind == mkTables || Kind == mkProcedures ? 4 : 5; }

// Checks the bounds before indexing the 30-entry table. For example, domain 1 gives 5, while 30 or
// -1 give 0.
uint16_t DomainLogType(int32_t Domain) { return Domain >= 0 && Domain < 30 ? kDomainTypes[Domain] : 0; }

bool BuildCatalogQuery(uint8_t Kind, int32_t Flags, const TSQLObjectNameVDB& Name, TSQLCatalogQueryVDB& Query) {
  Query = {};
  // Names travel as host variables: quotes in them are data, never SQL.
  const bool Owned = !Name.Owner.empty();
  switch (Kind) {
    case mkTables:
      Query.Text = kTablesQuery;
      // Both slots are always bound: with only tkTable set, Values is {"BASE", ""}.
      Query.Values = {(Flags & dbx::tkTable) != 0 ? "BASE" : "", (Flags & dbx::tkView) != 0 ? "VIEW" : ""};
      // Without system tables, only the tables of user number 1.
      if ((Flags & dbx::tkSystemTable) == 0) Query.Text += " and creator=1";
      Query.Text += " order by 3,4";
      // Returns before the owner push_back, so the table and procedure queries never take an owner
      // value.
      return true;
    case mkProcedures:
      Query.Text = kProceduresQuery;
      return true;
    case mkColumns:
      Query.Text = kColumnsQuery;
      Query.Values = {Name.Name};
      // The owner's "?" follows the name's in the text, which matches Owner being appended after
      // Name below.
      if (Owned) Query.Text += " and user_name=?";
      // Same-named objects of several owners come one owner after the other.
      Query.Text += " order by 3,6";
      break;
    case mkProcedureParams:
      Query.Text = kProcedureParamsQuery;
      Query.Values = {Name.Name};
      if (Owned) Query.Text += " and user_name=?";
      Query.Text += " order by 3,6";
      break;
    case mkIndices:
      Query.Text = kIndicesQuery;
      Query.Values = {Name.Name};
      // The table's owner, whoever created the index.
      if (Owned) Query.Text += " and st.creator=(select user_id from sys.sysuserperms where user_name=?)";
      Query.Text += " order by 3,5,7";
      break;
    default:
      return false;
  }
  // Reached only by the three name-bound kinds, leaving Values as {Name, Owner}, in the order of
  // the "?" marks.
  if (Owned) Query.Values.push_back(Name.Owner);
  return true;
}

}  // namespace vdb
