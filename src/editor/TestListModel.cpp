/*
 * Presents a TEditorTestList as a three-column table model with columns for caption, question
 * count and file size. Rows are read live from the list on each call, and the first column carries
 * a file icon per lock state. Changes to the list go through Change or Reset, which wrap them in
 * beginResetModel and endResetModel so attached views reload every row.
 */
#include "editor/TestListModel.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include "editor/EditorTexts.h"
#include "model/UtilsUnit.h"
#include "qtsupport/QtText.h"
#include "qtsupport/SuiteStyle.h"

namespace orv {

namespace wt = editor_window_texts;

namespace {

// A padlock in the lower right quarter of a square of side `size`.
void DrawPadlock(QPainter& p, int size, bool open) {
  // Each measure scales with the square. For size 16, w is 6.72 and the body starts at x 8, y
  // about 11.4, which places it in the lower right quarter.
  const qreal w = size * 0.42;
  const QRectF box(size * 0.5, size - w * 0.68, w, w * 0.64);
  const QColor body = open ? QColor(0x2e, 0x8b, 0x3a) : QColor(0xb0, 0x20, 0x20);
  p.setRenderHint(QPainter::Antialiasing);
  // The pen never gets thinner than 1.2 pixels, so the shackle stays visible at 16 pixels.
  const qreal line = std::max<qreal>(1.2, w * 0.13);
  p.setPen(QPen(body.darker(130), line));
  p.setBrush(Qt::NoBrush);
  // The shackle: over the middle when shut, lifted and swung right when open.
  QRectF arc(box.left() + box.width() * 0.2, box.top() - box.height() * 0.7, box.width() * 0.6,
             box.height() * 1.3);
  if (open) arc.translate(box.width() * 0.28, -box.height() * 0.12);
  // Qt measures angles in sixteenths of a degree, so 0 to 180*16 draws the upper half of the
  // ellipse as the shackle.
  p.drawArc(arc, 0, 180 * 16);
  p.setPen(QPen(body.darker(150), std::max<qreal>(1.0, w * 0.05)));
  p.setBrush(body);
  p.drawRoundedRect(box, w * 0.08, w * 0.08);
  p.setBrush(Qt::white);
  p.setPen(Qt::NoPen);
  const qreal hole = box.height() * 0.26;
  p.drawEllipse(box.center(), hole / 2, hole / 2);
}

QPixmap StatePixmap(const QIcon& base, int size, int state) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  base.paint(&p, QRect(0, 0, size, size));
  // The open state shows the bare document icon. tiPassKnown shows a green open padlock, and any
  // other state shows a red closed one.
  if (state != tiOpen) DrawPadlock(p, size, state == tiPassKnown);
  return pixmap;
}

}  // namespace

void MakeStateIcons(QIcon (&icons)[3]) {
  const QIcon base = ThemeIcon({"x-office-document", "text-x-generic", "application-x-generic"},
                               QApplication::style()->standardIcon(QStyle::SP_FileIcon));
  // Each of the three icons holds six sizes of pixmap, so Qt can pick the closest size for the
  // view.
  for (int state = 0; state < 3; ++state)
    for (int size : {16, 24, 32, 48, 64, 128})
      icons[state].addPixmap(StatePixmap(base, size, state));
}

TTestListModel::TTestListModel(TEditorTestList& list, QObject* parent)
    : QAbstractTableModel(parent), list_(list) {
  MakeStateIcons(icons_);
}

int TTestListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : list_.Count();
}

int TTestListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : 3;
}

QVariant TTestListModel::data(const QModelIndex& index, int role) const {
  // A row past the list's count, possible while the list changes outside a reset, yields an empty
  // value.
  if (!index.isValid() || index.row() >= list_.Count()) return {};
  const TListItemInfo& item = list_.Item(index.row());
  switch (role) {
    case Qt::DisplayRole:
      switch (index.column()) {
        case 0: return ToQt(item.Caption);
        case 1: return QString::number(item.TestQuestCount);
        // Column 2, and any column above it, shows the formatted file size.
        default: return ToQt(FormatSize(static_cast<std::uint64_t>(item.FileSize)));
      }
    case Qt::DecorationRole:
      if (index.column() == 0) return StateIcon(item.Icon);
      return {};
    case Qt::ToolTipRole: return QFile::decodeName(item.TestFileName.c_str());
    case Qt::TextAlignmentRole:
      if (index.column() > 0) return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
      return {};
    // Gives the raw state number rather than the pixmap.
    case Qt::UserRole: return static_cast<int>(item.Icon);
    default: return {};
  }
}

QVariant TTestListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section > 2) return {};
  if (role == Qt::DisplayRole) return ToQt(wt::kColumns[section]);
  if (role == Qt::InitialSortOrderRole)
    return list_.SortAscending() ? Qt::AscendingOrder : Qt::DescendingOrder;
  return {};
}

// The outcome of the change is returned after the reset has ended, so views have already reloaded
// when the caller sees it.
TListOutcome TTestListModel::Change(const std::function<TListOutcome()>& change) {
  beginResetModel();
  TListOutcome outcome = change();
  endResetModel();
  return outcome;
}

void TTestListModel::Reset(const std::function<void()>& change) {
  beginResetModel();
  change();
  endResetModel();
}

}  // namespace orv
