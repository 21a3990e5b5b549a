// A stored procedure through TAsaStoredProc: its parameters described from
// the catalog, an output parameter, and two result sets read one after the
// other with Resume.
//   storedproc DATABASE-FILE
#include <cstdio>

#include "asa/VdbAsa.h"
#include "asa/VdbAsaDS.h"
#include "db/DB.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: storedproc DATABASE-FILE\n");
    return 2;
  }
  try {
    vdb::TAsaSession Session(nullptr);
    Session.SetLibraryFile("dblib7.dll");
    Session.SetServerType(vdb::stServer);
    Session.SetLoginDatabase(argv[1]);
    Session.SetLoginUser("DBA");
    Session.SetLoginPassword("SQL");
    Session.Open();
    vdb::TAsaSQL Setup(nullptr);
    Setup.SetSession(&Session);
    Setup.SetWantExceptions(true);
    Setup.Execute("create table sales (region varchar(10), amount integer)", {});
    Setup.Execute("insert into sales values ('north', 5), ('north', 7), ('south', 11)", {});
    Setup.Execute(
        "create procedure region_report(in min_amount integer, out regions integer)\n"
        "begin\n"
        "  select count(distinct region) into regions from sales where amount >= min_amount;\n"
        "  select region, sum(amount) as total from sales where amount >= min_amount\n"
        "   group by region order by region;\n"
        "  select amount from sales where amount >= min_amount order by amount;\n"
        "end",
        {});
    Session.Commit();

    vdb::TAsaStoredProc Report(nullptr);
    Report.SetSession(&Session);
    // The name is enough: the parameters and the call come from the catalog.
    Report.SetStoredProcName("region_report");
    Report.Prepare();
    for (int32_t I = 0; I < Report.ParamsCount(); ++I)
      std::printf("param %s\n", Report.Params()->Items(I)->Name().c_str());
    Report.ParamByName("min_amount")->SetAsInteger(6);
    Report.Open();
    // Outputs are there as soon as the procedure has given its first set.
    std::printf("regions %d\n", Report.ParamByName("regions")->AsInteger());
    for (; !Report.Eof(); Report.Next())
      std::printf("%s %d\n", Report.FieldByName("region")->AsString().c_str(), Report.FieldByName("total")->AsInteger());
    // The next result set; when none is left Resume closes the procedure.
    Report.Resume();
    for (; Report.Active() && !Report.Eof(); Report.Next())
      std::printf("amount %d\n", Report.FieldByName("amount")->AsInteger());
    Report.Resume();
    std::printf("active %s\n", Report.Active() ? "yes" : "no");
  } catch (const vcl::Exception& E) {
    std::fprintf(stderr, "storedproc: %s\n", E.Message().c_str());
    return 1;
  }
  return 0;
}
