// The catalog queries of the components (driver metadata, datasets, stored
// procedures, alerts, design-time lists, vdbsql) over both backends: the same
// tables, made through the engine, answer the same rows and column types.
#include "PgServer.h"
#include "StatementFixture.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace dblibtest {
namespace {

class CatalogQueryTest : public StatementTest {
 protected:
  // Makes the objects every catalog query reads, then commits so connections opened later by a
  // test can see them. It returns early when the base SetUp skipped or failed, since there is no
  // connection to run on then.
  void SetUp() override {
    StatementTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The column types are chosen for the domain ids, widths and scales the cases check.
    // unique(code) makes the index of kind 'U' that the counting case finds once.
    Exec("create table parent(id integer not null primary key, name varchar(40) not null, code char(4), "
         "price numeric(10,2), note long varchar default 'none', tiny tinyint, pic binary(8), ub unsigned bigint, "
         "unique(code))");
    Exec("create table child(id integer not null primary key, parent_id integer, qty smallint default 0)");
    // parent_id descending then qty ascending: these give the 'd' and 'a' sort orders and
    // sequences 0 and 1.
    Exec("create index child_parent on child(parent_id desc, qty)");
    Exec("create unique index parent_name on parent(name)");
    Exec("create view cheap as select id, name from parent");
    Exec("create procedure cq_stock(in pid integer, out total numeric(10,2), inout note varchar(30)) "
         "result (name varchar(40)) begin select name from parent where id = pid end");
    Exec("create function cq_price(pid integer) returns numeric(10,2) begin return 1.5 end");
    Exec("commit");
  }

  // The DBA as the backend names it: PostgreSQL's role names keep their case.
  std::string Dba() const { return OnPostgres() ? "dba" : "DBA"; }

  // A host variable's value: text, or an integer where the query compares
  // it with a number.
  struct Arg {
    // Implicit on purpose, so brace lists can mix text and numbers. In {"VIEW", 0}, the 0 is bound
    // as a 4-byte integer.
    Arg(std::string t) : text(std::move(t)) {}
    Arg(const char* t) : text(t) {}
    Arg(int32_t n) : text(std::to_string(n)), integer(true) {}
    std::string text;
    bool integer = false;
  };

  // The rows of sql with its host variables bound to args, "a|b" a line
  // each, nothing for null; "code N" on an error.
  std::string Rows(const std::string& sql, const std::vector<Arg>& args = {}) { return RowsOn(*client, sql, args); }
  // Prepares sql, then describes twice: first into an empty descriptor to learn the column count,
  // then into one of that size. Every column is fetched as a nullable string of up to 400 bytes.
  // The rows are read through cursor "q" until SQLE_NOTFOUND, the only ending taken as success.
  std::string RowsOn(Client& cl, const std::string& sql, const std::vector<Arg>& args = {}) {
    int16_t s = 0;
    if (esql.prepare(&cl, nullptr, "VDB", &s, sql.c_str(), nullptr, 1) < 0)
      return "code " + std::to_string(cl.ca.sqlcode) + ": " + cl.Message();
    Da probe(lib, 0);
    esql.describe(&cl, nullptr, "VDB", &s, probe.get(), DESCRIBE_SELECT_LIST);
    Da out(lib, probe.get()->sqld);
    esql.describe(&cl, nullptr, "VDB", &s, out.get(), DESCRIBE_SELECT_LIST);
    for (int i = 0; i < out.get()->sqld; ++i) out.Entry(i, DT_STRING | DT_NULLABLE, 400);
    out.Fill();
    Da in(lib, static_cast<int>(args.size()) + 1);
    // The input descriptor's count is set to the number of arguments, so a query without host
    // variables gets a count of 0.
    in.get()->sqld = static_cast<int16_t>(args.size());
    for (size_t i = 0; i < args.size(); ++i)
      in.Entry(static_cast<int>(i), args[i].integer ? DT_INT : DT_STRING, args[i].integer ? 4 : 200);
    in.Fill();
    for (size_t i = 0; i < args.size(); ++i) {
      void* data = in[static_cast<int>(i)].sqldata;
      if (args[i].integer)
        *static_cast<int32_t*>(data) = std::stoi(args[i].text);
      else
        std::strncpy(static_cast<char*>(data), args[i].text.c_str(), 199);
    }
    // The cursor name "q" is shared by every call, so each call closes it before returning.
    int32_t rc = OpenCursor("q", s, CUR_READONLY, in.get(), std::addressof(cl));
    std::string text;
    if (rc >= 0) {
      while ((rc = esql.fetch(&cl, "q", FETCH_RELATIVE, 1, out.get(), nullptr, 0)) == 0) {
        if (!text.empty()) text += "\n";
        // Columns are joined by "|", with nothing for a null. For example, null, null, DBA gives
        // "||DBA".
        for (int i = 0; i < out.get()->sqld; ++i) text += (i ? "|" : "") + (out.Ind(i) < 0 ? "" : out.Text(i));
      }
      esql.close(&cl, "q");
    }
    esql.dropstmt(&cl, nullptr, "VDB", &s);
    // A query with no rows answers the empty text; an error while opening or fetching answers
    // "code N: message".
    return rc == SQLE_NOTFOUND ? text : "code " + std::to_string(rc) + ": " + cl.Message();
  }

