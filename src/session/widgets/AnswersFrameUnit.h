#pragma once
// The list of answer panels (TfrAnswersList): draws a TAnswersListModel and
// hands it the mouse (enter, leave, press, drag and drop). Used by the
// answers window and, locked, by the right-answer window.

#include <QWidget>
#include <vector>

#include "session/AnswersModel.h"

class QLabel;
class QPushButton;

namespace orv {

class TAnswerPanelWidget;

class TfrAnswersList : public QWidget {
  Q_OBJECT
 public:
  explicit TfrAnswersList(QWidget* parent = nullptr);

  // The list to draw (not owned); the frame listens to its changes.
  void SetList(TAnswersListModel* list);
  // Font size of the answer texts (option AnswerFontSize).
  void SetFontSize(int points);

  // Height of the stacked panels (the inner panel), 0 without panels.
  int ContentHeight() const;
  // Puts the inner panel's top at `top` (scrolling: 0 or negative).
  void SetContentTop(int top);

  // The panel widget at a position (tests and the pop-up use it).
  QWidget* Panel(int position) const;
  // A panel has the keyboard focus (its keys are the list's own).
  bool HasFocusedPanel() const;
  // A panel's place in the scrolled content.
  QRect PanelRect(int position) const;
  // "Играть" and "Стоп" of the panel's inline sound (null without one).
  QPushButton* PlayButton(int position) const;
  QPushButton* StopButton(int position) const;

 signals:
  // "Играть" / "Стоп" of an inline sound.
  void PlayRequested(int position);
  void StopRequested(int position);
  // The pointer entered or left a panel (not sent while the list is locked).
  void PanelEntered(int position);
  void PanelLeft(int position);
  // The inner panel's height changed (scroll bar to be refitted).
  void ContentResized(int height);
  // The keyboard reached a panel (or carried it there): to be shown.
  void PanelFocused(int position);
  // An answer's picture could not be loaded (a neutral box shows instead).
  void AttachFailed(const QString& file);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class TAnswerPanelWidget;
  void Refresh();
  void Relayout();
  int PositionAt(const QPoint& innerPoint) const;

  TAnswersListModel* list_ = nullptr;
  QWidget* inner_;
  std::vector<TAnswerPanelWidget*> panels_;
  int fontSize_ = 12;
  bool layingOut_ = false;
};

}  // namespace orv
