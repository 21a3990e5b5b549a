// TVdbDatasetModel over TAsaDataset on real databases: counts and headers,
// values by role and in Qt's types, reading pages without moving the
// current record, editing through the dataset (and another user's change
// refusing it), rows appended and deleted, a detail following its master,
// and a reopen with other columns.
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <vector>

#include "QtFixture.h"
#include "asa/VdbAsaDS.h"
#include "db/DB.h"
#include "qt/VdbQt.h"

namespace {

constexpr int kRows = 300;

}  // namespace

class DatasetModelTest : public QObject {
  Q_OBJECT

 private:
  // An open dataset over SQL on the test's session, with its data source.
  vdb::TAsaDataset& Open(const std::string& SQL, vcl::TDataSource* Master = nullptr, bool ReadOnly = true) {
    Datasets.push_back(std::make_unique<vdb::TAsaDataset>(nullptr));
    vdb::TAsaDataset& D = *Datasets.back();
    D.SetSession(Session.get());
    D.SQL()->SetText(SQL);
    D.SetReadOnly(ReadOnly);
    if (Master != nullptr) D.SetDataSource(Master);
    Sources.push_back(std::make_unique<vcl::TDataSource>(nullptr));
    Sources.back()->SetDataSet(&D);
    D.Open();
    return D;
  }
  vcl::TDataSource* SourceOf(const vdb::TAsaDataset& D) const {
    for (const auto& S : Sources)
      if (S->DataSet() == &D) return S.get();
    return nullptr;
  }
  std::unique_ptr<vdbqt::TVdbDatasetModel> ModelOf(const vdb::TAsaDataset& D, int32_t PageSize = 50) {
    auto M = std::make_unique<vdbqt::TVdbDatasetModel>();
    M->SetPageSize(PageSize);
    M->SetDataSource(SourceOf(D));
    return M;
  }
  // Every row a view would reach, fetching more as it scrolls.
  static void FetchAll(vdbqt::TVdbDatasetModel& M) {
    while (M.canFetchMore(QModelIndex())) M.fetchMore(QModelIndex());
  }

  std::unique_ptr<qttest::TDatabase> Db;
  std::unique_ptr<vdb::TAsaSession> Session;
  std::vector<std::unique_ptr<vcl::TDataSource>> Sources;
  std::vector<std::unique_ptr<vdb::TAsaDataset>> Datasets;

 private slots:
  void init() {
    Db = std::make_unique<qttest::TDatabase>();
    Session = Db->Connect();
    qttest::TDatabase::Run(*Session,
                           "create table t (id integer primary key, name varchar(20), amount numeric(10,2), "
                           "born date, at_time time, stamp timestamp, big bigint, data long binary, "
                           "note long varchar, flag bit)");
    qttest::TDatabase::Run(*Session,
                           "insert into t with recursive r(i) as (select 1 union all select i + 1 from r where i < " +
                               std::to_string(kRows) +
                               ") select i, 'row ' || i, i * 1.25, null, null, null, null, null, null, null from r");
    qttest::TDatabase::Run(*Session,
                           "update t set born = '2024-02-29', at_time = '13:45:56.789', "
                           "stamp = '1999-12-31 23:59:59.123', big = 9007199254740993, data = x'00ff10', "
                           "note = 'a long text', flag = 1 where id = 7");
  }
  void cleanup() {
    // Details before masters, datasets before the session.
    while (!Datasets.empty()) {
      Datasets.back()->Close();
      Datasets.pop_back();
    }
    Sources.clear();
    Session.reset();
    Db.reset();
  }

