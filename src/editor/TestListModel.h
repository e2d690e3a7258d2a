#pragma once
// The Editor's test list as a Qt table model over the core's TEditorTestList:
// three columns (title, question count, file size), the entry's icon in the
// three states, and the sort arrow of the current key.

#include <QAbstractTableModel>
#include <QIcon>
#include <functional>

#include "editing/TestList.h"

namespace orv {

class TTestListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit TTestListModel(TEditorTestList& list, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // The icon of an entry state (0 plain, 1 locked, 2 password known), drawn
  // for every size the views ask.
  QIcon StateIcon(int state) const { return icons_[state < 0 || state > 2 ? 0 : state]; }

  // Changes the rows (fill, sort, an action) with the views told around it;
  // gives what `change` gives.
  TListOutcome Change(const std::function<TListOutcome()>& change);
  void Reset(const std::function<void()>& change);

  TEditorTestList& List() const { return list_; }

 private:
  TEditorTestList& list_;
  QIcon icons_[3];
};

// The three entry icons: a test document, with a closed padlock (locked) or
// an open one with a key's green (the password is known).
void MakeStateIcons(QIcon (&icons)[3]);

}  // namespace orv
