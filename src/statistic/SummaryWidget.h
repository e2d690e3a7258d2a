#pragma once
// The picture of the results beside the list: attempts, interrupted ones,
// mean and median mark as a share of the maximum, and a histogram of the
// marks in tenths of the maximum, for all records or the selected record's
// test. Its context menu saves it as a PNG picture.

#include <QWidget>

#include "statistics/StatTable.h"

class QComboBox;
class QLabel;

namespace orv {

// The histogram alone: ten bars, [0, 10) % to [90, 100] %, with their counts.
class THistogram : public QWidget {
  Q_OBJECT
 public:
  explicit THistogram(QWidget* parent = nullptr);
  void SetCounts(const std::array<int, 10>& counts);
  const std::array<int, 10>& Counts() const { return counts_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::array<int, 10> counts_{};
};

class TfrSummary : public QWidget {
  Q_OBJECT
 public:
  explicit TfrSummary(QWidget* parent = nullptr);
  void SetSummary(const TStatSummary& summary);
  // True when the summary is to cover the selected record's test only.
  bool OneTest() const;
  // The texts shown, one per line (tests compare them).
  QString Text() const;
  // The widget as a picture; false when it could not be written.
  bool SavePng(const QString& file);

 signals:
  void ScopeChanged();

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  QComboBox* cbxScope_;
  QLabel* lbAttempts_;
  QLabel* lbInterrupted_;
  QLabel* lbMean_;
  QLabel* lbMedian_;
  THistogram* histogram_;
};

// A share (0..1) as a percentage with one decimal in the Russian form ("62,5").
QString SharePercent(double share);

}  // namespace orv