  // With row counts the model has every row at once; without, a view
  // fetches them a page at a time. Either way the count ends exact, and
  // the columns are the fields with their names.
  void countsFollowTheRowsAndHeadersTheFields_data() {
    QTest::addColumn<bool>("RowCounts");
    QTest::newRow("row counts") << true;
    QTest::newRow("no row counts") << false;
  }
  void countsFollowTheRowsAndHeadersTheFields() {
    QFETCH(bool, RowCounts);
    Session->SetWantRowCounts(RowCounts);
    auto& D = Open("select id, name, amount from t order by id");
    auto M = ModelOf(D);
    QCOMPARE(M->columnCount(), 3);
    QCOMPARE(M->headerData(1, Qt::Horizontal).toString(), QString("name"));
    if (RowCounts) {
      QTRY_COMPARE(M->rowCount(), kRows);
      QVERIFY(!M->canFetchMore(QModelIndex()));
    } else {
      QVERIFY(M->canFetchMore(QModelIndex()));
      M->fetchMore(QModelIndex());
      QCOMPARE(M->rowCount(), 50);
      FetchAll(*M);
      QCOMPARE(M->rowCount(), kRows);
    }
    QCOMPARE(M->data(M->index(kRows - 1, 0)).toLongLong(), qint64(kRows));
    QCOMPARE(M->headerData(kRows - 1, Qt::Vertical).toInt(), kRows);
    // The count follows the rows of the dataset, which an empty result has none of.
    D.Close();
    QCOMPARE(M->rowCount(), 0);
    QCOMPARE(M->columnCount(), 0);
    D.SQL()->SetText("select id from t where id < 0");
    D.Open();
    QCOMPARE(M->columnCount(), 1);
    if (!RowCounts) FetchAll(*M);
    QTRY_VERIFY(!M->canFetchMore(QModelIndex()));
    QCOMPARE(M->rowCount(), 0);
  }

