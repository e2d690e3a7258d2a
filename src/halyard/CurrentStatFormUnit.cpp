/*
 * Builds the session statistics dialog: a sortable list of finished attempts above a read-only box
 * that shows the selected attempt's log. AddItem appends a record to items_ and rebuilds the list,
 * and SortBy changes the sort column or direction and rebuilds it too. Fill sorts indices rather
 * than records, so each row keeps its record's position in items_ under kRecordRole, and
 * ShowSelected reads that position back to find the log. Every rebuild clears the tree, so the
 * selection is dropped and the log box goes back to the hint.
 */
#include "halyard/CurrentStatFormUnit.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "halyard/HalyardFormTexts.h"
#include "model/UtilsUnit.h"
#include "qtsupport/Help.h"
#include "qtsupport/QtText.h"
#include "qtsupport/SuiteStyle.h"

namespace orv {

namespace ht = halyard_texts;

namespace {

// Row data slot holding the index into items_ of the record a row shows. It stays valid because
// items_ is only appended to and never reordered.
constexpr int kRecordRole = Qt::UserRole;

// Draws the 12x12 header arrow. When down is true (descending_) the triangle points down,
// otherwise up.
QIcon Arrow(bool down) {
  QPixmap pixmap(12, 12);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(0x40, 0x40, 0x40));
  p.setPen(Qt::NoPen);
  const QPolygonF shape = down ? QPolygonF({QPointF(1, 3), QPointF(11, 3), QPointF(6, 10)})
                               : QPolygonF({QPointF(1, 10), QPointF(11, 10), QPointF(6, 3)});
  p.drawPolygon(shape);
  return QIcon(pixmap);
}

}  // namespace

// The order must match ht::kColumns, because Fill uses sortColumn_ both as a header section and as
// an index into this vector.
std::vector<std::string> StatColumns(const TStatItem& item) {
  return {item.FIO,      item.OtherInf, item.TestName,  item.DateOfTest, item.TimeOfTest,
          item.BonusSys, item.Mark,     item.Interrupt, item.HostName};
}

TfCurStat::TfCurStat(const std::string& additionField, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("fCurStat"));
  setWindowTitle(ToQt(ht::kCurStatCaption));
  auto* layout = new QVBoxLayout(this);
  auto* splitter = new QSplitter(Qt::Vertical);
  lvMain_ = new QTreeWidget;
  lvMain_->setObjectName(QStringLiteral("lvMain"));
  lvMain_->setRootIsDecorated(false);
  lvMain_->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvMain_->setSelectionMode(QAbstractItemView::SingleSelection);
  lvMain_->setAllColumnsShowFocus(true);
  lvMain_->setUniformRowHeights(true);
  lvMain_->setAlternatingRowColors(true);
  QStringList headers;
  for (const std::string_view c : ht::kColumns) headers << ToQt(c);
  // A non-empty additionField renames only the second header. The cells under it still come from
  // OtherInf.
  if (!additionField.empty()) headers[1] = ToQt(additionField);
  lvMain_->setHeaderLabels(headers);
  lvMain_->header()->setSectionsClickable(true);
  // Qt's own indicator stays hidden because Fill draws its own arrow icon on the sorted header.
  lvMain_->header()->setSortIndicatorShown(false);
  connect(lvMain_->header(), &QHeaderView::sectionClicked, this, &TfCurStat::SortBy);
  connect(lvMain_, &QTreeWidget::itemSelectionChanged, this, &TfCurStat::ShowSelected);
  splitter->addWidget(lvMain_);
  auto* group = new QGroupBox(ToQt(ht::kGroupLogOfTest));
  auto* groupLayout = new QVBoxLayout(group);
  mmLogOfTest_ = new QPlainTextEdit;
  mmLogOfTest_->setObjectName(QStringLiteral("mmLogOfTest"));
  mmLogOfTest_->setReadOnly(true);
  groupLayout->addWidget(mmLogOfTest_);
  splitter->addWidget(group);
  // The list gets three parts of the height for every two given to the log box.
  splitter->setStretchFactor(0, 3);
  splitter->setStretchFactor(1, 2);
  layout->addWidget(splitter);
  auto* row = new QHBoxLayout;
  row->addStretch();
  auto* exit = new QPushButton(ToQt(ht::kExit));
  exit->setObjectName(QStringLiteral("btnExit"));
  connect(exit, &QPushButton::clicked, this, &QDialog::reject);
  row->addWidget(exit);
  layout->addLayout(row);
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(help, &QShortcut::activated, this, [] { ShowHelp("tpHalyardStat"); });
  resize(860, 520);
  // With items_ still empty, this leaves an empty list and the hint in the log box.
  Fill();
}

void TfCurStat::AddItem(const TStatItem& item) {
  items_.push_back(item);
  Fill();
}

// The state starts as column 0, descending. A first click on column 0 turns it ascending. A click
// on column 2 sorts column 2 ascending, and a second click on column 2 makes it descending.
void TfCurStat::SortBy(int column) {
  if (column == sortColumn_)
    descending_ = !descending_;
  else {
    sortColumn_ = column;
    descending_ = false;
  }
  Fill();
}

void TfCurStat::Fill() {
  // Sorts positions, not records. stable_sort keeps records with equal keys in the order they were
  // added.
  std::vector<std::size_t> order(items_.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
    const std::string x = StatColumns(items_[a])[static_cast<std::size_t>(sortColumn_)];
    const std::string y = StatColumns(items_[b])[static_cast<std::size_t>(sortColumn_)];
    const int c = CompareTextLatin(x, y);
    // CompareTextLatin gives the order. A negative result puts a first when ascending, and a
    // positive one puts it first when descending.
    return descending_ ? c > 0 : c < 0;
  });
  lvMain_->clear();
  for (const std::size_t i : order) {
    QStringList cells;
    for (const std::string& field : StatColumns(items_[i])) cells << ToQt(field);
    auto* row = new QTreeWidgetItem(cells);
    // The row remembers its record's index, so the log can be found whatever the display order is.
    row->setData(0, kRecordRole, static_cast<qulonglong>(i));
    lvMain_->addTopLevelItem(row);
  }
  for (int c = 0; c < lvMain_->columnCount(); ++c) {
    // Every header other than the sort column gets an empty icon. This clears an arrow left over
    // from an earlier sort column.
    lvMain_->headerItem()->setIcon(c, c == sortColumn_ ? Arrow(descending_) : QIcon());
    lvMain_->resizeColumnToContents(c);
  }
  // After clear() no row is selected, so this shows the hint.
  ShowSelected();
}

void TfCurStat::ShowSelected() {
  const QList<QTreeWidgetItem*> selected = lvMain_->selectedItems();
  if (selected.isEmpty()) {
    mmLogOfTest_->setPlainText(ToQt(ht::kSelectRowHint));
    return;
  }
  // The stored index always comes from Fill's order over items_, so at() finds the record.
  const auto i = static_cast<std::size_t>(selected.front()->data(0, kRecordRole).toULongLong());
  QString log = ToQt(items_.at(i).LogOfTest);
  // Turns CR LF into LF and then drops one leading newline. For example, "\r\nStart\r\nEnd" is
  // shown as "Start\nEnd".
  log.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  if (log.startsWith(QLatin1Char('\n'))) log.remove(0, 1);
  mmLogOfTest_->setPlainText(log);
}

}  // namespace orv
