#pragma once
// The about box: the program, the suite's modules in the program's folder
// with their versions, and how to reach the maker.

#include <QDialog>

class QLabel;
class QTreeWidget;

namespace orv {

class TfAbout : public QDialog {
  Q_OBJECT
 public:
  // `programName`: the program line; empty keeps the application's title.
  // `folder`: where the modules are looked for (the program's folder).
  TfAbout(const QString& programName, const QString& folder, QWidget* parent = nullptr);

  QTreeWidget* Modules() const { return lvModules_; }

 private slots:
  void lbHomePageClick();
  void lbMailClick();
  void btnMoreClick();

 private:
  QLabel* lbProgram_;
  QTreeWidget* lvModules_;
};

}  // namespace orv
