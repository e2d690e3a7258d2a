#pragma once
// The window of one connection (an MDI child of Halyard's main window): the
// coloured log of the current attempt and the logs of the finished ones. It
// shows what the connection's TClientModel logs; closing it only hides it.

#include <QMdiSubWindow>
#include <cstddef>

#include "net/HalyardServer.h"

class QLabel;
class QTabWidget;
class QTextEdit;

namespace orv {

class TfClient : public QMdiSubWindow {
  Q_OBJECT
 public:
  explicit TfClient(QWidget* parent = nullptr);
  ~TfClient() override;

  // Shows the model from now on: what it holds already, then each line as
  // it is logged. The model must outlive the window or be let go by Detach.
  void Attach(TClientModel& model);
  // The model is being freed: the window keeps what it shows.
  void Detach();
  // The caption and the top panel follow the model's caption.
  void UpdateCaption();

  QTextEdit* CurrentLog() const { return reMain_; }
  QTextEdit* PastLog() const { return reMainOld_; }
  QLabel* CaptionPanel() const { return pnlCaption_; }
  QTabWidget* Tabs() const { return tabs_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void AddLine(const TScreenLine& line);
  void Cleared();

  TClientModel* model_ = nullptr;
  // What the model did with each line before the window took it.
  std::function<void(const TScreenLine&)> chained_;
  QLabel* pnlCaption_;
  QTabWidget* tabs_;
  QTextEdit* reMain_;
  QTextEdit* reMainOld_;
  std::size_t pastShown_ = 0;  // bytes of the model's past sessions shown
};

// Appends a line to a read-only log in a colour: through a character format,
// never as markup, for its text comes from the network.
void AppendLogLine(QTextEdit* log, const QString& text, const QColor& colour, bool bold = false);
QColor LogColour(TLogColour colour);

}  // namespace orv
