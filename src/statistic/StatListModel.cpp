/*
 * Presents the TStatTable it holds by reference as a flat Qt table model; the table lives
 * elsewhere and must outlive the model. Reads go straight to the table's rows. Changes to the rows
 * go through Change, which surrounds them with a model reset. ClickColumn sorts the table in place
 * and moves the views' persistent indexes to the new row of each record, matched by entry name.
 */
#include "statistic/StatListModel.h"

#include <QApplication>
#include <QStyle>
#include <string>
#include <unordered_map>

#include "qtsupport/QtText.h"
#include "qtsupport/SuiteStyle.h"
#include "statistic/StatisticTexts.h"

namespace orv {

TStatListModel::TStatListModel(TStatTable& table,
                               const std::array<std::string, kStatColumns>& captions,
                               QObject* parent)
    : QAbstractTableModel(parent),
      table_(table),
      otherMark_(ThemeIcon({"computer", "network-workgroup"},
                           QApplication::style()->standardIcon(QStyle::SP_ComputerIcon))) {
  for (int c = 0; c < kStatColumns; ++c) captions_[c] = ToQt(captions[c]);
}

int TStatListModel::rowCount(const QModelIndex& parent) const {
  // A flat table: any valid parent has no children.
  return parent.isValid() ? 0 : table_.RowCount();
}

int TStatListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kStatColumns;
}

QVariant TStatListModel::data(const QModelIndex& index, int role) const {
  // A row past the current count yields nothing rather than reading outside the table.
  if (!index.isValid() || index.row() >= table_.RowCount()) return {};
  const TStatRow& row = table_.Row(index.row());
  switch (role) {
    case Qt::DisplayRole: return ToQt(row.Cells[static_cast<std::size_t>(index.column())]);
    case Qt::DecorationRole:
      // Only column 0 carries the other-computer image.
      if (index.column() == 0 && row.OtherComputer) return otherMark_;
      return {};
    case Qt::ToolTipRole: {
      // A narrow column elides its cells: the whole text is the tool tip.
      QString tip = ToQt(row.Cells[static_cast<std::size_t>(index.column())]);
      if (index.column() == 0 && row.OtherComputer)
        tip += QStringLiteral("\n") + QString::fromUtf8(statistic_texts::kOtherComputerTip);
      // An empty cell returns an invalid variant, so the view shows no tool tip for it.
      return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    default: return {};
  }
}

QVariant TStatListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Vertical headers and unknown sections return nothing.
  if (orientation != Qt::Horizontal || section < 0 || section >= kStatColumns) return {};
  if (role == Qt::DisplayRole) return captions_[section];
  return {};
}

void TStatListModel::ClickColumn(int column) {
  // For example, starting from column 0 decreasing: clicking column 0 makes it increasing,
  // clicking column 3 then sorts column 3 increasing, and clicking 3 again turns it to decreasing.
  if (column < 0 || column >= kStatColumns) column = 0;
  if (column == column_)
    increasing_ = !increasing_;
  else
    column_ = column;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // The rows the views hold on to (selection, current row) follow their
  // records by entry name.
  const QModelIndexList before = persistentIndexList();
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(before.size()));
  // Names are taken before sorting, while the old row numbers still point at their records.
  for (const QModelIndex& i : before) names.push_back(table_.Row(i.row()).EntryName);
  table_.Sort(column_, increasing_);
  if (!before.isEmpty()) {
    std::unordered_map<std::string, int> rowOf;
    rowOf.reserve(static_cast<std::size_t>(table_.RowCount()));
    // emplace keeps the first row for a repeated entry name, so every index holding that name maps
    // to that row.
    for (int r = 0; r < table_.RowCount(); ++r) rowOf.emplace(table_.Row(r).EntryName, r);
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype k = 0; k < before.size(); ++k) {
      const auto it = rowOf.find(names[static_cast<std::size_t>(k)]);
      // A name with no row left gives an invalid index, which drops that entry from the selection.
      after << (it == rowOf.end() ? QModelIndex() : index(it->second, before[k].column()));
    }
    changePersistentIndexList(before, after);
  }
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

bool TStatListModel::Change(const std::function<bool()>& change) {
  // A reset clears the views' selection and current row, unlike a sort.
  beginResetModel();
  const bool done = change();
  endResetModel();
  return done;
}

}  // namespace orv