  // Display and edit roles give each column's value in Qt's type; NULL is
  // an invalid QVariant; binary values display as their size; numbers
  // align right.
  void dataComesInQtTypesByRole() {
    auto& D = Open("select id, name, amount, born, at_time, stamp, big, data, note, flag from t order by id");
    auto M = ModelOf(D);
    QTRY_COMPARE(M->rowCount(), kRows);
    const int Row = 6;  // id 7
    struct Case {
      int Column;
      int Type;
      QVariant Value;
    };
    const std::vector<Case> Cases = {
        {0, QMetaType::LongLong, QVariant(qint64(7))},
        {1, QMetaType::QString, QVariant(QString("row 7"))},
        {2, QMetaType::Double, QVariant(8.75)},
        {3, QMetaType::QDate, QVariant(QDate(2024, 2, 29))},
        {4, QMetaType::QTime, QVariant(QTime(13, 45, 56, 789))},
        {5, QMetaType::QDateTime, QVariant(QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 123)))},
        {6, QMetaType::LongLong, QVariant(qint64(9007199254740993LL))},
        {7, QMetaType::QByteArray, QVariant(QByteArray("\x00\xff\x10", 3))},
        {8, QMetaType::QString, QVariant(QString("a long text"))},
        {9, QMetaType::Bool, QVariant(true)},
    };
    for (const Case& C : Cases) {
      const QVariant V = M->data(M->index(Row, C.Column), Qt::EditRole);
      QVERIFY2(V.typeId() == C.Type, qPrintable(QString("column %1: type %2").arg(C.Column).arg(V.typeName())));
      QCOMPARE(V, C.Value);
      // NULL in the row before.
      QVERIFY2(C.Column < 3 || !M->data(M->index(Row - 1, C.Column)).isValid(), qPrintable(QString::number(C.Column)));
    }
    QCOMPARE(M->data(M->index(Row, 7), Qt::DisplayRole).toString(), QString("(3 bytes)"));
    QCOMPARE(M->data(M->index(Row, 1), Qt::DisplayRole).toString(), QString("row 7"));
    QVERIFY(M->data(M->index(Row, 2), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight);
    QVERIFY(M->data(M->index(Row, 1), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignLeft);
    QVERIFY(!M->data(M->index(Row, 1), Qt::DecorationRole).isValid());
    QVERIFY(!M->data(M->index(kRows, 0)).isValid());
    QVERIFY(!M->data(M->index(0, 10)).isValid());
  }

  // Reading rows far apart, in any order, leaves the dataset on its record
  // and moves no detail; the cache holds at most its pages.
  void readingRowsNeverMovesTheCurrentRecordAndTheCacheStaysBounded() {
    auto& D = Open("select id, name from t order by id");
    auto& Detail = Open("select name from t where id = :id", SourceOf(D));
    auto M = ModelOf(D, 20);
    M->SetCachedPages(3);
    QTRY_COMPARE(M->rowCount(), kRows);
    D.MoveBy(41);
    QCOMPARE(D.RecNo(), 42);
    QSignalSpy Moved(M.get(), &vdbqt::TVdbDatasetModel::CurrentRowChanged);
    for (int Row : {0, 299, 150, 20, 299, 5}) {
      QCOMPARE(M->data(M->index(Row, 0)).toLongLong(), qint64(Row + 1));
      QCOMPARE(M->data(M->index(Row, 1)).toString(), QString("row %1").arg(Row + 1));
      QVERIFY(M->CachedRows() <= 3 * 20);
    }
    for (int Row = 0; Row < kRows; ++Row) QCOMPARE(M->data(M->index(Row, 0)).toLongLong(), qint64(Row + 1));
    QVERIFY(M->CachedRows() <= 3 * 20);
    QCOMPARE(D.RecNo(), 42);
    QCOMPARE(D.FieldByName("id")->AsInteger(), 42);
    QCOMPARE(Detail.FieldByName("name")->AsString(), std::string("row 42"));
    QCOMPARE(M->CurrentRow(), 41);
    QCOMPARE(Moved.count(), 0);
  }

  // A value written through the model goes to the server through Edit and
  // Post; the model shows it, and read-only datasets offer no editing.
  void setDataWritesThroughEditAndPost() {
    auto& RO = Open("select id, name from t order by id");
    auto ROModel = ModelOf(RO);
    QTRY_COMPARE(ROModel->rowCount(), kRows);
    QVERIFY(!(ROModel->flags(ROModel->index(0, 1)) & Qt::ItemIsEditable));
    QVERIFY(!ROModel->setData(ROModel->index(0, 1), "no"));

    auto& D = Open("select id, name, amount, born from t order by id", nullptr, false);
    auto M = ModelOf(D);
    QTRY_COMPARE(M->rowCount(), kRows);
    QVERIFY(M->flags(M->index(120, 1)) & Qt::ItemIsEditable);
    QSignalSpy Failed(M.get(), &vdbqt::TVdbDatasetModel::EditFailed);
    QVERIFY(M->setData(M->index(120, 1), QString("changed")));
    QVERIFY(M->setData(M->index(120, 2), 10.5));
    QVERIFY(M->setData(M->index(120, 3), QDate(2001, 9, 9)));
    QVERIFY(M->setData(M->index(121, 1), QVariant()));
    QCOMPARE(Failed.count(), 0);
    QCOMPARE(M->CurrentRow(), 121);
    QCOMPARE(M->data(M->index(120, 1)).toString(), QString("changed"));
    QCOMPARE(M->data(M->index(120, 3)).toDate(), QDate(2001, 9, 9));
    QVERIFY(!M->data(M->index(121, 1)).isValid());
    auto Other = Db->Connect();
    QCOMPARE(qttest::TDatabase::Scalar(*Other, "select name || ' ' || amount || ' ' || born from t where id = 121"),
             std::string("changed 10.5 2001-09-09"));
    QCOMPARE(qttest::TDatabase::Scalar(*Other, "select name is null from t where id = 122"), std::string("1"));
  }

  // Another user changed the row: the edit is refused, the signal carries
  // the reason, and the row shows the other user's value.
  void anEditOfARowChangedByAnotherUserIsReportedAndTheRowRefreshed() {
    auto& D = Open("select id, name from t order by id", nullptr, false);
    auto M = ModelOf(D);
    QTRY_COMPARE(M->rowCount(), kRows);
    QCOMPARE(M->data(M->index(200, 1)).toString(), QString("row 201"));
    auto Other = Db->Connect();
    qttest::TDatabase::Run(*Other, "update t set name = 'theirs' where id = 201");
    QSignalSpy Failed(M.get(), &vdbqt::TVdbDatasetModel::EditFailed);
    QVERIFY(!M->setData(M->index(200, 1), QString("mine")));
    QCOMPARE(Failed.count(), 1);
    QCOMPARE(Failed[0][0].toInt(), 200);
    QVERIFY2(Failed[0][1].toString().contains("another user changed the record"),
             qPrintable(Failed[0][1].toString()));
    QCOMPARE(D.State(), vcl::dsBrowse);
    QTRY_COMPARE(M->data(M->index(200, 1)).toString(), QString("theirs"));
    QCOMPARE(qttest::TDatabase::Scalar(*Other, "select name from t where id = 201"), std::string("theirs"));
    // The row as it is now takes the edit.
    QVERIFY(M->setData(M->index(200, 1), QString("mine")));
    QCOMPARE(qttest::TDatabase::Scalar(*Other, "select name from t where id = 201"), std::string("mine"));
  }

  // A value the field cannot take and a value the server refuses: each is
  // reported, nothing is written, the dataset browses again.
  void aValueTheFieldOrTheServerRefusesIsReportedAndNothingWritten() {
    qttest::TDatabase::Run(*Session, "create table k (id integer primary key, v integer not null)");
    qttest::TDatabase::Run(*Session, "insert into k values (1, 10), (2, 20)");
    auto& D = Open("select id, v from k order by id", nullptr, false);
    auto M = ModelOf(D);
    QTRY_COMPARE(M->rowCount(), 2);
    QSignalSpy Failed(M.get(), &vdbqt::TVdbDatasetModel::EditFailed);
    QVERIFY(!M->setData(M->index(0, 1), QString("ten")));
    QVERIFY(!M->setData(M->index(1, 1), QVariant()));
    QVERIFY(!M->setData(M->index(1, 0), 1));
    QCOMPARE(Failed.count(), 3);
    for (const auto& Signal : Failed) QVERIFY(!Signal[1].toString().isEmpty());
    QVERIFY2(Failed[2][2].toInt() != 0, "the server's code");
    QCOMPARE(D.State(), vcl::dsBrowse);
    QCOMPARE(qttest::TDatabase::Scalar(*Session, "select group_concat(id || ':' || v, ',') from k"),
             std::string("1:10,2:20"));
    QTRY_COMPARE(M->data(M->index(1, 1)).toLongLong(), qint64(20));
  }

  // insertRows appends through Append and Post, AppendRow with values;
  // removeRows deletes through Delete; the count follows each.
  void insertAndRemoveRowsAppendAndDelete() {
    qttest::TDatabase::Run(*Session, "create table notes (id integer primary key, text varchar(20))");
    qttest::TDatabase::Run(*Session, "insert into notes values (1, 'one'), (2, 'two'), (3, 'three')");
    auto& D = Open("select id, text from notes order by id", nullptr, false);
    auto M = ModelOf(D);
    QTRY_COMPARE(M->rowCount(), 3);
    QVERIFY(M->AppendRow({4, QString("four")}));
    QCOMPARE(M->rowCount(), 4);
    QCOMPARE(M->data(M->index(3, 1)).toString(), QString("four"));
    QVERIFY(M->insertRows(M->rowCount(), 2));
    QCOMPARE(M->rowCount(), 6);
    QCOMPARE(qttest::TDatabase::Scalar(*Session, "select count(*) from notes where text is null"), std::string("2"));
    QVERIFY(M->removeRows(1, 2));
    QCOMPARE(M->rowCount(), 4);
    QCOMPARE(M->data(M->index(0, 1)).toString(), QString("one"));
    QCOMPARE(M->data(M->index(1, 1)).toString(), QString("four"));
    QCOMPARE(qttest::TDatabase::Scalar(*Session, "select group_concat(id, ',') from notes where id < 5"),
             std::string("1,4"));
    QVERIFY(!M->removeRows(3, 2));
    // A duplicate key: refused, reported, the count unchanged.
    QSignalSpy Failed(M.get(), &vdbqt::TVdbDatasetModel::EditFailed);
    QVERIFY(!M->AppendRow({1, QString("again")}));
    QCOMPARE(Failed.count(), 1);
    QCOMPARE(M->rowCount(), 4);
    QCOMPARE(D.State(), vcl::dsBrowse);
  }

  // The detail's model follows the master's current row: a move through
  // the master's model runs the detail's query again and its model shows
  // the new rows; the master's model says where it stands.
  void theDetailFollowsTheMastersCurrentRow() {
    qttest::TDatabase::Run(*Session, "create table lines (order_id integer, line_no integer, item varchar(20))");
    qttest::TDatabase::Run(*Session,
                           "insert into lines values (1, 1, 'beans'), (1, 2, 'cups'), (3, 1, 'filters'), "
                           "(3, 2, 'kettle'), (3, 3, 'scale')");
    auto& Orders = Open("select id as order_id, name from t where id <= 3 order by id");
    auto& Lines = Open("select line_no, item from lines where order_id = :order_id order by line_no", SourceOf(Orders));
    auto Master = ModelOf(Orders);
    auto Detail = ModelOf(Lines);
    QTRY_COMPARE(Master->rowCount(), 3);
    QTRY_COMPARE(Detail->rowCount(), 2);
    QCOMPARE(Detail->data(Detail->index(1, 1)).toString(), QString("cups"));
    QSignalSpy Moved(Master.get(), &vdbqt::TVdbDatasetModel::CurrentRowChanged);
    QVERIFY(Master->SetCurrentRow(2));
    QCOMPARE(Master->CurrentRow(), 2);
    QCOMPARE(Moved.count(), 1);
    QCOMPARE(Moved[0][0].toInt(), 2);
    QTRY_COMPARE(Detail->rowCount(), 3);
    QCOMPARE(Detail->data(Detail->index(2, 1)).toString(), QString("scale"));
    QVERIFY(Master->SetCurrentRow(1));
    QTRY_COMPARE(Detail->rowCount(), 0);
    // A move of the master from elsewhere reaches both models too.
    Orders.First();
    QCOMPARE(Master->CurrentRow(), 0);
    QTRY_COMPARE(Detail->rowCount(), 2);
    QCOMPARE(Detail->data(Detail->index(0, 1)).toString(), QString("beans"));
    QVERIFY(!Master->SetCurrentRow(3));
    QVERIFY(!Master->SetCurrentRow(-1));
  }

  // While the dataset's controls are disabled the model keeps its rows;
  // enabling them brings the change.
  void disabledControlsHoldTheModelUntilEnabled() {
    auto& D = Open("select id, name from t order by id", nullptr, false);
    auto M = ModelOf(D);
    QTRY_COMPARE(M->rowCount(), kRows);
    D.DisableControls();
    D.Last();
    D.Delete();
    // What is pending runs; the rows stay as they were.
    QCoreApplication::processEvents();
    QCOMPARE(M->rowCount(), kRows);
    D.EnableControls();
    QTRY_COMPARE(M->rowCount(), kRows - 1);
    QCOMPARE(M->data(M->index(kRows - 2, 0)).toLongLong(), qint64(kRows - 1));
  }

  // Reopened with other columns, the model resets to the new fields.
  void reopeningWithOtherColumnsResetsTheModel() {
    auto& D = Open("select id, name from t order by id");
    auto M = ModelOf(D);
    QTRY_COMPARE(M->rowCount(), kRows);
    QSignalSpy Resets(M.get(), &QAbstractItemModel::modelReset);
    D.Close();
    D.SQL()->SetText("select name, amount, id from t where id <= 10 order by id desc");
    D.Open();
    QTRY_COMPARE(M->rowCount(), 10);
    QVERIFY(Resets.count() >= 2);
    QCOMPARE(M->columnCount(), 3);
    QCOMPARE(M->headerData(2, Qt::Horizontal).toString(), QString("id"));
    QCOMPARE(M->data(M->index(0, 2)).toLongLong(), qint64(10));
  }
};

QTEST_MAIN(DatasetModelTest)
#include "DatasetModelTest.moc"
