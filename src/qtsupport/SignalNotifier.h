#pragma once
// Termination signals (SIGTERM, SIGINT, SIGHUP) delivered to the event loop.
// A signal handler may do almost nothing safely, so it only writes a byte to
// a pipe; the read end is watched by a socket notifier, and Received is
// emitted from the event loop (also a nested one: a modal dialog's, or an
// attempt's wait), where the program may store its work and end.
//
// One notifier at a time; the previous handlers come back when it is
// destroyed. Each handler runs once: a second signal of the same kind while
// the program is still ending has its default effect.

#include <signal.h>

#include <QObject>
#include <initializer_list>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace orv {

class TSignalNotifier : public QObject {
  Q_OBJECT
 public:
  explicit TSignalNotifier(std::initializer_list<int> signalNumbers, QObject* parent = nullptr);
  ~TSignalNotifier() override;

  // False when the pipe or a handler could not be set up.
  bool Active() const { return active_; }

 signals:
  void Received(int signalNumber);

 private:
  void ReadPipe();

  std::vector<int> signals_;
  std::vector<struct sigaction> previous_;
  std::unique_ptr<QSocketNotifier> notifier_;
  bool active_ = false;
};

}  // namespace orv
