// A Qt window on the demo shop: the orders, the lines of the chosen order,
// and a search box. The login dialog's fields come up in a Qt dialog.
//   qt_browser DATABASE-FILE [--screenshot IMAGE-FILE]
// With --screenshot it logs in as DBA without asking, saves an image of the
// window and ends.
#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <cstdio>
#include <string>

#include "BrowserWindow.h"
#include "asa/VdbAsa.h"
#include "asa/VdbAsaLg.h"
#include "forms/Presenter.h"
#include "qt/VdbQt.h"

int main(int argc, char** argv) {
  QApplication App(argc, argv);
  const QStringList Args = App.arguments();
  if (Args.size() != 2 && !(Args.size() == 4 && Args[2] == "--screenshot")) {
    std::fprintf(stderr, "usage: qt_browser DATABASE-FILE [--screenshot IMAGE-FILE]\n");
    return 2;
  }
  try {
    vdb::TAsaSession Session(nullptr);
    Session.SetLibraryFile("dblib7.dll");
    Session.SetServerType(vdb::stServer);
    Session.SetLoginDatabase(Args[1].toStdString());
    Session.SetLoginUser("DBA");
    // A private engine, started with the database.
    Session.SetServerParams("start=dbeng7");
    if (Args.size() == 4) {
      Session.SetLoginPassword("SQL");
      Session.Open();
    } else {
      // TAsaLogin asks through the installed presenter: a Qt dialog.
      vdbqt::TVdbFormPresenter Presenter;
      vcl::TFormPresenter* Old = vcl::SetPresenter(&Presenter);
      vdb::TAsaLogin Login(nullptr);
      Login.SetSession(&Session);
      Login.SetOptions({vdb::loAlwaysDetails});
      const bool Connected = Login.Execute();
      vcl::SetPresenter(Old);
      if (!Connected) return 1;
    }
    TBrowserWindow Window(Session);
    Window.resize(720, 480);
    Window.show();
    if (Args.size() == 4) {
      // The orders are counted once the dataset has opened: let that
      // happen, for five seconds at most.
      QElapsedTimer Waited;
      Waited.start();
      while (Window.OrdersModel()->rowCount() == 0 && Waited.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
      QApplication::processEvents();
      const QPixmap Image = Window.grab();
      if (!Image.save(Args[3])) {
        std::fprintf(stderr, "qt_browser: cannot write %s\n", Args[3].toLocal8Bit().constData());
        return 1;
      }
      std::printf("%d orders, window saved to %s\n", Window.OrdersModel()->rowCount(),
                  Args[3].toLocal8Bit().constData());
      return 0;
    }
    return App.exec();
  } catch (const vcl::Exception& E) {
    std::fprintf(stderr, "qt_browser: %s\n", E.Message().c_str());
    return 1;
  }
}
