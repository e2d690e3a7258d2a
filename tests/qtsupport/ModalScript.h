#pragma once
// Driving modal windows from a test: the code under test runs its own modal
// loop (exec), so the test lists beforehand what to do in each modal window
// as it comes up. A step runs inside the window's loop; a modal window that
// no step expects is recorded and rejected, so a test never hangs.

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>
#include <initializer_list>

class QWidget;

namespace orv::test {

class TModalScript : public QObject {
  Q_OBJECT
 public:
  using Step = std::function<void(QWidget*)>;

  TModalScript();

  // The next step: run `step` on the modal window on top once it is the one
  // named `name`: its object name or class name ("QMessageBox" matches any
  // message box).
  TModalScript& On(const QString& name, Step step);

  bool Finished() const { return steps_.empty(); }
  // Modal windows that came up with no step for them ("name: text").
  const QStringList& Unexpected() const { return unexpected_; }

 private slots:
  void Tick();

 private:
  struct Pending {
    QString name;
    Step step;
  };
  std::deque<Pending> steps_;
  QStringList unexpected_;
  QTimer timer_;
  QPointer<QWidget> waitingOn_;
  int idleTicks_ = 0;
};

// The text and caption of a message box ("" for other windows).
QString MessageText(QWidget* window);
// Clicks a message box's first button (OK).
void AnswerMessage(QWidget* box);
// Clicks the button named `name` inside the window.
void Press(QWidget* window, const char* name);
// Types the text into the line edit named `name`, replacing what it held.
void TypeInto(QWidget* window, const char* name, const QString& text);
// Keys as a keyboard sends them: to the window's focus widget (the window
// itself when none has the focus).
void TypeAtFocus(QWidget* window, const QString& text);
// The named timers of the window keep being started and stopped by the code
// under test but never fire on their own: the test invokes their slots.
void HoldTimers(QWidget* window, std::initializer_list<const char*> names);

}  // namespace orv::test
