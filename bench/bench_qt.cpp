// Peer: Qt 6 SQL with its QSQLITE driver. Written as Qt's documentation
// advises for speed: QSqlQuery::setForwardOnly(true) wherever the result is
// read once, queries prepared once and re-executed with bindValue, values
// read by column index, bulk writes inside one transaction(). The scroll
// workload uses a query that is not forward-only and seek().
#include <QByteArray>
#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <string>
#include <vector>

#include "BenchCommon.h"

namespace {

using namespace vdbbench;

// A named connection, removed again when done.
class Connection {
 public:
  // The handle lives in an inner block so no local QSqlDatabase outlives construction; from then
  // on the connection is reached only by its name, through Db().
  Connection() {
    {
      QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "bench");
      db.setDatabaseName(QString::fromStdString(DatabaseFile()));
      Require(db.open(), "open: " + db.lastError().text().toStdString());
    }
  }
  // Db() here returns a temporary that dies at the end of the statement, so removeDatabase runs
  // with no handle from this object still held. Locals taken from Db() in the benchmarks are
  // declared after the Connection, so they are destroyed before this runs.
  ~Connection() {
    Db().close();
    QSqlDatabase::removeDatabase("bench");
  }
  // Passing false looks up the registered "bench" connection without opening it again.
  static QSqlDatabase Db() { return QSqlDatabase::database("bench", false); }
};

// On failure, the label is joined with the query's last error text.
void Check(bool ok, const QSqlQuery& q, const char* what) {
  Require(ok, std::string(what) + ": " + q.lastError().text().toStdString());
}

// Counts rows and sums column 0 for the checks after the timed loop. Columns 1 and 3 are converted
// to QString on every row, so that conversion is part of the measured cost; chars keeps those
// conversions observable.
struct RowReader {
  int64_t rows = 0, sumI = 0;
  double sumD = 0;
  qsizetype chars = 0;
  void Read(const QSqlQuery& q) {
    ++rows;
    sumI += q.value(0).toLongLong();
    const QString s = q.value(1).toString();
    sumD += q.value(2).toDouble();
    const QString ts = q.value(3).toString();
    chars += s.size() + ts.size();
  }
};

// rows and sumI accumulate across iterations, so the final check passes only when the loop ran
// once over ids 1..n (n = 4 needs sumI = 4*5/2 = 10).
void Scan(benchmark::State& state) {
  Connection c;
  const int64_t n = CurrentSizes().scanRows;
  RowReader r;
  for (auto _ : state) {
    // A fresh query per iteration means every iteration executes the scan anew.
    QSqlQuery q(Connection::Db());
    q.setForwardOnly(true);
    Check(q.exec(kScanSql), q, "scan");
    while (q.next()) r.Read(q);
  }
  benchmark::DoNotOptimize(r.chars);
  Require(r.rows == n && r.sumI == n * (n + 1) / 2, "scan read wrong rows");
}

struct QtRow {
  qint64 i;
  QString s;
  double d;
  QString ts;
};

// Rows are converted to Qt types before timing starts, so the loop measures only binding and
// executing.
void Insert(benchmark::State& state) {
  Connection c;
  std::vector<QtRow> values;
  for (int64_t i = 1; i <= CurrentSizes().inserts; ++i) {
    RowValues v = MakeRow(i);
    values.push_back({v.i, QString::fromStdString(v.s), v.d, QString::fromStdString(v.ts)});
  }
  int64_t done = 0;
  QSqlDatabase db = Connection::Db();
  for (auto _ : state) {
    // Every insert joins this transaction, and the rollback after the loop discards them, leaving
    // the table as it was.
    Require(db.transaction(), "begin");
    QSqlQuery q(db);
    Check(q.prepare(kInsertSql), q, "prepare");
    for (const QtRow& v : values) {
      q.bindValue(0, v.i);
      q.bindValue(1, v.s);
      q.bindValue(2, v.d);
      q.bindValue(3, v.ts);
      // A failed exec is not fatal; it is only left out of done. The check after the loop then
      // requires that every row, in a single pass, succeeded.
      if (q.exec()) ++done;
    }
  }
  db.rollback();
  Require(done == static_cast<int64_t>(values.size()), "inserts failed");
}

void Lookup(benchmark::State& state) {
  Connection c;
  // Keys are drawn from the scanRows range; RequireLookupsFound validates the count and id sum
  // afterwards.
  const std::vector<int64_t> keys = LookupKeys(CurrentSizes().lookups, CurrentSizes().scanRows);
  RowReader r;
  for (auto _ : state) {
    QSqlQuery q(Connection::Db());
    q.setForwardOnly(true);
    Check(q.prepare(kLookupSql), q, "prepare");
    for (int64_t k : keys) {
      q.bindValue(0, static_cast<qint64>(k));
      Check(q.exec(), q, "lookup");
      // Only a key that returned a row is read.
      if (q.next()) r.Read(q);
    }
  }
  RequireLookupsFound(r.rows, r.sumI, keys);
}

