/*
 * Draws the results summary beside the list from a TStatSummary. TfrSummary owns a scope combo
 * box, four labels and a THistogram; SetSummary rewrites the labels and hands the ten counts to
 * the histogram, which repaints scaled to its largest count. The widget computes nothing itself: a
 * scope change only re-emits ScopeChanged, and whoever listens must pass the new summary to
 * SetSummary. The context menu saves the whole widget as a PNG picture.
 */
#include "statistic/SummaryWidget.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "statistic/StatisticTexts.h"

namespace orv {
namespace {

namespace texts = statistic_texts;

QString T(const char* utf8) {
  return QString::fromUtf8(utf8);
}

}  // namespace

// Rounds to tenths of a percent first: 0.6254 gives 625.4, rounded to 625, then 62.5.
// QString::number always writes a point, so it is swapped for the comma, giving 62,5.
QString SharePercent(double share) {
  QString text = QString::number(std::round(share * 1000.0) / 10.0, 'f', 1);
  text.replace(QLatin1Char('.'), QLatin1Char(','));
  return text;
}

THistogram::THistogram(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("pbHistogram"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
}

void THistogram::SetCounts(const std::array<int, 10>& counts) {
  counts_ = counts;
  update();
}

QSize THistogram::sizeHint() const {
  // Twelve widths of the text 100 leave room for the ten tenth labels with a margin; the minimum
  // keeps eleven.
  return {fontMetrics().horizontalAdvance(QStringLiteral("100")) * 12, 200};
}
QSize THistogram::minimumSizeHint() const {
  return {fontMetrics().horizontalAdvance(QStringLiteral("100")) * 11, 140};
}

void THistogram::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().base());
  const QFontMetrics fm = fontMetrics();
  const int line = fm.height();
  // Room for the counts above the bars and the tenths below them.
  const QRect plot = rect().adjusted(4, line + 4, -4, -(line + 6));
  // At least 1, so an all-zero histogram divides by 1 and draws no bars instead of dividing by
  // zero.
  const int most = std::max(1, *std::max_element(counts_.begin(), counts_.end()));
  const double slot = plot.width() / 10.0;
  p.setPen(palette().color(QPalette::Mid));
  p.drawLine(plot.bottomLeft(), plot.bottomRight());
  for (int i = 0; i < 10; ++i) {
    const int left = plot.left() + static_cast<int>(std::lround(i * slot));
    // Each bar leaves 2 pixels of gap on both sides of its slot, yet keeps at least 1 pixel of
    // width on a very narrow widget.
    const int width = std::max(1, static_cast<int>(std::lround(slot)) - 4);
    // Heights are in proportion to the largest count: in a plot 150 pixels high, a count of 3
    // against a largest of 6 gives 75.
    const int height = static_cast<int>(std::lround(double(plot.height()) * counts_[i] / most));
    const QRect bar(left + 2, plot.bottom() - height, width, height);
    if (height > 0) p.fillRect(bar, palette().color(QPalette::Highlight));
    p.setPen(palette().color(QPalette::Text));
    // The count sits just above the bar's top, so a zero count is drawn on the axis line.
    p.drawText(QRect(bar.left() - 2, bar.top() - line - 2, width + 4, line),
               Qt::AlignHCenter | Qt::AlignBottom, QString::number(counts_[i]));
    // Below each slot goes its lower bound, 0 to 90.
    p.drawText(QRect(left, plot.bottom() + 4, static_cast<int>(slot), line),
               Qt::AlignHCenter | Qt::AlignTop, QString::number(i * 10));
  }
}

