// The Qt example's window on the demo database: it renders (not blank),
// its tables show the orders and the chosen order's lines, the search box
// finds an order through Locate; and the login component's dialog comes
// up as a Qt dialog whose fields reach the session.
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "BrowserWindow.h"
#include "QtFixture.h"
#include "asa/VdbAsaLg.h"
#include "forms/Presenter.h"
#include "qt/VdbQt.h"

class BrowserTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<qttest::TDatabase> Db;
  std::string Demo;

  // Runs Action on the application's modal dialog once it is up (checked
  // every 10 ms, for 10 seconds at most).
  static void OnModalDialog(std::function<void(QWidget&)> Action) {
    auto* Poll = new QTimer(qApp);
    auto* Left = new int(1000);
    QObject::connect(Poll, &QTimer::timeout, [Poll, Left, Action] {
      QWidget* Dialog = QApplication::activeModalWidget();
      if (Dialog == nullptr && --*Left > 0) return;
      Poll->stop();
      Poll->deleteLater();
      delete Left;
      if (Dialog != nullptr) Action(*Dialog);
    });
    Poll->start(10);
  }

 private slots:
  void init() {
    Db = std::make_unique<qttest::TDatabase>();
    Demo = Db->Dir() + "demo.db";
    QProcess Make;
    Make.start(VDB_VDBSQL, {"--create", QString::fromStdString(Demo), "-f", VDB_DEMO_SQL});
    QVERIFY(Make.waitForFinished(60000));
    QCOMPARE(Make.exitCode(), 0);
  }
  void cleanup() { Db.reset(); }

  // The window shows the six orders and the first order's three lines,
  // and drawn into an image it is no blank: many pixels differ from the
  // background, in several colours.
  void theWindowRendersTheOrdersAndTheirLines() {
    auto Session = Db->Connect(Demo);
    TBrowserWindow Window(*Session);
    Window.resize(720, 480);
    Window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Window));
    QTRY_COMPARE(Window.OrdersModel()->rowCount(), 6);
    QTRY_COMPARE(Window.LinesModel()->rowCount(), 3);
    QCOMPARE(Window.OrdersModel()->data(Window.OrdersModel()->index(3, 1)).toString(), QString("Grace Hopper"));
    QTRY_COMPARE(Window.OrdersView()->currentIndex().row(), 0);

    const QImage Image = Window.grab().toImage();
    QCOMPARE(Image.size(), QSize(720, 480));
    const QRgb Background = Image.pixel(Image.width() - 2, Image.height() - 2);
    int Differing = 0;
    QSet<QRgb> Colours;
    for (int Y = 0; Y < Image.height(); Y += 2)
      for (int X = 0; X < Image.width(); X += 2) {
        const QRgb P = Image.pixel(X, Y);
        if (P != Background) ++Differing;
        Colours.insert(P);
      }
    QVERIFY2(Differing > Image.width() * Image.height() / 4 / 10, qPrintable(QString::number(Differing)));
    QVERIFY2(Colours.size() > 8, qPrintable(QString::number(Colours.size())));
  }

  // Enter in the search box moves the orders to the first match of the
  // name's start (any case); the lines follow and the view selects it. No
  // match leaves everything where it was.
  void theSearchBoxFindsAnOrderByItsCustomer() {
    auto Session = Db->Connect(Demo);
    TBrowserWindow Window(*Session);
    Window.show();
    QTRY_COMPARE(Window.OrdersModel()->rowCount(), 6);
    QTest::keyClicks(Window.SearchBox(), "grace");
    QTest::keyClick(Window.SearchBox(), Qt::Key_Return);
    QCOMPARE(Window.OrdersModel()->CurrentRow(), 3);
    QTRY_COMPARE(Window.OrdersView()->currentIndex().row(), 3);
    QTRY_COMPARE(Window.LinesModel()->rowCount(), 3);
    QCOMPARE(Window.LinesModel()->data(Window.LinesModel()->index(2, 1)).toLongLong(), qint64(6));
    QVERIFY(!Window.Search("nobody"));
    QCOMPARE(Window.OrdersModel()->CurrentRow(), 3);
    // A click on another order moves the dataset there.
    Window.OrdersView()->setCurrentIndex(Window.OrdersModel()->index(1, 0));
    QCOMPARE(Window.OrdersModel()->CurrentRow(), 1);
    QTRY_COMPARE(Window.LinesModel()->rowCount(), 2);
  }

  // TAsaLogin asks through the Qt presenter: the dialog has the login's
  // fields (with the details) filled in from the session; what is typed there
  // connects the session. Cancel leaves it closed.
  void theLoginDialogsFieldsComeUpInAQtDialog() {
    vdbqt::TVdbFormPresenter Presenter;
    vcl::TFormPresenter* Old = vcl::SetPresenter(&Presenter);
    vdb::TAsaSession Session(nullptr);
    Session.SetLibraryFile("dblib7.dll");
    Session.SetServerType(vdb::stServer);
    Session.SetLoginDatabase(Demo);
    Session.SetLoginUser("DBA");
    // A private engine starts with the database: the start line says so.
    Session.SetServerParams("start=dbeng7");
    vdb::TAsaLogin Login(nullptr);
    Login.SetSession(&Session);
    Login.SetOptions({vdb::loAlwaysDetails});

    QString User, Database;
    bool Masked = false;
    OnModalDialog([&](QWidget& Dialog) {
      auto* UserEdit = Dialog.findChild<QLineEdit*>("edUserID");
      auto* Password = Dialog.findChild<QLineEdit*>("edPassword");
      auto* Cancel = Dialog.findChild<QPushButton*>("btnCancel");
      if (UserEdit == nullptr || Password == nullptr || Cancel == nullptr) return;
      User = UserEdit->text();
      if (auto* File = Dialog.findChild<QLineEdit*>("edDatabase")) Database = File->text();
      Masked = Password->echoMode() == QLineEdit::Password;
      Cancel->click();
    });
    QVERIFY(!Login.Execute());
    QCOMPARE(User, QString("DBA"));
    QCOMPARE(Database, QString::fromStdString(Demo));
    QVERIFY(Masked);
    QVERIFY(!Session.Connected());

    OnModalDialog([](QWidget& Dialog) {
      auto* Password = Dialog.findChild<QLineEdit*>("edPassword");
      auto* Ok = Dialog.findChild<QPushButton*>("btnOK");
      if (Password == nullptr || Ok == nullptr) return;
      QTest::keyClicks(Password, "SQL");
      Ok->click();
    });
    QVERIFY(Login.Execute());
    QVERIFY(Session.Connected());
    QCOMPARE(Session.LoginPassword(), std::string("SQL"));
    Session.Close();
    vcl::SetPresenter(Old);
  }
};

QTEST_MAIN(BrowserTest)
#include "BrowserTest.moc"
