// Master/detail: a detail dataset whose query takes its parameter from the
// current record of a master, through a data source. Each move of the
// master runs the detail's query again with the master's value.
//   masterdetail DATABASE-FILE
#include <cstdio>
#include <string>

#include "asa/VdbAsa.h"
#include "asa/VdbAsaDS.h"
#include "db/DB.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: masterdetail DATABASE-FILE\n");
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
    vdb::TAsaSQL Q(nullptr);
    Q.SetSession(&Session);
    Q.SetWantExceptions(true);
    Q.Execute("create table orders (order_id integer primary key, customer varchar(20))", {});
    Q.Execute("create table lines (order_id integer, line_no integer, item varchar(20), primary key (order_id, line_no))",
              {});
    Q.Execute("insert into orders values (1, 'Ada'), (2, 'Brian')", {});
    Q.Execute("insert into lines values (1, 1, 'beans'), (1, 2, 'cups'), (2, 1, 'filters')", {});
    Session.Commit();

    vdb::TAsaDataset Orders(nullptr);
    Orders.SetSession(&Session);
    Orders.SQL()->SetText("select order_id, customer from orders order by order_id");
    vcl::TDataSource OrdersSource(nullptr);
    OrdersSource.SetDataSet(&Orders);

    vdb::TAsaDataset Lines(nullptr);
    Lines.SetSession(&Session);
    // :order_id is filled from the master's field of the same name.
    Lines.SQL()->SetText("select line_no, item from lines where order_id = :order_id order by line_no");
    Lines.SetDataSource(&OrdersSource);

    Orders.Open();
    Lines.Open();
    for (Orders.First(); !Orders.Eof(); Orders.Next()) {
      std::printf("order %d for %s\n", Orders.FieldByName("order_id")->AsInteger(),
                  Orders.FieldByName("customer")->AsString().c_str());
      for (Lines.First(); !Lines.Eof(); Lines.Next())
        std::printf("  line %d: %s\n", Lines.FieldByName("line_no")->AsInteger(),
                    Lines.FieldByName("item")->AsString().c_str());
    }
    // The detail goes first: it holds a link to the master's data source.
    Lines.Close();
    Orders.Close();
  } catch (const vcl::Exception& E) {
    std::fprintf(stderr, "masterdetail: %s\n", E.Message().c_str());
    return 1;
  }
  return 0;
}
