#pragma once
// The answers window (TfAnswers): the answer list with its scroll bar, or the
// typed-answer field, and below them the hint and "ОК". It draws a
// TAnswersModel and hands it the test-taker's input.

#include <QWidget>

#include "session/AnswersModel.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;

namespace orv {

class TfrAnswersList;

class TfAnswers : public QWidget {
  Q_OBJECT
 public:
  // `model` is not owned and must outlive the window.
  explicit TfAnswers(TAnswersModel& model, QWidget* parent = nullptr);

  void SetFontSize(int points);
  TfrAnswersList* List() const { return frAnswersList_; }
  // ContentHeight: 100 for the typed field, else the stacked panels' height.
  int ContentHeight() const;
  // A typed question's field takes the keyboard focus.
  void FocusInput();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void Sync();
  void FitScroll();
  void FitHint();

  TAnswersModel& model_;
  QScrollBar* scbVert_;
  TfrAnswersList* frAnswersList_;
  QWidget* pnlInput_;
  QPlainTextEdit* mmInputAnswer_;
  QLabel* lbHint_;
  QPushButton* btnOk_;
  bool syncing_ = false;
};

}  // namespace orv
