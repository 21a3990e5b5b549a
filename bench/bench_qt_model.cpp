// How far a Qt view scrolls over TVdbDatasetModel, and at what memory: a
// QTableView on the offscreen platform pages through a query of N rows
// (default 1,000,000) one screen at a time, painting each screen, and the
// peak resident size is printed before and after. Run by itself, not by
// the driver:
//   QT_QPA_PLATFORM=offscreen bench_qt_model [ROWS] [--no-row-counts]
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "asa/VdbAsa.h"
#include "asa/VdbAsaDS.h"
#include "db/DB.h"
#include "dbsrv/Catalog.h"
#include "qt/VdbQt.h"

namespace {

long PeakKilobytes() {
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  return Usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication App(argc, argv);
  long Rows = 1000000;
  bool RowCounts = true;
  for (int I = 1; I < argc; ++I) {
    const std::string Arg = argv[I];
    if (Arg == "--no-row-counts")
      RowCounts = false;
    else
      Rows = std::atol(argv[I]);
  }
  QTemporaryDir Dir;
  const std::string File = Dir.path().toStdString() + "/scroll.db";
  ::setenv("VCL_MUTEX_DIR", Dir.path().toLocal8Bit().constData(), 1);
  vdbsrv::CreateDatabase(File, "DBA", "SQL", vdbsrv::hcMin);
  try {
    vdb::TAsaSession Session(nullptr);
    Session.SetLibraryFile("dblib7.dll");
    Session.SetServerType(vdb::stServer);
    Session.SetLoginDatabase(File);
    Session.SetLoginUser("DBA");
    Session.SetLoginPassword("SQL");
    Session.SetWantRowCounts(RowCounts);
    Session.Open();
    {
      vdb::TAsaSQL Q(nullptr);
      Q.SetSession(&Session);
      Q.SetWantExceptions(true);
      Q.Execute("create table big (id integer primary key, name varchar(40), amount double, placed timestamp)", {});
      Q.Execute("insert into big with recursive r(i) as (select 1 union all select i + 1 from r where i < " +
                    std::to_string(Rows) +
                    ") select i, 'customer number ' || i, i * 1.25, '2024-01-01 10:00:00' from r",
                {});
      Session.Commit();
    }
    const long Loaded = PeakKilobytes();

    vdb::TAsaDataset Data(nullptr);
    Data.SetSession(&Session);
    Data.SQL()->SetText("select id, name, amount, placed from big order by id");
    vcl::TDataSource Source(nullptr);
    Source.SetDataSet(&Data);
    vdbqt::TVdbDatasetModel Model;
    Model.SetDataSource(&Source);
    QTableView View;
    View.setModel(&Model);
    View.resize(800, 600);
    View.show();
    QElapsedTimer Clock;
    Clock.start();
    Data.Open();
    App.processEvents();
    const long Opened = PeakKilobytes();
    const double OpenSeconds = Clock.elapsed() / 1000.0;

    // One screen at a time to the end, each screen painted (the rows a
    // view shows are read then); without row counts the view fetches more
    // as it reaches the bottom.
    Clock.restart();
    QScrollBar* Bar = View.verticalScrollBar();
    long Screens = 0;
    for (;;) {
      View.viewport()->repaint();
      ++Screens;
      if (Bar->value() >= Bar->maximum()) {
        App.processEvents();
        if (Bar->value() >= Bar->maximum()) break;
      }
      Bar->setValue(Bar->value() + Bar->pageStep());
    }
    const double ScrollSeconds = Clock.elapsed() / 1000.0;
    const QModelIndex Last = Model.index(Model.rowCount() - 1, 0);
    std::printf("rows %ld (row counts %s): view scrolled to row %d of %d in %ld screens, %.1f s (open %.2f s)\n",
                Rows, RowCounts ? "on" : "off", View.rowAt(View.viewport()->height() - 1) + 1, Model.rowCount(),
                Screens, ScrollSeconds, OpenSeconds);
    std::printf("last row id %lld; rows cached %d\n", Model.data(Last).toLongLong(), Model.CachedRows());
    std::printf("peak RSS: %ld kB after loading the table, %ld kB after opening, %ld kB after scrolling to the end\n",
                Loaded, Opened, PeakKilobytes());
    Data.Close();
  } catch (const vcl::Exception& E) {
    std::fprintf(stderr, "bench_qt_model: %s\n", E.Message().c_str());
    return 1;
  }
  return 0;
}