// The payload is converted to QByteArray once. Each iteration runs the update and the select as
// two separate auto-committed statements.
void BlobBig(benchmark::State& state) {
  Connection c;
  const std::string raw = BigBlobValue(CurrentSizes().bigBlob);
  const QByteArray value(raw.data(), static_cast<qsizetype>(raw.size()));
  QByteArray back;
  for (auto _ : state) {
    QSqlQuery w(Connection::Db());
    Check(w.prepare(kBigBlobUpdateSql), w, "prepare");
    w.bindValue(0, value);
    Check(w.exec(), w, "update");
    QSqlQuery q(Connection::Db());
    q.setForwardOnly(true);
    Check(q.exec(kBigBlobSelectSql), q, "select");
    Require(q.next(), "no blob row");
    back = q.value(0).toByteArray();
  }
  // Clears the large value so it does not stay in the file; the outcome is not checked.
  QSqlQuery(Connection::Db()).exec("update blobs set b = null where id = 1");
  // Only the value read in the last iteration is compared.
  Require(back == value, "blob read back differs");
}

// Inserts and reads happen in one transaction on one connection, so the select sees the
// uncommitted rows; the rollback afterwards removes them.
void BlobSmall(benchmark::State& state) {
  Connection c;
  const Sizes& z = CurrentSizes();
  std::vector<QByteArray> values;
  for (int64_t k = 1; k <= z.smallBlobs; ++k) {
    std::string v = SmallBlobValue(k, z.smallBlobSize);
    values.emplace_back(v.data(), static_cast<qsizetype>(v.size()));
  }
  int64_t rows = 0;
  qsizetype bytes = 0;
  QSqlDatabase db = Connection::Db();
  for (auto _ : state) {
    Require(db.transaction(), "begin");
    QSqlQuery ins(db);
    Check(ins.prepare(kSmallBlobInsertSql), ins, "prepare");
    for (size_t k = 0; k < values.size(); ++k) {
      ins.bindValue(0, static_cast<qint64>(k + 1));
      ins.bindValue(1, values[k]);
      Check(ins.exec(), ins, "small blob insert");
    }
    QSqlQuery q(db);
    q.setForwardOnly(true);
    Check(q.exec(kSmallBlobSelectSql), q, "select");
    while (q.next()) {
      ++rows;
      bytes += q.value(1).toByteArray().size();
    }
  }
  db.rollback();
  // For example, 1000 blobs of 64 bytes must give rows = 1000 and bytes = 64000.
  Require(rows == z.smallBlobs && bytes == z.smallBlobs * z.smallBlobSize, "small blobs read back wrong");
}

// Not forward-only, so seek() can jump both ways through the result.
void Scroll(benchmark::State& state, const std::string& workload) {
  int64_t rows, moves;
  ScrollShape(workload, rows, moves);
  Connection c;
  const std::vector<int32_t> pos = ScrollPositions(moves, rows);
  RowReader r;
  for (auto _ : state) {
    QSqlQuery q(Connection::Db());
    q.setForwardOnly(false);
    Check(q.exec(QString::fromStdString(ScrollSql(rows))), q, "scroll");
    for (int32_t p : pos)
      if (q.seek(p - 1)) r.Read(q);
  }
  RequireScrollReached(r.rows, r.sumI, moves, pos);
}

// Uses its own connection name, "cycle", so it never collides with the "bench" connection.
void Connect(benchmark::State& state) {
  const int64_t n = CurrentSizes().connects;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "cycle");
    db.setDatabaseName(QString::fromStdString(DatabaseFile()));
    for (auto _ : state) {
      for (int64_t k = 0; k < n; ++k) {
        Require(db.open(), "open");
        db.close();
      }
    }
  }
  // The QSqlDatabase handle went out of scope with the block above, so no handle is held when the
  // name is removed.
  QSqlDatabase::removeDatabase("cycle");
}

}  // namespace

int main(int argc, char** argv) {
  // Qt keeps a reference to argc, so qargc must outlive app. Qt sees only the program name, and
  // all arguments go to RunContender.
  int qargc = 1;
  QCoreApplication app(qargc, argv);
  return RunContender(argc, argv, SuiteCases({.scan = Scan, .insert = Insert, .lookup = Lookup, .blobBig = BlobBig,
                                              .blobSmall = BlobSmall, .connect = Connect, .scroll = Scroll}));
}
