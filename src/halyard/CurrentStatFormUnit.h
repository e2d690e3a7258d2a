#pragma once
// The attempts finished during this run of Halyard: one row per attempt
// with the record's first nine fields, and the log of the selected one.

#include <QDialog>
#include <string>
#include <vector>

#include "statistics/StatItem.h"

class QPlainTextEdit;
class QTreeWidget;

namespace orv {

class TfCurStat : public QDialog {
  Q_OBJECT
 public:
  // additionField: the caption of the second column (the option
  // LogoAdditionField).
  explicit TfCurStat(const std::string& additionField, QWidget* parent = nullptr);

  // Appends a row and keeps the record's log with it.
  void AddItem(const TStatItem& item);
  std::size_t Count() const { return items_.size(); }

  // Sorts by the column as a click on its header does: a second click on
  // the same column reverses the order.
  void SortBy(int column);
  int SortColumn() const { return sortColumn_; }
  bool Descending() const { return descending_; }

  QTreeWidget* List() const { return lvMain_; }
  QPlainTextEdit* LogBox() const { return mmLogOfTest_; }

 private:
  void Fill();
  void ShowSelected();

  QTreeWidget* lvMain_;
  QPlainTextEdit* mmLogOfTest_;
  std::vector<TStatItem> items_;
  int sortColumn_ = 0;
  bool descending_ = true;
};

// The nine fields of a record shown in the list, in column order.
std::vector<std::string> StatColumns(const TStatItem& item);

}  // namespace orv
