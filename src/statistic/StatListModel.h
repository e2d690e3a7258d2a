#pragma once
// The viewer's list as a Qt table model over the core's TStatTable: nine
// columns, the mark image on records of another installation, and sorting
// as a click on a column header sorts it (the column clicked again turns
// the direction round, another column keeps it).

#include <QAbstractTableModel>
#include <QIcon>
#include <array>
#include <functional>

#include "statistics/StatTable.h"

namespace orv {

class TStatListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  // `captions` Windows-1251, as StatColumnCaptions gives them.
  TStatListModel(TStatTable& table, const std::array<std::string, kStatColumns>& captions,
                 QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // A click on the header of `column` (outside 0..8: column 0). Selected rows
  // stay selected, wherever they move.
  void ClickColumn(int column);
  int SortColumn() const { return column_; }
  bool SortIncreasing() const { return increasing_; }
  // Changes the rows (load, delete, clear) with the views told around it;
  // gives what `change` gives.
  bool Change(const std::function<bool()>& change);

  TStatTable& Table() const { return table_; }

 private:
  TStatTable& table_;
  std::array<QString, kStatColumns> captions_;
  QIcon otherMark_;
  // Before the first click: column 0 decreasing, so that a first click on
  // column 0 sorts it increasingly and one on another column decreasingly.
  int column_ = 0;
  bool increasing_ = false;
};

}  // namespace orv