TfrSummary::TfrSummary(QWidget* parent)
    : QWidget(parent),
      cbxScope_(new QComboBox(this)),
      lbAttempts_(new QLabel(this)),
      lbInterrupted_(new QLabel(this)),
      lbMean_(new QLabel(this)),
      lbMedian_(new QLabel(this)),
      histogram_(new THistogram(this)) {
  setObjectName(QStringLiteral("frSummary"));
  cbxScope_->setObjectName(QStringLiteral("cbxScope"));
  // Index 0 covers all records and index 1 the selected record's test, the order OneTest relies
  // on. The items are added before the connect below, so the first index change during
  // construction emits no ScopeChanged.
  cbxScope_->addItem(T(texts::kSummaryAll));
  cbxScope_->addItem(T(texts::kSummaryTest));
  lbAttempts_->setObjectName(QStringLiteral("lbAttempts"));
  lbInterrupted_->setObjectName(QStringLiteral("lbInterrupted"));
  lbMean_->setObjectName(QStringLiteral("lbMean"));
  lbMedian_->setObjectName(QStringLiteral("lbMedian"));
  connect(cbxScope_, &QComboBox::currentIndexChanged, this, &TfrSummary::ScopeChanged);
  auto* title = new QLabel(T(texts::kSummaryTitle), this);
  title->setObjectName(QStringLiteral("lbSummaryTitle"));
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  auto* histogramTitle = new QLabel(T(texts::kSummaryHistogram), this);
  histogramTitle->setObjectName(QStringLiteral("lbHistogramTitle"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addWidget(title);
  layout->addWidget(cbxScope_);
  layout->addWidget(lbAttempts_);
  layout->addWidget(lbInterrupted_);
  layout->addWidget(lbMean_);
  layout->addWidget(lbMedian_);
  layout->addSpacing(6);
  layout->addWidget(histogramTitle);
  layout->addWidget(histogram_, 1);
  setAutoFillBackground(true);
  // Shows zero counts and the no-marks text until the first real summary arrives.
  SetSummary(TStatSummary{});
}

void TfrSummary::SetSummary(const TStatSummary& summary) {
  lbAttempts_->setText(T(texts::kSummaryAttempts).arg(summary.Attempts));
  lbInterrupted_->setText(T(texts::kSummaryInterrupted).arg(summary.Interrupted));
  // With no scored record the median label is cleared, so Text then carries an empty line in its
  // place.
  if (summary.Scored > 0) {
    lbMean_->setText(T(texts::kSummaryMean).arg(SharePercent(summary.MeanShare)));
    lbMedian_->setText(T(texts::kSummaryMedian).arg(SharePercent(summary.MedianShare)));
  } else {
    lbMean_->setText(T(texts::kSummaryNoShare));
    lbMedian_->clear();
  }
  histogram_->SetCounts(summary.Histogram);
}

bool TfrSummary::OneTest() const {
  return cbxScope_->currentIndex() == 1;
}

QString TfrSummary::Text() const {
  QStringList lines{lbAttempts_->text(), lbInterrupted_->text(), lbMean_->text(),
                    lbMedian_->text()};
  QStringList counts;
  // The ten counts go on one line separated by spaces, such as 0 0 1 2 0 0 0 3 1 0.
  for (int n : histogram_->Counts()) counts << QString::number(n);
  lines << counts.join(QLatin1Char(' '));
  return lines.join(QLatin1Char('\n'));
}

bool TfrSummary::SavePng(const QString& file) {
  return grab().save(file, "PNG");
}

void TfrSummary::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  QAction* save = menu.addAction(T(texts::kSavePng));
  save->setObjectName(QStringLiteral("actSavePng"));
  // exec returns the chosen action, or null when the menu is dismissed.
  if (menu.exec(event->globalPos()) != save) return;
  QFileDialog dialog(window(), T(texts::kPngTitle));
  dialog.setObjectName(QStringLiteral("dlgSavePng"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilter(T(texts::kPngFilter));
  // Adds .png when the typed name has no suffix.
  dialog.setDefaultSuffix(QStringLiteral("png"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString file = dialog.selectedFiles().front();
  if (!SavePng(file))
    QMessageBox::critical(window(), T(texts::kError), T(texts::kPngFailed).arg(file));
}

}  // namespace orv
