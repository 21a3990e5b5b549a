/*
 * Builds the orders browser, which shows two datasets linked as master and detail through data
 * sources. Each dataset is shown through a TVdbDatasetModel in a table view, with a search box
 * above and a message line below. The constructor wires the datasets, then the models, then the
 * widgets and signals, and opens the orders before the lines; the destructor undoes this in the
 * reverse order. The current row moves between each view and its dataset through the two
 * connections made in NewView. Edit and read failures from either model show up in the message
 * label.
 */
#include "BrowserWindow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include "asa/VdbAsa.h"
#include "asa/VdbAsaDS.h"
#include "db/DB.h"
#include "qt/VdbQt.h"

namespace {

// Makes a view over Model that selects one row at a time and ties the view's current row to the
// model's current row in both directions.
QTableView* NewView(vdbqt::TVdbDatasetModel* Model, QWidget* Parent) {
  auto* View = new QTableView(Parent);
  View->setModel(Model);
  View->setSelectionBehavior(QAbstractItemView::SelectRows);
  View->setSelectionMode(QAbstractItemView::SingleSelection);
  View->setAlternatingRowColors(true);
  View->horizontalHeader()->setStretchLastSection(true);
  View->verticalHeader()->setDefaultSectionSize(View->fontMetrics().height() + 6);
  // The view's current row is the dataset's current record, both ways.
  QObject::connect(View->selectionModel(), &QItemSelectionModel::currentRowChanged, Model,
                   [Model](const QModelIndex& Current) {
                     // An invalid index, as when nothing is current, leaves the dataset where it
                     // is.
                     if (Current.isValid()) Model->SetCurrentRow(Current.row());
                   });
  QObject::connect(Model, &vdbqt::TVdbDatasetModel::CurrentRowChanged, View, [View, Model](int Row) {
    // The loop stops here: when the view already shows Row, as after its own selection change went
    // through SetCurrentRow, nothing is set again. A negative Row means there is no record to
    // show.
    if (Row < 0 || View->currentIndex().row() == Row) return;
    // Keeps the view's current column, or uses column 0 when none is current (-1).
    const QModelIndex Index = Model->index(Row, std::max(View->currentIndex().column(), 0));
    View->setCurrentIndex(Index);
    View->scrollTo(Index);
  });
  return View;
}

}  // namespace

// The datasets and data sources are held through unique_ptr without a parent, while the models are
// Qt children of the window.
TBrowserWindow::TBrowserWindow(vdb::TAsaSession& Session, QWidget* Parent)
    : QWidget(Parent),
      FOrders(std::make_unique<vdb::TAsaDataset>(nullptr)),
      FOrdersSource(std::make_unique<vcl::TDataSource>(nullptr)),
      FLines(std::make_unique<vdb::TAsaDataset>(nullptr)),
      FLinesSource(std::make_unique<vcl::TDataSource>(nullptr)),
      FOrdersModel(new vdbqt::TVdbDatasetModel(this)),
      FLinesModel(new vdbqt::TVdbDatasetModel(this)) {
  setWindowTitle(tr("Orders - VantorDB"));

  FOrders->SetSession(&Session);
  FOrders->SQL()->SetText(
      "select o.order_id, c.name as customer, o.placed, o.status "
      "from orders o join customers c on c.customer_id = o.customer_id order by o.order_id");
  FOrdersSource->SetDataSet(FOrders.get());

  // :order_id takes the current order's field of that name. The lines are
  // editable: a change goes back to order_lines through Edit and Post.
  FLines->SetSession(&Session);
  FLines->SQL()->SetText(
      "select line_no, product_id, qty, price from order_lines where order_id = :order_id order by line_no");
  // Taking the orders' source as its DataSource makes FLines the detail; FLinesSource is a
  // separate source that feeds only the lines model.
  FLines->SetDataSource(FOrdersSource.get());
  FLines->SetReadOnly(false);
  FLinesSource->SetDataSet(FLines.get());

  FOrdersModel->SetDataSource(FOrdersSource.get());
  FLinesModel->SetDataSource(FLinesSource.get());

  auto* Layout = new QVBoxLayout(this);
  auto* SearchLine = new QHBoxLayout;
  auto* SearchLabel = new QLabel(tr("&Customer:"), this);
  FSearch = new QLineEdit(this);
  FSearch->setPlaceholderText(tr("the start of a name, Enter to find"));
  SearchLabel->setBuddy(FSearch);
  SearchLine->addWidget(SearchLabel);
  SearchLine->addWidget(FSearch, 1);
  Layout->addLayout(SearchLine);

  auto* Split = new QSplitter(Qt::Vertical, this);
  FOrdersView = NewView(FOrdersModel, Split);
  FLinesView = NewView(FLinesModel, Split);
  Split->addWidget(FOrdersView);
  Split->addWidget(FLinesView);
  Layout->addWidget(Split, 1);
  FMessage = new QLabel(this);
  Layout->addWidget(FMessage);

  connect(FSearch, &QLineEdit::returnPressed, this, [this] { Search(FSearch->text()); });
  for (vdbqt::TVdbDatasetModel* Model : {FOrdersModel, FLinesModel}) {
    connect(Model, &vdbqt::TVdbDatasetModel::EditFailed, this,
            [this](int, const QString& Message) { ShowMessage(Message); });
    connect(Model, &vdbqt::TVdbDatasetModel::ReadFailed, this, [this](const QString& Message) { ShowMessage(Message); });
  }

  // The orders open before the lines that follow them, and the destructor closes them in the
  // reverse order.
  FOrders->Open();
  FLines->Open();
}

TBrowserWindow::~TBrowserWindow() {
  // The models leave the data sources first, the detail before its master.
  delete FLinesModel;
  delete FOrdersModel;
  // The lines close before the orders they follow.
  FLines->Close();
  FOrders->Close();
}

bool TBrowserWindow::Search(const QString& Text) {
  const QByteArray Key = Text.toUtf8();
  // The text goes in as UTF-8 bytes, and the partial-key, case-insensitive match lets "ad" find
  // "Ada".
  const bool Found = FOrders->Locate("customer", vcl::Variant(std::string(Key.constData(), static_cast<size_t>(Key.size()))),
                                     vcl::TLocateOptions{vcl::loCaseInsensitive, vcl::loPartialKey});
  // An empty QString clears any earlier message when a customer is found.
  ShowMessage(Found ? QString() : tr("No customer's name starts with \"%1\".").arg(Text));
  return Found;
}

void TBrowserWindow::ShowMessage(const QString& Text) { FMessage->setText(Text); }
