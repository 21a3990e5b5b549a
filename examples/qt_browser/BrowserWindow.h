// TBrowserWindow: the orders of the demo shop in a table, the lines of the
// order chosen there below it, and a search box that finds an order by its
// customer's name. Both tables are TVdbDatasetModel over TAsaDataset; the
// lines follow the orders through the datasets' own master link.
#pragma once

#include <QWidget>
#include <memory>

class QLabel;
class QLineEdit;
class QTableView;

namespace vcl {
class TDataSource;
}  // namespace vcl

namespace vdb {
class TAsaDataset;
class TAsaSession;
}  // namespace vdb

namespace vdbqt {
class TVdbDatasetModel;
}  // namespace vdbqt

class TBrowserWindow : public QWidget {
  Q_OBJECT

 public:
  // Opens the orders and their lines on Session, which must be connected
  // and outlive the window.
  explicit TBrowserWindow(vdb::TAsaSession& Session, QWidget* Parent = nullptr);
  ~TBrowserWindow() override;

  QLineEdit* SearchBox() const { return FSearch; }
  QTableView* OrdersView() const { return FOrdersView; }
  QTableView* LinesView() const { return FLinesView; }
  vdbqt::TVdbDatasetModel* OrdersModel() const { return FOrdersModel; }
  vdbqt::TVdbDatasetModel* LinesModel() const { return FLinesModel; }

  // The first order whose customer's name starts with Text (any case).
  bool Search(const QString& Text);

 private:
  void ShowMessage(const QString& Text);

  std::unique_ptr<vdb::TAsaDataset> FOrders;
  std::unique_ptr<vcl::TDataSource> FOrdersSource;
  std::unique_ptr<vdb::TAsaDataset> FLines;
  std::unique_ptr<vcl::TDataSource> FLinesSource;
  vdbqt::TVdbDatasetModel* FOrdersModel;  // owned by the window, as Qt children are
  vdbqt::TVdbDatasetModel* FLinesModel;
  QLineEdit* FSearch;
  QTableView* FOrdersView;
  QTableView* FLinesView;
  QLabel* FMessage;
};