  // The described columns of sql: "name type length" a line each.
  std::string Described(const std::string& sql) { return DescribedOn(*client, sql); }
  // Lists each select-list column as name, type and length. "& ~1" clears the nullable bit, so 497
  // reads as 496 whether or not the column may be null.
  std::string DescribedOn(Client& cl, const std::string& sql) {
    int16_t s = Prepare(sql, cl);
    Da probe(lib, 0);
    esql.describe(&cl, nullptr, "VDB", &s, probe.get(), DESCRIBE_SELECT_LIST);
    Da da(lib, probe.get()->sqld);
    esql.describe(&cl, nullptr, "VDB", &s, da.get(), DESCRIBE_SELECT_LIST);
    std::string text;
    for (int i = 0; i < da.get()->sqld; ++i)
      text += std::string(da[i].sqlname.data, da[i].sqlname.length) + " " + std::to_string(da[i].sqltype & ~1) + " " +
              std::to_string(da[i].sqllen) + "\n";
    esql.dropstmt(&cl, nullptr, "VDB", &s);
    return text;
  }
};

TEST_P(CatalogQueryTest, ViewsHaveTheSameColumnsAndTypes) {
  // table_type is varchar on PostgreSQL, whose char(10) would answer 'BASE'
  // padded with blanks (448 is DT_VARCHAR, 452 DT_FIXCHAR).
  const std::string tableType = OnPostgres() ? "table_type 448 10\n" : "table_type 452 10\n";
  // These six one-character authorization columns end the row of sys.systableperm.
  const std::string flags = "selectauth 452 1\ninsertauth 452 1\ndeleteauth 452 1\nupdateauth 452 1\n"
                            "alterauth 452 1\nreferenceauth 452 1\n";
  struct Case {
    const char* view;
    std::string columns;  // name, type (nullable bit off) and length, a line each
  } cases[] = {
      {"sys.systable", "table_id 496 4\ntable_name 448 128\n" + tableType + "creator 496 4\n"},
      {"sys.syscolumn",
       "table_id 496 4\ncolumn_id 496 4\ncolumn_name 448 128\ndomain_id 496 4\nwidth 496 4\nscale 500 2\n"
       "nulls 452 1\npkey 452 1\ndefault 456 32767\n"},
      {"sys.sysdomain", "domain_id 496 4\ndomain_name 448 128\n"},
      {"sysdomain", "domain_id 496 4\ndomain_name 448 128\n"},
      {"sys.sysuserperms",
       "user_id 496 4\nuser_name 448 128\nresourceauth 452 1\ndbaauth 452 1\nscheduleauth 452 1\n"
       "user_group 452 1\nremarks 456 32767\n"},
      {"sys.sysindex", "table_id 496 4\nindex_id 496 4\nindex_name 448 128\nunique 452 1\ncreator 496 4\n"},
      {"sys.sysixcol", "table_id 496 4\nindex_id 496 4\ncolumn_id 496 4\nsequence 496 4\norder 452 1\n"},
      {"sys.sysprocedure", "proc_id 496 4\nproc_name 448 128\ncreator 496 4\nproc_defn 456 32767\n"},
      {"sys.sysprocparm",
       "proc_id 496 4\nparm_id 496 4\nparm_name 448 128\nparm_type 500 2\nparm_mode_in 452 1\n"
       "parm_mode_out 452 1\ndomain_id 496 4\nwidth 496 4\nscale 500 2\ndefault 456 32767\n"},
      {"sys.systableperm", "stable_id 496 4\ngrantee 496 4\ngrantor 496 4\nttable_id 496 4\n" + flags},
      {"sys.sysprocperm", "proc_id 496 4\ngrantee 496 4\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.view);
    // Describes "select *" of each view, so columns must match in order, type and length on both
    // backends; "sysdomain" is also found without its schema.
    EXPECT_EQ(c.columns, Described(std::string("select * from ") + c.view));
  }
}

TEST_P(CatalogQueryTest, ComponentQueriesAnswerTheSameRows) {
  // Used both as a bound argument and in place of "{dba}" in the expected rows.
  const std::string dba = Dba();
  // The driver's procedure-parameter text, run for three procedures.
  const char* const kProcedureParameters =
      "select null, null, user_name, proc_name, parm_name, parm_id, (if (parm_mode_in='Y' and parm_mode_out='N' "
      "and parm_type=0) then 1 else (if (parm_mode_in='N' and parm_mode_out='Y' and parm_type=0) then 2 else (if "
      "(parm_mode_in='Y' and parm_mode_out='Y' and parm_type=0) then 3 else (if (parm_mode_in='N' and "
      "parm_mode_out='Y' and parm_type=4) then 4 else 0 endif) endif) endif) endif) as parm_type, pp.domain_id as "
      "data_type, (if pp.domain_id=10 then 22 else (if pp.domain_id=12 then 23 else 0 endif) endif) as sub_type, "
      "sd.domain_name as type_name, pp.width as data_length, pp.width as data_prec, pp.scale as data_scale, 1 as "
      "data_nullable from sys.sysprocedure sp, sys.sysprocparm pp, sysdomain sd, sys.sysuserperms up where "
      "sp.proc_id=pp.proc_id and pp.domain_id=sd.domain_id and sp.creator=user_id and proc_name=? order by 3,6";
  // The stored-procedure dataset's parameter text, run for two procedures.
  const char* const kStoredProcParameters =
      "select parm_name, (if (parm_mode_in='Y' and parm_mode_out='N' and parm_type=0) then 1 else "
      "(if (parm_mode_in='Y' and parm_mode_out='Y' and parm_type=0) then 2 else "
      "(if (parm_mode_in='N' and parm_mode_out='Y' and parm_type=0) then 3 else "
      "(if (parm_mode_in='N' and parm_mode_out='Y' and parm_type=4) then 4 else 0 endif) endif) endif) endif) "
      "as parm_type, domain_id as data_type from sys.sysprocedure pr, sys.sysprocparm pp, sys.sysuserperms up "
      "where pr.proc_id=pp.proc_id and creator=user_id and proc_name=:proc_name order by pp.proc_id, parm_id";
  struct Case {
    const char* sql;
    std::vector<Arg> args;
    std::string rows;         // "{dba}" stands for the DBA's name
    // Set for the alert-procedure cases: those procedures exist only in the embedded engine, so
    // PostgreSQL answers fewer rows, or none.
    const char* onPostgreSQL;  // the rows there when they differ by nature, else null
  } cases[] = {
      // Driver metadata: tables, columns, indexes.
      {"select null, null, user_name, user_name+'.'+table_name, (if table_type='BASE' then 1 else (if "
       "table_type='VIEW' then 2 else 1 endif) endif) as tab_type from sys.systable, sys.sysuserperms where "
       "creator=user_id and (table_type=? or table_type=?) and creator=1 order by 3,4",
       {"BASE", "VIEW"},
       "||{dba}|{dba}.cheap|2\n||{dba}|{dba}.child|1\n||{dba}|{dba}.parent|1",
       nullptr},
      {"select null, null, user_name, table_name, column_name, column_id, 8, sc.domain_id as data_type, "
       "sd.domain_name as type_name, (if sc.domain_id=10 then 22 else (if sc.domain_id=12 then 23 else 0 endif) "
       "endif) as sub_type, sc.width as data_length, sc.width as data_prec, sc.scale as data_scale, (if "
       "sc.nulls='Y' then 1 else 0 endif) as data_nullable from sys.systable st, sys.syscolumn sc, sysdomain sd, "
       "sys.sysuserperms sp where st.table_id=sc.table_id and sc.domain_id=sd.domain_id and st.creator=user_id "
       "and st.table_name=? and user_name=? order by 3,6",
       {"parent", dba},
       "||{dba}|parent|id|1|8|2|integer|0|4|4|0|0\n"
       "||{dba}|parent|name|2|8|9|varchar|0|40|40|0|0\n"
       "||{dba}|parent|code|3|8|7|char|0|4|4|0|1\n"
       "||{dba}|parent|price|4|8|3|numeric|0|10|10|2|1\n"
       "||{dba}|parent|note|5|8|10|long varchar|22|32767|32767|0|1\n"
       "||{dba}|parent|tiny|6|8|19|tinyint|0|1|1|0|1\n"
       "||{dba}|parent|pic|7|8|11|binary|0|8|8|0|1\n"
       "||{dba}|parent|ub|8|8|23|unsigned bigint|0|8|8|0|1",
       nullptr},
      {"select null, null, user_name, table_name, index_name, column_name, sequence, null, (if \"unique\"='N' then 1 "
       "else (if \"unique\"='Y' then 2 else (if \"unique\"='U' then 2 else 0 endif) endif) endif) as index_type, (if "
       "\"order\"='D' then 'd' else 'a' endif) as sort_order, null from sys.systable st, sys.sysindex si, "
       "sys.sysixcol sx, sys.syscolumn sc, sys.sysuserperms sp where st.table_id=si.table_id and "
       "si.table_id=sx.table_id and si.index_id=sx.index_id and sc.table_id=sx.table_id and "
       "sx.column_id=sc.column_id and si.creator=user_id and st.table_name=? "
       "and st.creator=(select user_id from sys.sysuserperms where user_name=?) order by 3,5,7",
       {"child", dba},
       "||{dba}|child|child_parent|parent_id|0||1|d|\n||{dba}|child|child_parent|qty|1||1|a|",
       nullptr},
      // Datasets: the key columns of a table, without and with its owner.
      {"select column_name from sys.syscolumn, sys.systable where (sys.systable.table_id=sys.syscolumn.table_id) "
       "and (sys.systable.table_name=:table_name) and (pkey='Y')",
       {"parent"},
       "id",
       nullptr},
      {"select column_name from sys.syscolumn, sys.systable, sys.sysuserperms "
       "where (sys.systable.table_id=sys.syscolumn.table_id) and (sys.systable.table_name=:table_name) "
       "and (sys.systable.creator=sys.sysuserperms.user_id) "
       "and (upper(sys.sysuserperms.user_name)=upper(:owner_name)) and (pkey='Y')",
       {"child", "DBA"},
       "id",
       nullptr},
      // Design-time lists: the tables of user 1, the fields of one.
      {"select user_name, table_name from sys.systable, sys.sysuserperms where creator=user_id and "
       "table_type='BASE' and creator=1 order by 1,2",
       {},
       "{dba}|child\n{dba}|parent",
       nullptr},
      {"select column_name from sys.systable st, sys.syscolumn sc, sys.sysuserperms up where "
       "st.table_id=sc.table_id and creator=user_id and table_name=:table_name and user_name=:user_name "
       "order by column_id",
       {"child", dba},
       "id\nparent_id\nqty",
       nullptr},
      // vdbsql: schema text, lists, completion, dump.
      {"select user_name, table_name from sys.systable, sys.sysuserperms "
       "where creator=user_id and table_type=? and (creator=0) = ? order by 1,2",
       {"VIEW", 0},
       "{dba}|cheap",
       nullptr},
      {"select user_name, table_name, table_type from sys.systable, sys.sysuserperms "
       "where creator=user_id and lower(table_name)=lower(?) and (lower(user_name)=lower(?) or ?='') order by creator",
       {"PARENT", "", ""},
       "{dba}|parent|BASE",
       nullptr},
      {"select column_name, domain_name, width, scale, nulls, pkey, sc.\"default\" "
       "from sys.systable st, sys.syscolumn sc, sys.sysdomain sd, sys.sysuserperms up "
       "where st.table_id=sc.table_id and sc.domain_id=sd.domain_id and creator=user_id "
       "and user_name=? and table_name=? order by column_id",
       {dba, "child"},
       "id|integer|4|0|N|Y|\nparent_id|integer|4|0|Y|N|\nqty|smallint|2|0|Y|N|0",
       nullptr},
      {"select column_name, sc.\"default\" from sys.systable st, sys.syscolumn sc "
       "where st.table_id=sc.table_id and table_name=? and sc.\"default\" is not null order by column_id",
       {"parent"},
       "note|'none'",
       nullptr},
      // The index of a unique constraint is named by each backend itself: left out.
      {"select i.index_name, i.\"unique\", c.column_name, x.\"order\" "
       "from sys.sysindex i join sys.systable t on t.table_id=i.table_id "
       "join sys.sysuserperms u on u.user_id=t.creator "
       "join sys.sysixcol x on x.table_id=i.table_id and x.index_id=i.index_id "
       "join sys.syscolumn c on c.table_id=x.table_id and c.column_id=x.column_id "
       "where u.user_name=? and t.table_name=? and i.\"unique\"<>'U' order by i.index_name, x.sequence",
       {dba, "parent"},
       "parent_name|Y|name|A",
       nullptr},
      {"select u.user_name as owner, t.table_name as table_name, i.index_name, "
       "case i.\"unique\" when 'U' then 'unique constraint' when 'Y' then 'unique' else '' end as kind "
       "from sys.sysindex i join sys.systable t on t.table_id=i.table_id "
       "join sys.sysuserperms u on u.user_id=t.creator where t.creator<>0 and i.\"unique\"<>'U' order by 3",
       {},
       "{dba}|child|child_parent|\n{dba}|parent|parent_name|unique",
       nullptr},
      {"select count(*) from sys.sysindex i join sys.sysixcol x on x.index_id=i.index_id "
       "join sys.syscolumn c on c.table_id=x.table_id and c.column_id=x.column_id "
       "where i.\"unique\"='U' and c.column_name='code'",
       {},
       "1",
       nullptr},
      {"select user_name, dbaauth as dba, resourceauth as resource from sys.sysuserperms order by user_id",
       {},
       "SYS|Y|Y\n{dba}|Y|Y\nPUBLIC|N|N",
       nullptr},
      {"select table_name from sys.systable where creator<>0 order by 1", {}, "cheap\nchild\nparent", nullptr},
      {"select column_name from sys.syscolumn c join sys.systable t on t.table_id=c.table_id "
       "where lower(t.table_name)=lower(?) order by 1",
       {"CHEAP"},
       "id\nname",
       nullptr},
      {"select vdb_o.user_name, vdb_t.table_name, vdb_g.user_name, "
       "vdb_p.selectauth, vdb_p.insertauth, vdb_p.updateauth, vdb_p.deleteauth "
       "from sys.systableperm vdb_p join sys.systable vdb_t on vdb_t.table_id = vdb_p.stable_id "
       "join sys.sysuserperms vdb_o on vdb_o.user_id = vdb_t.creator "
       "join sys.sysuserperms vdb_g on vdb_g.user_id = vdb_p.grantee order by 1, 2, 3",
       {},
       "",
       nullptr},
      // Procedures: the server's own (the alert procedures) live in the
      // embedded engine only so far, so PostgreSQL lists only the user's.
      {"select null, null, user_name, user_name+'.'+proc_name, 1, 0, 0 from sys.sysprocedure, sys.sysuserperms "
       "where creator=user_id order by 3,4",
       {},
       "||{dba}|{dba}.cq_price|1|0|0\n||{dba}|{dba}.cq_stock|1|0|0\n"
       "||{dba}|{dba}.vp_alert_clear|1|0|0\n||{dba}|{dba}.vp_alert_receive|1|0|0\n"
       "||{dba}|{dba}.vp_alert_send|1|0|0\n||{dba}|{dba}.vp_alert_stop|1|0|0\n"
       "||{dba}|{dba}.vp_alert_subscribe|1|0|0\n||{dba}|{dba}.vp_alert_unsubscribe|1|0|0",
       "||dba|dba.cq_price|1|0|0\n||dba|dba.cq_stock|1|0|0"},
      {kProcedureParameters,
       {"vp_alert_send"},
       "||{dba}|vp_alert_send|msg_name|1|1|10|22|long varchar|32767|32767|0|1\n"
       "||{dba}|vp_alert_send|msg|2|1|10|22|long varchar|32767|32767|0|1\n"
       "||{dba}|vp_alert_send|msg_param|3|1|2|0|integer|4|4|0|1",
       ""},
      {kProcedureParameters,
       {"cq_stock"},
       "||{dba}|cq_stock|pid|1|1|2|0|integer|4|4|0|1\n"
       "||{dba}|cq_stock|total|2|2|3|0|numeric|10|10|2|1\n"
       "||{dba}|cq_stock|note|3|3|9|0|varchar|30|30|0|1\n"
       "||{dba}|cq_stock|name|4|0|9|0|varchar|40|40|0|1",
       nullptr},
      {kProcedureParameters,
       {"cq_price"},
       "||{dba}|cq_price|pid|1|1|2|0|integer|4|4|0|1\n||{dba}|cq_price|cq_price|2|4|3|0|numeric|10|10|2|1",
       nullptr},
      {kStoredProcParameters,
       {"vp_alert_clear"},
       "msg_name|1|10",
       ""},
      {kStoredProcParameters,
       {"cq_stock"},
       "pid|1|2\ntotal|3|3\nnote|2|9\nname|0|9",
       nullptr},
      {"select user_name from sys.sysprocedure, sys.sysuserperms where creator=user_id and proc_name=?",
       {"vp_alert_send"},
       "{dba}",
       ""},
      {"select user_name from sys.sysprocedure p, sys.sysuserperms u where p.creator=u.user_id and p.proc_name=? "
       "and (u.user_name=? or p.creator=1) order by p.creator desc",
       {"vp_alert_send", dba},
       "{dba}",
       ""},
      {"select proc_defn from sys.sysprocedure where lower(proc_name) not in ('vp_alert_subscribe', "
       "'vp_alert_receive', 'vp_alert_unsubscribe', 'vp_alert_send', 'vp_alert_clear', 'vp_alert_stop') "
       "order by proc_name",
       {},
       "create function cq_price(pid integer) returns numeric(10,2) begin return 1.5 end\n"
       "create procedure cq_stock(in pid integer, out total numeric(10,2), inout note varchar(30)) "
       "result (name varchar(40)) begin select name from parent where id = pid end",
       nullptr},
      {"select vdb_o.user_name, vdb_r.proc_name, vdb_g.user_name "
       "from sys.sysprocperm vdb_p join sys.sysprocedure vdb_r on vdb_r.proc_id = vdb_p.proc_id "
       "join sys.sysuserperms vdb_o on vdb_o.user_id = vdb_r.creator "
       "join sys.sysuserperms vdb_g on vdb_g.user_id = vdb_p.grantee order by 1, 2, 3",
       {},
       "",
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    // Takes the PostgreSQL rows only where a case gives them.
    std::string rows = OnPostgres() && c.onPostgreSQL ? c.onPostgreSQL : c.rows;
    // The search resumes at the inserted name; this works because the name itself never contains
    // "{dba}".
    for (size_t at = rows.find("{dba}"); at != std::string::npos; at = rows.find("{dba}", at)) rows.replace(at, 5, dba);
    EXPECT_EQ(rows, Rows(c.sql, c.args));
  }
}

// How a PostgreSQL database comes by the views: the first connection whose
// role may makes them in the schema vdbsys; a library replaces older ones
// only; a role that may not gets them for its own connection.
class PgCatalogTest : public CatalogQueryTest {
 protected:
  // Reads the comment on schema vdbsys, which stamps the views, as "vdbsys catalog <version>
  // <digest>". It answers the empty text when the schema is missing.
  std::string Stamp(Client& cl) {
    return RowsOn(cl, "select obj_description(oid, 'pg_namespace') from pg_namespace where nspname='vdbsys'");
  }
  // A failed connect fails the test, but the client is still returned, so later calls report their
  // own errors.
  std::unique_ptr<Client> ConnectAs(const std::string& login) {
    auto c = std::make_unique<Client>(lib);
    EXPECT_EQ(0, c->Connect(login + ";" + Target())) << c->Message();
    return c;
  }
};

TEST_P(PgCatalogTest, OnlyOlderViewsAreReplaced) {
  // The stamp left by the fixture's own connection, which made the views.
  const std::string current = Stamp(*client);
  ASSERT_EQ(0u, current.rfind("vdbsys catalog ", 0)) << current;
  // "vdbsys catalog <version> <digest>": the stamps of an older version and
  // of another build of this version.
  const int version = std::stoi(current.substr(15));
  ASSERT_GT(version, 0) << current;
  // One stamp is a version lower; the other has this version but a digest of its own.
  const std::string older = "vdbsys catalog " + std::to_string(version - 1) + " 0000000000000000";
  const std::string sameVersion = "vdbsys catalog " + std::to_string(version) + " 0000000000000000";
  struct Case {
    std::string stamp;  // of the views found
    bool replaced;
  } cases[] = {
      {older, true},
      // Another build of the same version: each connection makes its own
      // rather than two builds replacing each other's views at every connect.
      {sameVersion, false},
      {"not ours", true},
      {"vdbsys catalog 99 0000000000000000", false},  // a newer library's
  };
  // For each stamp: drop one view, restamp the schema, commit, then open a new connection.
  // Replacement shows as the current stamp and the dropped view back (count 1); otherwise the
  // stamp stays and the view stays gone (count 0).
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stamp);
    // The missing view is how the test tells a rebuild apart from views merely left alone.
    Exec("drop view if exists vdbsys.sys_sysprocperm");
    Exec("comment on schema vdbsys is '" + c.stamp + "'");
    Exec("commit");
    auto other = Connect();
    EXPECT_EQ(c.replaced ? current : c.stamp, Stamp(*other));
    EXPECT_EQ(c.replaced ? "1" : "0",
              RowsOn(*other, "select count(*) from pg_views where schemaname='vdbsys' and viewname='sys_sysprocperm'"));
    // Either way the connection reads the views of its own version.
    EXPECT_EQ("proc_id 496 4\ngrantee 496 4\n", DescribedOn(*other, "select * from sys.sysprocperm"));
    EXPECT_EQ("", RowsOn(*other, "select * from sys.sysprocperm"));
    EXPECT_EQ("cheap\nchild\nparent", RowsOn(*other, "select table_name from sys.systable order by 1"));
  }
}

// PostgreSQL's own routines are listed from its catalog: parameters from
// their argument lists, a scalar function's result as the return value,
// who may execute them from their privileges.
TEST_P(PgCatalogTest, RoutinesInPostgreSQLsOwnLanguageAreListedToo) {
  // An inout parameter with no declared return, a scalar function, and a procedure cover the
  // argument kinds listed from PostgreSQL's catalog.
  Exec("create function pg_add(a integer, inout b numeric, c varchar) language sql as $$ select b + a $$");
  Exec("create function pg_twice(x bigint) returns double precision language sql as $$ select 2.0 * x $$");
  Exec("create procedure pg_touch(n text) language sql as $$ select 1 $$");
  Exec("commit");
  // After this revoke, only pg_add and pg_touch list PUBLIC among those who may execute.
  ASSERT_NO_FATAL_FAILURE(Psql("revoke execute on function pg_twice from public"));
  // pg_add's inout b reads Y|Y. pg_twice's return value follows its parameter as parm 2, named
  // after the function, with Y only for out.
  EXPECT_EQ("pg_add|a|1|Y|N|2|4|0\npg_add|b|2|Y|Y|3|30|6\npg_add|c|3|Y|N|10|32767|0\n"
            "pg_touch|n|1|Y|N|10|32767|0\n"
            "pg_twice|x|1|Y|N|20|8|0\npg_twice|pg_twice|2|N|Y|5|8|0",
            Rows("select proc_name, parm_name, parm_id, parm_mode_in, parm_mode_out, domain_id, width, scale "
                 "from sys.sysprocedure p join sys.sysprocparm r on r.proc_id = p.proc_id "
                 "where proc_name like 'pg_%' order by proc_name, parm_id"));
  EXPECT_EQ("pg_add|PUBLIC\npg_touch|PUBLIC",
            Rows("select proc_name, user_name from sys.sysprocedure p join sys.sysprocperm g on g.proc_id = p.proc_id "
                 "join sys.sysuserperms u on u.user_id = g.grantee where proc_name like 'pg_%' order by 1"));
  // proc_defn holds PostgreSQL's own definition text; its first 26 characters are "CREATE OR
  // REPLACE FUNCTION".
  EXPECT_EQ("CREATE OR REPLACE FUNCTION", Rows("select substr(proc_defn, 1, 26) from sys.sysprocedure "
                                               "where proc_name = 'pg_twice'"));
}

// Dropping the schema leaves no shared views, so the reader's connection is the one that must
// cope.
TEST_P(PgCatalogTest, ARoleThatMayNotMakeThemGetsViewsOfItsOwnOrAClearError) {
  // Roles and grants are PostgreSQL's own here, not the engine's statements.
  ASSERT_NO_FATAL_FAILURE(Psql("drop schema vdbsys cascade; create role vdb_reader login password 'pw'; "
                               "grant select on parent to vdb_reader"));
  {
    auto reader = ConnectAs("uid=vdb_reader;pwd=pw");
    EXPECT_EQ("cheap\nchild\nparent", RowsOn(*reader, "select table_name from sys.systable where creator<>0 order by 1"));
    // The grant on parent shows through the views as select allowed and insert refused.
    EXPECT_EQ("parent|vdb_reader|Y|N", RowsOn(*reader,
                                              "select t.table_name, u.user_name, p.selectauth, p.insertauth "
                                              "from sys.systableperm p join sys.systable t on t.table_id=p.stable_id "
                                              "join sys.sysuserperms u on u.user_id=p.grantee"));
    // Made for this connection only: the database has no schema of them.
    EXPECT_EQ("0", RowsOn(*reader, "select count(*) from pg_namespace where nspname='vdbsys'"));
  }
  // Without even temporary objects: the connection works, its catalog
  // queries fail with the server's code for a missing table.
  ASSERT_NO_FATAL_FAILURE(
      Psql("do $$ begin execute format('revoke temporary on database %I from public', current_database()); end $$"));
  {
    // The reader can no longer make even views for its own connection. Plain tables still work,
    // but sys.systable then fails with -141, naming the missing sys_systable.
    auto reader = ConnectAs("uid=vdb_reader;pwd=pw");
    EXPECT_EQ("0", RowsOn(*reader, "select count(*) from parent"));
    const std::string failed = RowsOn(*reader, "select table_name from sys.systable");
    EXPECT_EQ(0u, failed.rfind("code -141: ", 0)) << failed;
    EXPECT_NE(std::string::npos, failed.find("sys_systable")) << failed;
  }
  // The next connection that may makes the shared views again.
  auto other = Connect();
  EXPECT_EQ(0u, Stamp(*other).rfind("vdbsys catalog ", 0));
  Psql("drop owned by vdb_reader; drop role vdb_reader");
}

}  // namespace

// The shared cases run on both backends; PgCatalogTest runs on PostgreSQL only, with tests named
// by BackendName.
INSTANTIATE_BACKENDS(CatalogQueryTest);
INSTANTIATE_TEST_SUITE_P(, PgCatalogTest, ::testing::Values(Backend::PostgreSQL), BackendName);

}  // namespace dblibtest
